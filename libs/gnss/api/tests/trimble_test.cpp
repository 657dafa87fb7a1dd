// The Trimble packet layer: each command packet to its exact bytes on a pseudo-terminal.
#include "libs/gnss/drivers/trimble/trimble.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/serial.h"

namespace qz::gnss {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Port {
 public:
  Port() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  ~Port() {
    ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  int slave() const { return slave_; }
  void close_slave() {
    ::close(slave_);
    slave_ = -1;
  }
  Bytes take() {
    Bytes out;
    std::uint8_t buffer[4096];
    for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) {
      out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// An application-file packet with factory flag 0 and the given records, framed by hand.
Bytes appfile(std::initializer_list<std::uint8_t> records) {
  Bytes data{0, 0, 0, 3, 0, 1, 0};
  data.insert(data.end(), records);
  Bytes out{0x02, 0x00, 0x64, static_cast<std::uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (std::size_t i = 1; i < out.size(); ++i) sum += out[i];
  out.push_back(static_cast<std::uint8_t>(sum));
  out.push_back(0x03);
  return out;
}

void no_sleep(unsigned) {}

class Trimble : public ::testing::Test {
 protected:
  void SetUp() override {
    gnss_set_sleep_function(no_sleep);
    trimble_ports().fd_cmd = command_.slave();
    trimble_ports().fd_dat = data_.slave();
    trimble_ports().iport = 15;
  }
  void TearDown() override { trimble_ports() = TrimblePorts{}; }
  Port command_, data_;
};

TEST_F(Trimble, FramesPacketsWithTheirChecksum) {
  const std::uint8_t data[] = {0xFF, 0xFF, 0x10};
  std::uint8_t out[512];
  QZ_INT32 length = 0;
  ASSERT_EQ(trimble_compages_package(GETRAW, data, 3, out, &length), 0);
  EXPECT_EQ(Bytes(out, out + length),
            (Bytes{0x02, 0x00, 0x56, 0x03, 0xFF, 0xFF, 0x10, 0x67, 0x03}));
  EXPECT_EQ(trimble_compages_package(GETRAW, nullptr, 0, out, &length), -1);
  EXPECT_EQ(trimble_compages_package(GETRAW, data, 256, out, &length), -1);
  QZ_INT32 index = 0;
  EXPECT_EQ(trimble_set_apfl_header(nullptr, &index, 0), -1);
}

TEST_F(Trimble, SendsEachCommandsBytes) {
  const std::tuple<std::function<QZ_INT32()>, Bytes, const char*> cases[] = {
      {trimble_set_unlogall,
       {0x02, 0x00, 0x64, 0x0D, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x01, 0x07, 0x04, 0x00, 0x0F,
        0x00, 0x00, 0x90, 0x03},
       "unlogall"},
      {[] { return trimble_set_uart(115200); },
       {0x02, 0x00, 0x64, 0x0D, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x04, 0x01, 0x07,
        0x00, 0x00, 0x83, 0x03},
       "uart 115200"},
      {[] { return trimble_set_uart(38400); }, appfile({2, 4, 1, 5, 0, 0}), "uart 38400"},
      {[] { return trimble_set_uart_of_gsensor(19200); }, appfile({2, 4, 3, 4, 0, 0}),
       "gsensor uart"},
      {[] { return trimble_board_reset(0); },
       {0x02, 0x00, 0x58, 0x07, 0xFF, 0x00, 0x52, 0x45, 0x53, 0x45, 0x54, 0xE1, 0x03},
       "reset"},
      {[] { return trimble_set_outmsg_record(DAT_ID_CMR, DAT_FRQ_10HZ); },
       appfile({7, 5, 2, 15, 0, 0, 2}), "cmr at 10 Hz is off"},
      {[] { return trimble_set_outmsg_record(DAT_ID_SCMR, DAT_FRQ_1HZ); },
       appfile({7, 5, 2, 15, 3, 0, 3}), "scmr"},
      {[] { return trimble_set_outmsg_record(DAT_ID_RTCM, DAT_FRQ_1HZ); },
       appfile({7, 5, 3, 15, 3, 0, 0x11}), "rtcm 2"},
      {[] { return trimble_set_outmsg_record(DAT_ID_RTCMV3, DAT_FRQ_1HZ); },
       appfile({7, 12, 3, 15, 3, 0, 0x21, 0, 0, 0, 0x22, 0xFF, 0, 0}), "rtcm 3"},
      {[] { return trimble_set_outmsg_record(DAT_ID_RTCMV3, DAT_FRQ_5S); },
       appfile({7, 12, 3, 15, 0, 0, 0x21, 0, 0, 0, 0x44, 0xFF, 0, 0}), "rtcm 3 off"},
      {[] { return trimble_set_outmsg_record(DAT_ID_RTCMV3X, DAT_FRQ_1HZ); },
       appfile({7, 12, 3, 15, 3, 0, 0x31, 0, 0, 0, 0xFF, 0xFF, 0x3E, 0}), "msm"},
      {[] { return trimble_set_outmsg_record(DAT_ID_RTD, DAT_FRQ_1HZ); },
       {0x02, 0x00, 0x64, 0x15, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x07, 0x0C, 0x03,
        0x0F, 0x01, 0x00, 0x0A, 0x04, 0x00, 0x00, 0x22, 0x55, 0x20, 0x00, 0x48, 0x03},
       "rtd"},
      {[] { return trimble_set_outmsg_record(DAT_ID_RTD, DAT_FRQ_OFF); },
       {0x02, 0x00, 0x64, 0x15, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x07, 0x0C, 0x03,
        0x0F, 0x00, 0x00, 0x0A, 0x04, 0x00, 0x00, 0x22, 0x55, 0x20, 0x00, 0x47, 0x03},
       "rtd off"},
      {[] { return trimble_set_gga_data(DAT_FRQ_20HZ, NMEA_TYPE_GP); },
       appfile({7, 12, 6, 15, 13, 0, 0x48, 1, 0, 0, 0, 0, 0, 0}), "gga"},
      {[] { return trimble_set_gpgga_to_gsensor(DAT_FRQ_1HZ); }, appfile({7, 4, 6, 3, 3, 0}),
       "gsensor gga"},
      {[] { return trimble_set_nmea_data(DAT_FRQ_OFF, DAT_ID_ZDA); }, appfile({7, 4, 8, 15, 0, 0}),
       "zda off"},
      {[] { return trimble_set_nmea_data(DAT_FRQ_ONCE, DAT_ID_ROT); },
       appfile({7, 4, 32, 15, 255, 0}), "rot once"},
      {[] { return trimble_set_gsof_posinfo(DAT_FRQ_1M); },
       appfile({7, 8, 10, 15, 2, 0, 2, 0,  0,  0, 7, 8,  10, 15, 2,
                0, 1, 0,  0,  0, 7, 8, 10, 15, 2, 0, 12, 0,  0,  0}),
       "posinfo at 5 Hz"},
      {[] { return trimble_set_gsof_blh(DAT_FRQ_1HZ); }, appfile({7, 8, 10, 15, 1, 0, 2, 0, 0, 0}),
       "blh at 10 Hz"},
      {[] { return trimble_set_gsof_dops(DAT_FRQ_2S); }, appfile({7, 8, 10, 15, 4, 0, 9, 0, 0, 0}),
       "dops"},
      {[] { return trimble_set_gsof_ecef_delta(DAT_FRQ_10M); },
       appfile({7, 8, 10, 15, 10, 0, 3, 0, 0, 0, 7, 8, 10, 15, 10, 0, 6, 0, 0, 0}), "ecef delta"},
      {[] { return trimble_set_gsof_34(DAT_FRQ_2M); }, appfile({7, 8, 10, 15, 3, 0, 48, 0, 0, 0}),
       "satellites, 2 min falls back to 1 Hz"},
      {[] { return trimble_set_obs(DAT_FRQ_OFF); }, appfile({7, 8, 4, 15, 3, 0, 7, 1, 0, 0}),
       "raw never stops"},
      {[] { return trimble_set_obs(DAT_FRQ_50HZ); }, appfile({7, 8, 4, 15, 15, 0, 7, 1, 0, 0}),
       "raw 50 Hz"},
      {trimble_set_ppsout, appfile({7, 4, 11, 5, 3, 0}), "pps"},
      {trimble_set_com1_output_1hzgga,
       {0x02, 0x00, 0x64, 0x0D, 0x05, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x07, 0x04,
        0x06, 0x00, 0x03, 0x00, 0x8E, 0x03, 0x02, 0x00, 0x64, 0x0D, 0x05, 0x00, 0x00,
        0x03, 0x00, 0x01, 0x00, 0x07, 0x04, 0x06, 0x00, 0x03, 0x00, 0x8E, 0x03},
       "com1 gga twice"},
      {trimble_set_disable_com1,
       {0x02, 0x00, 0x64, 0x0D, 0x05, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x07, 0x04, 0x00, 0x00,
        0x00, 0x00, 0x85, 0x03},
       "com1 off"},
      {trimble_set_disable_com1, {}, "com1 off goes once"},
  };
  for (const auto& [operation, bytes, what] : cases) {
    EXPECT_EQ(operation(), 0) << what;
    EXPECT_EQ(command_.take(), bytes) << what;
  }
  EXPECT_EQ(data_.take(), Bytes{});
  EXPECT_EQ(trimble_raw_div(), 20u);

  // Ids without a record or code send nothing.
  EXPECT_EQ(trimble_set_nmea_data(DAT_FRQ_1HZ, DAT_ID_GBS), -1);
  EXPECT_EQ(trimble_set_outmsg_record(DAT_ID_RAW, DAT_FRQ_1HZ), -1);
  EXPECT_EQ(command_.take(), Bytes{});
}

TEST_F(Trimble, RequestsRawDataAndTheEphemeridesOfSatellitesInUse) {
  ASSERT_EQ(trimble_set_rt29(DAT_FRQ_OFF), 0);
  EXPECT_EQ(data_.take(), (Bytes{0x02, 0x00, 0x56, 0x03, 0x01, 0x00, 0x01, 0x5B, 0x03}));

  ASSERT_EQ(trimble_set_eph(DAT_FRQ_1HZ), 0);
  EXPECT_EQ(data_.take(), Bytes{});

  trimble_sat_status().gps[4] = 1;
  trimble_sat_status().glonass[0] = 1;
  trimble_sat_status().qzss[2] = 1;
  trimble_sat_status().galileo[35] = 1;
  ASSERT_EQ(trimble_set_eph(DAT_FRQ_1HZ), 0);
  auto request = [](std::uint8_t subtype, std::uint8_t sv) {
    const unsigned sum = 0x54 + 3 + subtype + sv;
    return Bytes{0x02, 0x00, 0x54, 0x03, subtype, sv, 0x00, static_cast<std::uint8_t>(sum), 0x03};
  };
  Bytes expected;
  for (const Bytes& part : {request(1, 5), request(9, 52), request(11, 36), request(14, 195)}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(data_.take(), expected);
  // The table is taken: a second request sends nothing.
  ASSERT_EQ(trimble_set_eph(DAT_FRQ_1HZ), 0);
  EXPECT_EQ(data_.take(), Bytes{});
  EXPECT_EQ(trimble_prc_gsof_get_svstatus(nullptr), -1);
}

TEST_F(Trimble, AFailedWriteGivesMinusOne) {
  trimble_ports().fd_cmd = -1;
  trimble_ports().fd_dat = -1;
  trimble_sat_status().beidou[0] = 1;
  trimble_sat_status().beidou[1] = 1;
  const std::tuple<std::function<QZ_INT32()>, const char*> cases[] = {
      {trimble_set_unlogall, "unlogall"},
      {[] { return trimble_board_reset(1); }, "reset"},
      {[] { return trimble_set_outmsg_record(DAT_ID_RTD, DAT_FRQ_1HZ); }, "rtd"},
      {[] { return trimble_set_outmsg_record(DAT_ID_CMR, DAT_FRQ_1HZ); }, "cmr"},
      {[] { return trimble_set_gsof_posvcv(DAT_FRQ_1HZ); }, "gsof"},
      {[] { return trimble_set_rt29(DAT_FRQ_1HZ); }, "raw request"},
      {[] { return trimble_set_eph(DAT_FRQ_1HZ); }, "ephemeris"},
  };
  for (const auto& [operation, what] : cases) EXPECT_EQ(operation(), -1) << what;
}

}  // namespace
}  // namespace qz::gnss
