// The status popups, the deletion question and the copy/print commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/browse/copy_print_menu.h"
#include "app/browse/popup_menu.h"
#include "app/browse/status_popups.h"
#include "app/frame/current_db.h"
#include "lib/files/message_copy.h"
#include "platform/core/clipboard.h"
#include "platform/core/printing.h"
#include "tests/browse/browse_fixture.h"

namespace vm {
namespace {

// Checks the status popups, the deletion question and the copy/print commands against real record
// files, with the menu, clipboard and printer replaced by recorders. Before each test a database
// row, two persons and mail 501 are stored, so that a choice has a record to write to. A test sets
// the answer the menu will give, or passes a preset choice, then reads the status byte back from
// the record and compares it with the caller's byte. The replaced devices and the database status
// are global, so they are put back after each test.
class PopupTest : public test::BrowseFixture {
 protected:
  void SetUp() override {
    BrowseFixture::SetUp();
    // The callback captures this fixture, so TearDown has to replace it before the fixture is
    // destroyed.
    setPopupMenu([this](const std::string& items) {
      shownMenus.push_back(items);
      return answer;
    });
    previousClipboard_ = setClipboard(&clip);
    previousPrinter_ = setPrinter(&printer);
    auto& f = Forums();
    f.clear();
    // The row is stored under the current forum number because dbStatus looks it up by that same
    // number.
    f.rec().ID = Mem.ForumNumber;
    setField(f.rec().DESCRIPTION, Mem.Description);
    f.rec().TYPE = 2;
    ASSERT_EQ(f.add(), store::Ok);
    addPerson(11, "Smith", "Anna", "anna@example.org");
    addPerson(12, "Jones", "Bob", "bob@example.org");
    addMail(501, 80000, "s", 11, 12, 12, "JONES");
    CurrentDbStatus = 0;
  }
  void TearDown() override {
    setPopupMenu({});
    setClipboard(previousClipboard_);
    setPrinter(previousPrinter_);
    CurrentDbStatus = 0;
    BrowseFixture::TearDown();
  }
  // The stored status byte of a record, read by its key.
  template <class File>
  uint8_t stored(File& f, int key) {
    // EXPECT is used since ASSERT cannot appear in a function that returns a value. The caller
    // must have filled the key fields before the call.
    EXPECT_EQ(f.get(key), store::Ok);
    return f.rec().DUMMY;
  }
  uint8_t mailStatus(uint32_t id) {
    Mail().clear();
    Mail().rec().MAILID = id;
    return stored(Mail(), MAI::IdKey);
  }
  uint8_t dbStatus() {
    Forums().clear();
    Forums().rec().ID = Mem.ForumNumber;
    return stored(Forums(), FOR::ForumKey);
  }

  // The 1-based menu item to choose; 0 stands for a menu closed without a choice.
  int answer = 0;
  std::vector<std::string> shownMenus;
  RecordingClipboard clip;
  RecordingPrinter printer;
  Clipboard* previousClipboard_ = nullptr;
  Printer* previousPrinter_ = nullptr;
};

TEST_F(PopupTest, MenuItemsInOrder) {
  EXPECT_EQ(popupItems(kMailStatusItems),
            (std::vector<std::string>{"Normal MailBox", "Keep MailBox", "Delete MailBox",
                                      "Normal Partner", "Keep Partner", "Delete Partner",
                                      "Normal Message", "Keep Message", "Delete Message"}));
  EXPECT_EQ(popupItems(kForumStatusItems).size(), 12u);
  // Index 9 is choice 10, as choices count from 1.
  EXPECT_EQ(popupItems(kForumStatusItems)[9], "Normal Message");
  EXPECT_EQ(popupItems(kMailCopyPrintItems),
            (std::vector<std::string>{
                "Copy Mail to Clipboard", "Copy Mail to SaveMsg.Txt", "Append Mail to SaveMsg.Txt",
                "Copy Partner Mail to SaveMsg.Txt", "Append Partner Mail to SaveMsg.Txt",
                "Print Mail", "Print Partner Mail"}));
  EXPECT_EQ(popupItems(kForumCopyPrintItems)[3], "Copy Thread to SaveMsg.Txt");
}

// Each choice of the mail popup writes its record's byte.
TEST_F(PopupTest, MailChoicesSetTheirRecords) {
  struct Case {
    int choice;
    uint8_t value;
  };
  // Items come in threes of normal, keep and delete, so the byte is (choice - 1) % 3: 8 gives 1, 9
  // gives 2 and 7 gives 0. Choice 7 runs last so that it has a 2 to reset.
  for (Case c : {Case{8, 1}, Case{9, 2}, Case{7, 0}}) {
    answer = c.choice;
    // 7 is no status value, so a byte the popup failed to set would show.
    uint8_t status = 7;
    EXPECT_EQ(MailStatusPopup(0, 501, 12, status), c.choice);
    EXPECT_EQ(status, c.value);
    EXPECT_EQ(mailStatus(501), c.value);
  }
  EXPECT_EQ(shownMenus.back(), kMailStatusItems);
  // Choice 6 is "Delete Partner", which writes 2 to person 12 and not to the mail.
  answer = 6;
  uint8_t status = 0;
  EXPECT_EQ(MailStatusPopup(0, 501, 12, status), 6);
  Person().clear();
  Person().rec().PERSONID = 12;
  EXPECT_EQ(stored(Person(), PER::PersonKey), 2);
}

TEST_F(PopupTest, MailBoxChoicesSetTheDatabaseStatus) {
  uint8_t status = 0;
  EXPECT_EQ(MailStatusPopup(3, 501, 12, status), 3);
  EXPECT_EQ(dbStatus(), 2);
  EXPECT_EQ(CurrentDbStatus, 2);
  EXPECT_TRUE(shownMenus.empty());  // a preset shows no menu
  // Going back to normal must reset both the stored row and the global, which hold 2 at this
  // point.
  EXPECT_EQ(MailStatusPopup(1, 501, 12, status), 1);
  EXPECT_EQ(dbStatus(), 0);
  EXPECT_EQ(CurrentDbStatus, 0);
}

TEST_F(PopupTest, ClosedMenuChangesNothing) {
  answer = 0;
  // The caller's byte differs from the stored 0, so a write in either direction would be noticed.
  uint8_t status = 1;
  EXPECT_EQ(MailStatusPopup(0, 501, 12, status), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(mailStatus(501), 0);
}

// A record that cannot be held: result 0, the caller's byte back to the
// stored value, the standard box.
TEST_F(PopupTest, FailedWriteRestoresTheOldByte) {
  uint8_t status = 1;
  // There is no mail 999, so the record cannot be read or changed.
  EXPECT_EQ(MailStatusPopup(9, 999, 12, status), 0);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(dir.boxes().sawText("deleted by another user"));
  Mem.ForumNumber = 123;  // no such database row
  // Mail 501 does exist, but choice 3 writes to the database row, and that lookup now fails.
  EXPECT_EQ(MailStatusPopup(3, 501, 12, status), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(CurrentDbStatus, 0);
}

TEST_F(PopupTest, ForumChoices) {
  addSection(700, 1, "General");
  addThread(800, 700, "Engines");
  addMessage(10, 800, 700, 0, 80000, 11, 12);
  uint8_t status = 0;
  // Choice 12 is the last item, "Delete Message", and goes to message 10 with the value 2.
  EXPECT_EQ(ForumStatusPopup(12, 10, 800, 700, status), 12);
  EXPECT_TRUE(shownMenus.empty());
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = 10;
  EXPECT_EQ(stored(MsgNmbr(), MSG::IdKey), 2);
  // The forum popup has a thread group too: choice 8 keeps thread 800, and choice 6 below deletes
  // section 700.
  answer = 8;
  EXPECT_EQ(ForumStatusPopup(0, 10, 800, 700, status), 8);
  EXPECT_EQ(shownMenus.back(), kForumStatusItems);
  Threads().clear();
  Threads().rec().THREADNUMBER = 800;
  EXPECT_EQ(stored(Threads(), THR::ThreadKey), 1);
  EXPECT_EQ(ForumStatusPopup(6, 10, 800, 700, status), 6);
  Sections().clear();
  Sections().rec().SECSYSID = 700;
  EXPECT_EQ(stored(Sections(), SEC::SysIdKey), 2);
  EXPECT_EQ(ForumStatusPopup(1, 10, 800, 700, status), 1);
  EXPECT_EQ(CurrentDbStatus, 0);
  // 13 is one past the last item and is refused with 0.
  EXPECT_EQ(ForumStatusPopup(13, 10, 800, 700, status), 0);
}

TEST_F(PopupTest, DeletionQuestionDefaultsToCancel) {
  EXPECT_FALSE(ConfirmDatabaseDeletion());  // the script is empty: the default button
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  const auto& box = dir.boxes().shown[0];
  EXPECT_EQ(box.title, " Database marked for deletion!");
  EXPECT_EQ(box.text,
            "Do you really want to delete all messages in this database? If you do, the entire "
            "database directory will be removed.");
  EXPECT_EQ(box.buttons, BtnOk | BtnCancel);
  EXPECT_EQ(box.defaultButton, BtnCancel);
  dir.boxes().answers = {BtnCancel};
  EXPECT_FALSE(ConfirmDatabaseDeletion());
  dir.boxes().answers = {BtnOk};
  EXPECT_TRUE(ConfirmDatabaseDeletion());
  // Emptied so that the last check sees only boxes from the call below. The result alone proves
  // little, as an unanswered box gives false as well.
  dir.boxes().clear();
  Mem.DoTask = 2;
  EXPECT_FALSE(ConfirmDatabaseDeletion());
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(PopupTest, CopyPrintEvents) {
  addText(501, "hello");
  CopyPrintEvent(MailKind, 501, 1332);
  EXPECT_NE(clip.contents.find(">hello"), std::string::npos);
  // Three events leave three copies of the text, so the later ones must add to the file and not
  // replace it.
  CopyPrintEvent(MailKind, 501, 1333);
  CopyPrintEvent(MailKind, 501, 1334);
  CopyPrintEvent(MailKind, 501, 1336);
  std::ifstream in(SaveMsgPath(), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  size_t copies = 0;
  for (size_t p = all.find("hello"); p != std::string::npos; p = all.find("hello", p + 1)) ++copies;
  EXPECT_EQ(copies, 3u);
  CopyPrintEvent(MailKind, 501, 1337);
  CopyPrintEvent(MailKind, 501, 1344);
  EXPECT_EQ(printer.printed.size(), 2u);
  // File and clipboard are emptied so that anything found at the end comes from the events below.
  std::filesystem::remove(SaveMsgPath());
  clip.contents.clear();
  // These event numbers do nothing for mail.
  for (int e = 1338; e <= 1343; ++e) CopyPrintEvent(MailKind, 501, e);
  // 1333 and 1337 work for mail, but kind 3 must ignore them.
  CopyPrintEvent(3, 501, 1333);
  CopyPrintEvent(3, 501, 1337);
  EXPECT_FALSE(std::filesystem::exists(SaveMsgPath()));
  EXPECT_EQ(printer.printed.size(), 2u);
  EXPECT_TRUE(clip.contents.empty());
}

TEST_F(PopupTest, CopyPrintPopupItems) {
  answer = 6;
  CopyPrintPopup(501, MailKind);
  EXPECT_EQ(shownMenus.back(), kMailCopyPrintItems);
  EXPECT_EQ(printer.printed.size(), 1u);
  answer = 2;
  CopyPrintPopup(501, MailKind);
  EXPECT_TRUE(std::filesystem::exists(SaveMsgPath()));
  // A closed menu prints nothing, so the count stays at 1.
  answer = 0;
  CopyPrintPopup(501, MailKind);
  EXPECT_EQ(printer.printed.size(), 1u);
  // Choice 1 would fill the clipboard for mail; with kind 3 it stays empty.
  answer = 1;
  CopyPrintPopup(501, 3);
  EXPECT_TRUE(clip.contents.empty());
}

}  // namespace
}  // namespace vm
