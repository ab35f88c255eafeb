#include "app/persons/person_windows.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/persons/aliases.h"
#include "app/persons/duplicate_merge.h"
#include "app/persons/manual_merge.h"
#include "app/persons/person_edit.h"
#include "app/persons/person_list.h"
#include "app/upkeep/upkeep_window.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm::persons {
namespace {

constexpr int kMergedEvent = 1351;
constexpr int kShowViewEvent = 1368;
constexpr const char* kPersonMime = "application/x-vellumar-person";

QString q(const std::string& text) { return QString::fromStdString(toUtf8(text)); }

void postNamed(const char* name, int event) {
  if (int t = TmGetId("", "", name)) qt::post(t, event);
}

std::vector<int> listFiles() {
  if (Mem.ForumType == 2)
    return {FileNo::Person, FileNo::Mail, FileNo::PLINK, FileNo::DbIdent, FileNo::Forums};
  return {FileNo::Person, FileNo::MsgNmbr, FileNo::PLINK};
}

// ---- the person form ----------------------------------------------------------

// Runs on the caller's thread with the person in the Person buffer; true
// when it was saved.
bool UPDATEPERSON() {
  GlobalRequest = 0;
  GlobalResponse = 0;
  PersonEdit edit;
  QDialog dialog;
  dialog.setWindowTitle(q(edit.title()));
  auto* form = new QFormLayout(&dialog);
  auto* personString = new QLineEdit(&dialog);
  auto* last = new QLineEdit(&dialog);
  auto* first = new QLineEdit(&dialog);
  auto* address = new QLineEdit(&dialog);
  auto* sent = new QLineEdit(&dialog);
  auto* received = new QLineEdit(&dialog);
  for (QLineEdit* e : {personString, address, sent, received}) e->setReadOnly(true);
  last->setMaxLength(25);
  first->setMaxLength(25);
  personString->setToolTip(QStringLiteral("Full address - cannot be changed"));
  last->setToolTip(QStringLiteral("Lastname - can be changed"));
  first->setToolTip(QStringLiteral("Firstname - can be changed"));
  address->setToolTip(QStringLiteral("Address - cannot be changed"));
  sent->setToolTip(QStringLiteral("Messages sent - cannot be changed"));
  received->setToolTip(QStringLiteral("Messages received - cannot be changed"));
  form->addRow(QStringLiteral("Address string"), personString);
  form->addRow(QStringLiteral("Lastname:"), last);
  form->addRow(QStringLiteral("Firstname:"), first);
  form->addRow(QStringLiteral("Address:"), address);
  form->addRow(QStringLiteral("Sent:"), sent);
  form->addRow(QStringLiteral("Received:"), received);
  auto* save = new QPushButton(QStringLiteral("Save"), &dialog);
  save->setToolTip(QStringLiteral("Save changes"));
  form->addRow(save);
  auto show = [&] {
    const PersonRecord& r = edit.working();
    personString->setText(q(clipped(fieldView(r.PERSONSTRING))));
    last->setText(q(clipped(fieldView(r.LASTNAME))));
    first->setText(q(clipped(fieldView(r.FIRSTNAME))));
    address->setText(q(clipped(fieldView(r.ADDRESS))));
    sent->setText(QString::number(r.FROMCOUNT));
    received->setText(QString::number(r.TOCOUNT));
  };
  show();
  last->setFocus();
  bool saved = false;
  QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
    setField(edit.working().LASTNAME, last->text().toStdString());
    setField(edit.working().FIRSTNAME, first->text().toStdString());
    switch (edit.save()) {
      case PersonEdit::Save::Saved:
        saved = true;
        dialog.accept();
        break;
      case PersonEdit::Save::NotBegun:
        dialog.reject();
        break;
      case PersonEdit::Save::ChangedByOther:
        show();
        last->setFocus();
        break;
      case PersonEdit::Save::WriteFailed:
        last->setFocus();
        break;
    }
  });
  qt::execModal(dialog);
  GlobalResponse = saved ? 1 : 2;
  return saved;
}

// ---- the person list ------------------------------------------------------------

class PersonListView : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  void startDrag(Qt::DropActions) override {
    QTreeWidgetItem* item = currentItem();
    if (!item || TmGetId("", "", "MergePersons") == 0) return;
    auto* data = new QMimeData;
    data->setData(kPersonMime, item->data(0, Qt::UserRole).toString().toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }
};

class PersonListWindow : public qt::ChildWindow {
 public:
  enum Control { ShowAlias = 5, Merge = 6, ShowMsg = 7, Update = 8 };

  PersonListWindow() : qt::ChildWindow("BrowsePerson", NotToolsGroup) {
    GlobalRequest = 0;
    GlobalResponse = 0;
    OP_CLOSE(OpenShared, listFiles());
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabBar(this);
    tabs_->addTab(QStringLiteral("By Last&Name"));
    tabs_->addTab(QStringLiteral("By &Address"));
    tabs_->setTabToolTip(0, QStringLiteral("Sort by lastname"));
    tabs_->setTabToolTip(1, QStringLiteral("Sort by CIS adress"));
    layout->addWidget(tabs_);
    list_ = new PersonListView(this);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address"),
                            QStringLiteral("Msg Sent"), QStringLiteral("Msg Rec.")});
    list_->setRootIsDecorated(false);
    list_->setDragEnabled(true);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto button = [&](const char* text, const char* tip, int control) {
      auto* b = new QPushButton(QString::fromUtf8(text), this);
      b->setToolTip(QString::fromUtf8(tip));
      buttons->addWidget(b);
      connect(b, &QPushButton::clicked, this,
              [this, control] { qt::post(thread(), qt::EventAccepted, control); });
      return b;
    };
    button("Show &Alias", "Show related alias addresses", ShowAlias);
    button("&Merge", "Open merge duplicates window", Merge);
    button("&Show msg", "Show messages for this sender", ShowMsg);
    update_ = button("&Update", "Change first and last name", Update);
    layout->addLayout(buttons);
    connect(tabs_, &QTabBar::currentChanged, this, [this] { fill(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this] { qt::post(thread(), qt::EventAccepted, Update); });
    resize(660, 320);
    setTitle();
    fill();
  }
  ~PersonListWindow() override { OP_CLOSE(CloseCounted, listFiles()); }

 protected:
  bool onEvent(int event, int control) override {
    if (event == kMergedEvent) {
      setTitle();
      fill();
      return true;
    }
    if (event != qt::EventAccepted) return false;
    if (!readCurrent()) return true;
    switch (control) {
      case ShowAlias: {
        fillAliasHandOver(AliasHandOver());
        if (AliasHandOver().AliasList.empty()) {
          QApplication_beep();
        } else {
          openAliasWindow();
        }
        break;
      }
      case Merge:
        openMergeWindow();
        break;
      case ShowMsg:
        showNewestSent(
            [](const std::string& browse) { postNamed(browse.c_str(), kShowViewEvent); });
        break;
      case Update:
        if (UPDATEPERSON()) fill();
        break;
      default:
        break;
    }
    return true;
  }

 private:
  static void QApplication_beep();
  void openAliasWindow();
  void openMergeWindow();

  void setTitle() { setWindowTitle(q(personListTitle())); }

  bool readCurrent() {
    QTreeWidgetItem* item = list_->currentItem();
    auto& p = Person();
    p.clear();
    if (!item) return false;
    p.rec().PERSONID = item->data(0, Qt::UserRole).toUInt();
    return p.get(PER::PersonKey) == store::Ok;
  }

  void fill() {
    list_->clear();
    auto& p = Person();
    p.set(tabs_->currentIndex() == 1 ? PER::AddressKey : PER::NameKey);
    while (p.next() == store::Ok) {
      const PersonRecord& r = p.rec();
      auto* item = new QTreeWidgetItem(list_);
      item->setText(
          0, q(rowName(std::string(fieldView(r.LASTNAME)), std::string(fieldView(r.FIRSTNAME)))));
      item->setText(1, q(clipped(fieldView(r.ADDRESS))));
      item->setText(2, QString::number(r.FROMCOUNT));
      item->setText(3, QString::number(r.TOCOUNT));
      item->setData(0, Qt::UserRole, r.PERSONID);
    }
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    update_->setEnabled(list_->topLevelItemCount() > 0);
  }

  QTabBar* tabs_ = nullptr;
  PersonListView* list_ = nullptr;
  QPushButton* update_ = nullptr;
};

// ---- the alias window -------------------------------------------------------------

class AliasWindowQt : public qt::ChildWindow {
 public:
  enum Control { Swap = 8, Ok = 9 };

  AliasWindowQt() : qt::ChildWindow("ShowAlias", NotToolsGroup), logic_(AliasHandOver()) {
    GlobalRequest = 0;
    GlobalResponse = 0;
    OP_CLOSE(OpenShared, {FileNo::Person, FileNo::PLINK});
    setWindowTitle(QStringLiteral(" Show Alias Address Strings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(q(logic_.prompt()), this));
    current_ = new QLineEdit(this);
    current_->setReadOnly(true);
    layout->addWidget(current_);
    list_ = new QTreeWidget(this);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* swap = new QPushButton(QStringLiteral("Swap"), this);
    swap->setToolTip(QStringLiteral("Swap highlighted address with the current one"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setToolTip(QStringLiteral("Save address change"));
    swap->setEnabled(logic_.swapEnabled());
    ok->setEnabled(logic_.swapEnabled());
    buttons->addWidget(swap);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(swap, &QPushButton::clicked, this,
            [this] { qt::post(thread(), qt::EventAccepted, Swap); });
    connect(ok, &QPushButton::clicked, this, [this] { qt::post(thread(), qt::EventAccepted, Ok); });
    show();
  }
  ~AliasWindowQt() override {
    OP_CLOSE(CloseCounted, {FileNo::Person, FileNo::PLINK});
    AliasHandOver() = AliasHandOverBlock{};
    GlobalResponse = 2;
  }

 protected:
  bool onEvent(int event, int control) override {
    if (event != qt::EventAccepted) return false;
    if (control == Swap) {
      const int row = list_->indexOfTopLevelItem(list_->currentItem());
      if (row >= 0) logic_.swap(static_cast<size_t>(row));
      show();
    } else if (control == Ok && logic_.ok()) {
      qt::post(thread(), ev::CloseWindow);
    }
    return true;
  }

 private:
  void show() {
    current_->setText(q(logic_.shownAddress()));
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    list_->clear();
    for (const AliasEntry& e : logic_.aliases())
      new QTreeWidgetItem(list_, QStringList{q(e.AliasAddress)});
    if (row >= 0 && row < list_->topLevelItemCount())
      list_->setCurrentItem(list_->topLevelItem(row));
  }

  AliasWindow logic_;
  QLineEdit* current_ = nullptr;
  QTreeWidget* list_ = nullptr;
};

// ---- the manual merge -------------------------------------------------------------

class MergeList : public QTreeWidget {
 public:
  std::function<void(uint32_t)> dropped;
  explicit MergeList(QWidget* parent) : QTreeWidget(parent) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kPersonMime)) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasFormat(kPersonMime)) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasFormat(kPersonMime)) return;
    e->acceptProposedAction();
    if (dropped) dropped(QString::fromUtf8(e->mimeData()->data(kPersonMime)).toUInt());
  }
};

class MergeWindow : public qt::ChildWindow {
 public:
  enum Control { Keep = 5, Remove = 6, MergeButton = 7, Drop = 100 };

  MergeWindow() : qt::ChildWindow("MergePersons", NotToolsGroup) {
    GlobalRequest = 0;
    GlobalResponse = 0;
    OP_CLOSE(OpenShared, files());
    setWindowTitle(QStringLiteral(" Merge duplicate persons"));
    auto* layout = new QVBoxLayout(this);
    list_ = new MergeList(this);
    list_->setHeaderLabels(
        {QStringLiteral("Status"), QStringLiteral("Name"), QStringLiteral("Address")});
    list_->setRootIsDecorated(false);
    list_->dropped = [this](uint32_t id) {
      pendingDrop_ = id;
      qt::post(thread(), qt::EventAccepted, Drop);
    };
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto button = [&](const char* text, const char* tip, int control) {
      auto* b = new QPushButton(QString::fromUtf8(text), this);
      b->setToolTip(QString::fromUtf8(tip));
      buttons->addWidget(b);
      connect(b, &QPushButton::clicked, this,
              [this, control] { qt::post(thread(), qt::EventAccepted, control); });
      return b;
    };
    remove_ = button("&Remove", "Remove highlighted person fron merge", Remove);
    keep_ = button("&Keep", "Keep highlighted person", Keep);
    merge_ = button("&Merge", "Merge selected persons", MergeButton);
    layout->addLayout(buttons);
    logic_.tellPersonList = [] { postNamed("BrowsePerson", kMergedEvent); };
    show();
  }
  ~MergeWindow() override {
    OP_CLOSE(CloseCounted, files());
    GlobalResponse = 2;
  }

 protected:
  bool onEvent(int event, int control) override {
    if (event != qt::EventAccepted) return false;
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    switch (control) {
      case Drop:
        logic_.drop(pendingDrop_);
        break;
      case Keep:
        if (row >= 0) logic_.keep(static_cast<size_t>(row));
        break;
      case Remove:
        if (row >= 0) logic_.remove(static_cast<size_t>(row));
        break;
      case MergeButton:
        if (logic_.merge()) {
          qt::post(thread(), ev::CloseWindow);
          return true;
        }
        break;
      default:
        break;
    }
    show();
    return true;
  }

 private:
  static std::vector<int> files() {
    return {FileNo::Person, FileNo::PLINK, Mem.ForumType == 2 ? FileNo::Mail : FileNo::MsgNmbr};
  }
  void show() {
    list_->clear();
    for (const MergeEntry& e : logic_.entries())
      new QTreeWidgetItem(list_, QStringList{q(e.Status), q(e.Name), q(e.Address)});
    keep_->setEnabled(logic_.keepEnabled());
    remove_->setEnabled(logic_.removeEnabled());
    merge_->setEnabled(logic_.mergeEnabled());
  }

  ManualMerge logic_;
  MergeList* list_ = nullptr;
  QPushButton *keep_ = nullptr, *remove_ = nullptr, *merge_ = nullptr;
  uint32_t pendingDrop_ = 0;
};

template <class W>
void openOnce(const char* name) {
  if (int open = TmGetId("", "", name)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new W;
  w->open();
}

void PersonListWindow::QApplication_beep() { QApplication::beep(); }
void PersonListWindow::openAliasWindow() { openOnce<AliasWindowQt>("ShowAlias"); }
void PersonListWindow::openMergeWindow() { openOnce<MergeWindow>("MergePersons"); }

// ---- the duplicate merge ----------------------------------------------------------

// The upkeep window whose Abort asks first in the writing steps.
class DuplicateWindow : public upkeep::UpkeepWindow {
 public:
  using UpkeepWindow::UpkeepWindow;

 protected:
  bool onEvent(int event, int control) override {
    if (event == qt::EventAccepted && control == AbortControl) {
      auto* d = dynamic_cast<DuplicateMerge*>(&frame());
      if (d && !d->confirmAbort()) return true;
    }
    return UpkeepWindow::onEvent(event, control);
  }
};

void DUPLICATEMERGE(const char* registryName) {
  auto* w = new DuplicateWindow(registryName, 11, [](upkeep::UpkeepView& v) {
    auto frame = std::make_unique<DuplicateMerge>(v);
    const DupTexts t = dupTexts(Mem.ForumType);
    upkeep::WindowTexts texts;
    texts.titleLine = t.titleLine;
    texts.labels[0] = t.labelBefore;
    texts.labels[1] = t.labelMerged;
    texts.labels[2] = t.labelLeft;
    texts.valueTips[0] = "Number of Forum members before duplicate elimination";
    texts.valueTips[1] = "Number of duplicate Forum members";
    texts.valueTips[2] = "Number of remaining Forum members";
    texts.startTip = "Start the duplicate elimination process";
    v.setTexts(texts);
    frame->showCounters = [&v](const DupCounters& c) {
      v.showCounters(c.PersonsBefore, c.PersonsMerged, c.PersonsLeft);
    };
    return std::unique_ptr<upkeep::UpkeepFrame>(std::move(frame));
  });
  (void)w->openWindow();
}

}  // namespace

void registerPersonWindows() {
  registerProcedure("BROWSEPERSON", [] { openOnce<PersonListWindow>("BrowsePerson"); });
  registerProcedure("DUPMAIL", [] { DUPLICATEMERGE("DupMail"); });
  registerProcedure("DUPLICATES", [] { DUPLICATEMERGE("Duplicates"); });
}

}  // namespace vm::persons
