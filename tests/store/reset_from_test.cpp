// Reading on along a key from a record that has been deleted meanwhile: the
// sequence starts from the key values and position the reader kept, in
// either direction, in both drivers that keep keys.
#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

class ResetFrom : public TempDir, public ::testing::WithParamInterface<Driver> {};

TEST_P(ResetFrom, GoesOnFromTheNearestSurvivingKeyValue) {
  const bool dat = GetParam() == Driver::Dat;
  ItemFile f(dat ? datDecl() : itemDecl());
  f.setName(path(dat ? "ITEM.DAT" : "ITEM.TPS"));
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  // Along NameKey (+NAME -ID): A1, B4, B3, B2, C5.
  const std::pair<uint32_t, const char*> items[] = {
      {1, "A"}, {2, "B"}, {3, "B"}, {4, "B"}, {5, "C"}};
  for (auto [id, name] : items) {
    f.clear();
    f.rec().ID = id;
    setField(f.rec().NAME, name);
    ASSERT_EQ(f.add(), 0);
  }
  f.clear();
  f.rec().ID = 3;
  ASSERT_EQ(f.get(ITM::IdKey), 0);
  const Position gone = f.position();
  const std::vector<uint8_t> kept(f.buffer(), f.buffer() + f.decl().recordSize);
  ASSERT_EQ(f.erase(), 0);

  struct Case {
    bool forward;
    std::vector<uint32_t> ids;
  };
  for (const Case& c : {Case{true, {2, 5}}, Case{false, {4, 1}}}) {
    SCOPED_TRACE(c.forward ? "forward" : "backward");
    std::copy(kept.begin(), kept.end(), f.buffer());
    f.resetFrom(ITM::NameKey, gone);
    std::vector<uint32_t> got;
    while ((c.forward ? f.next() : f.previous()) == 0) got.push_back(f.rec().ID);
    EXPECT_EQ(got, c.ids);
  }
  f.close();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ResetFrom, ::testing::Values(Driver::Tps, Driver::Dat));

}  // namespace
}  // namespace vm::store::test
