#pragma once
// Forum threads written through the record layer, for the thread tree's
// tests: a message carries its thread's number and the first ten characters
// of the thread's heading, as the import stores them.
#include <string>

#include "platform/store/transaction.h"
#include "tests/browse/browse_fixture.h"

namespace vm::test {

class ThreadFixture : public BrowseFixture {
 protected:
  void SetUp() override {
    BrowseFixture::SetUp();
    Mem.ForumType = 1;
  }

  void addThreadMessage(uint32_t number, uint32_t thread, const std::string& alpha, uint32_t ref,
                        int32_t date, uint32_t from) {
    auto& f = MsgNmbr();
    f.clear();
    f.rec().MSGNUMBER = number;
    f.rec().THREADNUMBER = thread;
    setField(f.rec().THREADALPHA, alpha);
    f.rec().SECSYSID = 1;
    f.rec().REFNUMBER = ref;
    f.rec().DATE = date;
    f.rec().FROMID = from;
    ASSERT_EQ(f.add(), store::Ok);
  }

  // A chain of messages first to last in one transaction: each answers
  // the next, the last starts the thread, so every reply is numbered below
  // its parent and the chain is as deep as it is long.
  void addDescendingChain(uint32_t thread, const std::string& alpha, uint32_t first, uint32_t last,
                          uint32_t from) {
    auto& f = MsgNmbr();
    store::Transaction tx;
    ASSERT_EQ(tx.begin({&f}), 0);
    for (uint32_t k = first; k <= last; ++k) {
      f.clear();
      f.rec().MSGNUMBER = k;
      f.rec().THREADNUMBER = thread;
      setField(f.rec().THREADALPHA, alpha);
      f.rec().REFNUMBER = k == last ? 0 : k + 1;
      f.rec().FROMID = from;
      ASSERT_EQ(f.add(), store::Ok);
    }
    ASSERT_EQ(tx.commit(), 0);
  }
};

}  // namespace vm::test
