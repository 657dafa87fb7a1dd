#include "services/qz_nav/receiver/receiver.h"

#include <gmock/gmock.h>

#include "framework/util/text.h"
#include "framework/util/thread.h"
#include "tests/support/files.h"
#include "tests/support/serial_line.h"
#include "tests/support/wait.h"

namespace qz::nav {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::string_view kAccepted = "$command,x,response: OK*00\r\n>RESPONSE,OK*FF\r\n";
constexpr std::string_view kVersionLog = "#VERSION,1;A,B,C,D,E,F*00\r\n";

// A board of either model, which answers byte by byte.
class Board : public testing::Test {
 protected:
  Board() {
    test::write_file(setup.reset_node, "");
    test::write_file(setup.power_node, "");
  }

  void serve(const std::stop_token& stop) {
    for (std::string line; !stop.stop_requested();) {
      const std::string next = command_line.read(1, 10);
      if (next.empty()) std::this_thread::sleep_for(1ms);
      line += next;
      if (!line.ends_with('\n')) continue;
      const std::string command(trim(std::exchange(line, {})));
      if (command.empty()) continue;
      const std::lock_guard lock(mutex);
      commands.push_back(command);
      if (command_line.speed() != speed) continue;
      if (command.starts_with("CONFIG COM3")) speed = B921600;
      if (command_line.speed() != speed) continue;
      for (const char c : kVersionLog) command_line.write({&c, 1});
      for (const char c : kAccepted) command_line.write({&c, 1});
    }
  }
  std::vector<std::string> heard() {
    const std::lock_guard lock(mutex);
    return std::exchange(commands, {});
  }
  void listen_at(speed_t rate) {
    const std::lock_guard lock(mutex);
    speed = rate;
  }

  const test::SerialLine command_line{"/dev/ttyS3"}, data_line{"/dev/ttyS0"};
  std::mutex mutex;
  std::vector<std::string> commands;
  speed_t speed = B921600;
  std::atomic<std::size_t> forwarded = 0;
  GNSS_DRIVER_INIT_STRUCT setup{.type = GNSS_TYPE_UM980,
                                .navSysModel = NAV_SYS_BDS,
                                .command_com = 2,
                                .reset_node = "/tmp/reset",
                                .power_node = "/tmp/power",
                                .ports = {{"/dev/ttyS3", GNSS_UART_FUNC_CFG, {.baud = 921600}},
                                          {"/dev/ttyS0",
                                           GNSS_UART_FUNC_RECV | GNSS_UART_FUNC_SEND,
                                           {.baud = 921600},
                                           [this](ByteView bytes) { forwarded += bytes.size(); }}},
                                .timing = {.boot = 0ms, .reply = 20s, .quick_reply = 20s}};
  Receiver receiver;
  std::jthread board = start_thread("board", [this](std::stop_token stop) { serve(stop); });
};

TEST_F(Board, TheUm980IsSetUpForItsConstellations) {
  ASSERT_EQ(receiver.gnss_init(setup), kOk);
  std::string transcript;
  for (const std::string& command : heard()) transcript += command + ';';
  EXPECT_EQ(transcript,
            "version;UNLOG COM1;MASK GPS;UNMASK BDS;MASK GLO;MASK GAL;MASK QZSS;"
            "CONFIG NMEA0183 V41;GPGGA COM1 1.000;GPRMC COM1 1.000;"
            "CONFIG PPS ENABLE2 GPS POSITIVE 2000 1000 0 0;CONFIG COM1 9600 8 n 1;"
            "UNLOG COM2;GNGGA COM2 0.100;GPZDA COM2 1.000;GPRMC COM2 1.000;BD2EPHEMB COM2 600;"
            "BESTNAVB COM2 0.100;SPPDOPB COM2 0.200;BASEINFOB COM2 1.000;BESTNAVXYZB COM2 0.100;"
            "BESTSATB COM2 0.500;OBSVMB COM2 0.500;SATELLITEB COM2 0.500;CONFIG COM2 921600 8 n 1;"
            "UNLOG COM3;GPGGA COM3 0.1;GPRMC COM3 0.1;GPGLL COM3 0.1;GPGST COM3 0.1;GPVTG COM3 0.1;"
            "GPZDA COM3 0.1;GPGBS COM3 0.1;GPGRS COM3 1.000;GPGSV COM3 1.000;GPGSA COM3 1.000;"
            "CONFIG COM3 921600 8 n 1;SAVECONFIG;");
  EXPECT_EQ(receiver.gnss_model_get() + ' ' + receiver.gnss_version_get(), "A B");
  EXPECT_EQ(test::read_file(setup.power_node), std::string("1\0", 2));

  EXPECT_EQ(receiver.gnss_user_config(GNSS_USER_CFG_ANGLE_MASK, 10), kOk);
  EXPECT_EQ(receiver.gnss_user_config(GNSS_USER_CFG_RTK_TIMEOUT, 5), kOk);
  EXPECT_EQ(receiver.gnss_cfg_raw_send(bytes_of("raw\r\n")), kErrFailed);
  EXPECT_THAT(heard(), ElementsAre("MASK 10 BDS", "RTKTIMEOUT 5", "DGPSTIMEOUT 5"));
  EXPECT_EQ(receiver.gnss_request_data(1, GNSS_REQUEST_EPHEMERIS), kOk);
  EXPECT_EQ(data_line.read(18), "\r\nBD2EPHEMB COM2\r\n");
}

TEST_F(Board, TheM720HasItsOwnVersionFieldsAndNoRtkTimeout) {
  setup.type = GNSS_TYPE_M720;
  ASSERT_EQ(receiver.gnss_init(setup), kOk);
  EXPECT_EQ(receiver.gnss_model_get() + ' ' + receiver.gnss_version_get(), "B E.F");
  EXPECT_THAT(heard(), Contains(testing::HasSubstr("EPHEM")).Times(4));
  EXPECT_EQ(test::read_file(setup.power_node), "");
  EXPECT_EQ(receiver.gnss_user_config(GNSS_USER_CFG_RTK_TIMEOUT, 5), kOk);
  EXPECT_THAT(heard(), IsEmpty());
}

TEST_F(Board, AReceiverAtAnotherRateIsFoundAndMovedOver) {
  setup.timing.reply = 1s;
  listen_at(B9600);
  ASSERT_EQ(receiver.gnss_init(setup), kOk);
  EXPECT_THAT(heard(), Contains("CONFIG COM3 921600 8 n 1").Times(testing::Ge(2)));
  EXPECT_EQ(command_line.speed(), B921600);
}

TEST_F(Board, ASilentM720IsTriedThreeTimesAndStillForwarded) {
  setup.type = GNSS_TYPE_M720;
  setup.timing.reply = 5ms;
  listen_at(B50);
  EXPECT_EQ(receiver.gnss_init(setup), kErrFailed);
  EXPECT_EQ(command_line.speed(), B460800);
  data_line.write("raw");
  EXPECT_TRUE(test::wait_until([&] { return forwarded == 3; }));
}

TEST_F(Board, TheDataPortIsForwardedWhileAUserItemWaits) {
  ASSERT_EQ(receiver.gnss_init(setup), kOk);
  heard();
  listen_at(B50);
  std::jthread item(
      [&] { EXPECT_EQ(receiver.gnss_user_config(GNSS_USER_CFG_ANGLE_MASK, 10), kOk); });
  ASSERT_TRUE(test::wait_until([&] { return !heard().empty(); }));
  data_line.write("raw");
  EXPECT_TRUE(test::wait_until([&] { return forwarded == 3; }));
  command_line.write(kAccepted);
}

TEST_F(Board, AFailedStartIsReportedAndCanBeRepeated) {
  const auto fails_with = [&](auto change) {
    GNSS_DRIVER_INIT_STRUCT faulty = setup;
    change(faulty);
    return Receiver().gnss_init(faulty) == kErrFailed;
  };
  EXPECT_TRUE(fails_with([](auto& faulty) { faulty.type = 2; }));
  EXPECT_TRUE(fails_with([](auto& faulty) { faulty.navSysModel = 0x20; }));
  EXPECT_TRUE(fails_with([](auto& faulty) { faulty.command_com = 3; }));
  EXPECT_TRUE(fails_with([](auto& faulty) { faulty.power_node = "/dev/full"; }));
  EXPECT_THAT(heard(), IsEmpty());

  setup.ports[1].node = "/dev/missing";
  EXPECT_EQ(receiver.gnss_init(setup), kErrFailed);
  EXPECT_EQ(receiver.gnss_send_data(bytes_of("rtcm")), kErrFailed);
  setup.ports[1].node = "/dev/ttyS0";
  EXPECT_EQ(receiver.gnss_init(setup), kOk);
}

TEST(ReplyReader, CountsNeitherARefusalNorALateReply) {
  ReplyReader reader(m720_operation_get());
  reader.feed(bytes_of(">RESPONSE,OK*FF\r\n"));
  reader.expect_reply();
  reader.feed(bytes_of(">RESPONSE,ERROR*FF\r\n#VERSION;\r\n"));
  EXPECT_FALSE(reader.wait_for_acceptance(0ms));
  reader.feed(bytes_of(std::string(10000, '\xAA') + ">RESPONSE,OK*FF\r\n"));
  EXPECT_TRUE(reader.wait_for_acceptance(0ms));
}

}  // namespace
}  // namespace qz::nav
