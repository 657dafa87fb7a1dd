#include <gmock/gmock.h>

#include "framework/util/text.h"
#include "libs/gnss/api/tests/frames.h"
#include "messages/events.h"
#include "messages/nmea.h"
#include "services/qz_nav/data_link/tests/ux_end.h"
#include "services/qz_nav/gnss/rtk_gnss.h"
#include "services/qz_nav/gnss/ux_commands.h"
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

  ux.send(NAV_UX_CMD_BOARD_PARAM, Bytes{1, 0, 0});
  EXPECT_EQ(gnss.gnss_user_config_board_parm(Bytes{1, 0}), kOk);
  EXPECT_EQ(gnss.gnss_user_config_board_parm(Bytes{1, 0}), kErrFailed);
}

}  // namespace
}  // namespace qz::nav
