// The Trimble driver's operations against scripted receivers on pseudo-terminals: port set-up,
// the baud search of older boards, the version query, subscriptions, pins, the rover and
// re-apply sequences and the receive step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/tests/board.h"
#include "libs/gnss/api/tests/frames.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/trimble/tests/packets.h"
#include "libs/gnss/drivers/trimble/trimble.h"

namespace qz::gnss {
namespace {

using namespace test::trimble;
using namespace std::chrono_literals;

const Bytes kUnlogAll = appfile({7, 4, 0, 15, 0, 0}, 1);
const Bytes kUart115200 = appfile({2, 4, 1, 7, 0, 0});
const Bytes kVersionQuery{0x02, 0x00, 0x6F, 0x00, 0x6F, 0x03};
const Bytes kGsensorUart = appfile({2, 4, 3, 7, 0, 0});
const Bytes kGsensorGga = appfile({7, 4, 6, 3, 1, 0});
const Bytes kCom1Off{0x02, 0x00, 0x64, 0x0D, 0x05, 0x00, 0x00, 0x03, 0x00, 0x01,
                     0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x00, 0x85, 0x03};
const Bytes kEnq{0x05};

// A receiver on a pseudo-terminal. It keeps every packet and ENQ byte the driver sends, with the
// rate the driver's port had when it came, and answers as a receiver does: ACK to an ENQ and to
// the record that moves its port to 115200 baud, and its identity to the version query, each
// only when the driver's rate is its own.
class Board {
 public:
  struct Message {
    Bytes bytes;
    speed_t speed;
  };

  explicit Board(speed_t baud = B115200, std::string identity = "")
      : baud_(baud),
        identity_(std::move(identity)),
        end_([this](std::uint8_t c) { receive(c); }, {.raw = true}) {
    end_.start();
  }

  const std::string& path() const { return end_.path(); }
  void silence() { silent_ = true; }
  speed_t baud() const { return baud_; }
  speed_t port_speed() const { return end_.speed(); }
  // Bytes for the driver to read.
  void send(const Bytes& bytes) { end_.reply(bytes); }
  // The receiver goes away: the driver's reads give end of file.
  void hang_up() { end_.hang_up(); }
  // Returns once everything the driver wrote has been read and answered.
  void settle() { end_.settle(); }
  std::vector<Message> take() {
    settle();
    std::lock_guard lock(end_.mutex());
    std::vector<Message> out;
    out.swap(messages_);
    return out;
  }
  // All that came, joined.
  Bytes take_bytes() {
    Bytes out;
    for (const Message& m : take()) out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    return out;
  }

 private:
  void receive(std::uint8_t c) {
    if (current_.empty() && c != 0x02) {
      receive_message({c});
      return;
    }
    current_.push_back(c);
    if (current_.size() >= 4 && current_.size() == 6u + current_[3]) {
      receive_message(current_);
      current_.clear();
    }
  }

  void receive_message(const Bytes& message) {
    const speed_t speed = port_speed();
    messages_.push_back({message, speed});
    if (silent_ || speed != baud_) return;
    if (message == kEnq) {
      end_.reply(Bytes{0x06});
    } else if (message == kUart115200) {
      baud_ = B115200;
      end_.reply(Bytes{0x06});
    } else if (message == kVersionQuery && !identity_.empty()) {
      Bytes reply{0x02, 0x00, 0x70, static_cast<std::uint8_t>(identity_.size())};
      reply.insert(reply.end(), identity_.begin(), identity_.end());
      end_.reply(reply);
    }
  }

  std::atomic<speed_t> baud_;
  std::atomic<bool> silent_{false};
  std::string identity_;
  Bytes current_;
  std::vector<Message> messages_;
  test::FarEnd end_;
};

// The driver's pauses wait for the receivers to answer instead.
using test::settle_sleep;

int count(const std::vector<Board::Message>& messages, const Bytes& bytes) {
  int n = 0;
  for (const Board::Message& m : messages) n += m.bytes == bytes;
  return n;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const GNSS_INTERFACE_STRUCT& trimble = s_gnss_interface_trimble;

class TrimbleDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    __qz_gnss_set_debug_enable(0);
    gnss_set_sleep_function(settle_sleep);
    library().primary = std::make_unique<ReceiveBuffer>();
    trimble_gnss_state_set(GNSS_UNKOWNING_STATE);
    trimble_sub_dat_info_init();
    test::records().clear();
  }
  void TearDown() override {
    gnss_set_sleep_function(nullptr);
    library().primary.reset();
  }

  // The record as the library holds it, with the three boards' ports.
  GNSS_BASIC_INIT_INFO wiring(gnss_board_type_e board) {
    GNSS_BASIC_INIT_INFO info = wiring(board, command_, data_);
    std::snprintf(info.portinfo.port_recvdiff_path, 64, "%s", corrections_.path().c_str());
    return info;
  }
  static GNSS_BASIC_INIT_INFO wiring(gnss_board_type_e board, const Board& command,
                                     const Board& data) {
    GNSS_BASIC_INIT_INFO info{};
    info.oemtype = OEM_TYPE_TRIMBLE;
    info.boardtype = board;
    std::snprintf(info.portinfo.port_cmd_path, 64, "%s", command.path().c_str());
    std::snprintf(info.portinfo.port_dat_path, 64, "%s", data.path().c_str());
    return info;
  }
  // Through the library, which selects the driver by the brand.
  QZ_INT32 start(GNSS_BASIC_INIT_INFO info) {
    info.device_pub_dat = test::recorder;
    return qz_gnss_init(&info);
  }
  QZ_INT32 init(gnss_board_type_e board) { return start(wiring(board)); }

  Board command_{B115200, "....PRODUCT,BD970;VERSION,5.11,2020;SERIAL,5035K;CORE_VER,5.11.7;"};
  Board data_;
  Board corrections_;
};

TEST_F(TrimbleDriver, StartsANewerBoardAtOnce) {
  ASSERT_EQ(init(GNSS_BOARD_TYPE__BD940), 0);
  EXPECT_EQ(command_.take_bytes(), joined({kVersionQuery, kGsensorUart, kGsensorGga}));
  EXPECT_EQ(command_.port_speed(), B115200);
  EXPECT_EQ(corrections_.port_speed(), B115200);
  EXPECT_EQ(data_.port_speed(), B115200);
  EXPECT_EQ(trimble_ports().iport, 15);
  GNSS_BOARD_VER_STRUCT version{};
  ASSERT_EQ(qz_gnss_get_vision(&version), 0);
  EXPECT_STREQ(version.gnss_hard_version, "5.11");
  EXPECT_STREQ(version.gnss_sn, "5035K");
  EXPECT_STREQ(version.gnss_cord_version, "5.11.7");
  EXPECT_EQ(trimble_auto_diff().dat_id, DAT_ID_RTCMV32);
  EXPECT_STREQ(trimble_auto_diff().gnss_hard_version, "5.11");
  EXPECT_EQ(qz_gnss_get_vision(nullptr), -1);

  // Corrections go to their own port, or to the command port when there is none.
  char rtcm[] = {'\xD3', 0, 1, 4, 5};
  ASSERT_EQ(qz_gnss_pub_diffdata(rtcm, 5), 0);
  EXPECT_EQ(corrections_.take_bytes(), (Bytes{0xD3, 0, 1, 4, 5}));
  EXPECT_EQ(qz_gnss_pub_diffdata(rtcm, 0), -1);
  EXPECT_EQ(qz_gnss_pub_diffdata(nullptr, 3), -1);
  GNSS_BASIC_INIT_INFO info = wiring(GNSS_BOARD_TYPE__BD940);
  info.portinfo.port_recvdiff_path[0] = '\0';
  ASSERT_EQ(start(info), 0);
  command_.take();
  ASSERT_EQ(qz_gnss_pub_diffdata(rtcm, 2), 0);
  EXPECT_EQ(command_.take_bytes(), (Bytes{0xD3, 0}));
  EXPECT_EQ(corrections_.take_bytes(), Bytes{});
}

// The library logs a failing driver init and goes on: the driver's own result is asked of it.
TEST_F(TrimbleDriver, AFailedPortSetUpFailsTheInit) {
  GNSS_BASIC_INIT_INFO info = wiring(GNSS_BOARD_TYPE__BD940);
  std::snprintf(info.portinfo.port_dat_path, 64, "/dev/no-such-port");
  library().board = info;
  EXPECT_EQ(trimble.qz_gnss_init(&info), -1);
  EXPECT_EQ(trimble_ports().fd_dat, -1);
  // The receiver is still asked for its version and set up.
  EXPECT_EQ(command_.take_bytes(), joined({kVersionQuery, kGsensorUart, kGsensorGga}));

  std::snprintf(info.portinfo.port_cmd_path, 64, "/dev/no-such-port");
  EXPECT_EQ(trimble.qz_gnss_init(&info), -1);
  EXPECT_EQ(trimble_ports().fd_cmd, -1);
  char rtcm[] = {1, 2};
  EXPECT_EQ(trimble.qz_gnss_pub_diffdata(rtcm, 2), -1);
}

TEST_F(TrimbleDriver, MovesAnOlderBoardTo115200) {
  {
    // The receiver listens at 38400; it takes the rate record sent at 38400 and then answers at
    // 115200.
    Board command(B38400);
    Board data;
    ASSERT_EQ(start(wiring(GNSS_BOARD_TYPE__BD970, command, data)), 0);
    EXPECT_EQ(command.baud(), B115200);
    EXPECT_EQ(command.port_speed(), B115200);
    const std::vector<Board::Message> got = command.take();
    ASSERT_GE(got.size(), 9u);
    const std::tuple<Bytes, speed_t> expected[] = {
        {kUnlogAll, B115200},     {kUnlogAll, B38400},     {kUnlogAll, B9600},
        {kUart115200, B38400},    {kUart115200, B115200},  {kEnq, B115200},
        {kVersionQuery, B115200}, {kGsensorUart, B115200}, {kGsensorGga, B115200},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      EXPECT_EQ(got[i].bytes, std::get<0>(expected[i])) << i;
      EXPECT_EQ(got[i].speed, std::get<1>(expected[i])) << i;
    }
    EXPECT_EQ(got.size(), std::size(expected));
  }
  {
    // A receiver that never answers: three rounds of three tries, then the init reports it.
    Board command(B38400);
    command.silence();
    Board data;
    ASSERT_EQ(start(wiring(GNSS_BOARD_TYPE__BD982, command, data)), 0);
    const std::vector<Board::Message> got = command.take();
    EXPECT_EQ(count(got, kUnlogAll), 9);
    EXPECT_EQ(count(got, kUart115200), 18);
    EXPECT_EQ(count(got, kEnq), 9);
    EXPECT_EQ(count(got, kVersionQuery), 1);
    // Without an answer the version is taken as 4.93: an RTCM 3.2 receiver.
    struct stat file {};
    if (stat("/sw/oembord_version.txt", &file) != 0) {
      EXPECT_EQ(trimble_auto_diff().dat_id, DAT_ID_RTCMV32);
      EXPECT_STREQ(trimble_auto_diff().gnss_hard_version, "4.93");
    }
    // The driver reports the failed negotiation (the library only logs it).
    EXPECT_EQ(trimble_set_init_port_baudrate(), -1);
  }
}

TEST_F(TrimbleDriver, ReadsTheVersionReplyWithinWhatCame) {
  struct Case {
    std::string reply;
    DAT_ID format;
    const char* version;
    std::string hardware, serial, core;
  };
  const std::string long_text(100, 'A');
  const Case cases[] = {
      {"HEAD" + std::string("VERSION,4.92,x;SERIAL,77;CORE_VER,9;"), DAT_ID_RTCMV3, "4.92", "4.92",
       "77", "9"},
      {std::string("HEAD\0\0;VERSION,4.93;", 20), DAT_ID_RTCMV32, "4.93", "4.93;", "", ""},
      // A number no receiver has is no version.
      {"HEADVERSION,1e39,;", DAT_ID_RTCMV32, "4.93", "1e39", "", ""},
      {"HEAD" + ("VERSION," + long_text + ",;SERIAL," + long_text + ";CORE_VER," + long_text + ";"),
       DAT_ID_RTCMV32, "4.93", long_text.substr(0, 63), long_text.substr(0, 63),
       long_text.substr(0, 63)},
  };
  for (const Case& c : cases) {
    Board command(B115200, c.reply);
    trimble_ports().fd_cmd = gnss_uart_open(command.path().c_str(), 0);
    ASSERT_EQ(gnss_uart_option_set(trimble_ports().fd_cmd, 115200, 8, 1, 'n'), MW_OK);
    AUTO_DIFF_DATA_STRUCT diff{};
    ASSERT_EQ(trimble_get_proper_diff_data(&diff), 0);
    gnss_uart_close(&trimble_ports().fd_cmd);
    EXPECT_EQ(command.take_bytes(), kVersionQuery);
    EXPECT_EQ(diff.dat_id, c.format) << c.reply;
    EXPECT_STREQ(diff.gnss_hard_version, c.version) << c.reply;
    GNSS_BOARD_VER_STRUCT version{};
    trimble.qz_gnss_get_version(&version);
    EXPECT_EQ(version.gnss_hard_version, c.hardware);
    if (!c.serial.empty()) {
      EXPECT_EQ(version.gnss_sn, c.serial);
      EXPECT_EQ(version.gnss_cord_version, c.core);
    }
  }
}

TEST_F(TrimbleDriver, SendsEachSubscriptionsCommand) {
  ASSERT_EQ(init(GNSS_BOARD_TYPE__BD990), 0);
  command_.take();
  const Bytes gsof_posinfo = appfile({7, 8, 10, 15, 2, 0, 2, 0,  0,  0, 7, 8,  10, 15, 2,
                                      0, 1, 0,  0,  0, 7, 8, 10, 15, 2, 0, 12, 0,  0,  0});
  struct Case {
    DAT_ID id;
    DAT_FRQ rate;
    QZ_INT32 result;
    Bytes command;
  };
  const Case cases[] = {
      {DAT_ID_RAW, DAT_FRQ_10HZ, 0, appfile({7, 8, 4, 15, 1, 0, 7, 1, 0, 0})},
      {DAT_ID_GGA, DAT_FRQ_1HZ, 0, appfile({7, 12, 6, 15, 3, 0, 0x48, 0, 0, 0, 0, 0, 0, 0})},
      {DAT_ID_GPPOS, DAT_FRQ_5HZ, 0, appfile({7, 12, 6, 15, 2, 0, 0x48, 0, 0, 0, 0, 0, 0, 0})},
      {DAT_ID_GSV, DAT_FRQ_5S, 0, appfile({7, 4, 18, 15, 5, 0})},
      {DAT_ID_ROT, DAT_FRQ_OFF, 0, appfile({7, 4, 32, 15, 0, 0})},
      {DAT_ID_GBS, DAT_FRQ_1HZ, -1, {}},
      {DAT_ID_BLH, DAT_FRQ_1M, 0, gsof_posinfo},
      {DAT_ID_POSINFO, DAT_FRQ_1HZ, 0, gsof_posinfo},
      {DAT_ID_DOP, DAT_FRQ_1HZ, 0, appfile({7, 8, 10, 15, 3, 0, 9, 0, 0, 0})},
      {DAT_ID_SV_TRACK, DAT_FRQ_1HZ, 0, appfile({7, 8, 10, 15, 3, 0, 48, 0, 0, 0})},
      {DAT_ID_BASE_POSITION, DAT_FRQ_5S, 0, appfile({7, 8, 10, 15, 5, 0, 35, 0, 0, 0})},
      {DAT_ID_POSVCV, DAT_FRQ_1HZ, 0, appfile({7, 8, 10, 15, 3, 0, 11, 0, 0, 0})},
      {DAT_ID_GSENSOR, DAT_FRQ_1HZ, 0, appfile({7, 4, 40, 15, 1, 0})},
      {DAT_ID_PLD, DAT_FRQ_1HZ, 0, {}},
      {DAT_ID_MAGNETOMETER, DAT_FRQ_1HZ, 0, {}},
      // Before any station setting the receiver is no rover: corrections go out.
      {DAT_ID_CMR, DAT_FRQ_1HZ, 0, appfile({7, 5, 2, 15, 3, 0, 2})},
  };
  for (const Case& c : cases) {
    GNSS_SUB_DAT_INFO sub{c.id, c.rate, 0, 0, NMEA_TYPE_GN};
    EXPECT_EQ(qz_gnss_set_subdat_log(&sub), c.result) << c.id;
    EXPECT_EQ(command_.take_bytes(), c.command) << c.id;
  }
  GNSS_SUB_DAT_INFO raw_request{DAT_ID_VELOCITY, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  ASSERT_EQ(qz_gnss_set_subdat_log(&raw_request), 0);
  EXPECT_EQ(data_.take_bytes(), (Bytes{0x02, 0x00, 0x56, 0x03, 0x01, 0x00, 0x01, 0x5B, 0x03}));

  // A rover is asked for no corrections.
  trimble_gnss_state_set(GNSS_ROVER_STATE);
  ASSERT_EQ(qz_gnss_set_rover_station(), 0);
  EXPECT_EQ(command_.take_bytes(), Bytes{});
  GNSS_SUB_DAT_INFO cmr{DAT_ID_CMR, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  EXPECT_EQ(qz_gnss_set_subdat_log(&cmr), -1);
  EXPECT_EQ(command_.take_bytes(), Bytes{});
  GNSS_SUB_DAT_INFO beyond{static_cast<DAT_ID>(82), DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  EXPECT_EQ(trimble.qz_gnss_set_subdat_log(&beyond), -1);
  GNSS_SUB_DAT_INFO stored{};
  ASSERT_EQ(trimble_get_sub_dat_info(DAT_ID_GSV, &stored), 0);
  EXPECT_EQ(stored.datfrq, DAT_FRQ_5S);

  // Every remembered subscription that is not off goes out twice; the GSV one among them.
  ASSERT_EQ(trimble_check_and_set_request_data(), 0);
  EXPECT_EQ(count(command_.take(), appfile({7, 4, 18, 15, 5, 0})), 2);
}

TEST_F(TrimbleDriver, ResetsByPacketOrByItsLines) {
  ASSERT_EQ(init(GNSS_BOARD_TYPE__BD940), 0);
  command_.take();
  const std::string folder = "/tmp/trimble_pins";
  ::mkdir(folder.c_str(), 0755);
  std::snprintf(library().board.portinfo.powerpinpath, 64, "%s/power", folder.c_str());
  std::snprintf(library().board.portinfo.resetpinpath, 64, "%s/reset", folder.c_str());
  const auto reset_packet = [](std::uint8_t flag) {
    return packet(0x58, {0xFF, flag, 'R', 'E', 'S', 'E', 'T'});
  };
  const auto contents = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_SOFTWARE), 0);
  EXPECT_EQ(command_.take_bytes(),
            (Bytes{0x02, 0x00, 0x58, 0x07, 0xFF, 0x00, 0x52, 0x45, 0x53, 0x45, 0x54, 0xE1, 0x03}));
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_CLEANCONFIG), 0);
  EXPECT_EQ(command_.take_bytes(), reset_packet(1));
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_CLEANEPH), 0);
  EXPECT_EQ(command_.take_bytes(), reset_packet(2));
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_POWER_OFF), 0);
  EXPECT_EQ(contents(folder + "/power"), "0\n");
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_POWER_ON), 0);
  EXPECT_EQ(contents(folder + "/power"), "1\n");
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_HARDWARE), 0);
  EXPECT_EQ(contents(folder + "/reset"), "1\n");
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_END), -1);
  EXPECT_EQ(command_.take_bytes(), Bytes{});

  // A line that cannot be written is reported.
  std::snprintf(library().board.portinfo.powerpinpath, 64, "/tmp/no/such/folder/power");
  library().board.portinfo.resetpinpath[0] = '\0';
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_POWER_ON), -1);
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_HARDWARE), -1);
}

TEST_F(TrimbleDriver, RoverSendsAgainOnlyWhatWasGiven) {
  ASSERT_EQ(init(GNSS_BOARD_TYPE__BD940), 0);
  GNSS_SUB_DAT_INFO dops{DAT_ID_DOP, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  ASSERT_EQ(qz_gnss_set_subdat_log(&dops), 0);
  ASSERT_EQ(qz_gnss_set_uelemask(10), 0);
  command_.take();
  const Bytes dop = appfile({7, 8, 10, 15, 3, 0, 9, 0, 0, 0});
  const Bytes base_info = appfile({7, 8, 10, 15, 5, 0, 35, 0, 0, 0});
  const Bytes mask = appfile({1, 8, 10, 1, 0, 0, 0, 1, 0, 255});

  // No constellations or signals were ever given: none go out, so nothing is switched off.
  ASSERT_EQ(qz_gnss_set_rover_station(), 0);
  EXPECT_EQ(trimble_base_mode(), GNSS_BASE_MODE__NONE);
  // The COM1-off packet goes once in a process; another test may have sent it.
  Bytes got = command_.take_bytes();
  const Bytes expected = joined({kUnlogAll, kVersionQuery, kGsensorUart, kGsensorGga});
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(Bytes(got.begin(), got.begin() + expected.size()), expected);
  Bytes rest(got.begin() + expected.size(), got.end());
  if (rest.size() >= kCom1Off.size() && Bytes(rest.begin(), rest.begin() + 19) == kCom1Off) {
    rest.erase(rest.begin(), rest.begin() + 19);
  }
  EXPECT_EQ(rest, joined({dop, dop, base_info, mask}));

  // Once given, they are sent again.
  GNSS_SATELLITE_ABLE_STRUCT able{};
  able.gps = 0xFFFFFFFF;
  ASSERT_EQ(qz_gnss_set_satellite_able(&able), 0);
  GNSS_SIGNAL_TRACKING_STRUCT track{};
  track.gpsl1 = 1;
  ASSERT_EQ(qz_gnss_set_signal_tracking(&track), 0);
  command_.take();
  ASSERT_EQ(qz_gnss_set_rover_station(), 0);
  const std::vector<Board::Message> again = command_.take();
  Bytes gps{6, 32};
  gps.resize(34, 0);
  EXPECT_EQ(count(again, appfile(gps)), 4);
  int tracking = 0;
  for (const Board::Message& m : again) tracking += m.bytes.size() > 11 && m.bytes[11] == 76;
  EXPECT_EQ(tracking, 1);
  EXPECT_EQ(library().settings.satable.gps, 0xFFFFFFFFu);

  // A rover request to a receiver that reports itself a rover only records the mode.
  trimble_gnss_state_set(GNSS_ROVER_STATE);
  ASSERT_EQ(qz_gnss_set_rover_station(), 0);
  EXPECT_EQ(command_.take_bytes(), Bytes{});

  // A write that fails is reported.
  trimble_gnss_state_set(GNSS_BASE_STATE);
  GNSS_BASIC_INIT_INFO lost = wiring(GNSS_BOARD_TYPE__BD940);
  std::snprintf(lost.portinfo.port_cmd_path, 64, "/dev/no-such-port");
  library().board = lost;
  EXPECT_EQ(qz_gnss_set_rover_station(), -1);
}

TEST_F(TrimbleDriver, ReappliesTheLibrarysSettings) {
  ASSERT_EQ(init(GNSS_BOARD_TYPE__BD940), 0);
  command_.take();
  GNSS_SET_PARAM_INFO& para = library().settings;
  para.base_para = {0.5, 1.0, 20.0, GNSS_BASE_MODE__AUTO, 7};
  para.elemask = 5;
  para.pps_state = 1;
  para.rtx_enable = 1;
  ASSERT_EQ(qz_gnss_set_all_param(), 0);
  const std::vector<Board::Message> got = command_.take();
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(got[0].bytes, kVersionQuery);
  int station = 0;
  for (const Board::Message& m : got) station += m.bytes.size() == 91 + 7 + 6 && m.bytes[11] == 3;
  EXPECT_EQ(station, 2);
  EXPECT_EQ(count(got, appfile({1, 8, 5, 1, 0, 0, 0, 1, 0, 255})), 1);
  EXPECT_EQ(count(got, appfile({9, 2, 2, 1})), 1);
  EXPECT_EQ(count(got, appfile({7, 4, 11, 5, 3, 0})), 1);
  // Constellations never given send no all-off records.
  for (const Board::Message& m : got) EXPECT_FALSE(m.bytes.size() > 11 && m.bytes[11] == 6);
  EXPECT_EQ(library().settings.rtx_enable, 1);
  EXPECT_EQ(library().settings.elemask, 5);

  std::snprintf(para.init_info.portinfo.port_cmd_path, 64, "/dev/no-such-port");
  EXPECT_EQ(qz_gnss_set_all_param(), -1);
  EXPECT_EQ(trimble.qz_gnss_set_all_param(nullptr), -1);
}

TEST_F(TrimbleDriver, ChecksTheStoredCorrectionOutput) {
  ASSERT_EQ(init(GNSS_BOARD_TYPE__BD940), 0);
  command_.take();
  library().settings.subdatinfo[DAT_ID_CMR].datfrq = DAT_FRQ_1HZ;
  library().settings.subdatinfo[DAT_ID_SCMR].datfrq = DAT_FRQ_OFF;
  ASSERT_EQ(trimble_set_auto_base_check_outmsg(DAT_ID_CMR), 0);
  EXPECT_EQ(command_.take_bytes(), appfile({7, 5, 2, 15, 3, 0, 2}));
  ASSERT_EQ(trimble_set_auto_base_check_outmsg(DAT_ID_SCMR), 0);
  ASSERT_EQ(trimble_set_auto_base_check_outmsg(200), 0);
  EXPECT_EQ(command_.take_bytes(), Bytes{});
  library().settings.subdatinfo[DAT_ID_CMR].datfrq = DAT_FRQ_OFF;
}

TEST(TrimbleSilenceWatch, ReinitialisesOnlyAfterMoreThanThreeSeconds) {
  TrimbleSilence watch;
  const std::tuple<long, bool> reads[] = {{1000, false}, {2000, false}, {4000, false},
                                          {4001, true},  {5000, false}, {8001, true}};
  for (const auto& [ms, due] : reads) {
    const timespec now{ms / 1000, (ms % 1000) * 1000000};
    EXPECT_EQ(watch.empty_read(now), due) << ms;
  }
}

// Runs the receive step until it takes bytes.
bool received_within(std::chrono::milliseconds budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (std::chrono::steady_clock::now() < deadline) {
    if (trimble_set_data_recv() == 0) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST_F(TrimbleDriver, ReceivesFromTheDataPort) {
  const GNSS_BASIC_INIT_INFO info = wiring(GNSS_BOARD_TYPE__BD940);
  ASSERT_EQ(start(info), 0);
  EXPECT_EQ(trimble_set_data_recv(), -1);  // nothing yet
  data_.send({0x02, 0x00, 0x40, 0x00});
  ASSERT_TRUE(received_within(2s));
  EXPECT_EQ(library().primary->size(), 4u);

  // A lost data port is opened again on the next step.
  gnss_uart_close(&trimble_ports().fd_dat);
  data_.send({1, 2, 3});
  ASSERT_TRUE(received_within(2s));
  EXPECT_EQ(library().primary->size(), 7u);

  // A port that cannot be opened is reported to the detection hook.
  static std::atomic<int> detected{-1};
  qz_gnss_set_detect_dev_func([](int present) { detected = present; });
  GNSS_BASIC_INIT_INFO gone = info;
  std::snprintf(gone.portinfo.port_dat_path, 64, "/dev/no-such-port");
  ASSERT_EQ(start(gone), 0);
  EXPECT_EQ(qz_gnss_process_data(), -1);
  EXPECT_EQ(detected, 0);
  qz_gnss_set_detect_dev_func(nullptr);

  // While a clear is asked for, a vanished data port moves it on.
  ASSERT_EQ(qz_gnss_set_cleaneph_status(CLEAN_EPH_STATUS_START), 0);
  EXPECT_EQ(qz_gnss_process_data(), -1);
  EXPECT_EQ(qz_gnss_get_cleaneph_status(), CLEAN_EPH_STATUS_ING);
  ASSERT_EQ(qz_gnss_set_cleaneph_status(CLEAN_EPH_STATUS_DEFAULT), 0);

  // End of file from a receiver that went away is no data.
  ASSERT_EQ(start(info), 0);
  command_.take();
  data_.hang_up();
  EXPECT_EQ(trimble_set_data_recv(), -1);
  EXPECT_EQ(trimble_set_data_recv(), -1);
  EXPECT_TRUE(trimble_silence().running);
  EXPECT_EQ(command_.take_bytes(), Bytes{});
  // After more than 3 s of it the receiver is set up again.
  trimble_silence().since.tv_sec -= 4;
  EXPECT_EQ(trimble_set_data_recv(), -1);
  EXPECT_FALSE(trimble_silence().running);
  const std::vector<Board::Message> again = command_.take();
  EXPECT_EQ(count(again, kVersionQuery), 1);
  EXPECT_EQ(count(again, kGsensorGga), 1);
}

TEST_F(TrimbleDriver, IsSelectedAndDecodedThroughTheLibrary) {
  ASSERT_EQ(start(wiring(GNSS_BOARD_TYPE__BD992)), 0);
  EXPECT_EQ(command_.take_bytes(), joined({kVersionQuery, kGsensorUart, kGsensorGga}));
  GNSS_BOARD_VER_STRUCT version{};
  ASSERT_EQ(qz_gnss_get_vision(&version), 0);
  EXPECT_STREQ(version.gnss_sn, "5035K");

  GNSS_SUB_DAT_INFO gga{DAT_ID_GGA, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GP};
  const std::tuple<std::function<QZ_INT32()>, Bytes, const char*> cases[] = {
      {[&] { return qz_gnss_set_subdat_log(&gga); },
       appfile({7, 12, 6, 15, 3, 0, 0x48, 1, 0, 0, 0, 0, 0, 0}), "gga"},
      {[] { return qz_gnss_set_uelemask(12); }, appfile({1, 8, 12, 1, 0, 0, 0, 1, 0, 255}),
       "elevation mask"},
      {[] { return qz_gnss_set_updopmask(4); }, appfile({1, 8, 12, 1, 4, 0, 0, 1, 0, 255}),
       "pdop mask"},
      {[] { return qz_gnss_set_1ppsctrl(0); }, appfile({9, 2, 2, 0}), "1pps off"},
      {[] { return qz_gnss_reset(GNSS_RESET_TYPE_CLEANEPH); },
       packet(0x58, {0xFF, 2, 'R', 'E', 'S', 'E', 'T'}), "clean ephemeris reset"},
  };
  for (const auto& [operation, bytes, what] : cases) {
    EXPECT_EQ(operation(), 0) << what;
    EXPECT_EQ(command_.take_bytes(), bytes) << what;
  }
  EXPECT_EQ(library().settings.elemask, 12);
  EXPECT_EQ(qz_gnss_set_rtk_timeout(5), -1);  // no such slot for this brand

  // A receive-and-decode cycle takes the data port's sentences.
  const std::string sentence =
      test::nmea("GNGGA,102030.40,3000.0,N,11400.0,E,4,25,0.9,21.5,M,3.2,M,7,0001");
  data_.send(test::bytes_of(sentence));
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (test::of_id(DAT_ID_GGA).empty() && std::chrono::steady_clock::now() < deadline) {
    qz_gnss_process_data();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(test::of_id(DAT_ID_GGA).size(), 1u);

  // A GSOF packet whose status says rover: the rover request only records the mode.
  constexpr std::uint8_t kRoverStatus = 0x08;
  data_.send(packet(0x40, {0, 0, 0}, kRoverStatus));
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (trimble_gnss_state_get() != GNSS_ROVER_STATE && std::chrono::steady_clock::now() < until) {
    qz_gnss_process_data();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(trimble_gnss_state_get(), GNSS_ROVER_STATE);
  command_.take();
  ASSERT_EQ(qz_gnss_set_rover_station(), 0);
  EXPECT_EQ(library().settings.base_para.mode, GNSS_BASE_MODE__NONE);
  EXPECT_EQ(command_.take_bytes(), Bytes{});
  char rtcm[] = {'\xD3', 0, 4};
  ASSERT_EQ(qz_gnss_pub_diffdata(rtcm, 3), 0);
  EXPECT_EQ(corrections_.take_bytes(), (Bytes{0xD3, 0, 4}));
}

TEST_F(TrimbleDriver, AFailingDriverInitStillInitialisesTheLibrary) {
  GNSS_BASIC_INIT_INFO info = wiring(GNSS_BOARD_TYPE__BD940);
  std::snprintf(info.portinfo.port_dat_path, 64, "/dev/no-such-port");
  ASSERT_EQ(start(info), 0);
  // The library is usable: the data port is looked for again on every cycle.
  EXPECT_EQ(qz_gnss_process_data(), -1);
  EXPECT_EQ(qz_gnss_set_uelemask(3), 0);
}

}  // namespace
}  // namespace qz::gnss
