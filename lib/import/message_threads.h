#pragma once
// Threads and article references of the storing: finding or adding a thread
// by its heading, the Message-ID test of newsgroup articles with the
// resolution of their references, and the save-file test of forum messages
// imported before.
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// Finds the thread of the heading in the section, or adds one. Result 0
// found or added (id and sort text returned), 1 failed (rolled back).
uint8_t GetThread(const std::string& heading, uint32_t sectionId, uint32_t& threadId,
                  std::string& threadAlpha);

enum MsgIdAction : int {
  MsgIdIsNew = 1,    // is the staged article new? (may renumber it)
  MsgIdResolve = 2,  // resolve the reference of a reply
};

// The article's Message-ID against MsgIdIndex. Action 1: true when the
// article is to be stored (flag 1 new, 0 an existing article changed when
// `reimport` allows it); `number` may become the number the database
// already uses. An article the staging holds no Message-ID for is looked
// up and recorded under `standIn` when one is given (else it is not
// stored).
// Action 2: true when the reference is known; with flag 0 the parent is
// stored and its thread, sort text, author address and name are returned.
bool MsgIdLookup(int action, bool reimport, uint32_t& number, uint8_t& flag,
                 uint32_t* threadId = nullptr, std::string* address = nullptr,
                 std::string* name = nullptr, std::string* threadAlpha = nullptr,
                 std::string_view standIn = {});

// True when the save file holds (database id, message number).
bool InSaveFile(uint32_t databaseId, uint32_t messageNumber);

}  // namespace vm
