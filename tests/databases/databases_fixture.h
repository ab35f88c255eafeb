#pragma once
// A program directory with an empty database list, helpers to put records
// into it and a selection list that scripts the user's choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "tests/support/program_dir.h"

namespace vm::test {

class DatabasesTest : public ::testing::Test {
 protected:
  ~DatabasesTest() override { setForumListWindow({}); }

  // Adds a list record directly (no directory).
  void addDatabase(uint32_t id, const std::string& name, uint32_t dir, uint8_t type) {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = id;
    setField(Forums().rec().DESCRIPTION, name);
    Forums().rec().DIRNUMBER = dir;
    Forums().rec().TYPE = type;
    ASSERT_EQ(Forums().add(), 0) << name;
    OP_CLOSE(CloseCounted, {2});
  }
  // The list record of the id; false when there is none.
  bool readDatabase(uint32_t id, ForumsRecord& out) {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = id;
    bool found = Forums().get(FOR::ForumKey) == 0;
    if (found) out = Forums().rec();
    OP_CLOSE(CloseCounted, {2});
    return found;
  }
  // The identity record stored in the directory; false when there is none.
  bool readIdentity(const std::string& dirName, DbIdentRecord& out) {
    std::string previous = Mem.Dirnamn;
    Mem.Dirnamn = dirName;
    OP_CLOSE(OpenShared, {22});
    DbIdent().set();
    bool found = DbIdent().next() == 0;
    if (found) out = DbIdent().rec();
    OP_CLOSE(CloseCounted, {22});
    Mem.Dirnamn = previous;
    return found;
  }
  bool exists(const std::string& relative) const {
    return std::filesystem::exists(dir.path() / relative);
  }
  // Installs a selection list that records how it was opened and answers
  // with the database of the name (none when blank).
  void scriptList(const std::string& choose) {
    setForumListWindow([this, choose](int mode, uint32_t& id, std::string& name, uint8_t& type) {
      ++listOpened;
      listShownName = name;
      listMode = mode;
      if (choose.empty()) return 0;
      for (const auto& row : databaseRows(mode, type, DatabaseOrder::ByName))
        if (row.name == choose) {
          id = row.id;
          name = row.name;
          type = row.type;
          return 1;
        }
      return 0;
    });
  }

  ProgramDir dir;
  int listOpened = 0;
  int listMode = -1;
  std::string listShownName;
};

}  // namespace vm::test
