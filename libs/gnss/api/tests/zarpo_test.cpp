// The zarpo board driver, through the library's interface.
#include "libs/gnss/drivers/zarpo/zarpo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/tests/board.h"
#include "libs/gnss/api/tests/frames.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/serial.h"

namespace qz::gnss {
namespace {

using test::as;
using test::Bytes;
using test::no_sleep;
using test::of_id;
using test::Record;
using test::recorder;
using test::records;

using Board = test::Pty;

// This board has one port, so only the command path is filled in and the data path stays empty.
// The ASSERT_EQ leaves this helper alone when it fails, not the calling test.
void init(const char* path) {
  qz_gnss_set_debug_enable(0);
  gnss_set_sleep_function(no_sleep);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_ZARPO;
  info.boardtype = GNSS_BOARD_TYPE__MB2;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, 64, "%s", path);
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

// Stores the bytes and runs one decoding pass; unlike the V318 call, this one takes no board
// number.
void feed(const Bytes& bytes) {
  ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data(), static_cast<QZ_UINT32>(bytes.size())), 0);
  gnss_data_process_zarpo();
}

// Each row gives an operation, its result and the exact text the board must receive. Result and
// text are checked separately because they can differ: CMR is accepted with 0 yet sends nothing,
// while switching BLH off is refused with -1.
TEST(Zarpo, StartsTheBoardAndSendsEachOperationsText) {
  Board board;
  init(board.path().c_str());
  const std::string start = board.take();
  EXPECT_NE(start.find("unlogall\r\ncom 115200\r\n"), std::string::npos);
  EXPECT_NE(start.find("rtktimeout 20\r\nrtktimeout 20\r\nlog  rangeb ontime 1\r\nlog satvisb "
                       "ontime 5\r\nlog  gpgga ontime 1\r\nlog  gpgsa ontime 1\r\n"),
            std::string::npos);
  GNSS_SUB_DAT_INFO eph{DAT_ID_EPH, DAT_FRQ_1M, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO msm_off{DAT_ID_RTCMV32, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO rtcm3{DAT_ID_RTCMV3, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO bestpos_off{DAT_ID_BLH, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO pjk{DAT_ID_PJK, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO cmr{DAT_ID_CMR, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SATELLITE_ABLE_STRUCT able{};
  // GLONASS alone is non-zero, so it is opened and the other two systems are closed.
  able.glonass = 1;
  // Radians again: 0.5 becomes 28.6478897565 degrees, here with ten decimals and the height with
  // six.
  GNSS_BASE_SET_STRUCT base{0.5, 2.0, 12.5, GNSS_BASE_MODE__MANUAL, 7};
  // A null text marks the rover row, whose output is checked by its beginning only.
  const std::tuple<std::function<QZ_INT32()>, QZ_INT32, const char*> cases[] = {
      {[&] { return qz_gnss_set_subdat_log(&eph); }, 0,
       "log  gpsephemb ontime 60\r\nlog  gloephemerisb ontime 60\r\nlog  BDSEPHEMERISB ontime "
       "60\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&msm_off); }, 0,
       "unlog  rtcm1074b\r\nunlog  rtcm1084b\r\nunlog  rtcm1124b\r\nunlog  rtcm1005b\r\nunlog  "
       "rtcm1033b\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&rtcm3); }, 0,
       "log  rtcm1104b ontime 1\r\nlog  rtcm1004b ontime 1\r\nlog  rtcm1005b ontime 10\r\nlog  "
       "rtcm1012b ontime 1\r\nlog  rtcm1033b ontime 10\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&bestpos_off); }, -1, ""},
      {[&] { return qz_gnss_set_subdat_log(&pjk); }, -1, ""},
      {[&] { return qz_gnss_set_subdat_log(&cmr); }, 0, ""},
      {[&] { return qz_gnss_set_satellite_able(&able); }, 0,
       "CLOSE GPS\r\nUNCLOSE GLONASS\r\nCLOSE BDS\r\n"},
      {[] { return qz_gnss_set_uelemask(15); }, 0, "ECUTOFF 15.0\r\n"},
      {[&] { return qz_gnss_set_base_station(&base); }, 0,
       "fix position 28.6478897565 114.5915590262 12.500000\r\n"},
      {[] { return qz_gnss_reset(GNSS_RESET_TYPE_CLEANEPH); }, 0, "freset\r\n"},
      {[] { return qz_gnss_set_rover_station(); }, 0, nullptr},
  };
  for (const auto& [operation, result, text] : cases) {
    // The null text must not reach the stream as a C string, so the rover row gets a label
    // instead.
    EXPECT_EQ(operation(), result) << (text ? text : "rover");
    const std::string sent = board.take();
    if (text) {
      EXPECT_EQ(sent, text);
    } else {
      EXPECT_EQ(sent.rfind("fix none\r\nfix none\r\nunlog  rtcm1104b", 0), 0u) << sent;
    }
  }
}

// The port goes away under the driver: every operation that could not write says so, and the
// library records none of them as applied.
TEST(Zarpo, FailedWritesAreReportedAndNotStored) {
  Board board;
  init(board.path().c_str());
  // Closed after init, because startup itself has to succeed.
  board.close_master();
  test::expect_failed_settings_reported();
  test::expect_failed_subscription_reported(DAT_ID_RTCMV3, DAT_FRQ_OFF);
  test::expect_failed_subscription_reported(DAT_ID_RTCMV32, DAT_FRQ_OFF);
  test::expect_failed_subscription_reported(DAT_ID_EPH, DAT_FRQ_1M);
  // The test above has the same mask and the same reset succeed, so -1 here comes from the lost
  // port and not from the arguments.
  EXPECT_EQ(qz_gnss_set_uelemask(15), -1);
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_CLEANEPH), -1);
}

// Builds a position log with offsets counted from the start of the frame: type at 32, latitude and
// longitude in degrees at 36 and 44, lag at 84.
test::BinaryLog position(std::uint32_t pos_type, double lat_deg, double lon_deg, float lag) {
  test::BinaryLog log{42, 2300, 345600000};
  return log.size(100)
      .at<std::uint32_t>(32, pos_type)
      .at<double>(36, lat_deg)
      .at<double>(44, lon_deg)
      .at<double>(52, 20.0)
      .at<float>(60, 2.0f)
      .at<float>(84, lag);
}

TEST(Zarpo, DecodesItsLogs) {
  Board board;
  init(board.path().c_str());
  const double r2d = 57.29577951308232;
  // The first three rows share type 0 and differ only in latitude or lag, so the driver has to
  // derive the quality from those: a latitude of 0.2 rad (11.46 degrees) is SINGLE, -0.5 rad is
  // SEARCHSAT, and a lag of 60 is UNKNOW. Type 49 maps straight to FIX.
  const std::tuple<std::uint32_t, double, double, float, POS_TYPE> qualities[] = {
      {0, 0.2 * r2d, 2.0 * r2d, 1.0f, POS_TYPE_SINGLE},
      {0, -0.5 * r2d, 2.0 * r2d, 1.0f, POS_TYPE_SEARCHSAT},
      {0, 0.2 * r2d, 2.0 * r2d, 60.0f, POS_TYPE_UNKNOW},
      {49, 1, 1, 1.0f, POS_TYPE_FIX}};
  for (const auto& [type, lat, lon, lag, quality] : qualities) {
    // Cleared for each row so that index 0 below is this row's position.
    records().clear();
    feed(position(type, lat, lon, lag).bytes());
    ASSERT_FALSE(of_id(DAT_ID_BLH).empty());
    EXPECT_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH)[0]).st, quality) << type << " " << lat;
  }
  EXPECT_NE(board.take().find("log  psrdopb ontime 1\r\n"), std::string::npos);  // no DOP yet

  test::BinaryLog dop{174};
  // The horizontal value 1.5 exceeds the position value 1.0, so the vertical part would be the
  // root of 1.00 - 2.25 = -1.25, and the record is expected to carry NaN.
  dop.size(60).at<float>(32, 1.0f).at<float>(36, 1.5f);
  records().clear();
  feed(dop.bytes());
  EXPECT_TRUE(std::isnan(as<DAT_STRUCT_DOP>(of_id(DAT_ID_DOP).at(0)).vdop));

  test::BinaryLog range{43, 2300, 345600000};
  // Entries are 44 bytes from offset 32: satellite number at +0, signal strength at +32, and a
  // status word at +40 with the system from bit 16 and the signal from bit 21.
  range.size(32 + 44 * 3).at<std::uint32_t>(28, 3);
  range.at<std::uint16_t>(32, 38).at<float>(64, 40.0f).at<std::uint32_t>(72, 1u << 16);
  range.at<std::uint16_t>(76, 5).at<float>(108, 0.0005f).at<std::uint32_t>(116, 14u << 21);
  range.at<std::uint16_t>(120, 161 - 160).at<float>(152, 33.0f).at<std::uint32_t>(160, 4u << 16);
  // The observations go in before the visibility log, because the list made from that log takes
  // its signal strengths from them.
  feed(range.bytes());
  test::BinaryLog satvis{48};
  satvis.size(40 + 40 * 3).at<std::uint32_t>(36, 3);
  // Number 38 must come out as GLONASS slot 1 and 161 as BDS 1. The latter also has to match the
  // observation above, which already carries the number 1. The elevation of -5 is reported as 0.
  satvis.at<std::int16_t>(40, 38).at<double>(48, -5.0);
  satvis.at<std::int16_t>(80, 5).at<double>(88, 12.0);
  satvis.at<std::int16_t>(120, 161).at<double>(128, 40.0);
  records().clear();
  feed(satvis.bytes());
  const auto list = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK).at(0));
  EXPECT_EQ(list.sv_info[0].prn, 1);
  EXPECT_EQ(list.sv_info[0].elevation, 0u);
  EXPECT_FLOAT_EQ(list.sv_info[0].L1, 40.0f);
  // Satellite 5 was heard at 0.0005, which is expected to count as no signal and become exactly 0.
  EXPECT_FLOAT_EQ(list.sv_info[1].L5, 0.0f);
  EXPECT_EQ(list.sv_info[2].prn, 1);
  EXPECT_EQ(list.sv_info[2].type, GALAXY_BDS);
  EXPECT_NE(board.take().find("log  gpgsa ontime 1\r\n"), std::string::npos);  // none used

  records().clear();
  // The log holds three satellites but now claims 65, so it must give no record.
  feed(satvis.at<std::uint32_t>(36, 65).bytes());
  feed(test::BinaryLog{1696}.size(40).bytes());
  test::BinaryLog liar = position(50, 1, 1, 1);
  liar.header_length = 12;
  feed(liar.bytes());
  EXPECT_TRUE(records().empty());
  // After three refused logs a good one is decoded in a single pass, so nothing left in the buffer
  // holds it back.
  feed(position(50, 1, 1, 1).bytes());
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
}

TEST(Zarpo, LongObservationsAndManySbasSatellitesStayWithinTheirRecords) {
  Board board;
  init(board.path().c_str());
  // 281 observations: 12396 bytes, three pieces. The SBAS ones are heard on L5 only.
  test::BinaryLog range{43, 2300, 345600000};
  // The 281 entries take 32 + 44 * 281 = 12396 bytes. The numbers cycle through 120 to 158, so 39
  // different satellites appear, each several times.
  range.size(32 + 44 * 281).at<std::uint32_t>(28, 281);
  for (std::uint32_t i = 0; i < 281; ++i) {
    range.at<std::uint16_t>(32 + 44 * i, static_cast<std::uint16_t>(120 + i % 39))
        .at<float>(32 + 44 * i + 32, 30.0f)
        .at<std::uint32_t>(32 + 44 * i + 40, (2u << 16) | (6u << 21));
  }
  records().clear();
  feed(range.bytes());
  const auto pieces = of_id(DAT_ID_RAW);
  ASSERT_EQ(pieces.size(), 3u);
  // The index counts down to 0 at the last piece, which lets a receiver see when the frame is
  // complete.
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(pieces[0]).index, 1);
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(pieces[2]).index, 0);
  // The time 345600000 ms at one epoch per second gives 345600.
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(pieces[0]).cnt, 345600u);

  test::BinaryLog satvis{48};
  satvis.size(40 + 40 * 32).at<std::uint32_t>(36, 32);
  // Numbers 1 to 32 are all GPS. The visibility log names no SBAS satellite, so those in the list
  // can only come from the observations.
  for (std::uint32_t i = 0; i < 32; ++i)
    satvis.at<std::int16_t>(40 + 40 * i, static_cast<std::int16_t>(1 + i));
  records().clear();
  feed(satvis.bytes());
  const auto list = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK).at(0));
  EXPECT_EQ(list.gps_num, 32u);
  EXPECT_EQ(list.sbas_num, 32u);  // 39 heard on L5 only; room for 32
}

}  // namespace
}  // namespace qz::gnss
