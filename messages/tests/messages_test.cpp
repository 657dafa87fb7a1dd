// Includes every header, so that its layout assertions are compiled even before anyone uses it.
#include <gtest/gtest.h>

#include <array>

#include "messages/app_link.h"
#include "messages/events.h"
#include "messages/factory_test.h"
#include "messages/image.h"
#include "messages/lidar.h"
#include "messages/nav_ux_link.h"
#include "messages/nmea.h"
#include "messages/pipes.h"
#include "messages/point_info.h"
#include "messages/power.h"
#include "messages/project.h"
#include "messages/record.h"
#include "messages/status.h"
#include "messages/tilt.h"
#include "messages/time.h"
#include "messages/upload.h"
#include "messages/web.h"

namespace qz {
namespace {

// Ids 1 and 78 are named and 0 and 79 are not, so an event added past 78 has to move the upper
// probe. Id 7 is a hole inside the range, and -1 has a name of its own, unlike -2.
TEST(Messages, EventNamesCoverGapsAndStrangers) {
  EXPECT_STREQ(Chart_Get_Event_Name(1), "MSG_ID_PROJECT_START");
  EXPECT_STREQ(Chart_Get_Event_Name(78), "MSG_ID_UX_UPLOAD_MODE_STATUS");
  EXPECT_STREQ(Chart_Get_Event_Name(-1), "CHART_NO_EVENT");
  for (const int id : {-2, 0, 7, 79}) EXPECT_STREQ(Chart_Get_Event_Name(id), "ILLEGAL_EVENT");
}

TEST(Messages, TextsStayInsideTheirField) {
  char field[4];
  // All four characters are stored and no zero follows, so text_of has to stop at the end of the
  // array.
  set_full_text(field, "abcdef");
  EXPECT_EQ(text_of(field), "abcd");
  set_text(field, "abcdef");
  // One byte is kept for the terminator, which leaves three characters.
  EXPECT_EQ(text_of(field), "abc");
  set_text(field, "z");
  // Looks at all four bytes, because text_of would stop at the first zero and miss a "c" left over
  // from the text before.
  EXPECT_EQ(std::string_view(field, 4), std::string_view("z\0\0\0", 4));
}

TEST(Messages, ANewPointRequestIsAllZero) {
  using Bytes = std::array<std::uint8_t, sizeof(slam_point_info_req)>;
  // Comparing raw bytes also catches a member whose default is not zero.
  EXPECT_EQ(std::bit_cast<Bytes>(slam_point_info_req{}), Bytes{});
}

TEST(AppMessages, FieldsLieAtTheirOffsetsLittleEndian) {
  const auto status = pack_payload(slam_system_status{.sensorHealth = 0x1FE,
                                                      .sysStatus = AppDeviceState::kWorking,
                                                      .cpuTemp = -5,
                                                      .slamProgress = 0x01020304,
                                                      .netStatus = 9});
  // The low byte of 0x1FE comes first.
  EXPECT_EQ(status[12], 0xFE);
  EXPECT_EQ(status[34], 4);
  // -5 in two's complement is 256 - 5 = 0xFB.
  EXPECT_EQ(status[36], 0xFB);
  // The lowest byte of 0x01020304 lies at 59 and the highest at 62.
  EXPECT_EQ(status[59], 0x04);
  EXPECT_EQ(status[62], 0x01);
  EXPECT_EQ(status[67], 9);

  // Every field gets a different value, so two exchanged offsets cannot pass.
  const auto info = pack_payload(slam_system_info{
      .ackFlag = 1, .slipRingWorkTime = 2, .navSysModel = 3, .cpuId = "c", .gnssModel = "g"});
  EXPECT_EQ(info[125], 1);
  EXPECT_EQ(info[139], 2);
  EXPECT_EQ(info[156], 3);
  EXPECT_EQ(info[159], 'c');
  EXPECT_EQ(info[191], 'g');
}

TEST(AppMessages, APayloadOfAnyLengthDecodes) {
  // 0xE9, 0x07 is 0x07E9 = 2025, and the 2 is the command. The file name lies beyond the input and
  // stays empty.
  const std::array<std::uint8_t, 3> trimmed{0xE9, 0x07, 2};
  const auto request = decode_payload<slam_log_ctrl>(trimmed);
  EXPECT_EQ(request.year, 2025);
  EXPECT_EQ(request.cmd, LogExport::kNewest);
  EXPECT_EQ(text_of(request.fileName), "");
  // The opposite case: the field takes the first byte and the surplus does no harm.
  EXPECT_EQ(decode_payload<slam_bat_switch_confirm>(trimmed).confirm, 0xE9);
}

}  // namespace
}  // namespace qz
