#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>

#include "framework/util/text.h"
#include "libs/gnss/api/tests/frames.h"
#include "messages/events.h"
#include "messages/nmea.h"
#include "services/qz_nav/data_link/tests/ux_end.h"
#include "services/qz_nav/gnss/rtk_gnss.h"
#include "services/qz_nav/gnss/ux_commands.h"
#include "sim/devices/common/pseudo_terminal.h"
#include "tests/support/events.h"

namespace qz::nav {
namespace {

std::string sentence(const std::string& body) {
  return format("$%s*%02X\r\n", body.c_str(), nmea_checksum(body));
}

TEST(NmeaServer, RoutesSoundSentencesAndPublishesEveryTenthRmc) {
  UxEnd ux;
  test::Heard<NMEA_MSG_STRUCT> published(MSG_ID_NMEA);
  NmeaServer server(ux.link, [](ByteView) { return kOk; });
  const std::string gga = sentence("GNGGA,083015.00,3030.0,N,11424.0,E");
  std::string stream =
      gga + "$GNGGA,083015.00,3030.0,N,11424.0,W*00\r\n" + std::string(200, '\xAA');
  const auto rmc = [](int number) { return sentence(format("GPRMC,%06d.00,A,3030.0,N", number)); };
  for (int number = 1; number <= 21; ++number) stream += rmc(number);
  for (std::size_t at = 0; at < stream.size(); at += 150) {
    server.gnss_cfg_uart_raw_handler(bytes_of(stream.substr(at, 150)));
  }

  EXPECT_THAT(ux.take(NAV_UX_DATA_GGA), testing::ElementsAre(gga));
  EXPECT_EQ(ux.take(NAV_UX_DATA_RMC).size(), 21U);
  std::string on_the_bus;
  for (const auto& message : published.take()) on_the_bus.append(message.sentence, message.length);
  EXPECT_EQ(on_the_bus, rmc(1) + rmc(11) + rmc(21));
}

TEST(RtkGnss, ReceiverLogsReachTheBusQzUxAndTheTiltEpoch) {
  UxEnd ux;
  test::Heard<gnss::DAT_STRUCT_BLH> blh(MSG_ID_BLH);
  EpochRing epochs;
  const std::atomic<std::uint32_t> every_tenth = 10;
  RtkGnss rtk(ux.link, epochs, every_tenth);
  ASSERT_EQ(rtk.rtk_gnss_init(), kOk);
  gnss::test::N4Log position{2118, 2301, 345600100};
  position.size(144 + 24).at<std::uint32_t>(28, 50).at<double>(32, 30.5).at<double>(40, 114.25);
  // Straight above latitude 0, longitude 90: up is +y, east is -x, north is +z.
  gnss::test::N4Log xyz{240};
  xyz.size(136 + 24)
      .at<double>(32, 0.0)
      .at<double>(40, 6378237.0)
      .at<double>(48, 0.0)
      .at<float>(56, 0.1f)
      .at<float>(60, 0.3f)
      .at<float>(64, 0.2f)
      .at<double>(76, -1.0)
      .at<double>(84, 0.5)
      .at<double>(92, 2.0);
  gnss::test::Bytes stream = position.bytes();
  const gnss::test::Bytes second = xyz.bytes();
  stream.insert(stream.end(), second.begin(), second.end());
  for (std::size_t at = 0; at < stream.size(); at += 50) {
    rtk.rtk_gnss_data_write_to_buf(
        ByteView(stream).subspan(at, std::min<std::size_t>(50, stream.size() - at)));
  }
  const auto heard = blh.take();
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_DOUBLE_EQ(heard[0].lat, 30.5);
  EXPECT_EQ(rtk.get_gnss_time().week, 2301U);
  EXPECT_EQ(rtk.get_gnss_time().sec, 345600100U);
  EXPECT_EQ(ux.take(NAV_UX_DATA_TIME).size(), 1U);
  EXPECT_TRUE(ux.take(NAV_UX_DATA_BLH).empty());  // the poses are the position source
  IMU_GNSS_DATA_STRUCT none;
  EXPECT_EQ(epochs.match(2301, none, 345601), kErrFailed) << "an epoch without its position";
  const RtkGnss::Epoch epoch = rtk.latest_epoch();
  EXPECT_NEAR(epoch.pos[1], 3.1415926535897932 / 2, 1e-12);
  EXPECT_NEAR(epoch.pos[2], 100.0, 1e-4);
  EXPECT_NEAR(epoch.vel_enu[0], 1.0, 1e-9);
  EXPECT_NEAR(epoch.vel_enu[1], 2.0, 1e-9);
  EXPECT_NEAR(epoch.vel_enu[2], 0.5, 1e-9);
  EXPECT_NEAR(epoch.pos_sigma[0], 0.2, 1e-6);  // north from z
  EXPECT_NEAR(epoch.pos_sigma[1], 0.1, 1e-6);  // east from x
  EXPECT_NEAR(epoch.pos_sigma[2], 0.3, 1e-6);
}

// A position log of the given time, latitude 30.5, with the epoch fields the getters hand out.
gnss::test::Bytes position_log(std::uint32_t msec) {
  gnss::test::N4Log position{2118, 2301, msec};
  position.size(144 + 24).at<std::uint32_t>(28, 50).at<double>(32, 30.5).at<double>(40, 114.25);
  return position.bytes();
}

gnss::test::Bytes ecef_log() {
  gnss::test::N4Log xyz{240};
  xyz.size(136 + 24).at<double>(40, 6378237.0);
  return xyz.bytes();
}

TEST(RtkGnss, EcefAndPositionLogsHandOutTheEpochOnceEach) {
  UxEnd ux;
  EpochRing epochs;
  const std::atomic<std::uint32_t> every = 0;
  RtkGnss rtk(ux.link, epochs, every);
  ASSERT_EQ(rtk.rtk_gnss_init(), kOk);
  IMU_GNSS_DATA_STRUCT out{};
  EXPECT_EQ(rtk.get_imu_gnss_data(out), kErrFailed);
  EXPECT_EQ(rtk.get_imu_gnss_data_blh(out), kErrFailed);

  // While the poses are the position source, a position log is not an epoch's position.
  rtk.rtk_gnss_data_write_to_buf(position_log(345600100));
  EXPECT_EQ(rtk.get_imu_gnss_data_blh(out), kErrFailed);
  rtk.gnss_blh_data_use(true);
  rtk.rtk_gnss_data_write_to_buf(position_log(345600200));
  ASSERT_EQ(rtk.get_imu_gnss_data_blh(out), kOk);
  EXPECT_DOUBLE_EQ(out.lat, 30.5);
  EXPECT_EQ(out.pos_type, 50U);
  EXPECT_EQ(rtk.get_imu_gnss_data_blh(out), kErrFailed) << "once per position log";
  EXPECT_EQ(rtk.get_imu_gnss_data(out), kErrFailed) << "no ECEF log yet";

  rtk.rtk_gnss_data_write_to_buf(ecef_log());
  out = {};
  ASSERT_EQ(rtk.get_imu_gnss_data(out), kOk);
  EXPECT_DOUBLE_EQ(out.lat, 30.5);
  EXPECT_EQ(rtk.get_imu_gnss_data(out), kErrFailed) << "once per ECEF log";
  EXPECT_EQ(rtk.get_imu_gnss_data_blh(out), kErrFailed);
}

TEST(RtkGnss, BenchTaskDecodesAndReceivesOneStepACall) {
  UxEnd ux;
  EpochRing epochs;
  const std::atomic<std::uint32_t> every = 0;
  RtkGnss rtk(ux.link, epochs, every);
  std::vector<std::string> commands;
  ASSERT_EQ(rtk.gnss_test_init([&](DataLink& link) {
    link.dataProcess_data_parser_register(NAV_UX_CMD_POS_DIV, [&](std::uint16_t, ByteView payload) {
      commands.emplace_back(chars_of(payload));
    });
  }),
            kOk);
  EXPECT_EQ(rtk.usage_mode(), RtkGnss::kReceiverDriver);

  const UniqueFd to_nav = FIFO_Open(kUxToDataPipe, PipeMode::kNonBlocking);
  Bytes frame;
  ASSERT_TRUE(custom_proto__encode_data(NAV_UX_CMD_POS_DIV, Bytes{5, 0, 0, 0}, frame));
  FIFO_Write(to_nav, frame);
  const gnss::test::Bytes log = position_log(345600300);
  EXPECT_EQ(rtk.write_gnss_data_to_ring_buffer({}), kErrFailed);
  ASSERT_EQ(rtk.write_gnss_data_to_ring_buffer(log), kOk);
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(ux.take(NAV_UX_DATA_TIME).empty()) << "nothing decoded before the task runs";

  EXPECT_EQ(rtk.get_gnss_time().week, 0U);
  rtk.gnss_test_task();
  EXPECT_EQ(rtk.get_gnss_time().week, 2301U);
  EXPECT_EQ(rtk.get_gnss_time().sec, 345600300U);
  EXPECT_EQ(rtk.update_gnss_time(nullptr), kErrFailed);
  EXPECT_EQ(rtk.get_gnss_time().sec, 345600300U);
  ASSERT_EQ(commands.size(), 1U);
  EXPECT_EQ(commands[0], std::string("\x05\0\0\0", 4));
  EXPECT_EQ(ux.take(NAV_UX_DATA_TIME).size(), 1U);
  rtk.gnss_test_task();
  EXPECT_EQ(commands.size(), 1U);
  EXPECT_TRUE(ux.take(NAV_UX_DATA_TIME).empty());
}

TEST(RtkGnss, OwnPortModeSubscribesTheLibrarysLogs) {
  UxEnd ux;
  EpochRing epochs;
  const std::atomic<std::uint32_t> every = 0;
  RtkGnss rtk(ux.link, epochs, every);
  sim::PseudoTerminal command_port("/dev/ttyS0");
  ASSERT_EQ(rtk.rtk_gnss_init(RtkGnss::kOwnPorts), kOk);
  EXPECT_EQ(rtk.usage_mode(), RtkGnss::kOwnPorts);
  const struct {
    gnss::DAT_ID id;
    gnss::DAT_FRQ rate;
  } kRates[] = {
      {gnss::DAT_ID_GGA, gnss::DAT_FRQ_10HZ},          {gnss::DAT_ID_ZDA, gnss::DAT_FRQ_10HZ},
      {gnss::DAT_ID_POSINFO, gnss::DAT_FRQ_10HZ},      {gnss::DAT_ID_DOP, gnss::DAT_FRQ_5HZ},
      {gnss::DAT_ID_BASE_POSITION, gnss::DAT_FRQ_1HZ}, {gnss::DAT_ID_XYZ, gnss::DAT_FRQ_10HZ},
      {gnss::DAT_ID_SV_TRACK, gnss::DAT_FRQ_5HZ},      {gnss::DAT_ID_BLH, gnss::DAT_FRQ_START}};
  for (const auto& [id, rate] : kRates) {
    gnss::GNSS_SUB_DAT_INFO info{};
    info.datid = id;
    gnss::qz_gnss_get_subdat_log(&info);
    EXPECT_EQ(info.datfrq, rate) << "log " << int(id);
  }
  EXPECT_FALSE(command_port.read(std::chrono::seconds(1)).empty()) << "the library's own commands";

  // The app's corrections go through the library to the receiver, unchanged.
  const Bytes rtcm{0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02};
  ASSERT_EQ(rtk.rtk_gnss_pub_diffdata(rtcm), kOk);
  Bytes heard;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
       std::search(heard.begin(), heard.end(), rtcm.begin(), rtcm.end()) == heard.end() &&
       std::chrono::steady_clock::now() < deadline;) {
    const Bytes more = command_port.read(std::chrono::milliseconds(100));
    heard.insert(heard.end(), more.begin(), more.end());
  }
  EXPECT_NE(std::search(heard.begin(), heard.end(), rtcm.begin(), rtcm.end()), heard.end());
}

TEST(UxCommands, ChangeNoMoreThanTheirValue) {
  UxEnd ux;
  const NavState state;
  UxSettings settings;
  GnssService gnss(state, ux.link, [](ByteView) {});
  data_cmd_parses_init(ux.link, settings, gnss);

  for (const auto& [period, divider] : {std::pair{1U, 0U}, {0U, 10U}, {25U, 2U}, {6000U, 600U}}) {
    ux.send(NAV_UX_CMD_POS_DIV, record_bytes(period));
    EXPECT_EQ(settings.pos_div, divider);
  }
  ux.send(NAV_UX_CMD_POS_DIV, Bytes{100, 0, 0});
  EXPECT_EQ(settings.pos_div, 600U);

  ux.send(NAV_UX_CMD_SAVE_IMU_MODE, Bytes{1, 1, 1, 1});
  EXPECT_TRUE(settings.save_imu_mode && !settings.save_imu_log && !settings.raw_imu_output);
  ux.send(NAV_UX_CMD_TILT_PARAM, Bytes(100, 1));
  ux.send(NAV_UX_CMD_TILT_PARAM, Bytes{20, 0, 0, 0});
  EXPECT_EQ(settings.tilt_param.data_divider, 20);
  EXPECT_EQ(settings.tilt_param.enable, 0x01010101);

  std::vector<Bytes> to_library;
  gnss.corrections_to([&](ByteView bytes) {
    to_library.emplace_back(bytes.begin(), bytes.end());
    return kOk;
  });
  ux.send(NAV_UX_CMD_DIFF_DATA, Bytes{0xD3, 0, 1, 7});
  EXPECT_THAT(to_library, testing::ElementsAre(Bytes{0xD3, 0, 1, 7}));

  ux.send(NAV_UX_CMD_BOARD_PARAM, Bytes{1, 0, 0});
  EXPECT_EQ(gnss.gnss_user_config_board_parm(Bytes{1, 0}), kOk);
  EXPECT_EQ(gnss.gnss_user_config_board_parm(Bytes{1, 0}), kErrFailed);
}

}  // namespace
}  // namespace qz::nav
