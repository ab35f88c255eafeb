// The import wizard's file page as a user sees it: the directory and the
// files or extensions fields readable at the wizard's stored size, and
// what they show after a selection.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <fstream>
#include <memory>

#include "lib/import/ui/directory_dialog.h"
#include "lib/import/ui/wizard_window.h"
#include "tests/gui_import/import_window_fixture.h"

namespace vm::test {
namespace {

class WizardFields : public ImportWindowTest {
 protected:
  void SetUp() override {
    ImportWindowTest::SetUp();
    TmDestroy(TmGetId(ImportGroup, "", "ImportMeny"));  // the real wizard
    WindowRect r;
    ASSERT_TRUE(WindowPos(1, 0, r));  // the stored places, as at start-up
    int32_t mailbox = static_cast<int32_t>(kMailboxId);
    std::string text;
    ASSERT_TRUE(Konfig(2, 19, mailbox, text));
    copySample();
    // Inside the main window's area, as the program opens it.
    area_ = std::make_unique<QMdiArea>();
    area_->resize(1280, 800);
    area_->show();
    qt::setChildHost([this](QWidget* child) { return area_->addSubWindow(child); });
  }
  void TearDown() override {
    qt::setChildHost({});
    setWizardFileChooser({});
    ImportWindowTest::TearDown();
    area_.reset();
  }
  static ImportWizardWindow* wizard() {
    int t = TmGetId("", "", ImportWizardWindow::kRegistryName);
    for (const auto& e : registryEntries())
      if (e.thread == t && e.window)
        return static_cast<ImportWizardWindow*>(
            static_cast<qt::ChildWindow*>(const_cast<void*>(e.window)));
    return nullptr;
  }
  static void next(ImportWizardWindow* w) {
    w->nextButtons[static_cast<std::size_t>(w->pages->currentIndex())]->click();
  }
  // Through the pages to the file page for a type and method.
  ImportWizardWindow* toFilePage(const char* type, int method) {
    IMPORTMENY();
    ImportWizardWindow* w = wizard();
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    w->QWidget::show();
    next(w);
    auto items = w->types->findItems(QString::fromLatin1(type), Qt::MatchExactly);
    EXPECT_EQ(items.size(), 1);
    w->types->setCurrentItem(items.front());
    emit w->types->itemActivated(items.front());
    next(w);
    // The types of one forum target: mail instead of forum messages.
    if (w->forumBox->isChecked() && w->mailBox->isEnabled()) w->mailBox->click();
    next(w);
    if (w->pages->currentIndex() == 3) {
      w->method->button(method)->click();
      next(w);
    }
    EXPECT_EQ(w->pages->currentIndex(), 4) << type;
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return w;
  }
  static void expectReadable(QLineEdit* e) {
    EXPECT_GE(e->height(), e->sizeHint().height()) << e->toolTip().toStdString();
    EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(QString(20, 'x')));
  }
  std::unique_ptr<QMdiArea> area_;
};

TEST_F(WizardFields, TheFieldsOfTheFilePageAreReadableAndShowTheSelection) {
  struct Case {
    const char* type;
    int method;
    std::string masks;
    std::vector<std::string> names;
    std::string filesShown;
  } cases[] = {
      {"Netscape Mail", 1, "*.;*.MBX", {}, "*.;*.MBX"},
      {"OzCIS", 2, "", {"A.MSG", "B.OLD"}, "A.MSG;B.OLD"},
  };
  for (const Case& c : cases) {
    setWizardFileChooser([&](const std::string&, int, std::string& directory, std::string& masks,
                             std::vector<std::string>& names) {
      directory = sources.string();
      if (!c.masks.empty()) masks = c.masks;
      names = c.names;
      return true;
    });
    ImportWizardWindow* w = toFilePage(c.type, c.method);
    ASSERT_NE(w, nullptr);
    if (w->pages->currentIndex() != 4) {
      w->closeDown();
      continue;
    }
    w->select->click();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    expectReadable(w->directoryEntry);
    expectReadable(w->filesEntry);
    EXPECT_EQ(w->directoryEntry->text().toStdString(), sources.string()) << c.type;
    EXPECT_EQ(w->filesEntry->text().toStdString(), c.filesShown) << c.type;
    w->closeDown();
    QCoreApplication::processEvents();
  }
}

// The real selection dialog closed with Select and no file marked: the
// directory is shown, no file, and Next leads on.
TEST_F(WizardFields, ASelectionWithNoFileMarkedShowsTheDirectoryAndLeadsOn) {
  ImportWizardWindow* w = toFilePage("OzCIS", 2);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->pages->currentIndex(), 4);
  std::ofstream(sources / "A.MSG") << "x\n";
  bool dialogShown = false;
  QTimer::singleShot(0, [&] {
    auto* d = dynamic_cast<DirectoryDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    dialogShown = true;
    d->openDirectory(sources.string());
    ASSERT_GT(d->files->count(), 0);
    d->selectButton->click();
  });
  w->select->click();
  ASSERT_TRUE(dialogShown);
  EXPECT_EQ(w->directoryEntry->text().toStdString(), sources.string());
  EXPECT_EQ(w->filesEntry->text().toStdString(), "");
  EXPECT_TRUE(w->nextButtons[4]->isEnabled());
  EXPECT_TRUE(dir.boxes().shown.empty());
  w->closeDown();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace vm::test
