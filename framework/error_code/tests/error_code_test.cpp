/*
 * Checks the order in which ErrorCodeList returns its codes and what happens when one level is
 * full.
 */
#include "framework/error_code/error_code.h"

#include <gmock/gmock.h>

namespace qz {
namespace {

using testing::ElementsAre;

TEST(ErrorCodeList, OrdersByLevelThenByArrival) {
  ErrorCodeList list;
  // 20008 has no row in the table and the second 20004 is a repeat, so five codes remain.
  for (const unsigned code : {23203, 20004, 20008, 20003, 26000, 20004, 20001}) {
    list.error_code_set(code);
  }
  EXPECT_THAT(list.error_code_get_high(10), ElementsAre(26000, 20004, 20003, 20001, 23203));
  list.error_code_reset(20003);
  // 25000 is a known code that was never set, so this changes nothing.
  list.error_code_reset(25000);
  EXPECT_THAT(list.error_code_get_high(3), ElementsAre(26000, 20004, 20001));
}

TEST(ErrorCodeList, AFullLevelDropsOnlyItsOwnCodes) {
  ErrorCodeList list;
  // The first eleven codes are of level 1, which holds ten, so 22100 is dropped. 20000 is of level
  // 2 and still finds room.
  for (const unsigned code :
       {20001, 20002, 20003, 20004, 20006, 20007, 20009, 20010, 21003, 22000, 22100, 20000}) {
    list.error_code_set(code);
  }
  const auto codes = list.error_code_get_high(40);
  ASSERT_EQ(codes.size(), 11u);
  EXPECT_EQ(codes[9], 22000u);
  EXPECT_EQ(codes[10], 20000u);
}

}  // namespace
}  // namespace qz
