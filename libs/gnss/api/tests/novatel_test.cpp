// The NovAtel driver, through the library's interface.
#include "libs/gnss/drivers/novatel/novatel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/tests/board.h"
#include "libs/gnss/api/tests/frames.h"
#include "libs/gnss/common/basics.h"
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

using Port = test::Pty;

void init(const Port& command, const Port& data, gnss_board_type_e board) {
  qz_gnss_set_debug_enable(0);
  gnss_set_sleep_function(no_sleep);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_NOVATEL;
  info.boardtype = board;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, 64, "%s", command.path().c_str());
  std::snprintf(info.portinfo.port_dat_path, 64, "%s", data.path().c_str());
  std::snprintf(info.portinfo.port_dat_name, 16, "COM2X");
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

void feed(const Bytes& bytes) {
  ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data(), static_cast<QZ_UINT32>(bytes.size())), 0);
  gnss_data_process_novatel();
}

TEST(Novatel, StartsAndSendsEachOperationsText) {
  Port command, data;
  init(command, data, GNSS_BOARD_TYPE__OEM628);
  const std::string start = command.take();
  EXPECT_NE(start.find("unlogall\r\nunlogall\r\nINTERFACEMODE COM2 AUTO NOVATEL ON\r\n"),
            std::string::npos)
      << start;
  EXPECT_NE(start.find("sbascontrol enable\r\n"), std::string::npos);
  GNSS_SUB_DAT_INFO pos_once{DAT_ID_BLH, DAT_FRQ_ONCE, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO pos_off{DAT_ID_BLH, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO dop_2m{DAT_ID_DOP, DAT_FRQ_2M, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO gga_off{DAT_ID_GGA, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO msm{DAT_ID_RTCMV32, DAT_FRQ_5HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO sats{DAT_ID_SV_TRACK, DAT_FRQ_10S, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO eph{DAT_ID_EPH, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  const std::tuple<std::function<QZ_INT32()>, const char*> cases[] = {
      {[&] { return qz_gnss_set_subdat_log(&pos_once); }, "log COM2 bestposb once\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&pos_off); }, "unlog COM2 bestposb\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&dop_2m); }, "log COM2 psrdopb \r\n"},
      {[&] { return qz_gnss_set_subdat_log(&gga_off); }, "unlog COM2 gpggalong\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&sats); },
       "NMEATALKER AUTO\r\nlog COM2 satvis2b ontime 1\r\nlog COM2 trackstatb ontime 1\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&eph); },
       "log COM2 rawephemb ontime 60\r\nlog COM2 bdsephemerisb ontime 60\r\nlog COM2 "
       "gloephemerisb ontime 60\r\n"},
      {[] { return qz_gnss_set_uelemask(12); },
       "ecutoff 12\r\nbdsecutoff 12\r\ngloecutoff 12\r\ngalecutoff 12\r\n"},
  };
  for (const auto& [operation, text] : cases) {
    EXPECT_EQ(operation(), 0) << text;
    EXPECT_EQ(command.take(), text);
  }
  ASSERT_EQ(qz_gnss_set_subdat_log(&msm), 0);
  const std::string corrections = command.take();
  EXPECT_EQ(corrections.rfind("unlog COM2 cmrobsb\r\n", 0), 0u);  // every family stops first
  EXPECT_NE(corrections.find("dgpstxid rtcmv3 0\r\nlog COM2 rtcm1074b ontime 1\r\nlog COM2 "
                             "rtcm1084b ontime 1\r\nlog COM2 rtcm1124b ontime 1\r\n"),
            std::string::npos)
      << corrections;  // no rtcm1094b on an OEM6 board
  char rtcm[] = "rtcm";
  data.take();
  EXPECT_EQ(qz_gnss_pub_diffdata(rtcm, 4), 0);
  EXPECT_EQ(data.take(), "rtcm");
}

// The commands that nothing in the system calls, to the bytes; each reports a failed write.
TEST(Novatel, SendsTheCommandsWithoutACaller) {
  Port command, data;
  init(command, data, GNSS_BOARD_TYPE__OEM729);
  command.take();
  const std::tuple<std::function<QZ_INT32()>, const char*> cases[] = {
      {[] { return novatel_set_satvis(DAT_FRQ_1HZ); }, "log COM2 satvisb ontime 1\r\n"},
      {[] { return novatel_set_satvis(DAT_FRQ_ONCE); }, "log COM2 satvisb once\r\n"},
      {[] { return novatel_set_satvis(DAT_FRQ_2M); }, "log COM2 satvisb \r\n"},
      {[] { return novatel_set_satvis(DAT_FRQ_OFF); }, "unlog COM2 satvis\r\n"},
      {[] { return novatel_set_satvis(DAT_FRQ_START); }, "unlog COM2 satvis\r\n"},
      {[] { return novatel_set_disable_qzsssv(1); }, "assignall qzss auto\r\n"},
      {[] { return novatel_set_disable_qzsssv(0xFFFFFFFE); }, "assignall qzss idle\r\n"},
      {[] { return novatel_set_psrdifftimeout(); }, "psrdifftimeout 30\r\npsrdifftimeout 30\r\n"},
      {[] { return novatel_set_svbase_diff(3); }, "ASSIGNLBANDBEAM AUTO\r\n"},
      {[] { return novatel_set_svbase_diff(2); }, "ASSIGNLBANDBEAM IDLE\r\n"},
  };
  for (const auto& [operation, text] : cases) {
    EXPECT_EQ(operation(), 0) << text;
    EXPECT_EQ(command.take(), text);
  }
  command.close_master();
  for (const auto& [operation, text] : cases) EXPECT_EQ(operation(), -1) << text;
}

test::BinaryLog bestpos(std::uint16_t week, std::uint32_t pos_type, float dev, float hgtdev) {
  test::BinaryLog log{42, week, 345600000};
  return log.size(100)
      .at<std::uint32_t>(32, pos_type)
      .at<double>(36, 30.0)
      .at<double>(44, 114.0)
      .at<double>(52, 20.0)
      .at<float>(68, dev)
      .at<float>(72, dev)
      .at<float>(76, hgtdev)
      .at<std::uint8_t>(92, 20);
}

TEST(Novatel, DecodesPositionsSatellitesAndCorrections) {
  Port command, data;
  init(command, data, GNSS_BOARD_TYPE__OEM729);
  for (const auto& [dev, quality] : {std::pair{0.12f, POS_TYPE_FLOAT}, {0.10f, POS_TYPE_FIX}}) {
    records().clear();
    feed(bestpos(2300, 50, dev, 0.2f).bytes());
    EXPECT_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0)).st, quality) << dev;
    EXPECT_EQ(of_id(DAT_ID_TIME).size(), 1u);
  }
  records().clear();
  feed(bestpos(1000, 16, 1, 1).bytes());
  EXPECT_TRUE(of_id(DAT_ID_TIME).empty());
  EXPECT_EQ(of_id(DAT_ID_PRE).size(), 1u);

  // Visibility, then tracking: the tracked list carries both.
  test::BinaryLog vis{1043};
  vis.size(44 + 40).at<std::uint32_t>(28, 0).at<std::uint32_t>(40, 1);
  vis.at<std::uint16_t>(44, 7).at<double>(52, 45.0).at<double>(60, -3.0);
  feed(vis.bytes());
  test::BinaryLog track{83};
  track.size(44 + 40 * 2).at<std::int32_t>(40, 5);  // claims five, holds two
  track.at<std::int16_t>(44, 7).at<std::uint32_t>(48, 0).at<float>(64, 44.0f);
  track.at<std::int16_t>(84, 45)
      .at<std::uint32_t>(88, 1u << 16)
      .at<float>(104, 40.0f)
      .at<std::uint32_t>(116, 3);
  records().clear();
  feed(track.bytes());
  const auto list = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK).at(0));
  EXPECT_EQ(list.gps_num, 1u);
  EXPECT_EQ(list.sv_info[0].elevation, 45u);
  EXPECT_EQ(list.sv_info[0].azimuth, 0);  // negative: 0
  EXPECT_EQ(list.sv_info[0].use, 1);
  EXPECT_EQ(list.sv_info[1].prn, 8);  // GLONASS 45
  EXPECT_EQ(list.sv_info[1].use, 0);  // rejected

  // An RTCM 2 log goes out once, as RTD.
  library().settings.subdatinfo[DAT_ID_RTD].datfrq = DAT_FRQ_1HZ;
  library().settings.subdatinfo[DAT_ID_RTCM].datfrq = DAT_FRQ_1HZ;
  test::BinaryLog rtcm2{117};
  rtcm2.size(28 + 30);
  records().clear();
  feed(rtcm2.bytes());
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].id, DAT_ID_RTD);
  EXPECT_EQ(records()[0].bytes.size(), 30u);

  // A NovAtelX frame is its padded length plus 12 bytes.
  Bytes novatelx{0xAA, 0x44, 0x16, 0, 0x52, 0x06, 13, 0};
  novatelx.resize(28, 0x55);
  records().clear();
  feed(novatelx);
  ASSERT_EQ(of_id(DAT_ID_SCMR).size(), 1u);
  EXPECT_EQ(of_id(DAT_ID_SCMR)[0].bytes.size(), 28u);
  // A length beyond the buffer is a false start of one byte: the sentence whose first bytes
  // the header's length field was read from is still found.
  const Bytes sentence = test::bytes_of(test::nmea("GNGSA,A,3,01,,07,,,,,,,,,,1.5,0.9,1.2"));
  Bytes impossible{0xAA, 0x44, 0x16};
  impossible.insert(impossible.end(), sentence.begin(), sentence.end());
  records().clear();
  feed(impossible);
  EXPECT_EQ(of_id(DAT_ID_GSA).size(), 1u);

  // Lying header lengths are refused and decoding resumes.
  test::BinaryLog liar = bestpos(2300, 16, 1, 1);
  liar.header_length = 40;
  records().clear();
  feed(liar.bytes());
  for (int pass = 0; pass < 10; ++pass) gnss_data_process_novatel();
  feed(bestpos(2300, 16, 1, 1).bytes());
  for (int pass = 0; pass < 10 && of_id(DAT_ID_BLH).empty(); ++pass) gnss_data_process_novatel();
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
}

// The port goes away under the driver: every operation that could not write says so, and the
// library records none of them as applied.
TEST(Novatel, FailedWritesAreReportedAndNotStored) {
  Port command, data;
  init(command, data, GNSS_BOARD_TYPE__OEM729);
  command.close_master();
  data.close_master();
  test::expect_failed_settings_reported();
  for (const DAT_ID id : {DAT_ID_EPH, DAT_ID_DIFFEPH, DAT_ID_RTCMV3, DAT_ID_CMR}) {
    for (const DAT_FRQ rate : {DAT_FRQ_1HZ, DAT_FRQ_OFF}) {
      test::expect_failed_subscription_reported(id, rate);
    }
  }
}

// Observations longer than a record leave in numbered pieces; a correction longer than a record
// is dropped whole; a header length outside 28..32 is refused, and decoding goes on.
TEST(Novatel, LongFramesAndLyingHeadersStayWithinTheirRecords) {
  Port command, data;
  init(command, data, GNSS_BOARD_TYPE__OEM729);
  test::BinaryLog range{140, 2300, 345600000};
  range.size(7000 - 4);
  records().clear();
  feed(range.bytes());
  const auto pieces = of_id(DAT_ID_RAW);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(pieces[0]).index, 1);
  EXPECT_EQ(pieces[0].length, 6144);
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(pieces[1]).index, 0);
  EXPECT_EQ(pieces[1].length, 7000 - 6144);

  library().settings.subdatinfo[DAT_ID_CMR].datfrq = DAT_FRQ_1HZ;
  for (const std::size_t body : {std::size_t{6145}, std::size_t{100}}) {
    test::BinaryLog cmr{103};
    cmr.size(28 + body);
    records().clear();
    feed(cmr.bytes());
    EXPECT_EQ(of_id(DAT_ID_CMR).size(), body > 6144 ? 0u : 1u) << body;
  }

  for (const std::uint8_t header : {std::uint8_t{20}, std::uint8_t{27}, std::uint8_t{33}}) {
    test::BinaryLog liar = bestpos(2300, 16, 1, 1);
    liar.header_length = header;
    Bytes bytes = liar.bytes();
    bytes.resize(bytes.size() + 8, 0);  // room for what a longer header would take
    records().clear();
    feed(bytes);
    for (int pass = 0; pass < 10; ++pass) gnss_data_process_novatel();
    EXPECT_TRUE(of_id(DAT_ID_BLH).empty()) << int{header};
    feed(bestpos(2300, 16, 1, 1).bytes());
    for (int pass = 0; pass < 10 && of_id(DAT_ID_BLH).empty(); ++pass) gnss_data_process_novatel();
    EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u) << int{header};
  }
}

TEST(Novatel, TheGlonassEpochMovesToTheNextSecondOnlyInASoundFrame) {
  for (const auto& [epoch_ms, expected] :
       {std::pair{43199950u, 43200000u}, {43199900u, 43199900u}, {86399950u, 86400000u}}) {
    Bytes frame = test::msm(1084, (5u << 27) | epoch_ms, true);
    const Bytes before = frame;
    novatel_modify_1084(frame.data(), static_cast<std::uint32_t>(frame.size()));
    EXPECT_EQ(getbitu(frame.data(), 51, 27), expected) << epoch_ms;
    EXPECT_EQ(getbitu(frame.data(), 48, 3), 5u);  // day of week kept
    EXPECT_EQ(getbitu(frame.data(), 78, 2), getbitu(before.data(), 78, 2));
    const int body = static_cast<int>(frame.size()) - 3;
    EXPECT_EQ(getbitu(frame.data(), body * 8, 24), crc24q(frame.data(), body));
  }
  Bytes damaged = test::msm(1084, 43199950u, true);
  damaged[10] ^= 0x01;
  const Bytes before = damaged;
  novatel_modify_1084(damaged.data(), static_cast<std::uint32_t>(damaged.size()));
  EXPECT_EQ(damaged, before);
  Bytes tiny(12, 0xD3);
  novatel_modify_1084(tiny.data(), 12);
  EXPECT_EQ(tiny, Bytes(12, 0xD3));
}

}  // namespace
}  // namespace qz::gnss
