// The own-address table lives for the process and is replaced by every
// load. Blank alternative slots take part in the comparisons: a mailbox with
// fewer than ten alternatives makes an empty address count as its own.
#include "lib/import/own_address.h"

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/import/import_run.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr std::size_t kAddressSize = 60;
constexpr int kMain = 10;

std::array<std::string, 11>& table() {
  static std::array<std::string, 11> t;
  return t;
}

// Lower case, cut to 60 characters, trailing blanks removed.
std::string norm(const std::string& a) {
  return clipped(lower(std::string_view(a).substr(0, std::min(a.size(), kAddressSize))));
}

bool isOwn(const std::string& address) {
  std::string a = norm(address);
  for (const std::string& e : table())
    if (e == a) return true;
  return false;
}

// Reads the mailbox's database-list record into the table.
void load(uint32_t databaseId) {
  OP_CLOSE(OpenShared, {FileNo::Forums});
  auto& f = Forums();
  f.clear();
  f.rec().ID = databaseId;
  bool found = f.get(FOR::ForumKey) == 0;
  for (auto& e : table()) e.clear();
  if (found) {
    table()[kMain] = norm(fieldText(f.rec().MAILADDRESS));
    for (int i = 0; i < 10; ++i) table()[i] = norm(fieldText(f.rec().ALTADDRESS[i]));
    ImportRun.ImpOwnName = fieldText(f.rec().DESCRIPTION).substr(0, 40);
    ImportRun.ImpOwnAddress = fieldText(f.rec().MAILADDRESS);
    Mem.PersonID = f.rec().PERSONID;
  } else {
    ImportRun.ImpOwnName.clear();
    ImportRun.ImpOwnAddress.clear();
    Mem.PersonID = 0;
  }
  ImportRun.ImpOwnLastName.clear();
  OP_CLOSE(CloseCounted, {FileNo::Forums});
}

}  // namespace

const std::array<std::string, 11>& ownAddressTable() { return table(); }

// Dispatches on the action.
void OwnAddress(int action, uint32_t databaseId, uint8_t& result, std::string& first,
                std::string& second) {
  switch (action) {
    case OwnLoad:
      load(databaseId);
      break;
    case OwnIsForeign:
      result = isOwn(first) ? 0 : 1;
      break;
    case OwnDirection:
      if (isOwn(second)) {
        result = 2;
        first = norm(first);
        second = table()[kMain];
      } else {
        result = 1;
        first = table()[kMain];
        second = norm(second);
      }
      break;
    default:
      break;
  }
}

}  // namespace vm
