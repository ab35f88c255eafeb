// The manual merge, the alias window, the person list and the person form,
// over databases written through the record layer.
#include <gtest/gtest.h>

#include <cstring>

#include "app/browse/view_handover.h"
#include "app/persons/aliases.h"
#include "app/persons/manual_merge.h"
#include "app/persons/person_edit.h"
#include "app/persons/person_list.h"
#include "lib/files/busy.h"
#include "tests/persons/persons_fixture.h"

namespace vm::test {
namespace {

using persons::AliasWindow;
using persons::ManualMerge;
using persons::PersonEdit;

class PersonTools : public PersonsFixture {};

// Persons 2 and 3 are merged into 4. The mails put them in every role, including mails whose
// partner is someone else, so re-pointing by partner alone would leave mails 13 and 14 behind.
TEST_F(PersonTools, ManualMergeRepointsPartnerSenderAndReceiver) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Andersen", "Anna", "anna@old.example");
  addPerson(3, "Anderson", "A.", "anna@work.example");
  addPerson(4, "Andersson", "Anna", "anna@home.example");
  addPerson(5, "Dalton", "Dan", "dan@example.org");
  // The arguments after the mail id are the time, the sender, the receiver and the partner. Mail
  // 10 is thus sent by person 2 to the owner, with person 2 as the partner.
  addMail(10, 100, 2, 1, 2);
  addMail(11, 101, 1, 3, 3);
  addMail(12, 102, 4, 1, 4);
  addMail(13, 103, 2, 5, 5);  // partner D: the sender is A all the same
  addMail(14, 104, 5, 3, 5);  // partner D, receiver B
  addAlias("ANNA ANDERSEN ANNA@OLDEST.EXAMPLE", 2);
  addAlias("A. ANDERSON ANNA@WORK.EXAMPLE", 3);  // B's string already an alias

  ManualMerge m;
  // The rows stand in order of person id, not in the order of dropping. After the drops 3, 4, 2
  // they read 2, 3, 4, and person 3, dropped first, is the kept one in row 1.
  m.drop(3);
  m.drop(4);
  m.drop(2);
  m.drop(3);   // listed already
  m.drop(99);  // no such person
  ASSERT_EQ(m.entries().size(), 3u);
  EXPECT_EQ(m.entries()[0].PersonId, 2u);
  EXPECT_EQ(m.entries()[1].Status, "Keep");  // the first dropped
  EXPECT_EQ(m.entries()[1].Name, "Anderson,A.");
  EXPECT_EQ(m.entries()[0].Status, "Merge");
  // keep takes a row index, not a person id: row 2 holds person 4. The row kept until now falls
  // back to Merge, so one row is kept at a time.
  m.keep(2);
  EXPECT_EQ(m.keepId(), 4u);
  EXPECT_EQ(m.entries()[1].Status, "Merge");
  int told = 0;
  m.tellPersonList = [&] { ++told; };
  ASSERT_TRUE(m.merge());
  // The person list is told once for the whole merge, although two persons were merged away.
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(personExists(2));
  EXPECT_FALSE(personExists(3));
  EXPECT_EQ(aliasOf("ANNA ANDERSEN ANNA@OLD.EXAMPLE"), 4u);
  EXPECT_EQ(aliasOf("A. ANDERSON ANNA@WORK.EXAMPLE"), 4u);
  EXPECT_EQ(aliasOf("ANNA ANDERSEN ANNA@OLDEST.EXAMPLE"), 4u);
  // The string of person 2 is added as an alias. The string of person 3 was an alias already and
  // is only pointed at person 4, as is the oldest address of person 2. That makes two existing
  // rows and one new one.
  EXPECT_EQ(aliasCount(), 3u);
  auto& mail = Mail();
  mail.clear();
  mail.rec().MAILID = 13;
  ASSERT_EQ(mail.get(MAI::IdKey), store::Ok);
  // Mail 13 changes its sender from 2 to 4 while its partner stays Dan, so the two ids are
  // re-pointed independently.
  EXPECT_EQ(mail.rec().FROMID, 4u);
  EXPECT_EQ(mail.rec().PAIRID, 5u);
  ASSERT_TRUE(personExists(4));
  // The survivor's counts take in its own mail as well as those that came over: mail 12 was its
  // own, 10 and 13 came from person 2, and 11 and 14 from person 3.
  EXPECT_EQ(Person().rec().FROMCOUNT, 3u);  // mails 10, 12, 13
  EXPECT_EQ(Person().rec().TOCOUNT, 2u);    // mails 11, 14
  checkReferences(false);
}

TEST_F(PersonTools, ManualMergeRefusesTheOwnerAndMergesTheRest) {
  // The second argument names the owner's person id, here person 1.
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Owner", "O.", "olga@home.example");
  addPerson(3, "Owner", "Olga", "olga@work.example");
  addMail(10, 100, 1, 2, 2);
  addMail(11, 101, 3, 1, 3);
  ManualMerge m;
  m.drop(2);
  m.drop(1);
  m.drop(3);
  ASSERT_EQ(m.keepId(), 2u);
  // A refused owner does not fail the merge. The box is shown, person 1 stays, and person 3 still
  // goes into person 2, so the result is true.
  ASSERT_TRUE(m.merge());
  EXPECT_TRUE(dir.boxes().sawText(persons::kOwnerRefused));
  EXPECT_TRUE(personExists(1));
  EXPECT_FALSE(personExists(3));
  checkReferences(false);
}

TEST_F(PersonTools, ManualMergeRowsKeepRemoveAndEnabling) {
  openDatabase(1);
  // Persons 7 and 5 each lack one half of the name. Their rows show the other half alone, without
  // the comma that joins the two in names such as Anderson,A.
  addPerson(7, "Seven", "", "7,7");
  addPerson(5, "", "Five", "5,5");
  addPerson(6, "Six", "S", "6,6");
  ManualMerge m;
  EXPECT_FALSE(m.keepEnabled());
  m.drop(7);
  EXPECT_TRUE(m.keepEnabled());
  EXPECT_FALSE(m.mergeEnabled());
  EXPECT_FALSE(m.merge());  // one row: nothing
  m.drop(5);
  m.drop(6);
  EXPECT_TRUE(m.mergeEnabled());
  EXPECT_EQ(m.entries()[0].Name, "Five");
  EXPECT_EQ(m.entries()[2].Name, "Seven");
  m.remove(2);  // the kept row: the lowest id is kept
  EXPECT_EQ(m.keepId(), 5u);
  EXPECT_EQ(m.entries()[0].Status, "Keep");
  // The rows move up after a removal, so index 0 names person 5 first and person 6 next. The list
  // is then empty and there is nothing left to keep.
  m.remove(0);
  m.remove(0);
  EXPECT_FALSE(m.keepEnabled());
}

TEST_F(PersonTools, ManualMergeStopsWhenTheKeptPersonHasGone) {
  openDatabase(1);
  addPerson(1, "One", "", "1,1");
  addPerson(2, "Two", "", "2,2");
  ManualMerge m;
  m.drop(1);
  m.drop(2);
  // The kept person is erased after both rows were listed, so the merge itself has to notice. It
  // must stop before person 2 is removed, or that person's references would have no survivor to go
  // to.
  Person().clear();
  Person().rec().PERSONID = 1;
  ASSERT_EQ(Person().get(PER::PersonKey), store::Ok);
  ASSERT_EQ(Person().erase(), store::Ok);
  EXPECT_FALSE(m.merge());
  EXPECT_TRUE(m.mergeBusy());
  EXPECT_TRUE(personExists(2));
}

TEST_F(PersonTools, AliasListOneEntryPerOtherAddress) {
  openDatabase(1);
  addPerson(4, "Brown", "Bo", "bo@one.example");
  addAlias("BO BROWN BO@TWO.EXAMPLE", 4);
  addAlias("B BROWN Bo@Two.Example", 4);
  addAlias("BOB BROWN BO@ONE.EXAMPLE", 4);  // its own address
  addAlias("XBROWN", 4);                    // no blank: blank address
  // personExists also leaves the person it found in the shared Person() record, and
  // fillAliasHandOver takes its person from there. The calls must therefore come in this order.
  ASSERT_TRUE(personExists(4));
  persons::AliasHandOverBlock b;
  persons::fillAliasHandOver(b);
  EXPECT_EQ(b.Name, "Brown,Bo");
  ASSERT_EQ(b.AliasList.size(), 2u);
  EXPECT_EQ(b.AliasList[0].AliasAddress, "");
  EXPECT_EQ(b.AliasList[1].AliasAddress, "bo@two.example");
}

TEST_F(PersonTools, AliasSwapSavesThePersonAndTheAliasTakesTheFormerString) {
  openDatabase(1);
  addPerson(4, "Brown", "Bo", "bo@one.example");
  addPerson(5, "Grey", "Gus", "gus@one.example");
  addAlias("BO BROWN BO@TWO.EXAMPLE", 4);
  ASSERT_TRUE(personExists(4));
  persons::fillAliasHandOver(persons::AliasHandOver());
  AliasWindow w(persons::AliasHandOver());
  EXPECT_EQ(w.prompt(), " Current address for Brown,Bo");
  ASSERT_TRUE(w.swapEnabled());
  // A swap exchanges the current address with the chosen entry, so the same swap twice restores
  // the start. OK then returns true without writing.
  w.swap(0);
  w.swap(0);
  EXPECT_TRUE(w.ok());  // back where it started: nothing written
  EXPECT_EQ(aliasOf("BO BROWN BO@TWO.EXAMPLE"), 4u);

  AliasWindow w2(persons::AliasHandOver());
  w2.swap(0);
  // The person list fills the hand-over for another person meanwhile.
  ASSERT_TRUE(personExists(5));
  // The shared block now describes person 5, and so does the Person() record. The open window must
  // go on with what it took when it was built, or OK would save Brown's address into Grey.
  persons::fillAliasHandOver(persons::AliasHandOver());
  EXPECT_EQ(w2.shownAddress(), "bo@two.example");
  ASSERT_TRUE(w2.ok());
  ASSERT_TRUE(personExists(4));
  EXPECT_EQ(clipped(fieldView(Person().rec().ADDRESS)), "bo@two.example");
  // The person string is rebuilt from the name and the new address in capitals. The alias row
  // takes over the former string, so the new string no longer exists as an alias and the old one
  // leads to person 4.
  EXPECT_EQ(clipped(fieldView(Person().rec().PERSONSTRING)), "BO BROWN BO@TWO.EXAMPLE");
  EXPECT_EQ(aliasOf("BO BROWN BO@ONE.EXAMPLE"), 4u);
  EXPECT_EQ(aliasOf("BO BROWN BO@TWO.EXAMPLE"), 0u);
  ASSERT_TRUE(personExists(5));
  EXPECT_EQ(clipped(fieldView(Person().rec().ADDRESS)), "gus@one.example");
}

TEST_F(PersonTools, AliasSwapRefusals) {
  openDatabase(2, 4);
  addPerson(4, "Brown", "Bo", "bo@one.example");
  addPerson(6, "White", "Wu", "wu@one.example");
  addAlias("BO BROWN BO@TWO.EXAMPLE", 4);
  addAlias("WU WHITE WU@TWO.EXAMPLE", 6);
  ASSERT_TRUE(personExists(4));
  persons::AliasHandOverBlock owner;
  persons::fillAliasHandOver(owner);
  AliasWindow w(owner);
  // The window lets the owner's address be swapped on screen. The refusal comes only with OK, and
  // the stored address stays as it was.
  w.swap(0);
  EXPECT_FALSE(w.ok());
  EXPECT_TRUE(dir.boxes().sawText(persons::kOwnerRefused));
  EXPECT_TRUE(personExists(4));
  EXPECT_EQ(clipped(fieldView(Person().rec().ADDRESS)), "bo@one.example");

  ASSERT_TRUE(personExists(6));
  persons::AliasHandOverBlock other;
  persons::fillAliasHandOver(other);
  AliasWindow w2(other);
  w2.swap(0);
  // The alias vanishes before OK.
  PLINK().clear();
  setField(PLINK().rec().PERSONSTRING, "WU WHITE WU@TWO.EXAMPLE");
  ASSERT_EQ(PLINK().get(PLI::StringKey), store::Ok);
  ASSERT_EQ(PLINK().erase(), store::Ok);
  // The swap needs the alias row to carry the former string. With that row gone OK fails, and the
  // person must keep the old address, or the former string would be lost.
  EXPECT_FALSE(w2.ok());
  EXPECT_TRUE(dir.boxes().sawText("Failed to swap address!"));
  ASSERT_TRUE(personExists(6));
  EXPECT_EQ(clipped(fieldView(Person().rec().ADDRESS)), "wu@one.example");
}

TEST_F(PersonTools, PersonListTitleNamesAndShowMsg) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Quiet", "Quinn", "quinn@example.org");
  addPerson(3, "Loud", "Lee", "lee@example.org");
  addMail(10, 100, 3, 1, 3);
  addMail(11, 300, 3, 1, 3);
  addMail(12, 200, 1, 2, 2);
  EXPECT_EQ(persons::personListTitle(), " Harbour Mail Mail Partners [3]");
  EXPECT_EQ(persons::rowName("Loud", "Lee"), "Loud,Lee");
  // Without a last name the row name is empty, even when there is a first name. The manual merge
  // rows differ here and show the first name alone.
  EXPECT_EQ(persons::rowName("", "Lee"), "");
  std::string posted;
  ASSERT_TRUE(personExists(2));
  // Person 2 has received mail 12 but sent nothing. Received mail does not count, so the box
  // appears and no window is posted.
  EXPECT_FALSE(persons::showNewestSent([&](const std::string& b) { posted = b; }));
  EXPECT_TRUE(dir.boxes().sawText("No messages from address quinn@example.org"));
  EXPECT_EQ(posted, "");
  ASSERT_TRUE(personExists(3));
  ASSERT_TRUE(persons::showNewestSent([&](const std::string& b) { posted = b; }));
  EXPECT_EQ(posted, "BrowseMail");
  // Of the two mails from person 3, number 11 has the later time, 300 against 100. Its id goes to
  // the browse window through ShowMsgId and through the hand-over that is fetched below.
  EXPECT_EQ(ShowMsgId, 11u);
  MailViewRequest r;
  MailViewHandOver(FetchView, r);
  EXPECT_EQ(r.view, 4);
  EXPECT_EQ(r.mailId, 11u);
  EXPECT_EQ(r.fromId, 3u);
  EXPECT_EQ(r.pairId, 3u);
  EXPECT_EQ(std::string(r.fromAlpha, 4), "Loud");
}

TEST_F(PersonTools, PersonEditRewritesSortFieldsAndRenamesTheMailbox) {
  openDatabase(2, 1);
  addPerson(1, "Owner", "Olga", "olga@harbour.example");
  addPerson(2, "Smith", "Sam", "sam@example.org");
  addMail(10, 100, 2, 1, 2);
  addMail(11, 101, 1, 2, 2);
  addMail(12, 102, 1, 2, 1);  // partner the owner, receiver Sam
  ASSERT_TRUE(personExists(2));
  PersonEdit e;
  EXPECT_EQ(e.title(), " Update Mail Partner name");
  // Person 2 is sender and partner in mail 10, receiver and partner in mail 11, and receiver only
  // in mail 12. The new last name has to reach the sort fields of all three roles.
  setField(e.working().LASTNAME, "Smithson-Blackwood");
  ASSERT_EQ(e.save(), PersonEdit::Save::Saved);
  checkReferences(false);

  ASSERT_TRUE(personExists(1));
  PersonEdit owner;
  setField(owner.working().LASTNAME, "Ownerby");
  ASSERT_EQ(owner.save(), PersonEdit::Save::Saved);
  // Renaming the owner also renames the mailbox, first name before last. The name in memory and
  // the stored Forums row must both change, or the two would disagree.
  EXPECT_EQ(Mem.Description, "Olga Ownerby");
  Forums().clear();
  Forums().rec().ID = kForum;
  ASSERT_EQ(Forums().get(FOR::ForumKey), store::Ok);
  EXPECT_EQ(clipped(fieldView(Forums().rec().DESCRIPTION)), "Olga Ownerby");
  checkReferences(false);
}

TEST_F(PersonTools, PersonEditRefusesARowChangedMeanwhile) {
  openDatabase(1);
  addPerson(2, "Smith", "Sam", "7,7");
  addMessage(10, 100, 2, 2);
  ASSERT_TRUE(personExists(2));
  // The form takes its copy of the person here. The row is changed behind it afterwards, and save
  // has to notice the difference although the name in the file is still the same.
  PersonEdit e;
  // An import counts a message meanwhile.
  ASSERT_TRUE(personExists(2));
  Person().rec().FROMCOUNT = 9;
  ASSERT_EQ(Person().put(), store::Ok);
  setField(e.working().LASTNAME, "Smythe");
  EXPECT_EQ(e.save(), PersonEdit::Save::ChangedByOther);
  EXPECT_TRUE(dir.boxes().sawText("The record has just been changed by another user!"));
  // After the refusal the form holds the row as it now stands: the count is 9 and the typed name
  // is gone. The name must be entered again before the second save, which then succeeds.
  EXPECT_EQ(e.working().FROMCOUNT, 9u);
  EXPECT_EQ(clipped(fieldView(e.working().LASTNAME)), "Smith");
  checkReferences(false);  // nothing rewritten
  setField(e.working().LASTNAME, "Smythe");
  ASSERT_EQ(e.save(), PersonEdit::Save::Saved);
  checkReferences(false);
}

TEST_F(PersonTools, PersonEditHoldsTheBusyCountUntilItEnds) {
  // The busy count outlives a single window, so it is cleared first to make the exact numbers
  // below hold.
  resetBusyCount();
  openDatabase(3);
  addPerson(2, "Smith", "Sam", "sam@news.example");
  ASSERT_TRUE(personExists(2));
  {
    PersonEdit e;
    // The task check finds the program busy while the form is open, also
    // after a save (the form closes only afterwards).
    EXPECT_EQ(NextTask(BusyTest), 1);
    setField(e.working().LASTNAME, "Smythe");
    ASSERT_EQ(e.save(), PersonEdit::Save::Saved);
    EXPECT_EQ(NextTask(BusyTest), 1);
  }
  // The hold ends when the form is destroyed at the end of its block, not when it saves.
  EXPECT_EQ(NextTask(BusyTest), 0);
  // Beside another window's hold: the form gives back only its own.
  NextTask(BusyRaise);
  {
    ASSERT_TRUE(personExists(2));
    PersonEdit e;
    // One hold comes from the raise above and one from the form. When the form goes, the count
    // must fall to 1 and not to 0, or the other window would lose its protection from scheduled
    // tasks.
    EXPECT_EQ(busyCount(), 2);
  }
  EXPECT_EQ(busyCount(), 1);
  resetBusyCount();
}

TEST_F(PersonTools, PersonWindowsTitleAndHelpTopicFollowTheDatabaseKind) {
  openDatabase(1);
  addPerson(2, "Smith", "Sam", "7,7");
  struct Case {
    int type;
    const char* title;
    const char* topic;
  };
  const Case cases[] = {
      {2, " Update Mail Partner name", "~Mail_Partners"},
      {1, " Update Forum Member name", "~Forum_Members"},
      {3, " Update Newsgroup Participant name", "~Newsgroup_Participants"},
  };
  for (const Case& c : cases) {
    // Only the database kind in memory changes between the rows. The form is built anew each time,
    // after the kind is set, and the person and the open files stay the same.
    Mem.ForumType = c.type;
    ASSERT_TRUE(personExists(2));
    PersonEdit e;
    EXPECT_EQ(e.title(), c.title);
    EXPECT_EQ(persons::personHelpTopic(), c.topic);
  }
  resetBusyCount();
}

// A message whose sort field went stale follows its merged person by id:
// nothing is left pointing at the deleted person.
TEST_F(PersonTools, ManualMergeRepointsAMessageWithAStaleSortField) {
  openDatabase(1);
  addPerson(2, "Andersen", "Anna", "1,1");
  addPerson(3, "Anderson", "Anna", "2,2");
  addPerson(4, "Berg", "Bo", "3,3");
  addMessage(10, 100, 2, 4);
  addMessage(11, 101, 4, 2);
  auto& msg = MsgNmbr();
  msg.clear();
  msg.rec().MSGNUMBER = 11;
  ASSERT_EQ(msg.get(MSG::IdKey), store::Ok);
  // The sort name now differs from Andersen while TOID still says 2. A walk by the sort name of
  // person 2 would miss this message.
  setField(msg.rec().TOALPHA, "Andresen");
  ASSERT_EQ(msg.put(), store::Ok);
  ManualMerge m;
  // Person 3 is dropped first and so is kept, which makes person 2, the one with the stale
  // message, the person merged away.
  m.drop(3);
  m.drop(2);
  ASSERT_TRUE(m.merge());
  EXPECT_FALSE(personExists(2));
  msg.clear();
  msg.rec().MSGNUMBER = 11;
  ASSERT_EQ(msg.get(MSG::IdKey), store::Ok);
  EXPECT_EQ(msg.rec().TOID, 3u);
  checkReferences(false);
}

}  // namespace
}  // namespace vm::test
