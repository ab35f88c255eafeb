// The list of predefined import procedures and the procedure form.
#include "lib/import/ui/batch_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "lib/import/file_lists.h"
#include "lib/import/file_selection.h"
#include "lib/import/import_run.h"
#include "lib/import/import_types.h"
#include "lib/import/ui/directory_dialog.h"
#include "lib/import/wizard_logic.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

constexpr int kMainThread = 1;
constexpr int kEventDefaultDatabase = 1299;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Empty unless setDirectorySelector installed one. BatchForm::select calls it when it is set and
// otherwise opens the selection dialog.
DirectorySelector& selector() {
  static DirectorySelector s;
  return s;
}

// The selection dialog; for method 2 the names it chose.
bool screenSelection(int mode, int option, const std::string& title, DirectorySelection& s) {
  // The dialog changes directory and masks in place. The chosen names do not come back through its
  // arguments but are taken from ImportRun.ImpFileList, and only for method 2; for the other
  // methods the list stays empty.
  if (!DIRECTORYDIALOG(mode, s.directory, option, s.masks, title)) return false;
  s.files.clear();
  if (mode == 2) s.files = splitFileList(ImportRun.ImpFileList);
  return true;
}

// The types whose files are always chosen one by one.
bool filesOnly(int t) {
  // Every type listed in targetType is here too, so a type with a forum target is always imported
  // by single files. For these types the method buttons are locked on 2.
  for (int x : {1, 2, 3, 7, 10, 11, 12, 15, 19})
    if (x == t) return true;
  return false;
}
// The types of one forum target, where mail and forum exclude each other.
bool targetType(int t) {
  for (int x : {1, 2, 7, 12, 15, 19})
    if (x == t) return true;
  return false;
}
bool mailType(int t) {
  // Has no number in common with targetType. applyTypeRules depends on that when it unchecks the
  // forum box of a mail type: the coupling of the two boxes is not active then.
  for (int x : {6, 8, 20, 22, 23})
    if (x == t) return true;
  return false;
}

// A target database's name with its look-up button.
QHBoxLayout* targetRow(QWidget* parent, QLineEdit*& name, QPushButton*& lookup, const char* tip) {
  // Both widgets are handed back through the references, because the form later enables, fills and
  // connects them. The name is read-only: a target changes only through its look-up, which keeps
  // the shown name and the stored id together.
  name = new QLineEdit(parent);
  name->setMaxLength(static_cast<int>(ProcedureTargets::NameLength));
  name->setReadOnly(true);
  applyReadOnlyColour(name);
  lookup = new QPushButton(q("..."), parent);
  lookup->setToolTip(q(tip));
  auto* row = new QHBoxLayout;
  row->addWidget(name);
  row->addWidget(lookup);
  return row;
}

}  // namespace

void setDirectorySelector(DirectorySelector s) { selector() = std::move(s); }

// ---- the form --------------------------------------------------------------

QDialogButtonBox* addFormFoot(QDialog* form, QBoxLayout* layout, QTextEdit*& instructions,
                              QPushButton*& ok, const std::string& okTip) {
  // Adds the help text and the buttons below whatever the layout already holds, so it is called
  // after the pages have been added. The caller connects the returned button box itself.
  instructions = new QTextEdit(form);
  instructions->setReadOnly(true);
  applyReadOnlyColour(instructions);
  instructions->setMaximumHeight(form->fontMetrics().lineSpacing() * 6);
  layout->addWidget(instructions);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, form);
  ok = buttons->button(QDialogButtonBox::Ok);
  ok->setToolTip(q(okTip));
  layout->addWidget(buttons);
  return buttons;
}

// Builds the form in a fixed order: the record and its file list, the target databases, the pages
// filled from them, then the type rules, and the signal connections last. The handlers therefore
// do not run while the stored values are being set.
BatchForm::BatchForm(QWidget* parent, int request, const BatchRecord& record) : QDialog(parent) {
  edit_.request = request;
  edit_.original = record;
  // The form works on its own copy, and edit_.original keeps the record as it was handed in.
  edit_.record = request == FormInsert ? BatchRecord{} : record;
  BatchRecord& b = edit_.record;
  if (request == FormInsert) {
    // A cleared record: blank texts, so that what is typed is kept.
    setField(b.DESCRIPTION, "");
    setField(b.IMPPATH, "");
    b.SELMETHOD = 2;
  }
  // Indexed by the request, as are the tips below; entry 0 only fills the unused place.
  const char* titles[] = {"", " Add New Import definition", " Update Import definition",
                          " Delete Import definition"};
  const char* tips[] = {"", " Accept new Import definition", " Accept update of Import definition",
                        " Confirm deletion of Import definition"};
  setWindowTitle(q(titles[request]));
  // Which files the procedure imports.
  if (request == FormChange) {
    // Only a change loads the stored list. LoadFileList leaves its result in ImportRun, in
    // ImpFileList for chosen files and in ImpMasks for extensions, so it must be copied into edit_
    // before another call overwrites it.
    OP_CLOSE(OpenShared, {FileNo::FileList});
    bool any = LoadFileList(b.SELMETHOD, b.ID);
    OP_CLOSE(CloseCounted, {FileNo::FileList});
    if (b.SELMETHOD == 2) {
      // Earlier versions kept the chosen files by their whole paths.
      if (any)
        edit_.filePieces =
            splitFileList(namesRelativeTo(clipped(fieldText(b.IMPPATH)), ImportRun.ImpFileList));
    } else {
      // Without stored extensions the defaults of the type are put into ImpMasks, and the line
      // below reads whichever is there.
      if (!any) DefaultMasks(b.FILETYPE);
      edit_.filePieces = fileListPieces(ImportRun.ImpMasks);
    }
  }
  if (b.FILETYPE == 0) {
    int32_t t = generalSetting(12);
    // A general setting outside 1 to 25 is replaced by type 17: a setting of 0 gives 17, one of 8
    // gives 8.
    b.FILETYPE = static_cast<uint8_t>(t >= 1 && t <= 25 ? t : 17);
  }
  if (clipped(fieldText(b.IMPPATH)).empty()) {
    // An empty path starts from the text of this setting; select() falls back to the same one.
    int32_t unused = 0;
    std::string last;
    (void)Konfig(3, 14, unused, last);
    setField(b.IMPPATH, last);
  }
  // Comes after the defaults above, so that it sees the completed record, and before the pages,
  // which show the target names.
  targets_.open(b);

  auto* outer = new QVBoxLayout(this);
  tabs = new QTabWidget(this);
  outer->addWidget(tabs);
  auto page = [this](const char* name) {
    auto* w = new QWidget;
    auto* f = new QFormLayout(w);
    tabs->addTab(w, q(name));
    return f;
  };

  // General
  QFormLayout* general = page("General");
  description = new QLineEdit(q(clipped(fieldText(b.DESCRIPTION))), this);
  description->setMaxLength(50);
  description->setToolTip(q("Import definition"));
  general->addRow(q(" Import Batch Description "), description);
  type = new QComboBox(this);
  {
    int32_t t = b.FILETYPE;
    std::string name;
    std::vector<ImportTypeEntry> list;
    LoadImportTypes(t, name, list);
    // Sorted by name for display, so an entry's position says nothing about its type. The number
    // travels as item data, and currentType and findData work with that.
    std::sort(list.begin(), list.end(),
              [](const ImportTypeEntry& x, const ImportTypeEntry& y) { return x.name < y.name; });
    for (auto& e : list) type->addItem(q(clipped(e.name)), e.number);
    type->setCurrentIndex(type->findData(b.FILETYPE));
  }
  general->addRow(q(" Import file type "), type);

  // Msg types
  QFormLayout* kinds = page("Msg types");
  mail = new QCheckBox(q(" Mail import to:"), this);
  mail->setChecked(b.MAILMSG);
  kinds->addRow(mail, targetRow(this, mailbox, mailboxLookup, "Lookup mail database"));
  mailbox->setText(q(targets_.mailboxName));
  forum = new QCheckBox(this);
  forum->setChecked(b.FORUMMSG);
  kinds->addRow(forum, targetRow(this, forumTarget, forumLookup, "Lookup Forum database"));
  forumTarget->setText(q(targets_.forumName));
  news = new QCheckBox(q(" Newsgroup message import"), this);
  news->setChecked(b.NEWSGROUPMSG);
  kinds->addRow(news);
  filter = new QButtonGroup(this);
  {
    // The button ids are the values stored in MSGFILTER, 0 and 2. Any stored value other than 2 is
    // shown as importing all messages.
    auto* r0 = new QRadioButton(q(" Import all messages"), this);
    auto* r2 = new QRadioButton(q(" Import no messages (database creation only)"), this);
    filter->addButton(r0, 0);
    filter->addButton(r2, 2);
    (b.MSGFILTER == 2 ? r2 : r0)->setChecked(true);
    kinds->addRow(r0);
    kinds->addRow(r2);
  }

  // Method
  QFormLayout* methods = page("Method");
  method = new QButtonGroup(this);
  {
    auto* box = new QGroupBox(q(" Preferred file selection method "), this);
    auto* bl = new QVBoxLayout(box);
    const char* names[] = {" Directory Tree selection", " Directory selection", " File selection"};
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(q(names[i]), box);
      method->addButton(r, i);
      bl->addWidget(r);
    }
    methods->addRow(box);
  }
  // A stored method above 2 has no button, so it is shown as file selection.
  method->button(b.SELMETHOD <= 2 ? b.SELMETHOD : 2)->setChecked(true);

  // The tab of the directory, the extensions and the chosen files.
  QFormLayout* filesTab = page("Files");
  directory = new QLineEdit(q(clipped(fieldText(b.IMPPATH))), this);
  directory->setReadOnly(true);
  applyReadOnlyColour(directory);
  lookup = new QPushButton(q("Directory lookup"), this);
  auto* dirRow = new QHBoxLayout;
  dirRow->addWidget(directory);
  dirRow->addWidget(lookup);
  directoryPrompt_ = new QLabel(this);
  filesTab->addRow(directoryPrompt_, dirRow);
  extensionsRow = new QWidget(this);
  {
    auto* l = new QVBoxLayout(extensionsRow);
    l->setContentsMargins(0, 0, 0, 0);
    extensionsPrompt_ = new QLabel(extensionsRow);
    extensions = new QLineEdit(extensionsRow);
    extensions->setToolTip(q("Import file extensions"));
    l->addWidget(extensionsPrompt_);
    l->addWidget(extensions);
  }
  filesTab->addRow(extensionsRow);
  filesRow = new QWidget(this);
  {
    auto* l = new QVBoxLayout(filesRow);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(q(" File list "), filesRow));
    files = new QListWidget(filesRow);
    files->setToolTip(q("FileName"));
    l->addWidget(files);
  }
  filesTab->addRow(filesRow);
  if (b.SELMETHOD == 2) {
    for (auto& f : edit_.filePieces) files->addItem(q(f));
  } else {
    std::string masks;
    // The extensions are shown as one text with semicolons between them; accept() cuts that text
    // into pieces again.
    for (auto& m : edit_.filePieces) masks += (masks.empty() ? "" : ";") + m;
    extensions->setText(q(masks));
  }

  // Options
  QFormLayout* options = page("Options");
  reimport = new QCheckBox(q(" Allow reimport"), this);
  reimport->setToolTip(q("Update existing messages"));
  reimport->setChecked(b.ALLOWREIMP);
  options->addRow(reimport);
  attachTopic = new QCheckBox(q(" Attach a topic to all imported mail messages"), this);
  options->addRow(attachTopic);
  {
    auto* box = new QGroupBox(q(" Topic "), this);
    auto* tl = new QHBoxLayout(box);
    topic = new QLineEdit(box);
    topic->setMaxLength(40);
    topicLookup = new QPushButton(q("..."), box);
    topicLookup->setToolTip(q("Lookup topic"));
    tl->addWidget(topic);
    tl->addWidget(topicLookup);
    options->addRow(box);
  }
  // A stored topic is shown by its name when it still exists.
  if (b.MAILTOPIC != 0 && b.MAILMSG && b.MAILBOX != 0) {
    // When the topic is gone the name comes back empty and the box stays unchecked, which makes
    // accept() store topic 0.
    std::string name = mailboxTopicName(b.MAILBOX, b.MAILTOPIC);
    topic->setText(q(name));
    attachTopic->setChecked(!name.empty());
  }

  QDialogButtonBox* buttons = addFormFoot(this, outer, instructions, ok, tips[request]);
  for (QWidget* w : {static_cast<QWidget*>(description), static_cast<QWidget*>(directory),
                     static_cast<QWidget*>(extensions), static_cast<QWidget*>(topic),
                     static_cast<QWidget*>(mailbox), static_cast<QWidget*>(forumTarget)})
    applyFont(w, kEntryFont);
  applyFont(files, kListFont);

  b.TYPE = 1;
  // Only a new definition takes the type's defaults. A stored one keeps its boxes and method,
  // apart from those the type does not allow.
  applyTypeRules(request == FormInsert);
  methodChosen();
  showTopic();
  colourCurrentTab(tabs->tabBar(), -1);
  instructions->setPlainText(q(GetMenuText(helpNumber())));

  // currentTab_ still holds the tab being left when the colours are changed, so it is updated
  // after that call. The help text follows the new tab.
  connect(tabs, &QTabWidget::currentChanged, this, [this](int) {
    colourCurrentTab(tabs->tabBar(), currentTab_);
    currentTab_ = tabs->currentIndex();
    instructions->setPlainText(q(GetMenuText(helpNumber())));
  });
  // The activated signal comes from a choice by the user only. typeChosen can therefore set the
  // index back without being called again.
  connect(type, &QComboBox::activated, this, [this](int i) { typeChosen(i); });
  connect(lookup, &QPushButton::clicked, this, [this] { select(); });
  connect(method, &QButtonGroup::idClicked, this, [this](int) { methodChosen(); });
  // For the types chosen file by file mail and forum exclude each other.
  connect(mail, &QCheckBox::toggled, this, [this](bool on) {
    // The two handlers do not call each other without end, because toggled is sent only on a real
    // change. Checking mail unchecks forum, whose handler checks mail again, and since it is
    // checked already nothing more is sent.
    if (targetType(currentType())) forum->setChecked(!on);
    mailbox->setEnabled(on);
    mailboxLookup->setEnabled(on);
    if (!on) dropTopic();
    showTopic();
  });
  connect(forum, &QCheckBox::toggled, this, [this](bool on) {
    if (targetType(currentType())) mail->setChecked(!on);
    // The forum name is used only by types with a forum target; for the others the box alone
    // decides.
    forumTarget->setEnabled(on && targetType(currentType()));
    forumLookup->setEnabled(forumTarget->isEnabled());
  });
  connect(mailboxLookup, &QPushButton::clicked, this, [this] { lookUpMailbox(); });
  connect(forumLookup, &QPushButton::clicked, this, [this] { lookUpForum(); });
  // Connected to clicked and not to toggled, so that setting the box from code, as lookUpTopic
  // does after storing a topic, does not run this handler.
  connect(attachTopic, &QCheckBox::clicked, this, [this](bool on) {
    if (!on) {
      edit_.record.MAILTOPIC = 0;
      topic->clear();
    }
    showTopic();
  });
  connect(topicLookup, &QPushButton::clicked, this, [this] { lookUpTopic(); });
  connect(topic, &QLineEdit::returnPressed, this, [this] { lookUpTopic(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A deletion shows the record without letting it be edited. The tab widget, its bar, its stack
  // and its pages stay enabled, since a disabled parent disables everything in it and the user
  // must still be able to turn the pages.
  if (request == FormDelete)
    for (auto* w : findChildren<QWidget*>())
      if (w != buttons && !buttons->isAncestorOf(w) && w != tabs && !qobject_cast<QTabBar*>(w) &&
          w->parentWidget() != tabs && !qobject_cast<QStackedWidget*>(w) && w != instructions &&
          !instructions->isAncestorOf(w))
        w->setEnabled(false);
  restorePlace(this, PlaceTable::Second, PositionSlot);
}

int BatchForm::currentType() const { return type->currentData().toInt(); }

int BatchForm::helpNumber() const {
  switch (tabs->currentIndex()) {
    case 1:
      return 21;
    case 2:
      return 22;
    case 3: {
      // The help of the Files page depends on the method, because the page shows either extensions
      // or a list of files.
      int m = method->checkedId();
      return m == 2 ? 23 : m == 1 ? 25 : 27;
    }
    case 4:
      return 24;
    default:
      return 20;
  }
}

// Brings the boxes, targets and methods in line with the chosen type. Defaults are set first, then
// what the type forbids is cleared, and the enabled states come last because they are read from
// the final check marks.
void BatchForm::applyTypeRules(bool defaults) {
  const int t = currentType();
  const bool target = targetType(t);
  const bool mailOnly = mailType(t);
  const bool newsOnly = t == 9 || t == 18 || t == 21 || t == 24;
  const bool all = t == 16;
  if (defaults) {
    // The boxes' handlers see the type's own rules while they are set.
    QSignalBlocker m(mail), f(forum);
    // For type 17 this checks mail and forum and picks method 0; for type 7 forum alone and method
    // 2; for type 9 newsgroups alone and method 2; type 16 gets all three boxes and method 0.
    mail->setChecked(!newsOnly && !target);
    forum->setChecked(!mailOnly && !newsOnly);
    news->setChecked(newsOnly || all);
    int m0 = (t == 4 || t == 5 || t == 17 || all) ? 0 : 2;
    method->button(m0)->setChecked(true);
  }
  // From here on the signals are no longer blocked, so unchecking mail also drops its topic
  // through the handler once the form is connected.
  if (!all && !newsOnly) news->setChecked(false);
  if (mailOnly) forum->setChecked(false);
  if (newsOnly) {
    mail->setChecked(false);
    forum->setChecked(false);
  }
  // The id and the shown name are cleared together; otherwise accept() would store a forum
  // database for a type that has none.
  if (!target) {
    targets_.clearForum();
    forumTarget->clear();
  }
  // Also overrides a stored method, which for these types could no longer be changed by hand.
  if (filesOnly(t)) method->button(2)->setChecked(true);
  mail->setEnabled(!newsOnly);
  forum->setEnabled(!mailOnly && !newsOnly);
  news->setEnabled(newsOnly || all);
  // Set here as well as in the box's handler, because the handler is silent when the check mark
  // did not change or its signals were blocked.
  mailbox->setEnabled(!newsOnly && mail->isChecked());
  mailboxLookup->setEnabled(mailbox->isEnabled());
  forumTarget->setVisible(target);
  forumLookup->setVisible(target);
  forumTarget->setEnabled(target && forum->isChecked());
  forumLookup->setEnabled(forumTarget->isEnabled());
  forum->setText(q(target ? " Forum message import to:" : " Forum message import"));
  const bool filterOn = !mailOnly && !target;
  for (auto* r : filter->buttons()) r->setEnabled(filterOn);
  for (auto* r : method->buttons()) r->setEnabled(!filesOnly(t));
}

void BatchForm::methodChosen() {
  // The type goes before the checked button, so the page shows a file list for a type that is
  // always chosen file by file.
  const int m = filesOnly(currentType()) ? 2 : method->checkedId();
  const std::string typeName = importTypeName(currentType());
  directoryPrompt_->setText(
      q(m == 0 ? "Top directory for import files:" : "Directory for import files:"));
  extensionsPrompt_->setText(q(" Import  file(s) with extensions: " + typeName));
  lookup->setToolTip(q(m == 0   ? "Select top directory for import files"
                       : m == 1 ? "Select import file(s) directory"
                                : "Select import file(s)"));
  // One of the two rows is visible at a time: extensions for the directory methods, single files
  // for method 2.
  extensionsRow->setVisible(m != 2);
  filesRow->setVisible(m == 2);
  // On the Files page the help text on show belongs to the method just left, so it is replaced;
  // the other pages do not depend on the method.
  if (tabs->currentIndex() == 3) instructions->setPlainText(q(GetMenuText(helpNumber())));
}

// The look-up button needs only the mail box, not the attach box, because a successful look-up
// checks the attach box itself. The entry field opens only once that box is checked.
void BatchForm::showTopic() {
  const bool on = mail->isChecked();
  attachTopic->setEnabled(on && edit_.request != FormDelete);
  topic->setEnabled(on && attachTopic->isChecked() && edit_.request != FormDelete);
  topicLookup->setEnabled(on && edit_.request != FormDelete);
}

void BatchForm::lookUpTopic() {
  // The Enter key in the topic field leads here as well as the button.
  if (!mail->isChecked()) return;
  uint32_t id = 0;
  std::string name;
  // The typed text goes in as the start of the look-up. When nothing is chosen the stored topic
  // becomes 0 and the attach box is unchecked, so an unknown name is never kept as a topic.
  const bool chosen =
      lookUpMailboxTopic(targets_.mailbox, topic->text().toStdString(), 1, id, name);
  edit_.record.MAILTOPIC = chosen ? id : 0;
  topic->setText(q(name));
  attachTopic->setChecked(chosen);
  showTopic();
  if (!chosen) attachTopic->setFocus();
}

// A topic belongs to its mailbox: it goes when the mailbox or the mail does.
void BatchForm::dropTopic() {
  edit_.record.MAILTOPIC = 0;
  attachTopic->setChecked(false);
  topic->clear();
}

void BatchForm::lookUpMailbox() {
  // Remembered because the look-up changes targets_ in place: choosing the same mailbox again, or
  // leaving it unchanged, must not lose the topic.
  const uint32_t before = targets_.mailbox;
  targets_.lookUpMailbox();
  mailbox->setText(q(targets_.mailboxName));
  if (targets_.mailbox != before) dropTopic();
  showTopic();
}

void BatchForm::lookUpForum() {
  targets_.lookUpForum();
  forumTarget->setText(q(targets_.forumName));
}

void BatchForm::typeChosen(int index) {
  int t = type->itemData(index).toInt();
  BatchRecord& b = edit_.record;
  // Without a mail database these types have nowhere to import to, so the list goes back to the
  // type still held in the record.
  if (mailType(t) && targets_.noMailDatabase) {
    message("Set up MailBox before import!", "No MailBox available!", Icon::Exclamation);
    type->setCurrentIndex(type->findData(b.FILETYPE));
    return;
  }
  // Choosing the present type again must not wipe the path, the files and the options.
  if (t == b.FILETYPE) return;
  // A new type starts a new definition under the same name.
  BatchRecord fresh{};
  // The id is carried over, so a changed definition is still the same stored record. All fields
  // not copied here start at zero.
  fresh.ID = b.ID;
  fresh.TYPE = b.TYPE;
  std::memcpy(fresh.DESCRIPTION, b.DESCRIPTION, sizeof fresh.DESCRIPTION);
  setField(fresh.IMPPATH, "");
  fresh.FILETYPE = static_cast<uint8_t>(t);
  // The mailbox stays, as it does not depend on the type, while the forum target is cleared below.
  fresh.MAILBOX = targets_.mailbox;
  b = fresh;
  directory->clear();
  extensions->clear();
  files->clear();
  edit_.filePieces.clear();
  edit_.selected = false;
  targets_.clearForum();
  forumTarget->clear();
  attachTopic->setChecked(false);
  topic->clear();
  // The list already shows the new type, and these calls read it from there. The defaults come
  // first, because methodChosen and showTopic depend on the method and mail box they set.
  applyTypeRules(true);
  methodChosen();
  showTopic();
}

void BatchForm::select() {
  BatchRecord& b = edit_.record;
  // Puts the type's extensions into ImportRun.ImpMasks, from which the masks for the dialog are
  // taken below; at most 100 characters are passed on.
  DefaultMasks(b.FILETYPE);
  DirectorySelection s;
  s.directory = clipped(fieldText(b.IMPPATH));
  if (s.directory.empty()) {
    int32_t unused = 0;
    (void)Konfig(3, 14, unused, s.directory);
  }
  s.masks = ImportRun.ImpMasks.substr(0, 100);
  const bool fixed = filesOnly(b.FILETYPE);
  int m = fixed ? 2 : method->checkedId();
  std::string title = importTypeName(b.FILETYPE) + " format file(s)";
  DirectorySelector& pick = selector();
  // An installed selector replaces the dialog and fills the same structure. The dialog's option is
  // 1 only when the user picked file selection freely, and 0 for types fixed to it and for both
  // directory methods.
  bool confirmed = pick ? pick(m, title, s)
                        : screenSelection(m,
                                          fixed    ? 0
                                          : m == 2 ? 1
                                                   : 0,
                                          title, s);
  // The old selection is cleared before the answer is looked at, so a cancelled dialog leaves the
  // path, the extensions and the file list empty.
  edit_.selected = confirmed;
  files->clear();
  extensions->clear();
  directory->clear();
  setField(b.IMPPATH, "");
  if (!confirmed) return;
  std::string d = s.directory;
  if (m == 2) {
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    for (auto& f : s.files) files->addItem(q(f));
  } else {
    extensions->setText(q(s.masks));
  }
  setField(b.IMPPATH, d);
  directory->setText(q(d));
}

void BatchForm::accept() {
  BatchRecord& b = edit_.record;
  // A deletion skips the widgets and hands over the record as the constructor prepared it.
  if (edit_.request != FormDelete) {
    setField(b.DESCRIPTION, description->text().toStdString());
    b.FILETYPE = static_cast<uint8_t>(type->currentData().toInt());
    b.MAILMSG = mail->isChecked();
    b.FORUMMSG = forum->isChecked();
    b.NEWSGROUPMSG = news->isChecked();
    // Without mail the mailbox is stored as 0, even though targets_ still remembers the one
    // chosen.
    b.MAILBOX = b.MAILMSG ? targets_.mailbox : 0;
    b.DATABASE = targets_.forum;
    b.MSGFILTER = static_cast<uint8_t>(filter->checkedId() == 2 ? 2 : 0);
    b.SELMETHOD = static_cast<uint8_t>(filesOnly(b.FILETYPE) ? 2 : method->checkedId());
    b.ALLOWREIMP = reimport->isChecked();
    // A topic is kept only with both boxes checked; mail turned off or the attach box cleared
    // stores 0.
    if (!b.MAILMSG || !attachTopic->isChecked()) b.MAILTOPIC = 0;
    // Rebuilt from what the page shows, so extensions typed by hand count as well as those the
    // dialog returned.
    edit_.filePieces.clear();
    if (b.SELMETHOD == 2) {
      for (int i = 0; i < files->count(); ++i)
        edit_.filePieces.push_back(files->item(i)->text().toStdString());
    } else {
      edit_.filePieces = fileListPieces(extensions->text().toStdString());
    }
  }
  // On a refusal the form stays open with everything entered, and the focus moves to the control
  // the outcome names. The directory field is read-only, so its look-up button gets the focus
  // instead.
  FormOutcome out = saveProcedure(edit_);
  if (!out.saved) {
    switch (out.focus) {
      case FormFocus::Ok:
        ok->setFocus();
        break;
      case FormFocus::Directory:
        lookup->setFocus();
        break;
      default:
        description->setFocus();
    }
    return;
  }
  // Set before the dialog ends, because the list window reads saved() to decide whether to reload.
  saved_ = true;
  QDialog::accept();
}

// Accepting and cancelling both end here, so the window's place is kept either way.
void BatchForm::done(int result) {
  keepPlace(this, PlaceTable::Second, PositionSlot);
  QDialog::done(result);
}

// ---- the list --------------------------------------------------------------

namespace {

// The list is a drag source towards the task form while the task list is
// open: a dragged row hands over its procedure's id.
class BatchTable : public QTableWidget {
 public:
  BatchTable(int rows, int columns, BatchListWindow* owner)
      : QTableWidget(rows, columns, owner), owner_(owner) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
  }

 protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(BatchDragKind)}; }
  // The table knows only the shown texts; the procedure ids are in the owner's batches_, so the
  // owner builds the data.
  QMimeData* mimeData(const QList<QTableWidgetItem*>&) const override { return owner_->dragData(); }
  // A drag has a use only while the task list is open; TmGetId gives 0 when no such window is
  // registered, and the drag is then not begun.
  void startDrag(Qt::DropActions actions) override {
    if (TmGetId("", "", "BrowseTasks") == 0) return;
    QTableWidget::startDrag(actions);
  }

 private:
  BatchListWindow* owner_;
};

}  // namespace

QMimeData* BatchListWindow::dragData() const {
  const int r = list->currentRow();
  // The row number is the index into batches_, since reload fills both in the same order. Without
  // a valid row there is no data, and Qt then starts no drag.
  if (r < 0 || r >= static_cast<int>(batches_.size())) return nullptr;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(BatchDragKind), QByteArray::number(batches_[r].ID));
  return data;
}

BatchListWindow::BatchListWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  // While the count is raised the task check finds the program busy and offers no task. held_
  // records that this window owes one lowering, so that it is given back exactly once.
  NextTask(BusyRaise);
  held_ = true;
  setMinimumSize(186 * 2, 70 * 2);
  auto* layout = new QVBoxLayout(this);
  list = new BatchTable(0, 1, this);
  list->setHorizontalHeaderLabels({"Description"});
  list->horizontalHeader()->setStretchLastSection(true);
  applyFont(list, kListFont);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(list);
  auto* row = new QHBoxLayout;
  insert = new QPushButton(q("&Insert"), this);
  update = new QPushButton(q("&Update"), this);
  remove = new QPushButton(q("&Delete"), this);
  insert->setToolTip(q("Add a new import definition"));
  update->setToolTip(q("Update highlighted import definition"));
  remove->setToolTip(q("Delete highlighted import definition"));
  row->addWidget(insert);
  row->addWidget(update);
  row->addWidget(remove);
  layout->addLayout(row);
  connect(insert, &QPushButton::clicked, this, [this] { edit(FormInsert); });
  connect(update, &QPushButton::clicked, this, [this] { edit(FormChange); });
  connect(remove, &QPushButton::clicked, this, [this] { edit(FormDelete); });
  connect(list, &QTableWidget::cellDoubleClicked, this, [this] { edit(FormChange); });
  reload();
}

BatchListWindow::~BatchListWindow() {
  // Covers a window destroyed without a close request; after closeRequested held_ is false and
  // nothing is lowered twice.
  if (held_) NextTask(BusyLower);
}

// Closing: unless the task list still needs them, the main window activates
// the default database again; the busy count goes back.
bool BatchListWindow::closeRequested() {
  keepPlace(this, PlaceTable::Second, PositionSlot);
  // The event is posted, not called, so the main window handles it from its own queue.
  if (TmGetId("", "", "BrowseTasks") == 0) qt::post(kMainThread, kEventDefaultDatabase);
  if (held_) NextTask(BusyLower);
  held_ = false;
  GlobalResponse = 1;
  return true;
}

// Reads all procedures in id order into batches_ and closes the file before the table is filled.
// The table rows must keep this order, because edit and dragData use the row as an index.
void BatchListWindow::reload() {
  batches_.clear();
  OP_CLOSE(OpenShared, {FileNo::Batch});
  auto& f = Batch();
  f.set(BAT::IDKEY);
  while (f.next() == store::Ok) batches_.push_back(f.rec());
  OP_CLOSE(CloseCounted, {FileNo::Batch});
  setWindowTitle(q(" Predefined Import Procedures [" + std::to_string(batches_.size()) + "]"));
  list->setRowCount(static_cast<int>(batches_.size()));
  for (int r = 0; r < static_cast<int>(batches_.size()); ++r)
    list->setItem(r, 0, new QTableWidgetItem(q(clipped(fieldText(batches_[r].DESCRIPTION)))));
  // Selects the first row only when none is current, so a reload after a change leaves the user's
  // row where it was. With an empty list, update and delete are disabled.
  if (!batches_.empty() && list->currentRow() < 0) list->selectRow(0);
  update->setEnabled(!batches_.empty());
  remove->setEnabled(!batches_.empty());
}

void BatchListWindow::edit(int request) {
  BatchRecord b{};
  if (request != FormInsert) {
    int r = list->currentRow();
    // A double click and the buttons both come here, so the row is checked again before it is used
    // as an index.
    if (r < 0 || r >= static_cast<int>(batches_.size())) return;
    // A copy, so the form does not depend on batches_, which reload fills anew.
    b = batches_[r];
  }
  BatchForm form(this, request, b);
  qt::execModal(form);
  // Tells the caller the outcome, 1 for saved and 2 for left without saving; only a saved form
  // makes the list read the file again.
  GlobalResponse = form.saved() ? 1 : 2;
  if (form.saved()) reload();
}

void registerBatchWindows() {
  registerStarter(StartBatchList, [] {
    // Only one list is open at a time: a second start brings the open window forward by an event
    // to it and creates nothing.
    if (int open = TmGetId("", "", BatchListWindow::kRegistryName)) {
      qt::post(open, qt::EventActivate);
      return 0;
    }
    auto* w = new BatchListWindow;
    w->open();
    restorePlace(w, PlaceTable::Second, BatchListWindow::PositionSlot);
    return 0;
  });
}

}  // namespace vm
