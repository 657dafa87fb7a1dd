// The V318 and V318R drivers, through the library's interface.
#include "libs/gnss/drivers/v318/v318.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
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
using test::of_id;
using test::Record;
using test::records;

// The ids that arrive as GNSS_DISPATCH_STR pieces instead of one plain struct; recorder sizes its
// copy by this answer.
bool is_dispatch(DAT_ID id) {
  return id == DAT_ID_RAW || id == DAT_ID_PLDXOBS || id == DAT_ID_PLDXEPH || id == DAT_ID_PLDXSOL;
}

// Data callback handed to the library. For a dispatch id it copies the size of the piece struct
// and ignores `length`, so that as<GNSS_DISPATCH_STR> later finds a whole struct; for other ids
// `length` is the byte count. The bytes are copied into the record, so the tests can read them
// after the callback has returned.
QZ_INT32 recorder(DAT_ID id, const void* data, QZ_INT32 length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t size = is_dispatch(id) ? sizeof(GNSS_DISPATCH_STR) : length;
  records().push_back({id, Bytes(bytes, bytes + size)});
  return 0;
}

// A board that acknowledges the rate command with `reply` while its line runs at `baud`.
class Board {
 public:
  // The lambda holds `this`, so a Board has to stay where it was built: a copy or move would leave
  // the script calling into the old object.
  Board(speed_t baud, std::string reply)
      : baud_(baud),
        reply_(std::move(reply)),
        board_(
            [this](test::ScriptedBoard& board, const std::string& line) { answer(board, line); }) {}
  const std::string& path() const { return board_.path(); }
  std::string take() { return board_.take(); }
  speed_t speed() const { return board_.speed(); }
  void hang_up() { board_.hang_up(); }

 private:
  // "cfgcom 460800" contains "com 460800" as well, so one search serves both drivers' rate
  // commands. At any speed other than baud_ the command gets no answer.
  void answer(test::ScriptedBoard& board, const std::string& line) {
    if (line.find("com 460800") != std::string::npos && board.speed() == baud_) {
      board.reply("$command," + reply_ + "\r\n");
    }
  }

  // This and reply_ come before board_ because members are built in this order and destroyed in
  // reverse, so both exist for as long as the script can run.
  speed_t baud_;
  std::string reply_;
  test::ScriptedBoard board_;
};

// Returns void because ASSERT_EQ requires it; a failed assertion leaves this helper, not the test
// that called it. The sleep function is set before qz_gnss_init so that any wait during startup
// already uses it.
void init(const Board& command, const Board& data, gnss_board_type_e board) {
  qz_gnss_set_debug_enable(0);
  gnss_set_sleep_function(test::settle_sleep);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_ZARPO;
  info.boardtype = board;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, 64, "%s", command.path().c_str());
  std::snprintf(info.portinfo.port_dat_path, 64, "%s", data.path().c_str());
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

// Stores the bytes and then runs a single decoding pass, so data that needs more than one pass
// needs further calls to the process function.
void feed(const Bytes& bytes, QZ_INT8 board) {
  ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data(), static_cast<QZ_UINT32>(bytes.size())), 0);
  gnss_data_process_zarpo_v318_1(board);
}

TEST(V318, StartsBothPortsAndSendsItsTexts) {
  // The command board answers at 115200 and the data board at 460800, and both must end at 460800.
  // The two replies also differ in form: one repeats the command before "Command OK", the other is
  // the bare words.
  Board command(B115200, "com 460800,response: Command OK"), data(B460800, "Command OK");
  init(command, data, GNSS_BOARD_TYPE__V318);
  EXPECT_EQ(command.speed(), B460800);
  EXPECT_EQ(data.speed(), B460800);
  const std::string start = command.take();
  EXPECT_NE(start.find("log rangeb ontime 1\r\nlog satvis2b ontime 1\r\nlog bestsatsb ontime "
                       "1\r\nlog versionb ontime 1\r\ncleareph 1\r\nrtktimeout 20\r\nrtktimeout "
                       "20\r\n"),
            std::string::npos)
      << start;
  // A rate becomes a period in seconds in the text: 10 Hz is "ontime 0.1".
  GNSS_SUB_DAT_INFO raw{DAT_ID_RAW, DAT_FRQ_10HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO eph_off{DAT_ID_EPH, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO rtcm3{DAT_ID_RTCMV3, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO pldx{DAT_ID_PLDXOBS, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO pjk{DAT_ID_PJK, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SATELLITE_ABLE_STRUCT able{};
  // The single bit set is bit 40, and the row below still expects CLOSE BDS, so a bit that high
  // does not open the system.
  able.bd = 1ull << 40;
  // Latitude and longitude are in radians: 0.5 * 180 / pi = 28.64788976 and 2.0 * 180 / pi =
  // 114.59155903, the degrees expected in the fix command.
  GNSS_BASE_SET_STRUCT base{0.5, 2.0, 12.25, GNSS_BASE_MODE__MANUAL, 7};
  // The rows run in order and depend on each other. The same rtcm3 subscription sends unlog
  // commands before the base station is set and log commands after it, so moving a row changes the
  // text that is right for it.
  const std::tuple<std::function<QZ_INT32()>, QZ_INT32, const char*> cases[] = {
      {[&] { return qz_gnss_set_subdat_log(&raw); }, 0, "log rangeb ontime 0.1\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&eph_off); }, -1, ""},
      {[&] { return qz_gnss_set_subdat_log(&rtcm3); }, 0,
       "unlog com1 rtcm1004b\r\nunlog com1 rtcm1005b\r\nunlog com1 rtcm1012b\r\nunlog com1 "
       "rtcm1033b\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&pldx); }, 0, "unlog com1 pldxobs\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&pjk); }, -1, ""},
      {[] { return qz_gnss_set_uelemask(91); }, -1, ""},
      {[&] { return qz_gnss_set_satellite_able(&able); }, 0,
       "CLOSE GPS\r\nCLOSE GLONASS\r\nCLOSE BDS\r\nclose galileo\r\n"},
      {[&] { return qz_gnss_set_base_station(&base); }, 0,
       "fix position 28.64788976 114.59155903 12.250\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&rtcm3); }, 0,
       "log com1 rtcm1004b ontime 1\r\nlog com1 rtcm1005b ontime 5\r\nlog com1 rtcm1012b ontime "
       "1\r\nlog com1 rtcm1033b ontime 5\r\n"},
  };
  for (const auto& [operation, result, text] : cases) {
    EXPECT_EQ(operation(), result) << text;
    // Taking the text after each operation keeps the rows apart. An empty string demands that a
    // refused operation wrote nothing.
    EXPECT_EQ(command.take(), text);
  }
  char corrections[] = "rtcm";
  EXPECT_EQ(qz_gnss_pub_diffdata(corrections, 4), 0);  // a base takes none
  EXPECT_EQ(qz_gnss_set_rover_station(), 0);
  // rfind with position 0 can match at the start alone, so this checks a prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(command.take().rfind("fix none\r\nfix none\r\nunlog com1 rtcm1004b", 0), 0u);
  // Drops whatever reached the data port so far, so that the next take holds the corrections
  // alone. They must go out on the data port, unchanged.
  data.take();
  EXPECT_EQ(qz_gnss_pub_diffdata(corrections, 4), 0);
  EXPECT_EQ(data.take(), "rtcm");
}

// Both lines already run at 460800 and the acknowledgement is in lower case, which the driver has
// to accept too. The absent "cleareph 1" tells this startup text from the V318 one.
TEST(V318, TheV318RSendsItsDifferences) {
  Board command(B460800, "command ok"), data(B460800, "command ok");
  init(command, data, GNSS_BOARD_TYPE__V318R);
  const std::string start = command.take();
  EXPECT_NE(start.find("cfgcom 460800\r\n"), std::string::npos);
  EXPECT_NE(start.find("log com3 rangeb ontime 1\r\n"), std::string::npos);
  EXPECT_NE(start.find("cfgrtk timeout 20\r\ncfgrover dynamic\r\n"), std::string::npos);
  EXPECT_NE(start.find("cfgrtk fixon\r\ncfgrtk posmode 2\r\n"), std::string::npos);
  EXPECT_EQ(start.find("cleareph 1"), std::string::npos);
  GNSS_SUB_DAT_INFO xyz{DAT_ID_XYZ, DAT_FRQ_5HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO gga{DAT_ID_GGA, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  // DAT_FRQ_ONCE gives a log command without an "ontime" part.
  GNSS_SUB_DAT_INFO pldxeph{DAT_ID_PLDXEPH, DAT_FRQ_ONCE, 0, 0, NMEA_TYPE_GN};
  const std::pair<std::function<QZ_INT32()>, const char*> cases[] = {
      {[&] { return qz_gnss_set_subdat_log(&xyz); }, "log com2 bestxyzb ontime 0.2\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&gga); }, "log com2 gpgga ontime 1\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&pldxeph); }, "log com3 pldxeph\r\n"},
      {[] { return qz_gnss_set_1ppsctrl(1); }, "CFGPPS CONSEQUEN POSITIVE 500000 1000 0 0\r\n"},
      {[] { return qz_gnss_reset(GNSS_RESET_TYPE_CLEANCONFIG); }, "freset\r\n"},
  };
  for (const auto& [operation, text] : cases) {
    EXPECT_EQ(operation(), 0) << text;
    EXPECT_EQ(command.take(), text);
  }
}

// The ports go away under the driver: every operation that could not write says so, and the
// library records none of them as applied.
TEST(V318, FailedWritesAreReportedAndNotStored) {
  // Each type gets new boards, since those of the previous round have been hung up.
  for (const gnss_board_type_e type : {GNSS_BOARD_TYPE__V318, GNSS_BOARD_TYPE__V318R}) {
    SCOPED_TRACE(type);
    Board command(B460800, "Command OK"), data(B460800, "Command OK");
    init(command, data, type);
    // The ports are hung up only after init, which asserts that startup succeeded.
    command.hang_up();
    data.hang_up();
    test::expect_failed_settings_reported();
    test::expect_failed_subscription_reported(DAT_ID_RTCMV3, DAT_FRQ_OFF);
    test::expect_failed_subscription_reported(DAT_ID_RAW, DAT_FRQ_10HZ);
    EXPECT_EQ(qz_gnss_set_uelemask(10), -1);
  }
}

// Builds one system's satellite list. Offsets count from the start of the frame: the system is at
// 28, the count at 40, and 40-byte entries start at 44, with the number at +2 and the elevation at
// +8. The first satellite gets -1 degrees, to show that a negative elevation is reported as 0.
test::BinaryLog satvis2(std::uint32_t system, std::uint32_t first, std::uint32_t count) {
  test::BinaryLog log{1043};
  log.size(44 + 40 * count)
      .at<std::uint32_t>(28, system)
      .at<std::uint32_t>(32, 1)
      .at<std::uint32_t>(40, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    log.at<std::uint16_t>(44 + 40 * i + 2, static_cast<std::uint16_t>(first + i))
        .at<double>(44 + 40 * i + 8, i == 0 ? -1.0 : 20.0);
  }
  return log;
}

// One usage log names every used satellite of the epoch.
test::BinaryLog usage(const std::vector<std::pair<std::int32_t, std::uint16_t>>& satellites) {
  // The count is at 28 and 16-byte entries start at 32, each with its system at +0 and its
  // satellite number at +6.
  test::BinaryLog log{1194};
  const auto count = static_cast<std::uint32_t>(satellites.size());
  log.size(36 + 16 * count).at<std::uint32_t>(28, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    log.at<std::int32_t>(32 + 16 * i, satellites[i].first)
        .at<std::uint16_t>(32 + 16 * i + 6, satellites[i].second);
  }
  return log;
}

// The order of feeds matters, because the driver carries state from one log to the next: the same
// position log is SEARCHSAT before a satellite list exists and FIX after one.
TEST(V318, DecodesAnEpochAndItsRawLogs) {
  Board command(B460800, "Command OK"), data(B460800, "Command OK");
  init(command, data, GNSS_BOARD_TYPE__V318R);
  records().clear();
  test::BinaryLog position{42, 2300, 345600000};
  // The height expected below is the sum of the values at 52 and 60, 100.0 - 20.5 = 79.5, and the
  // lag of 2.9 is cut to 2, not rounded.
  position.size(100)
      .at<std::uint32_t>(32, 50)
      .at<double>(52, 100.0)
      .at<float>(60, -20.5f)
      .at<float>(84, 2.9f);
  feed(position.bytes(), 2);
  EXPECT_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0)).st, POS_TYPE_SEARCHSAT);  // no list yet
  EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0)).h, 79.5);
  EXPECT_EQ(as<DAT_STRUCT_POSINFO>(of_id(DAT_ID_POSINFO).at(0)).lag, 2);

  // The usage log goes in ahead of the visibility logs, so that the list they complete can already
  // mark GLONASS 38 as used.
  feed(usage({{0, 1}, {0, 2}, {0, 3}, {1, 38}, {1, 39}}).bytes(), 2);
  for (const auto& [system, first, count] :
       {std::tuple{0u, 1u, 6u}, {1u, 38u, 3u}, {6u, 1u, 4u}, {5u, 1u, 2u}}) {
    feed(satvis2(system, first, count).bytes(), 2);
  }
  const auto lists = of_id(DAT_ID_SV_TRACK);
  // Four logs, one per system, must give one list. Its entries follow the feeding order, so the
  // six GPS satellites fill 0 to 5 and GLONASS starts at 6.
  ASSERT_EQ(lists.size(), 1u);
  const auto list = as<DAT_STRUCT_SV_TRACK>(lists[0]);
  EXPECT_EQ(list.gps_num, 6u);
  EXPECT_EQ(list.glo_num, 3u);
  EXPECT_EQ(list.sv_info[0].elevation, 0u);
  EXPECT_EQ(list.sv_info[6].prn, 1);  // GLONASS 38 as its slot
  EXPECT_EQ(list.sv_info[6].use, 1);
  // An epoch whose Galileo log was lost gives no list; the next gives its own, not the rest of
  // the one before with its Galileo.
  records().clear();
  for (const auto& [epoch, gps, galileo] : {std::tuple{1000u, 6u, false}, {2000u, 2u, true}}) {
    for (const auto& [system, first, count] :
         {std::tuple{0u, 1u, gps}, {1u, 38u, 3u}, {6u, 1u, 4u}, {5u, 1u, 2u}}) {
      if (system == 5 && !galileo) continue;
      test::BinaryLog log = satvis2(system, first, count);
      // The time of week is what tells the two epochs apart. The first has six GPS satellites and
      // no Galileo, the second two and Galileo, so a gps_num of 2 proves that nothing was carried
      // over.
      log.msec = epoch;
      feed(log.bytes(), 2);
    }
  }
  ASSERT_EQ(of_id(DAT_ID_SV_TRACK).size(), 1u);
  EXPECT_EQ(as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK)[0]).gps_num, 2u);
  records().clear();
  feed(position.bytes(), 2);
  EXPECT_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0)).st, POS_TYPE_FIX);

  // Observations at the piece boundary, and a pldx log at 10 Hz.
  for (const auto& [frame_bytes, pieces] : {std::pair{6144u, 1u}, {6143u, 1u}, {12289u, 3u}}) {
    test::BinaryLog range{43, 2300, 345600000};
    // The builder's size leaves out the four checksum bytes that end the frame, hence the
    // subtraction.
    range.size(frame_bytes - 4).at<std::uint32_t>(28, 0);
    records().clear();
    feed(range.bytes(), 2);
    const auto raw = of_id(DAT_ID_RAW);
    ASSERT_EQ(raw.size(), pieces) << frame_bytes;
    EXPECT_EQ(as<GNSS_DISPATCH_STR>(raw.back()).index, frame_bytes == 6143 ? -1 : 0);
  }
  GNSS_SUB_DAT_INFO obs{DAT_ID_PLDXOBS, DAT_FRQ_10HZ, 0, 0, NMEA_TYPE_GN};
  ASSERT_EQ(qz_gnss_set_subdat_log(&obs), 0);
  // The time is 345600 ms, and at 10 Hz one step is 100 ms, so the expected cnt is 345600 / 100 =
  // 3456.
  test::BinaryLog pldx{40001, 2300, 345600};
  pldx.size(28 + 100);
  records().clear();
  feed(pldx.bytes(), 2);
  ASSERT_EQ(of_id(DAT_ID_PLDXOBS).size(), 1u);
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(of_id(DAT_ID_PLDXOBS)[0]).cnt, 3456u);

  // Lies are refused and decoding goes on.
  records().clear();
  test::BinaryLog liar = position;
  liar.header_length = 10;
  feed(liar.bytes(), 2);
  // Claims 500 satellites in a log that has room for two; the count must be checked against the
  // length before entries are read.
  feed(satvis2(0, 1, 2).at<std::uint32_t>(40, 500).bytes(), 2);
  EXPECT_TRUE(records().empty());
  feed(position.bytes(), 2);
  // A failed frame ends a pass, and what is left of the lying one is scanned byte by byte.
  for (int pass = 0; pass < 20 && of_id(DAT_ID_BLH).empty(); ++pass)
    gnss_data_process_zarpo_v318_1(2);
  // Exactly one: the good position is decoded once, and the remains of the refused frames add
  // nothing.
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
  // A board number of 3 is refused, while 2 served for the whole test.
  EXPECT_EQ(gnss_data_process_zarpo_v318_1(3), -1);
}

}  // namespace
}  // namespace qz::gnss
