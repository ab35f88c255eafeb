/*
 * Builds a six-page wizard on one stacked widget and drives it from an ImportWizardModel, with the
 * instructions box and Cancel outside the stack. Clicks go into the model or straight into the
 * global ImportRun, and the show functions then copy both back into the controls. Next and Back
 * ask the model first and turn the page when it agrees. Start hides the frame and opens the import
 * run; posted events later close the window, once the worker group has left the registry, or bring
 * it back to the first page. A scheduled task goes through runUnattended instead, which fills the
 * model from the stored procedure.
 */
#include "lib/import/ui/wizard_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/services.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/preferences_window.h"
#include "lib/files/ui/window_place.h"
#include "lib/import/import_run.h"
#include "lib/import/import_types.h"
#include "lib/import/import_worker.h"
#include "lib/import/task_runner.h"
#include "lib/import/ui/directory_dialog.h"
#include "lib/import/ui/import_window.h"
#include "platform/core/logical_thread.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// onEvent handles the first two of these events; the last two are posted from here to the main
// thread.
constexpr int kEventClosing = 1280;
constexpr int kEventStoppedEarly = 1313;
constexpr int kEventForgetDatabase = 1299;
constexpr int kEventAbortTaskRun = 1393;
constexpr int kMainThread = 1;

// A function static is built on first use, so it exists even when another file's start-up code
// sets it. It stays empty until then, and selectPressed takes an empty one to mean dialogChooser.
WizardFileChooser& chooser() {
  static WizardFileChooser c;
  return c;
}

// The selection dialog: in mode 2 the names it leaves in ImpFileList.
bool dialogChooser(const std::string& title, int mode, std::string& directory, std::string& masks,
                   std::vector<std::string>& names) {
  // When the dialog is refused, names keeps what the caller put in it. In modes 0 and 1 it comes
  // back empty, because there the directory and masks are the whole answer.
  if (!DIRECTORYDIALOG(mode, directory, 0, masks, title)) return false;
  names.clear();
  if (mode == 2) names = splitFileList(ImportRun.ImpFileList);
  return true;
}

// Latin-1 turns each byte into exactly one character, so no byte of a model string can fail to
// decode. The size is passed because the text may hold zero bytes.
QString q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

// A null tip gives a button without a tooltip. The parent owns the button and deletes it.
QPushButton* button(const char* text, const char* tip, QWidget* parent) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  if (tip) b->setToolTip(QString::fromLatin1(tip));
  return b;
}

QTextEdit* readOnlyText(QWidget* parent) {
  auto* t = new QTextEdit(parent);
  t->setReadOnly(true);
  return t;
}

}  // namespace

void setWizardFileChooser(WizardFileChooser c) { chooser() = std::move(c); }

// build has to come first, since show writes to controls that are null until then. The show called
// here is the class's own, which selects and fills a page; it does not make the window visible.
ImportWizardWindow::ImportWizardWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  setWindowTitle(QStringLiteral(" Import Wizard"));
  build();
  show(WizardPage::Welcome);
}

ImportWizardWindow::~ImportWizardWindow() = default;

void ImportWizardWindow::build() {
  auto* outer = new QVBoxLayout(this);
  pages = new QStackedWidget(this);
  outer->addWidget(pages);
  // Sized before addPage stores by index. backButtons[0] stays null because the first page has no
  // Back, so test it before use.
  nextButtons.assign(6, nullptr);
  backButtons.assign(6, nullptr);
  // The stack appends, so the calls must be made in page order for index to match the page's
  // place. Each call comes after the page's own controls are in the layout, which puts the button
  // row at the bottom. The pages are made without a parent; adding them to the stack gives them
  // one.
  auto addPage = [&](int index, QWidget* page, QVBoxLayout* layout, const char* nextText,
                     const char* nextTip) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    if (index > 0) {
      backButtons[index] = button("&Back", "Go back to previous step", page);
      row->addWidget(backButtons[index]);
      connect(backButtons[index], &QPushButton::clicked, this, [this] { backPressed(); });
    }
    nextButtons[index] = button(nextText, nextTip, page);
    row->addWidget(nextButtons[index]);
    layout->addLayout(row);
    pages->addWidget(page);
  };

  // 1 welcome
  auto* p1 = new QWidget;
  auto* l1 = new QVBoxLayout(p1);
  welcome = readOnlyText(p1);
  // This text is set once here. Later page changes refresh the instructions box but not this one.
  welcome->setPlainText(q(GetMenuText(0)));
  l1->addWidget(welcome);
  saveSession = new QCheckBox(QStringLiteral(" Save this session for use in the Task Manager"), p1);
  l1->addWidget(saveSession);
  addPage(0, p1, l1, "&Next", "Proceed to next step");

  // 2 type
  auto* p2 = new QWidget;
  auto* l2 = new QVBoxLayout(p2);
  auto* typeGroup = new QGroupBox(QStringLiteral(" Import file type "), p2);
  auto* tl = new QVBoxLayout(typeGroup);
  types = new QListWidget(typeGroup);
  types->setToolTip(QStringLiteral("Type of message file to import from"));
  // Sorted by byte value, so a row's position says nothing about its type number. The handler
  // below therefore goes from the name back to the number.
  std::vector<std::string> names;
  for (const auto& row : importTypes()) names.emplace_back(row.name);
  std::sort(names.begin(), names.end());
  for (const auto& n : names) types->addItem(q(n));
  tl->addWidget(types);
  l2->addWidget(typeGroup);
  addPage(1, p2, l2, "&Next", "Proceed to next step");
  connect(types, &QListWidget::currentTextChanged, this, [this](const QString& name) {
    int number = importTypeNumber(name.toStdString());
    // show selects the current type's row, which also fires this signal. Without the comparison,
    // that would call chooseType and throw away the file list and the boxes the user had set. 0
    // means the name belongs to no type.
    if (number != 0 && number != model_.typeNumber()) model_.chooseType(number);
  });

  // 3 messages
  auto* p3 = new QWidget;
  auto* l3 = new QVBoxLayout(p3);
  auto* mailRow = new QHBoxLayout;
  mailBox = new QCheckBox(QStringLiteral(" Mail import to:"), p3);
  mailEntry = new QLineEdit(p3);
  mailEntry->setMaxLength(40);
  mailEntry->setToolTip(QStringLiteral("Target mail database"));
  mailLookup = button("...", "Lookup mail database", p3);
  mailRow->addWidget(mailBox);
  mailRow->addWidget(mailEntry);
  mailRow->addWidget(mailLookup);
  l3->addLayout(mailRow);
  auto* forumRow = new QHBoxLayout;
  forumBox = new QCheckBox(QStringLiteral(" Forum message import"), p3);
  forumEntry = new QLineEdit(p3);
  forumEntry->setMaxLength(100);
  forumEntry->setToolTip(QStringLiteral("Enter name of CompuServe Forum"));
  forumLookup = button("...", "Look up Forum name", p3);
  forumRow->addWidget(forumBox);
  forumRow->addWidget(forumEntry);
  forumRow->addWidget(forumLookup);
  l3->addLayout(forumRow);
  newsBox = new QCheckBox(QStringLiteral(" Newsgroup message import"), p3);
  l3->addWidget(newsBox);
  filterGroup = new QGroupBox(p3);
  auto* fl = new QVBoxLayout(filterGroup);
  filter = new QButtonGroup(this);
  auto* all = new QRadioButton(QStringLiteral(" Import all messages"), filterGroup);
  auto* none =
      new QRadioButton(QStringLiteral(" Import no messages (database creation only)"), filterGroup);
  // The button ids are the values stored in ImpFilter, so idClicked can pass them on unchanged.
  filter->addButton(all, 0);
  filter->addButton(none, 2);
  fl->addWidget(all);
  fl->addWidget(none);
  l3->addWidget(filterGroup);
  addPage(2, p3, l3, "&Next", "Proceed to next step");
  // clicked is sent for the user's clicks but not for setChecked. showMessagesPage can therefore
  // set the boxes without calling back into the model.
  connect(mailBox, &QCheckBox::clicked, this, [this](bool on) {
    model_.setMailWanted(on);
    showMessagesPage();
  });
  connect(forumBox, &QCheckBox::clicked, this, [this](bool on) {
    model_.setForumWanted(on);
    showMessagesPage();
  });
  // No redraw is needed here, because the news flag changes no other control on the page.
  connect(newsBox, &QCheckBox::clicked, this, [this](bool on) { model_.setNewsWanted(on); });
  connect(filter, &QButtonGroup::idClicked, this,
          [this](int id) { model_.setFilter(static_cast<uint8_t>(id)); });
  // The redraw replaces the typed text with the name found, or empties the entry when nothing was
  // chosen, because the model clears its name in that case.
  auto lookUpMail = [this] {
    model_.lookUpMailbox(mailEntry->text().toStdString());
    showMessagesPage();
  };
  auto lookUpForum = [this] {
    model_.lookUpForum(forumEntry->text().toStdString());
    showMessagesPage();
  };
  connect(mailLookup, &QPushButton::clicked, this, lookUpMail);
  connect(mailEntry, &QLineEdit::returnPressed, this, lookUpMail);
  connect(forumLookup, &QPushButton::clicked, this, lookUpForum);
  connect(forumEntry, &QLineEdit::returnPressed, this, lookUpForum);

  // 4 method
  auto* p4 = new QWidget;
  auto* l4 = new QVBoxLayout(p4);
  auto* methodGroup = new QGroupBox(QStringLiteral(" Preferred selection method "), p4);
  auto* ml = new QVBoxLayout(methodGroup);
  method = new QButtonGroup(this);
  const char* methodTexts[] = {" Directory Tree Selection ", " Directory Selection ",
                               " File selection "};
  const char* methodTips[] = {nullptr, "Import all WinCIM/DOSCIM/CSNav files in selected directory",
                              "Select import file(s)"};
  // The loop index becomes the button id and so the ImpMethod value: 0 for the tree, 1 for one
  // directory, 2 for single files. Reordering the texts would change what is stored.
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(methodTexts[i]), methodGroup);
    if (methodTips[i]) r->setToolTip(QString::fromLatin1(methodTips[i]));
    method->addButton(r, i);
    ml->addWidget(r);
  }
  l4->addWidget(methodGroup);
  addPage(3, p4, l4, "&Next", "Proceed to next step");
  connect(method, &QButtonGroup::idClicked, this,
          [this](int id) { model_.setMethod(static_cast<uint8_t>(id)); });

  // 5 files
  auto* p5 = new QWidget;
  auto* l5 = new QVBoxLayout(p5);
  directoryGroup = new QGroupBox(p5);
  auto* dl = new QVBoxLayout(directoryGroup);
  directoryEntry = new QLineEdit(directoryGroup);
  // The directory and file names come from the selection dialog by way of the model, so the user
  // can read them here but not type them.
  directoryEntry->setReadOnly(true);
  directoryEntry->setToolTip(QStringLiteral("Name of import file(s) directory"));
  dl->addWidget(directoryEntry);
  l5->addWidget(directoryGroup);
  filesGroup = new QGroupBox(p5);
  auto* fg = new QVBoxLayout(filesGroup);
  filesEntry = new QLineEdit(filesGroup);
  filesEntry->setReadOnly(true);
  fg->addWidget(filesEntry);
  l5->addWidget(filesGroup);
  select = button("&Select", nullptr, p5);
  l5->addWidget(select);
  addPage(4, p5, l5, "&Next", "Proceed to next step");
  // A second name for the fifth page's Next button, which show enables or disables according to
  // the model's filesNextEnabled.
  filesNext = nextButtons[4];
  connect(select, &QPushButton::clicked, this, [this] { selectPressed(); });

  // 6 options
  auto* p6 = new QWidget;
  auto* l6 = new QVBoxLayout(p6);
  reimport = new QCheckBox(QStringLiteral(" Allow reimport"), p6);
  reimport->setToolTip(QStringLiteral("Update existing messages"));
  l6->addWidget(reimport);
  attachTopic = new QCheckBox(QStringLiteral(" Attach a topic to all imported mail messages"), p6);
  attachTopic->setToolTip(QStringLiteral("Attach a topic"));
  l6->addWidget(attachTopic);
  auto* topicGroup = new QGroupBox(QStringLiteral(" Topic "), p6);
  auto* tg = new QHBoxLayout(topicGroup);
  topicEntry = new QLineEdit(topicGroup);
  topicEntry->setMaxLength(40);
  topicEntry->setToolTip(QStringLiteral("Selected topic"));
  tg->addWidget(topicEntry);
  topicLookup = button("...", "Lookup topic", topicGroup);
  tg->addWidget(topicLookup);
  applyFont(topicEntry, kEntryFont);
  l6->addWidget(topicGroup);
  addPage(5, p6, l6, "S&tart", "Start the import batch process");
  start = nextButtons[5];
  // This box writes to ImportRun directly, and showOptionsPage reads the same field back. The
  // model's constructor sets it to 0.
  connect(reimport, &QCheckBox::clicked, this, [](bool on) { ImportRun.ImpReimport = on ? 1 : 0; });
  connect(start, &QPushButton::clicked, this, [this] { startPressed(); });
  // The model may refuse the tick when no mail import is wanted, so the redraw shows its answer
  // and not the click.
  connect(attachTopic, &QCheckBox::clicked, this, [this](bool on) {
    model_.setAttachTopic(on);
    showOptionsPage();
  });
  // The entry accepted looks the typed beginning up; the button always
  // opens the pick list.
  connect(topicEntry, &QLineEdit::returnPressed, this, [this] {
    model_.lookUpTopic(topicEntry->text().toLatin1().toStdString(), 0);
    showOptionsPage();
    // After a failed look-up the redraw has disabled the topic entry, so the focus moves to the
    // check box, from where the user can go on.
    if (!model_.attachTopic()) attachTopic->setFocus();
  });
  connect(topicLookup, &QPushButton::clicked, this, [this] {
    model_.lookUpTopic(topicEntry->text().toLatin1().toStdString(), 1);
    showOptionsPage();
    if (!model_.attachTopic()) attachTopic->setFocus();
  });

  // Stops before index 5, which is Start. That button has its own handler, and the model's next
  // refuses to go on from the options page anyway.
  for (int i = 0; i < 5; ++i)
    connect(nextButtons[i], &QPushButton::clicked, this, [this] { nextPressed(); });
  connect(saveSession, &QCheckBox::clicked, this, [this](bool on) { model_.saveSession = on; });

  instructionsGroup = new QGroupBox(QStringLiteral(" Instructions for import "), this);
  auto* il = new QVBoxLayout(instructionsGroup);
  instructions = readOnlyText(instructionsGroup);
  il->addWidget(instructions);
  outer->addWidget(instructionsGroup);
  cancel = button("Cancel", "Quit the Import Wizard", this);
  outer->addWidget(cancel);
  // The casts give the braced list a single element type. The pointers are to different classes,
  // and the loop would not compile without them.
  for (QWidget* box : {static_cast<QWidget*>(welcome), static_cast<QWidget*>(instructions),
                       static_cast<QWidget*>(directoryEntry), static_cast<QWidget*>(filesEntry)})
    applyReadOnlyColour(box);
  for (QWidget* entry : {static_cast<QWidget*>(directoryEntry), static_cast<QWidget*>(filesEntry),
                         static_cast<QWidget*>(forumEntry)})
    applyFont(entry, kEntryFont);
  connect(cancel, &QPushButton::clicked, this,
          [this] { qt::post(thread(), qt::EventCloseWindow); });
}

// The page enum counts from 1 and the stack from 0, so Files, page 5, is index 4. Call this after
// the model has changed page, since the heading and help text are read from the model and not from
// the argument.
void ImportWizardWindow::show(WizardPage page) {
  pages->setCurrentIndex(static_cast<int>(page) - 1);
  instructionsGroup->setVisible(page != WizardPage::Welcome);
  instructionsGroup->setTitle(q(model_.instructionsHeading()));
  instructions->setPlainText(q(GetMenuText(model_.helpNumber())));
  if (page == WizardPage::Type) {
    auto found = types->findItems(q(model_.typeName()), Qt::MatchExactly);
    if (!found.isEmpty()) types->setCurrentItem(found.front());
  }
  if (page == WizardPage::Messages) showMessagesPage();
  if (page == WizardPage::Options) showOptionsPage();
  if (page == WizardPage::Method) {
    // An ImpMethod without a button gives null here and leaves the marked choice as it was.
    if (auto* b = method->button(ImportRun.ImpMethod)) b->setChecked(true);
  }
  if (page == WizardPage::Files) {
    // Uses selectionMode and not ImpMethod, because types that skip the method page select single
    // files. Mode 2 labels the second box as file names, modes 0 and 1 as extensions.
    const int m = model_.selectionMode();
    const std::string type = model_.typeName();
    directoryGroup->setTitle(m == 0 ? QStringLiteral("Top directory for import files: ")
                                    : QStringLiteral("Directory for import files: "));
    filesGroup->setTitle(q(m == 2 ? " Import " + type + " file(s): "
                                  : " Import " + type + " file(s) with extensions: "));
    select->setToolTip(m == 0   ? QStringLiteral("Select top directory for import files")
                       : m == 1 ? QStringLiteral("Select import file(s) directory")
                                : QStringLiteral("Select import file(s)"));
    filesEntry->setToolTip(m == 2 ? QStringLiteral("Selected message file names")
                                  : QStringLiteral("Import file extensions"));
    directoryEntry->setText(q(model_.directoryText()));
    filesEntry->setText(q(model_.fileText()));
    filesNext->setEnabled(model_.filesNextEnabled());
  }
  growToFit(this);
}

// Two sources meet here: the setup says what the type permits, ImportRun what is wanted now. An
// entry is shown according to the type and enabled according to its box. Both entries are
// overwritten with the model's names, so typed text lasts until the next redraw at most.
void ImportWizardWindow::showMessagesPage() {
  const MessagesSetup& s = model_.setup();
  const ImportRunContext& d = ImportRun;
  forumBox->setText(q(s.forumBoxText));
  mailBox->setChecked(d.ImpMailWanted);
  forumBox->setChecked(d.ImpForumWanted);
  newsBox->setChecked(d.ImpNewsWanted);
  mailBox->setEnabled(s.mailBoxEnabled);
  forumBox->setEnabled(s.forumBoxEnabled);
  newsBox->setEnabled(s.newsBoxEnabled);
  filterGroup->setEnabled(s.filterEnabled);
  if (auto* b = filter->button(d.ImpFilter == 2 ? 2 : 0)) b->setChecked(true);
  mailEntry->setVisible(s.mailEntryShown);
  mailLookup->setVisible(s.mailEntryShown);
  forumEntry->setVisible(s.forumEntryShown);
  forumLookup->setVisible(s.forumEntryShown);
  mailEntry->setEnabled(d.ImpMailWanted);
  mailLookup->setEnabled(d.ImpMailWanted);
  forumEntry->setEnabled(d.ImpForumWanted);
  forumLookup->setEnabled(d.ImpForumWanted);
  mailEntry->setText(q(model_.mailboxName()));
  forumEntry->setText(q(model_.forumTargetName()));
}

// A topic belongs to a mailbox, so these controls need both wanted mail and a mailbox. The entry
// also needs the tick, while the button does not: a successful pick makes the model set the tick
// itself.
void ImportWizardWindow::showOptionsPage() {
  const bool mail = ImportRun.ImpMailWanted && model_.mailbox() != 0;
  reimport->setChecked(ImportRun.ImpReimport);
  attachTopic->setChecked(model_.attachTopic());
  attachTopic->setEnabled(mail);
  topicEntry->setEnabled(mail && model_.attachTopic());
  topicLookup->setEnabled(mail);
  topicEntry->setText(q(model_.topicName()));
}

void ImportWizardWindow::nextPressed() {
  if (model_.page() == WizardPage::Messages) {
    // What the user typed without looking it up is taken as a look-up.
    if (ImportRun.ImpMailWanted && model_.mailbox() == 0 && !mailEntry->text().isEmpty())
      model_.lookUpMailbox(mailEntry->text().toStdString(), 0);
  }
  if (model_.next()) show(model_.page());
}

void ImportWizardWindow::backPressed() {
  if (model_.back()) show(model_.page());
}

// Works on copies of the path and masks, and writes them to ImportRun only after the chooser has
// accepted.
void ImportWizardWindow::selectPressed() {
  std::string directory = ImportRun.ImpPath;
  std::string masks = ImportRun.ImpMasks;
  std::vector<std::string> names;
  const int mode = model_.selectionMode();
  WizardFileChooser choose = chooser() ? chooser() : WizardFileChooser(dialogChooser);
  bool accepted = choose(model_.selectionTitle(), mode, directory, masks, names);
  if (accepted) {
    // Must be stored before selectionDone, which copies ImpPath into the directory text. In mode 2
    // the masks stay untouched, as the names carry the choice.
    ImportRun.ImpPath = directory;
    if (mode != 2) ImportRun.ImpMasks = masks;
  }
  // Called after a refusal too: the model then goes back to the default path and masks and blocks
  // Next.
  model_.selectionDone(accepted, names);
  show(WizardPage::Files);
}

void ImportWizardWindow::startPressed() {
  if (!model_.start()) return;
  // One import worker at a time: if one is registered it is activated, and the wizard stays open
  // and enabled.
  if (int worker = TmGetId("", "", ImportWorker::kRegistryName)) {
    qt::post(worker, qt::EventActivate);
    return;
  }
  setEnabled(false);
  // When the window sits inside a parent, the parent is what gets hidden, so no empty frame is
  // left on the screen. stoppedEarly undoes both this and the disabling.
  QWidget* frame = parentWidget() ? parentWidget() : this;
  frame->hide();
  IMPORTIT();
}

// Hides the frame first, then lets the model turn the task's procedure into run settings. The
// outcomes that do not start set closing_ before posting, so a close request arriving in between
// does not post kEventClosing a second time.
void ImportWizardWindow::runUnattended() {
  QWidget* frame = parentWidget() ? parentWidget() : this;
  frame->hide();
  switch (model_.startUnattended(runningTask().batch)) {
    case ImportWizardModel::Unattended::Start:
      if (int worker = TmGetId("", "", ImportWorker::kRegistryName)) {
        qt::post(worker, qt::EventActivate);
        return;
      }
      setEnabled(false);
      IMPORTIT();
      return;
    case ImportWizardModel::Unattended::ItemFailed:
      // The procedure's item ends as failed; the task goes on with the next.
      closing_ = true;
      RecordBatchResult(2, 0);
      qt::post(thread(), kEventClosing);
      return;
    case ImportWizardModel::Unattended::EndRun:
      closing_ = true;
      qt::post(thread(), kEventClosing);
      return;
  }
}

// Does not close at once: it posts kEventClosing and answers false, and closingStep later calls
// closeDown. closing_ makes repeated requests do nothing. The main thread is told to forget the
// database only when DoTask is 0.
bool ImportWizardWindow::closeRequested() {
  if (!closing_) {
    closing_ = true;
    qt::post(thread(), kEventClosing);
    if (Mem.DoTask == 0) qt::post(kMainThread, kEventForgetDatabase);
  }
  return false;
}

// May run several times. While the worker group has members it asks for their end, has the same
// event sent again when the registry changes, and returns. Once the group is empty it saves the
// window place, which must happen before closeDown, and releases the model.
void ImportWizardWindow::closingStep() {
  std::vector<RegistryEntry> members;
  if (TmQuery(ImportWorker::kRegistryGroup, members) > 0) {
    TmDestroyGroup(ImportWorker::kRegistryGroup);
    qt::postWhenRegistryChanges(thread(), kEventClosing);
    return;
  }
  keepPlace(this, PlaceTable::First, PositionSlot);
  // The model's destructor calls close again, which then does nothing.
  model_.close();
  if (Mem.DoTask == 6) qt::post(kMainThread, kEventAbortTaskRun);
  closeDown();
}

// With DoTask at 6 there is no user to return to, so the window closes. Otherwise it comes back as
// a fresh wizard.
void ImportWizardWindow::stoppedEarly() {
  if (Mem.DoTask == 6) {
    qt::post(thread(), kEventClosing);
    return;
  }
  setEnabled(true);
  // The model's constructor also resets the wanted flags, method and file list in ImportRun, so
  // this has to come before show reads them.
  model_ = ImportWizardModel();
  show(WizardPage::Welcome);
  // The call goes through a QWidget pointer because this class's own show, which takes a page,
  // hides the plain one.
  QWidget* frame = parentWidget() ? parentWidget() : this;
  frame->show();
}

bool ImportWizardWindow::onEvent(int event, int) {
  switch (event) {
    case kEventClosing:
      closingStep();
      return true;
    case kEventStoppedEarly:
      stoppedEarly();
      return true;
    default:
      return false;
  }
}

void IMPORTMENY() {
  if (int open = TmGetId("", "", ImportWizardWindow::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new ImportWizardWindow;
  w->open();
  // A scheduled run returns here, before any window place is restored. The slot read below is the
  // one closingStep writes.
  if (Mem.DoTask == TaskMode::Unattended) {
    w->runUnattended();
    return;
  }
  restorePlace(w, PlaceTable::First, ImportWizardWindow::PositionSlot);
  growToFit(w);
}

void registerImportWizard() {
  // The preferences choose their directories in the selection dialog too.
  PreferencesWindow::setDirectoryChooser([](const std::string& title, const std::string& current) {
    // An empty string tells the preferences that nothing was chosen. The masks are required by the
    // call and then dropped.
    std::string path = current, masks;
    return DIRECTORYDIALOG(SelectDirectory, path, kDirectoryOnly, masks, title) ? path
                                                                                : std::string();
  });
  registerStarter(StartImportWizard, [] {
    IMPORTMENY();
    return 0;
  });
}

namespace {
// The initialiser runs the registration while the program loads, so no other code has to call it.
// The comma expression throws the call's void result away and yields true.
[[maybe_unused]] const bool registered = (registerImportWizard(), true);
}  // namespace

}  // namespace vm
