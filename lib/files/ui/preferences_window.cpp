/*
 * Runs the preferences window, a tabbed form over a Preferences model that is opened once and
 * activated again while it is open. The constructor copies the model's values into the controls;
 * savePressed checks those that can be refused, copies the controls back and saves. Colours, fonts
 * and the default database enter the model's values as soon as they are picked, yet model_->save()
 * runs from the Save button alone. Saving and closing both end in finish(), which does its work
 * once. Calls into the model run under this window's logical thread, set by ScopedLogicalThread.
 */
#include "lib/files/ui/preferences_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "lib/files/database_list.h"
#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/clock.h"
#include "platform/core/logical_thread.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// The same slot has to serve restorePlace at opening and keepPlace at closing.
constexpr int kPositionSlot = 13;
constexpr int kEventDefaultDatabase = 1331;
// Travels with the posted EventAccepted, so that onEvent can tell that it came from the Save
// button.
constexpr int kSaveButton = 1;

// A function-local static exists from its first use on, whatever the order of static
// initialisation. While it is empty, browsePressed uses Qt's own directory dialog.
PreferencesWindow::DirectoryChooser& chooser() {
  static PreferencesWindow::DirectoryChooser c;
  return c;
}

// Text passes through UTF-8 between the program's strings and Qt; s() is the way back.
QString q(const std::string& s) { return QString::fromStdString(toUtf8(s)); }
std::string s(const QString& t) { return fromUtf8(t.toStdString()); }

// Clock values (hundredths since midnight + 1; 0 none) and the time field.
QTime timeOf(int32_t clock) {
  // 0 shows as midnight. 3600001 gives 3600000 hundredths, that is 10:00; the modulo folds values
  // past one day back into it.
  if (clock <= 0) return QTime(0, 0);
  return QTime(0, 0).addMSecs(static_cast<int>((clock - 1) % 8640000) * 10);
}
int32_t clockOf(const QTime& t) {
  // The reverse: 10:00 is 3600000 hundredths and becomes 3600001, while midnight becomes 0, which
  // stands for none.
  const int32_t hundredths = t.msecsSinceStartOfDay() / 10;
  return hundredths == 0 ? 0 : hundredths + 1;
}

// A time picture as the time fields show it.
QString timeFieldFormat(const std::string& picture) {
  if (picture == "@T1") return "HH:mm";
  if (picture == "@T3") return "h:mmAP";
  // Other pictures follow the system's short time format.
  return QLocale::system().timeFormat(QLocale::ShortFormat);
}

// Colours are stored with red in the low byte; 0 or less is unset.
bool colourOf(int32_t value, QColor& colour) {
  // An unset value leaves colour untouched, so the result must be tested before the colour is
  // used.
  if (value <= 0) return false;
  colour = QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
  return true;
}

// Tool tips are swallowed application-wide while they are switched off.
class ToolTipGate : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // True stops the event here, before the widget under the pointer gets it.
    if (event->type() == QEvent::ToolTip) return true;
    return QObject::eventFilter(watched, event);
  }
};
// Non-null exactly while tool tips are off; toolTipsShown() rests on this.
ToolTipGate* g_gate = nullptr;

}  // namespace

void PreferencesWindow::setDirectoryChooser(DirectoryChooser c) { chooser() = std::move(c); }

void showToolTips(bool on) {
  // Asking for the present state again changes nothing, so a second gate is never made over the
  // first.
  if (on == toolTipsShown()) return;
  if (on) {
    if (qApp) qApp->removeEventFilter(g_gate);
    delete g_gate;
    g_gate = nullptr;
    return;
  }
  g_gate = new ToolTipGate;
  if (qApp) qApp->installEventFilter(g_gate);
}

bool toolTipsShown() { return g_gate == nullptr; }

PreferencesWindow::PreferencesWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  // The model is made under this window's logical thread, not the caller's; later calls and the
  // destructor switch to the same one.
  ScopedLogicalThread on(thread());
  model_ = std::make_unique<Preferences>();
  const PreferenceValues& v = model_->values;
  {
    std::string description;
    // The date picture is fixed here; buildSampleTree goes on using it after another date format
    // is picked.
    SetDate(description, datePicture_);
  }
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  tabs = new QTabWidget(this);
  layout->addWidget(tabs);

  auto* defaults = new QWidget;
  auto* f = new QFormLayout(defaults);
  defaultDatabase = new QLineEdit(q(model_->defaultDatabaseName));
  defaultDatabase->setMaxLength(30);
  auto* lookup = new QPushButton("...");
  auto* dbRow = new QHBoxLayout;
  dbRow->addWidget(defaultDatabase);
  dbRow->addWidget(lookup);
  f->addRow(" Default database ", dbRow);
  // save is created further down; the lambda reads the member at the click, when it exists. A
  // look-up counts as successful with the result 1 and a non-zero id together.
  QObject::connect(lookup, &QPushButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    uint32_t id = model_->values.defaultDatabase;
    std::string name = s(defaultDatabase->text());
    uint8_t type = 0;
    if (ForumLup(id, name, 30, 0, 1, type) == 1 && id != 0) {
      model_->values.defaultDatabase = id;
      defaultDatabase->setText(q(name));
      save->setFocus();
    } else {
      defaultDatabase->clear();
      defaultDatabase->setFocus();
    }
  });
  browseTab = new QComboBox;
  browseTab->addItems({"By MsgNmbr", "By Thread", "By Section", "By Sender", "By Receiver",
                       "By MsgDate", "By KeyWord"});
  // The setting counts tabs from 1, the combo box from 0. A stored 0 becomes 1 and so index 0; a
  // stored 9 becomes 7 and so index 6.
  browseTab->setCurrentIndex(std::clamp(v.browseTab, 1, 7) - 1);
  f->addRow(" Default TAB on message browse ", browseTab);
  mailbox = new QComboBox;
  for (const auto& m : model_->mailboxes()) {
    // The id goes along as item data because savePressed stores the id, not the name. Without a
    // match the first mailbox stays current.
    mailbox->addItem(q(m.name), QVariant::fromValue(static_cast<qulonglong>(m.id)));
    if (m.id == v.defaultMailbox) mailbox->setCurrentIndex(mailbox->count() - 1);
  }
  mailbox->setEnabled(model_->mailboxListEnabled());
  f->addRow(" Default MailBox ", mailbox);
  mailTab = new QComboBox;
  mailTab->addItems({"By Date", "By Subject", "By MailPartner", "By Sender", "By Receiver"});
  mailTab->setCurrentIndex(std::clamp(v.mailTab, 1, 5) - 1);
  f->addRow(" Default TAB on mail browse ", mailTab);
  importPath = new QLineEdit(q(v.importPath));
  importPath->setMaxLength(64);
  // browse[0] belongs to the import path, browse[1] to browse[3] to the three directories;
  // browsePressed relies on this numbering.
  browse[0] = new QPushButton("...");
  auto* row = new QHBoxLayout;
  row->addWidget(importPath);
  row->addWidget(browse[0]);
  f->addRow(" Default path to import files ", row);
  tabs->addTab(defaults, "Defaults");

  auto* dirs = new QWidget;
  auto* d = new QFormLayout(dirs);
  const char* dirLabels[3] = {" Directory for temporary import files ",
                              " Directory for database files ",
                              " Directory for KorVane index files "};
  // The order temporary, database, index is shared with directories, helpTexts and the setting
  // numbers in savePressed.
  const std::string* dirValues[3] = {&v.tempDir, &v.fileDir, &v.indexDir};
  for (int i = 0; i < 3; ++i) {
    directories[i] = new QLineEdit(q(*dirValues[i]));
    directories[i]->setMaxLength(100);
    browse[i + 1] = new QPushButton("...");
    auto* r = new QHBoxLayout;
    r->addWidget(directories[i]);
    r->addWidget(browse[i + 1]);
    d->addRow(dirLabels[i], r);
    // Texts 11, 12 and 13 in turn, cut to 2500 bytes before the conversion; line ends become the
    // single newline that the editor works with.
    helpTexts[i] = new QPlainTextEdit(q(GetMenuText(11 + i).substr(0, 2500)).replace("\r\n", "\n"));
    helpTexts[i]->setReadOnly(true);
    d->addRow(helpTexts[i]);
  }
  tabs->addTab(dirs, "Directories");
  // Colours are stored with red in the low byte.
  auto* colors = new QWidget;
  auto* c = new QFormLayout(colors);
  tabSample = new QLabel("TAB sheet colors");
  tabSample->setAutoFillBackground(true);
  readOnlySample = new QLineEdit(" ReadOnly fields");
  readOnlySample->setReadOnly(true);
  const char* statusNames[3] = {"Normal", "Keep", "Delete"};
  // Created before colorSamples, which copies the pointers. statusSamples[0] has no button and is
  // placed above the keep row.
  for (int i = 0; i < 3; ++i) statusSamples[i] = new QLabel(statusNames[i]);
  QWidget* colorSamples[4] = {tabSample, readOnlySample, statusSamples[1], statusSamples[2]};
  const char* colorTitles[4] = {"Choose Current TAB Color", "Choose ReadOnly field background",
                                "Choose Keep status color", "Choose Delete status color"};
  const int colorIndex[4] = {0, 1, 2, 3};  // D22, D23, D24, D25
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton("...");
    // Captured by value, since the loop's variables are gone when the button is clicked.
    const int slot = colorIndex[i];
    const char* title = colorTitles[i];
    QObject::connect(button, &QPushButton::clicked, this, [this, slot, title] {
      int32_t& value = model_->values.colors[slot];
      QColor now;
      colourOf(value, now);
      QColor chosen = QColorDialog::getColor(now, this, title);
      // A cancelled dialog returns an invalid colour, and the value stays.
      if (!chosen.isValid()) return;
      // Red 255, green 128 and blue 0 pack to 255 + 32768 = 33023.
      value = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
      applyColours();
    });
    auto* r = new QHBoxLayout;
    r->addWidget(colorSamples[i], 1);
    r->addWidget(button);
    if (i == 2) c->addRow(" Message status colors ", statusSamples[0]);
    c->addRow(r);
  }
  tabs->addTab(colors, "Colors");
  auto* fonts = new QWidget;
  auto* fl = new QFormLayout(fonts);
  const char* fontLabels[4] = {" List boxes ", " Message/Mail Text box  ", " Entry fields ",
                               " Thread Tree "};
  const char* fontTitles[4] = {
      "Choose ListBox font type and size", "Choose TextBox font type and size",
      "Choose Entry field font type and size", "Choose Thread Tree font type and size"};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton("...");
    const char* title = fontTitles[i];
    QObject::connect(button, &QPushButton::clicked, this, [this, i, title] {
      FontSetting& fs = model_->values.fonts[i];
      bool ok = false;
      QFont chosen = QFontDialog::getFont(&ok, QFont(q(fs.name), fs.size), this, title);
      if (!ok) return;
      // The family name is cut to 20 bytes. pointSize() is -1 for a font sized in pixels, and
      // applyFonts() skips such a size.
      fs.name = s(chosen.family()).substr(0, 20);
      fs.size = chosen.pointSize();
      applyFonts();
    });
    fontSamples[i] = new QLabel(fontLabels[i]);
    auto* r = new QHBoxLayout;
    r->addWidget(fontSamples[i], 1);
    r->addWidget(button);
    fl->addRow(r);
  }
  tabs->addTab(fonts, "Fonts");

  auto* tree = new QWidget;
  auto* t = new QFormLayout(tree);
  treeFormat = new QComboBox;
  treeFormat->addItems({"SenderName", "SenderName MsgNumber", "SenderName MsgDate",
                        "SenderName MsgNumber MsgDate", "SenderName MsgDate MsgNumber"});
  // Unlike the tab numbers, a value outside 1 to 5 is not clamped but falls back to index 3, which
  // is format 4.
  treeFormat->setCurrentIndex(v.treeFormat >= 1 && v.treeFormat <= 5 ? v.treeFormat - 1 : 3);
  t->addRow(" Thread Tree format", treeFormat);
  treeSample = new QTreeWidget;
  treeSample->setHeaderHidden(true);
  t->addRow(treeSample);
  treeWithBrowse = new QCheckBox(" Open Thread Tree window with message browse ");
  treeWithBrowse->setChecked(v.treeOpening != 0);
  t->addRow(treeWithBrowse);
  floating = new QCheckBox(" Always floating on top");
  floating->setChecked(v.floating != 0);
  t->addRow(floating);
  tabs->addTab(tree, "Thread Tree");

  auto* optimize = new QWidget;
  auto* o = new QFormLayout(optimize);
  const char* speedNames[5] = {"Duplicate elimination", "Count / Purge", "Keyword indexing",
                               "Find text", "Import / Merge"};
  for (int i = 0; i < 5; ++i) {
    speeds[i] = new QSlider(Qt::Horizontal);
    speeds[i]->setRange(1, 7);
    speeds[i]->setValue(std::clamp(v.speeds[i], 1, 7));
    o->addRow(speedNames[i], speeds[i]);
  }
  showTime = new QCheckBox(" Yes");
  showTime->setChecked(v.showTime != 0);
  o->addRow("Show time used to complete transaction", showTime);
  tabs->addTab(optimize, "Optimize");

  auto* misc = new QWidget;
  auto* m = new QFormLayout(misc);
  // Stored in tenths: 15 shows as 1.50.
  delay = new QLineEdit(QString::number(v.locatorDelay / 10.0, 'f', 2));
  m->addRow("Delay time for reset", delay);
  toolTips = new QCheckBox(" Show Tool Tips");
  toolTips->setChecked(v.toolTips == 1);
  m->addRow(toolTips);
  dateFormat = new QComboBox;
  for (const auto& n : dateFormatNames()) dateFormat->addItem(q(n));
  // A name that the list does not hold leaves the first entry selected.
  dateFormat->setCurrentText(q(dateFormatName(v.dateFormat)));
  m->addRow(" Date format ", dateFormat);
  timeFormat = new QComboBox;
  for (const auto& n : timeFormatNames()) timeFormat->addItem(q(n));
  timeFormat->setCurrentText(q(timeFormatName(v.timeFormat)));
  m->addRow(" Time format ", timeFormat);
  resetDefaults = new QPushButton("Reset defaults");
  m->addRow(" Window positions and sizes ", resetDefaults);
  openMaximized = new QCheckBox(" Open maximized");
  // The setting is stored the other way round: 0 means maximized.
  openMaximized->setChecked(v.notMaximized == 0);
  m->addRow(openMaximized);
  restrictFrom = new QTimeEdit(timeOf(v.restrictFrom));
  restrictTo = new QTimeEdit(timeOf(v.restrictTo));
  m->addRow(" Task start restriction",
            new QLabel("Never start a delayed task during this time period:"));
  m->addRow("From:", restrictFrom);
  m->addRow("To:", restrictTo);
  deactivate = new QCheckBox(" Deactivate tasks");
  deactivate->setChecked(v.deactivateTasks != 0);
  m->addRow(" Task deactivation ", deactivate);
  tabs->addTab(misc, "Miscellaneous");

  save = new QPushButton("Save");
  layout->addWidget(save);
  // Touches controls from the first page down to the Save button, so it has to wait until they
  // exist.
  if (v.toolTips == 1) setTips();
  // The look is applied once by hand before the signals are connected, so filling the combo boxes
  // above set off neither handler.
  applyTimePicture();
  applyColours();
  applyFonts();
  buildSampleTree();
  QObject::connect(timeFormat, &QComboBox::currentTextChanged, this,
                   [this] { applyTimePicture(); });
  QObject::connect(treeFormat, &QComboBox::currentIndexChanged, this,
                   [this] { buildSampleTree(); });
  const int th = thread();
  // The click just posts; savePressed() runs when onEvent gets the event. The thread number is
  // captured as a value, so the handler does not touch the window.
  QObject::connect(save, &QPushButton::clicked,
                   [th] { qt::post(th, qt::EventAccepted, kSaveButton); });
  for (int i = 0; i < 4; ++i)
    QObject::connect(browse[i], &QPushButton::clicked, this, [this, i] { browsePressed(i); });
  // Runs at the click, independent of the Save button.
  QObject::connect(resetDefaults, &QPushButton::clicked, this, [this] {
    ScopedLogicalThread on(thread());
    model_->resetWindowDefaults();
  });
  QObject::connect(defaultDatabase, &QLineEdit::editingFinished, this, [this] {
    // editingFinished also comes when the focus leaves an untouched field, so the look-up is
    // limited to typed text. On success setText() clears the modified mark before save->setFocus()
    // takes the focus away, which keeps that focus change from looking up a second time.
    if (!defaultDatabase->isModified()) return;
    ScopedLogicalThread on(thread());
    uint32_t id = model_->values.defaultDatabase;
    std::string name = s(defaultDatabase->text());
    uint8_t type = 0;
    if (ForumLup(id, name, 30, 0, 0, type) == 1 && id != 0) {
      model_->values.defaultDatabase = id;
      defaultDatabase->setText(q(name));
      save->setFocus();
    } else {
      defaultDatabase->clear();
      defaultDatabase->setFocus();
    }
    // After a failed look-up the field still counts as modified; without this, leaving the emptied
    // field would start another look-up.
    defaultDatabase->setModified(false);
  });
}

PreferencesWindow::~PreferencesWindow() {
  // The model is released here rather than with the other members, so that its destructor runs
  // under the window's logical thread.
  ScopedLogicalThread on(thread());
  model_.reset();
}

void PreferencesWindow::setTips() {
  defaultDatabase->setToolTip("Deafult Forum to show at startup");
  browseTab->setToolTip("Default tab of the message browse");
  mailbox->setToolTip("Deafult MailBox to show in the ImportWizard");
  mailTab->setToolTip("Default tab of the mail browse");
  importPath->setToolTip("Default path to the files to import");
  browse[0]->setToolTip("Browse for the import path");
  const char* dirTips[3] = {"Directory for temporary import files", "Directory for database files",
                            "Directory for KorVane index files"};
  for (int i = 0; i < 3; ++i) {
    directories[i]->setToolTip(dirTips[i]);
    browse[i + 1]->setToolTip("Browse for the directory");
  }
  treeFormat->setToolTip("Node text of the thread tree");
  treeWithBrowse->setToolTip("Thread tree window opening strategy");
  floating->setToolTip("Thread tree window always floating on top");
  const char* speedTips[5] = {"Speed options for duplicate elimination",
                              "Speed options for count/purge", "Speed options for keyword indexing",
                              "Speed options for find text", "Speed options for import/merge"};
  for (int i = 0; i < 5; ++i) speeds[i]->setToolTip(speedTips[i]);
  showTime->setToolTip("Show the time used to complete a transaction");
  delay->setToolTip("Delay time for reset of the incremental locator");
  toolTips->setToolTip("Show tool tips");
  dateFormat->setToolTip("Date format");
  timeFormat->setToolTip("Time format");
  resetDefaults->setToolTip("Reset window positions and sizes to their defaults");
  openMaximized->setToolTip("Open the application frame window maximized");
  restrictFrom->setToolTip("Task restriction time period");
  restrictTo->setToolTip("Task restriction time period");
  deactivate->setToolTip("Deactivate all tasks");
  save->setToolTip("Save changes");
}

// The tab colour on the sample tab sheet, the read-only colour on every
// read-only sample and field, the keep and delete colours on their lines.
void PreferencesWindow::applyColours() {
  const PreferenceValues& v = model_->values;
  QColor colour;
  QPalette tab = tabSample->palette();
  // Falling back to the window's own colour makes a sample lose its old colour when its value is
  // unset.
  tab.setColor(QPalette::Window,
               colourOf(v.colors[0], colour) ? colour : palette().color(QPalette::Window));
  tabSample->setPalette(tab);
  QWidget* readOnly[4] = {readOnlySample, helpTexts[0], helpTexts[1], helpTexts[2]};
  for (QWidget* w : readOnly) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base,
               colourOf(v.colors[1], colour) ? colour : palette().color(QPalette::Base));
    w->setPalette(p);
  }
  // Samples 1 and 2, keep and delete, take colors[2] and colors[3]; the normal sample stays in the
  // plain text colour.
  for (int i = 1; i < 3; ++i) {
    QPalette p = statusSamples[i]->palette();
    p.setColor(QPalette::WindowText,
               colourOf(v.colors[i + 1], colour) ? colour : palette().color(QPalette::WindowText));
    statusSamples[i]->setPalette(p);
  }
}

// Fonts: each on its sample; the entry font on the window's fields, the
// tree font on the sample tree, the text font on the help texts.
void PreferencesWindow::applyFonts() {
  const PreferenceValues& v = model_->values;
  auto fontOf = [this](const FontSetting& f) {
    // Name and size fall back to the window's font independently, so a size without a name still
    // takes effect.
    QFont font = this->font();
    if (!f.name.empty()) font.setFamily(q(f.name));
    if (f.size > 0) font.setPointSize(f.size);
    return font;
  };
  for (int i = 0; i < 4; ++i) fontSamples[i]->setFont(fontOf(v.fonts[i]));
  // The search includes nested children, so it also reaches the line edits inside the time fields.
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->setFont(fontOf(v.fonts[2]));
  for (QPlainTextEdit* e : helpTexts) e->setFont(fontOf(v.fonts[1]));
  treeSample->setFont(fontOf(v.fonts[3]));
}

// The sample tree with the chosen node text; dates in the date format of
// the window's opening.
void PreferencesWindow::buildSampleTree() {
  treeSample->clear();
  std::vector<QTreeWidgetItem*> parents;
  for (const auto& line : sampleThreadTree(treeFormat->currentIndex() + 1, datePicture_)) {
    // parents holds the path to the last item. A line at depth 2 keeps two entries and hangs under
    // the one at depth 1; depth 0 empties the path and makes a top-level item. A line may go at
    // most one level deeper than the line before it, or back() would be null.
    parents.resize(static_cast<std::size_t>(line.depth));
    auto* item =
        parents.empty() ? new QTreeWidgetItem(treeSample) : new QTreeWidgetItem(parents.back());
    item->setText(0, q(line.text));
    parents.push_back(item);
  }
  treeSample->expandAll();
}

// The From and To fields take the picture of the chosen time format.
void PreferencesWindow::applyTimePicture() {
  int32_t value = timeFormatValue(s(timeFormat->currentText()));
  // 0 means that the name was not recognised; the stored format is used then.
  if (value == 0) value = model_->values.timeFormat;
  const QString format = timeFieldFormat(timePictureOf(value));
  restrictFrom->setDisplayFormat(format);
  restrictTo->setDisplayFormat(format);
}

// The directory dialog; closed without a choice, the field keeps its value.
void PreferencesWindow::browsePressed(int which) {
  static const char* titles[4] = {" Default directory for import files",
                                  " Directory for temporary files", " Path to database files",
                                  " Path to KorVane index files"};
  // which 2, for example, means directories[1], the database files.
  QLineEdit* field = which == 0 ? importPath : directories[which - 1];
  const std::string current = s(field->text());
  std::string chosen;
  // An installed chooser takes precedence over the Qt dialog; from either one, an empty string
  // means that nothing was chosen.
  if (chooser())
    chosen = chooser()(titles[which], current);
  else
    chosen = s(QFileDialog::getExistingDirectory(this, titles[which], q(current)));
  if (!chosen.empty()) field->setText(q(chosen));
}

// The values that can be refused come first: a refused directory or restriction returns early,
// with the window open and the focus on its field. model_->save() is not reached then, though what
// was accepted up to that point stays in the model.
void PreferencesWindow::savePressed() {
  ScopedLogicalThread on(thread());
  PreferenceValues& v = model_->values;
  for (int i = 0; i < 3; ++i) {
    // The setting numbers of the temporary, database and index directories, in the order of the
    // fields.
    const int xType = i == 0 ? 17 : i == 1 ? 18 : 44;
    const std::string typed = s(directories[i]->text());
    const std::string& old = i == 0 ? v.tempDir : i == 1 ? v.fileDir : v.indexDir;
    // An unchanged directory skips setDirectory, so an old value cannot hold up the saving of
    // other settings.
    if (typed != old && !model_->setDirectory(xType, typed)) {
      // Page 1 is Directories, and page 6 below is Miscellaneous, counted in the order of the
      // addTab calls; a page inserted before them shifts both numbers.
      tabs->setCurrentIndex(1);
      directories[i]->setFocus();
      return;
    }
  }
  // Stored before setRestrictTo runs, so the model already holds the new From value when it
  // accepts or refuses the To value.
  v.restrictFrom = clockOf(restrictFrom->time());
  if (!model_->setRestrictTo(clockOf(restrictTo->time()))) {
    QApplication::beep();
    tabs->setCurrentIndex(6);
    restrictTo->setFocus();
    return;
  }
  // Off is stored as 2, not 0. The switch takes effect at once and for the whole application.
  v.toolTips = toolTips->isChecked() ? 1 : 2;
  showToolTips(v.toolTips == 1);
  // Text that is not a number leaves the old delay in place.
  bool ok = false;
  const double seconds = delay->text().toDouble(&ok);
  if (ok) (void)model_->setLocatorDelay(seconds);  // a refused value keeps the old one
  // 0 means an unknown name, and the stored format stays.
  if (int32_t d = dateFormatValue(s(dateFormat->currentText()))) v.dateFormat = d;
  if (int32_t t = timeFormatValue(s(timeFormat->currentText()))) v.timeFormat = t;
  v.browseTab = browseTab->currentIndex() + 1;
  v.mailTab = mailTab->currentIndex() + 1;
  v.importPath = s(importPath->text());
  // With the list disabled or empty, the stored mailbox id is left alone.
  if (mailbox->isEnabled() && mailbox->currentIndex() >= 0)
    v.defaultMailbox = static_cast<uint32_t>(mailbox->currentData().toULongLong());
  v.floating = floating->isChecked() ? 1 : 0;
  v.treeOpening = treeWithBrowse->isChecked() ? 1 : 0;
  v.deactivateTasks = deactivate->isChecked() ? 1 : 0;
  v.notMaximized = openMaximized->isChecked() ? 0 : 1;
  v.treeFormat = treeFormat->currentIndex() + 1;
  for (int i = 0; i < 5; ++i) v.speeds[i] = speeds[i]->value();
  v.showTime = showTime->isChecked() ? 1 : 0;
  model_->save();
  finish();
}

// True marks an event as handled; the rest, such as the EventCloseWindow posted for Escape, is
// returned as not handled.
bool PreferencesWindow::onEvent(int event, int control) {
  if (event == qt::EventAccepted && control == kSaveButton) {
    savePressed();
    return true;
  }
  if (event == qt::EventCloseDown) {
    finish();
    return true;
  }
  return false;
}

bool PreferencesWindow::closeRequested() {
  // finish() closes the window itself, so the answer to the request is false.
  finish();
  return false;
}

void PreferencesWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape becomes a close event for this window's thread and is not passed on to the base
    // class.
    qt::post(thread(), qt::EventCloseWindow);
    return;
  }
  qt::ChildWindow::keyPressEvent(event);
}

// Saved or cancelled: the main window activates the default database, the
// place is kept, the busy count lowered.
void PreferencesWindow::finish() {
  // Save, a close-down event and closeRequested() can follow one another; the guard keeps the main
  // window from being told twice and closeDown() from running again.
  if (finished_) return;
  finished_ = true;
  qt::post(MainWindowThread, kEventDefaultDatabase);
  // Done before closeDown(), while the window still has its position and size.
  keepPlace(this, PlaceTable::First, kPositionSlot);
  {
    ScopedLogicalThread on(thread());
    model_->close();
  }
  closeDown();
}

void USERPANEL() {
  // A preferences window that is already open is activated, and no second one is made.
  if (int open = TmGetId("", "", PreferencesWindow::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new PreferencesWindow;
  w->open();
  restorePlace(w, PlaceTable::First, kPositionSlot);
}

void registerPreferencesWindow() {
  registerStarter(StartPreferences, [] {
    USERPANEL();
    return 0;
  });
}

namespace {
// The comma expression gives the constant its value, so the registration runs during static
// initialisation without an explicit call.
[[maybe_unused]] const bool registered = (registerPreferencesWindow(), true);
}  // namespace

}  // namespace vm
