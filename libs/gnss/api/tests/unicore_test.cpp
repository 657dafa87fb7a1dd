// The driver of the Unicore boards before the N4 family, through the library's interface.
#include "libs/gnss/drivers/unicore/unicore.h"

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

using test::Bytes;
using test::of_id;
using test::Record;
using test::records;

// Copies the payload, so that a record can still be inspected after the callback has returned.
// Records pile up in a shared list, and tests clear it before they count again.
QZ_INT32 recorder(DAT_ID id, const void* data, QZ_INT32 length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  records().push_back({id, Bytes(bytes, bytes + length)});
  return 0;
}

// Reads a record as the struct T, which has to be trivially copyable. A size mismatch is reported
// as a failure of the test, but the function still returns a value.
template <typename T>
T exact_as(const Record& record) {
  T value{};
  EXPECT_EQ(record.bytes.size(), sizeof value);
  // Copying the smaller of the two sizes keeps a short record from being read past its end. The
  // rest of `value` then stays zero.
  std::memcpy(&value, record.bytes.data(), std::min(sizeof value, record.bytes.size()));
  return value;
}

// A board on a pseudo-terminal: it echoes "unlogall" lines while the line runs at its own rate,
// takes a rate command, and keeps what it received.
class Board {
 public:
  // `noise` comes before each echo, as binary logs do on a busy port.
  explicit Board(speed_t baud, bool answers = true, std::string noise = "")
      : baud_(baud),
        answers_(answers),
        noise_(std::move(noise)),
        board_(
            [this](test::ScriptedBoard& board, const std::string& line) { answer(board, line); }) {}
  const std::string& path() const { return board_.path(); }
  std::string take() { return board_.take(); }
  speed_t speed() const { return board_.speed(); }
  void hang_up() { board_.hang_up(); }

 private:
  // Compares the board's own rate with the one the driver has set on the line. At a wrong rate the
  // board stays silent, and that is what makes the driver try the next one.
  void answer(test::ScriptedBoard& board, const std::string& line) {
    if (answers_ && line.rfind("unlogall", 0) == 0 && board.speed() == baud_) {
      // Cuts the two line-end characters off before echoing, so "unlogall\r\n" is answered with
      // "$command,unlogall,response: OK*00\r\n".
      board.reply(noise_ + "$command," + line.substr(0, line.size() - 2) + ",response: OK*00\r\n");
    }
    if (line.rfind("CONFIG ", 0) == 0 && board.speed() == baud_) {
      // From here on the board answers at the new rate alone, so the driver has to switch its side
      // as well. A "CONFIG " line that does not name 921600 selects 460800. The match is
      // case-sensitive, so lower-case "config msm 64" leaves the rate alone.
      baud_ = line.find(" 921600") != std::string::npos ? B921600 : B460800;
    }
  }

  speed_t baud_;
  bool answers_;
  std::string noise_;
  // Declared last because its callback uses the members above: they are constructed before it and
  // destroyed after it. The callback also holds `this`, so a Board must stay where it was built.
  test::ScriptedBoard board_;
};

// Starts the library on two scripted boards. The sleep function has to be in place before
// qz_gnss_init, which already talks to the ports. A failing ASSERT leaves this helper but not the
// test that called it.
void init(const Board& command, const Board& data, gnss_board_type_e board) {
  qz_gnss_set_debug_enable(0);
  gnss_set_sleep_function(test::settle_sleep);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = board;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, 64, "%s", command.path().c_str());
  std::snprintf(info.portinfo.port_dat_path, 64, "%s", data.path().c_str());
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

// For decoder tests: the port paths stay empty and feed() hands the bytes over directly.
void init_without_ports(gnss_board_type_e board) {
  qz_gnss_set_debug_enable(0);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = board;
  info.device_pub_dat = recorder;
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

// Puts the bytes in the library's buffer and runs the decoder in the same thread, so the resulting
// records can be checked as soon as this returns.
void feed(const Bytes& bytes) {
  ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data(), static_cast<QZ_UINT32>(bytes.size())), 0);
  gnss_data_process_unicore();
}

// The command board starts at 115200, echoes and is moved up to 921600. The data board never
// echoes, so no rate can be confirmed for it.
TEST(OlderUnicore, BothPortsEndAtTheirFastestRate) {
  Board command(B115200), data(B9600 /* never found */, false);
  init(command, data, GNSS_BOARD_TYPE__UB482);
  EXPECT_EQ(command.speed(), B921600);
  EXPECT_EQ(data.speed(), B460800);  // silent: the fall-back rate, and still in use
  const std::string start_up = command.take();
  EXPECT_NE(start_up.find("CONFIG com2 921600\r\n"), std::string::npos);
  // Each text is looked for anywhere in the start-up output, so their order is not checked. The
  // doubled lines do have to be adjacent, since each pair is searched for as one string.
  for (const char* text : {"config undulation 0.0\r\n", "rtktimeout 20\r\nrtktimeout 20\r\n",
                           "log com3 rangeb ontime 1\r\n", "log com2 versionb ontime 1\r\n",
                           "config msm 64\r\n", "MODE ROVER\r\nMODE ROVER\r\n"}) {
    EXPECT_NE(start_up.find(text), std::string::npos) << text;
  }
}

TEST(OlderUnicore, AnEchoBehindBinaryBytesIsFound) {
  // The explicit length 7 keeps the zero bytes: without it the string would end at the first of
  // them.
  const std::string binary("\xAA\x44\x12\x1C\x00\x00\x2B", 7);
  Board command(B115200, true, binary), data(B460800, true, binary);
  init(command, data, GNSS_BOARD_TYPE__UB482);
  EXPECT_EQ(command.speed(), B921600);
  EXPECT_EQ(data.speed(), B921600);
}

TEST(OlderUnicore, EachOperationSendsItsDialectsText) {
  Board command(B921600), data(B921600);
  init(command, data, GNSS_BOARD_TYPE__UB482);
  // Drops the start-up commands, so that each comparison below sees the text of one operation
  // alone.
  command.take();
  data.take();
  // The requested rate is not followed everywhere. Raw data asked for at 10 s still goes out every
  // second, and the DOP logs are requested even for DAT_FRQ_OFF. Raw data, satellites and
  // ephemerides are routed to com3, the other logs here to com2.
  GNSS_SUB_DAT_INFO gsa{DAT_ID_GSA, DAT_FRQ_5S, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO raw{DAT_ID_RAW, DAT_FRQ_10S, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO dop{DAT_ID_DOP, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO sats{DAT_ID_SV_TRACK, DAT_FRQ_5HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO eph{DAT_ID_EPH, DAT_FRQ_ONCE, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO vel{DAT_ID_VEL, DAT_FRQ_10HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SIGNAL_TRACKING_STRUCT signals{};
  signals.gpsl1 = 2;  // only 1 unmasks here
  const std::pair<std::function<QZ_INT32()>, const char*> cases[] = {
      {[&] { return qz_gnss_set_subdat_log(&gsa); }, "log com2 gngsa ontime 5\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&raw); }, "log com3 rangeb ontime 1\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&dop); },
       "log com2 psrdopb onchanged\r\nlog com2 rtkdopb ontime 0.2\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&sats); },
       "log com3 satvis2b ontime 0.2\r\nlog com3 bestsatsb ontime 0.2\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&eph); },
       "log com3 gpsephemb\r\nlog com3 gloephemerisb\r\nlog com3 BD2EPHEMB\r\nlog com3 "
       "galephemerisb\r\nlog com3 qzssephemerisb\r\n"},
      {[&] { return qz_gnss_set_subdat_log(&vel); }, "log com2 bestvelb ontime 0.1\r\n"},
      {[] { return qz_gnss_set_rtk_timeout(600); },
       "rtktimeout 300\r\nrtktimeout 300\r\ndgpstimeout 300\r\ndgpstimeout 300\r\n"},
  };
  for (const auto& [operation, text] : cases) {
    EXPECT_EQ(operation(), 0) << text;
    EXPECT_EQ(command.take(), text);
  }
  ASSERT_EQ(qz_gnss_set_signal_tracking(&signals), 0);
  // A prefix check: rfind with position 0 can match only at the start. L1 is masked although gpsl1
  // is not zero, because the value is 2.
  EXPECT_EQ(command.take().rfind("MASK L1\r\nMASK L2\r\n", 0), 0u);
  char corrections[] = "rtcm";
  EXPECT_EQ(qz_gnss_pub_diffdata(corrections, 4), 0);
  EXPECT_EQ(data.take(), "rtcm");  // corrections go to the data port
}

// The same requests in the older dialect. GGA asked for as GN is sent as GP after the GN log is
// stopped, satellites come from a single log on com2, and the elevation mask becomes one line per
// system, with 10 written as 10.0.
TEST(OlderUnicore, OldDialectBoardsGetTheirTexts) {
  Board command(B921600), data(B921600);
  init(command, data, GNSS_BOARD_TYPE__UB380);
  command.take();
  GNSS_SUB_DAT_INFO gga{DAT_ID_GGA, DAT_FRQ_10HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO sats{DAT_ID_SV_TRACK, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SATELLITE_ABLE_STRUCT able{};
  able.gps = 1;
  ASSERT_EQ(qz_gnss_set_subdat_log(&gga), 0);
  EXPECT_EQ(command.take(), "unlog com2 gngga\r\nlog com2 gpgga ontime 0.1\r\n");
  ASSERT_EQ(qz_gnss_set_subdat_log(&sats), 0);
  EXPECT_EQ(command.take(), "log com2 satvisb ontime 1\r\n");
  ASSERT_EQ(qz_gnss_set_satellite_able(&able), 0);
  EXPECT_EQ(command.take(),
            "SYSCONTROL enable GPS\r\nSYSCONTROL disable GLONASS\r\nSYSCONTROL disable BD2\r\n");
  ASSERT_EQ(qz_gnss_set_uelemask(10), 0);
  EXPECT_EQ(command.take(), "ECUTOFF GPS 10.0\r\nECUTOFF GLONASS 10.0\r\nECUTOFF BD2 10.0\r\n");
}

// The driver's own init fails when its port cannot be set up; the library still starts.
TEST(OlderUnicore, APortThatCannotBeOpenedFailsTheDriverOnly) {
  qz_gnss_set_debug_enable(0);
  gnss_set_sleep_function(test::settle_sleep);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = GNSS_BOARD_TYPE__UB482;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, 64, "/dev/no-such-port");
  // The driver is called directly first, on a copy, so whatever it does to its argument cannot
  // affect the library's own start below.
  GNSS_BASIC_INIT_INFO copy = info;
  EXPECT_EQ(s_gnss_interface_unicore.qz_gnss_init(&copy), -1);
  EXPECT_EQ(qz_gnss_init(&info), 0);
}

// The ports go away under the driver: every operation that could not write says so, and the
// library records none of them as applied.
TEST(OlderUnicore, FailedWritesAreReportedAndNotStored) {
  for (const gnss_board_type_e type : {GNSS_BOARD_TYPE__UB482, GNSS_BOARD_TYPE__UB380}) {
    // Adds the board type to failure messages, as both dialects run through the same checks.
    SCOPED_TRACE(type);
    Board command(B921600), data(B921600);
    init(command, data, type);
    // Hanging up after init matters: start-up has succeeded by then, so the failures below come
    // from the operations themselves.
    command.hang_up();
    data.hang_up();
    test::expect_failed_settings_reported();
    test::expect_failed_subscription_reported(DAT_ID_RTCMV3, DAT_FRQ_OFF);
    for (const DAT_ID id : {DAT_ID_XYZ, DAT_ID_DIFFEPH, DAT_ID_HEADING}) {
      test::expect_failed_subscription_reported(id, DAT_FRQ_1HZ);
    }
    EXPECT_EQ(qz_gnss_set_uelemask(10), -1);
    EXPECT_EQ(qz_gnss_set_all_param(), -1);
  }
}

// A position log with id 42. Offsets count from the start of the frame, header included. Height
// 20.0 at 52 and 2.0 at 60 add up to the 22.0 expected of the decoded height. `pos_type` decides
// both the reported status and which DOP goes with it.
test::BinaryLog position(std::uint32_t pos_type) {
  test::BinaryLog log{42, 2300, 345600000};
  return log.size(100)
      .at<std::uint32_t>(32, pos_type)
      .at<double>(36, 30.0)
      .at<double>(44, 114.0)
      .at<double>(52, 20.0)
      .at<float>(60, 2.0f)
      .at<float>(68, 0.02f)
      .at<float>(72, 0.03f)
      .at<float>(76, 0.04f)
      .at<float>(84, 1.5f)
      .at<std::uint8_t>(92, 20)
      .at<std::uint8_t>(93, 18);
}

// Two logs share this layout: the tests feed id 174 with a PDOP of 1.6 and id 952 with 1.2, so the
// value that comes out shows which one was used.
test::BinaryLog dop(std::uint16_t id, float pdop, float hdop) {
  test::BinaryLog log{id};
  return log.size(60).at<float>(32, pdop).at<float>(36, hdop);
}

// One log per system, with `count` satellites numbered upwards from `first`. Entries start at 44
// and take 40 bytes each, so the second one has its number at 86 and its double at 92.
test::BinaryLog visibility2(std::uint32_t system, std::uint32_t first, std::uint32_t count) {
  test::BinaryLog log{1043};
  log.size(44 + 40 * count)
      .at<std::uint32_t>(28, system)
      .at<std::uint32_t>(32, 1)
      .at<std::uint32_t>(40, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    log.at<std::uint16_t>(44 + 40 * i + 2, static_cast<std::uint16_t>(first + i))
        .at<double>(44 + 40 * i + 8, 30.0);
  }
  return log;
}

// Feeds logs one by one and follows the state kept between them: DOP values and signal strengths
// arrive first and are joined to the satellite list and the position later.
TEST(OlderUnicore, DecodesAnEpochOfLogs) {
  init_without_ports(GNSS_BOARD_TYPE__UB482);
  feed(dop(174, 1.6f, 1.0f).bytes());
  feed(dop(952, 1.2f, 0.8f).bytes());
  test::BinaryLog range{43, 2300, 345600000};
  // One observation of 44 bytes starting at 32: satellite 5, with its signal strength 32 bytes
  // further on at 64. It must show up in the entry for GPS 5, which is sv_info[4].
  range.size(32 + 44).at<std::uint32_t>(28, 1).at<std::uint16_t>(32, 5).at<float>(64, 47.5f);
  feed(range.bytes());
  for (const auto& [system, first, count] :
       {std::tuple{0u, 1u, 6u}, {1u, 38u, 4u}, {6u, 1u, 5u}, {5u, 1u, 3u}}) {
    feed(visibility2(system, first, count).bytes());
  }
  ASSERT_EQ(of_id(DAT_ID_SV_TRACK).size(), 1u);
  const auto list = exact_as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK)[0]);
  // Four logs give one list, with 6 + 4 + 5 + 3 = 18 satellites.
  EXPECT_EQ(list.gps_num + list.glo_num + list.bds_num + list.galileo_num, 18u);
  EXPECT_FLOAT_EQ(list.sv_info[4].L1, 47.5f);  // GPS 5, L1
  // An epoch whose Galileo log was lost gives no list; the next gives its own, not the rest of
  // the one before with its Galileo.
  records().clear();
  // The list goes out when the Galileo log, system 5, arrives. Epoch 1000 has 6 GPS satellites but
  // no Galileo log, so its data must be dropped. The single list then has the 2 GPS satellites of
  // epoch 2000, not 6 or 8.
  for (const auto& [epoch, gps, galileo] : {std::tuple{1000u, 6u, false}, {2000u, 2u, true}}) {
    for (const auto& [system, first, count] :
         {std::tuple{0u, 1u, gps}, {1u, 38u, 4u}, {6u, 1u, 5u}, {5u, 1u, 3u}}) {
      if (system == 5 && !galileo) continue;
      test::BinaryLog log = visibility2(system, first, count);
      log.msec = epoch;
      feed(log.bytes());
    }
  }
  ASSERT_EQ(of_id(DAT_ID_SV_TRACK).size(), 1u);
  EXPECT_EQ(exact_as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK)[0]).gps_num, 2u);
  records().clear();
  feed(position(50).bytes());
  ASSERT_GE(records().size(), 6u);
  const auto blh = exact_as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0));
  EXPECT_EQ(blh.st, POS_TYPE_FIX);
  EXPECT_DOUBLE_EQ(blh.h, 22.0);
  EXPECT_FLOAT_EQ(exact_as<DAT_STRUCT_DOP>(of_id(DAT_ID_DOP).at(0)).pdop, 1.2f);  // the RTK DOP
  EXPECT_TRUE(of_id(DAT_ID_VEL).empty());
  records().clear();
  // Type 16 picks the DOP of log 174, where type 50 took that of log 952. Both were fed at the
  // start of the test and are still held.
  feed(position(16).bytes());
  EXPECT_FLOAT_EQ(exact_as<DAT_STRUCT_DOP>(of_id(DAT_ID_DOP).at(0)).pdop, 1.6f);

  // A header shorter than its own fields, and a count that the frame cannot hold, are refused.
  records().clear();
  test::BinaryLog liar = position(50);
  liar.header_length = 20;
  feed(liar.bytes());
  // The frame is built for 3 entries, 44 + 3 * 40 = 164 bytes, while a count of 1000 would need
  // 40044. Trusting the count would read far beyond the frame.
  feed(visibility2(0, 1, 3).at<std::uint32_t>(40, 1000).bytes());
  EXPECT_TRUE(records().empty());
  // A sound log right after the two refused ones must still decode, which shows that the decoder
  // finds its place again.
  feed(position(50).bytes());
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
}

// The list joins three sources: GSA names the satellites in use, the range log gives signal
// strengths, and the visibility log, fed last, completes the list.
TEST(OlderUnicore, OldDialectListsGiveThePositionItsQuality) {
  init_without_ports(GNSS_BOARD_TYPE__UB380);
  feed(test::bytes_of(test::nmea("GPGSA,A,3,03,07,,,,,,,,,,,1.5,0.9,1.2")));
  test::BinaryLog range{43};
  range.size(32 + 44 * 2).at<std::uint32_t>(28, 2);
  range.at<std::uint16_t>(32, 3).at<float>(64, 44.0f).at<std::uint32_t>(72, 4);  // L1
  // The second observation is of the same satellite 3, at 76 = 32 + 44. Its state is 5, so its
  // 41.0 must be ignored: L1 keeps the 44.0 of the first and L2 stays 0.
  range.at<std::uint16_t>(76, 3).at<float>(108, 41.0f).at<std::uint32_t>(116, 5u | (0u << 21));
  feed(range.bytes());
  test::BinaryLog visibility{48};
  // Entries start at 40 and take 40 bytes each. One log covers both systems here and the number
  // tells them apart: 3 is GPS, while 40 is GLONASS and is reported as 40 - 37 = 3.
  visibility.size(40 + 40 * 2).at<std::uint32_t>(36, 2);
  visibility.at<std::int16_t>(40, 3).at<double>(48, 45.0).at<std::int16_t>(80, 40);
  feed(visibility.bytes());
  const auto lists = of_id(DAT_ID_SV_TRACK);
  ASSERT_EQ(lists.size(), 1u);
  const auto list = exact_as<DAT_STRUCT_SV_TRACK>(lists[0]);
  EXPECT_EQ(list.gps_num, 1u);
  EXPECT_EQ(list.glo_num, 1u);
  EXPECT_EQ(list.sv_info[0].use, 1);
  EXPECT_FLOAT_EQ(list.sv_info[0].L1, 44.0f);
  EXPECT_FLOAT_EQ(list.sv_info[0].L2, 0.0f);  // tracking state 5 stores nothing
  EXPECT_EQ(list.sv_info[1].prn, 3);          // GLONASS 40
  records().clear();
  feed(position(50).bytes());
  EXPECT_EQ(exact_as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0)).st, POS_TYPE_FIX);
}

}  // namespace
}  // namespace qz::gnss
