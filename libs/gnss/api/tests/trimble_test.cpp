// The Trimble packet layer: each command packet to its exact bytes on a pseudo-terminal.
#include "libs/gnss/drivers/trimble/trimble.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/trimble/tests/packets.h"
#include "tests/support/serial_line.h"

namespace qz::gnss {
namespace {

using namespace test::trimble;

// A receiver port, as the library opens its ports.
class Port : public ::test::PseudoTerminal {
 public:
  // Raw mode matters because packets are binary: some hold 0x0A, which a terminal's output
  // processing may turn into 0x0D 0x0A, and the byte comparisons below would then fail.
  Port() : PseudoTerminal({.raw = true, .nonblocking_slave = true}) {}
  Bytes take() { return take_bytes(); }
};

// Replaces the driver's waits, so that no test spends time on pauses between packets.
void no_sleep(unsigned) {}

// The driver keeps its ports in one global struct. The fixture points it at two pseudo-terminals,
// so a test can tell which port a packet went to by draining each one on its own.
class Trimble : public ::testing::Test {
 protected:
  // The 15 stored in iport comes back as the port byte of many records, for example the fourth
  // byte of {7, 4, 8, 15, 0, 0}. Change it here and those expectations change with it.
  void SetUp() override {
    gnss_set_sleep_function(no_sleep);
    trimble_ports().fd_cmd = command_.slave();
    trimble_ports().fd_dat = data_.slave();
    trimble_ports().iport = 15;
  }
  // Runs before the two pseudo-terminals are destroyed, so the global struct does not keep
  // descriptors that are about to close. It resets the ports alone: satellite status and stored
  // settings carry over to the next test.
  void TearDown() override { trimble_ports() = TrimblePorts{}; }
  Port command_, data_;
};

// The checksum is the sum of the bytes between the leading 0x02 and itself, modulo 256: 0x00 +
// 0x56 + 0x03 + 0xFF + 0xFF + 0x10 = 0x267, which is sent as 0x67.
TEST_F(Trimble, FramesPacketsWithTheirChecksum) {
  const std::uint8_t data[] = {0xFF, 0xFF, 0x10};
  std::uint8_t out[512];
  QZ_INT32 length = 0;
  ASSERT_EQ(trimble_compages_package(GETRAW, data, 3, out, &length), 0);
  EXPECT_EQ(Bytes(out, out + length),
            (Bytes{0x02, 0x00, 0x56, 0x03, 0xFF, 0xFF, 0x10, 0x67, 0x03}));
  // Null data is refused even with a length of 0.
  EXPECT_EQ(trimble_compages_package(GETRAW, nullptr, 0, out, &length), -1);
  // The length travels in a single byte, so 255 is the largest value it can express and 256 must
  // be refused, not wrapped to 0.
  EXPECT_EQ(trimble_compages_package(GETRAW, data, 256, out, &length), -1);
  QZ_INT32 index = 0;
  EXPECT_EQ(trimble_set_apfl_header(nullptr, &index, 0), -1);
}

// The rows run in order against one driver state, so their order is part of the test. The last two
// call the same function, and the second must send nothing because COM1 is already off. Rows
// written as full packets pin the framing and checksum too, while appfile() rows concentrate on
// the records. Some requested rates map to a different one on the wire: the label then names the
// rate that is really sent.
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
  // The port is drained after each row, so a stray byte is reported against the row that sent it.
  // The comparison covers everything received, so an extra packet fails just as a missing one
  // does.
  for (const auto& [operation, bytes, what] : cases) {
    EXPECT_EQ(operation(), 0) << what;
    EXPECT_EQ(command_.take(), bytes) << what;
  }
  // All of the commands above belong on the command port, so the data port must have stayed silent
  // throughout.
  EXPECT_EQ(data_.take(), Bytes{});
  // Depends on the rows above: the last raw rate asked for was 50 Hz, and 20 matches its period in
  // milliseconds, 1000 / 50.
  EXPECT_EQ(trimble_raw_div(), 20u);

  // Ids without a record or code send nothing.
  EXPECT_EQ(trimble_set_nmea_data(DAT_FRQ_1HZ, DAT_ID_GBS), -1);
  // Refusal has to come before any write, which is why the port is checked once more after both
  // calls.
  EXPECT_EQ(trimble_set_outmsg_record(DAT_ID_RAW, DAT_FRQ_1HZ), -1);
  EXPECT_EQ(command_.take(), Bytes{});
}

// Both kinds of request go out on the data port, unlike the settings of the previous test.
// Ephemerides are asked for one satellite at a time, driven by the table of satellites in use.
TEST_F(Trimble, RequestsRawDataAndTheEphemeridesOfSatellitesInUse) {
  // DAT_FRQ_OFF does not suppress this request: the packet is sent all the same.
  ASSERT_EQ(trimble_set_rt29(DAT_FRQ_OFF), 0);
  EXPECT_EQ(data_.take(), (Bytes{0x02, 0x00, 0x56, 0x03, 0x01, 0x00, 0x01, 0x5B, 0x03}));

  // With no satellite marked there is nothing to ask for, and that counts as success, not failure.
  // This step needs the table to be empty when the test begins.
  ASSERT_EQ(trimble_set_eph(DAT_FRQ_1HZ), 0);
  EXPECT_EQ(data_.take(), Bytes{});

  // The tables are indexed from 0, and the number sent depends on the system: gps[4] becomes 5,
  // glonass[0] becomes 52, galileo[35] becomes 36 and qzss[2] becomes 195.
  trimble_sat_status().gps[4] = 1;
  trimble_sat_status().glonass[0] = 1;
  trimble_sat_status().qzss[2] = 1;
  trimble_sat_status().galileo[35] = 1;
  ASSERT_EQ(trimble_set_eph(DAT_FRQ_1HZ), 0);
  // Builds one expected request by hand. The cast keeps the low byte of the sum: for subtype 14
  // and satellite 195 it is 0x54 + 3 + 14 + 195 = 0x128, so 0x28 is sent.
  auto request = [](std::uint8_t subtype, std::uint8_t sv) {
    const unsigned sum = 0x54 + 3 + subtype + sv;
    return Bytes{0x02, 0x00, 0x54, 0x03, subtype, sv, 0x00, static_cast<std::uint8_t>(sum), 0x03};
  };
  Bytes expected;
  // The order is fixed by system, not by the order of marking: Galileo comes before QZSS although
  // it was marked after it.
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
  // A write to descriptor -1 fails at once, which imitates a lost port without closing the
  // pseudo-terminals. TearDown puts the default ports back.
  trimble_ports().fd_cmd = -1;
  trimble_ports().fd_dat = -1;
  // Without a marked satellite trimble_set_eph would return 0 before writing anything, and its row
  // below could not see the failure.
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

// Models settings that the driver sends as two identical packets back to back.
Bytes twice(const Bytes& packet) {
  Bytes out = packet;
  out.insert(out.end(), packet.begin(), packet.end());
  return out;
}

// Builds the expected bytes of a satellite record from scratch: type, count, then `count` entries,
// of which the first is `first` and the others `rest`. For type 6 with 32 entries that is 34
// record bytes plus the 7 before them, so the length byte is 41.
Bytes satellites(std::uint8_t type, std::uint8_t count, std::uint8_t first, std::uint8_t rest) {
  Bytes record{type, count, first};
  // The size includes `first`, so `count` must be at least 1: with 0 the resize would cut `first`
  // off.
  record.resize(2 + count, rest);
  Bytes data{0, 0, 0, 3, 0, 1, 0};
  data.insert(data.end(), record.begin(), record.end());
  Bytes out{0x02, 0x00, 0x64, static_cast<std::uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  unsigned sum = 0;
  // Starts at 1 because the leading 0x02 is not part of the checksum.
  for (std::size_t i = 1; i < out.size(); ++i) sum += out[i];
  out.push_back(static_cast<std::uint8_t>(sum));
  out.push_back(0x03);
  return twice(out);
}

// The data of the one application-file packet in `bytes`, from its first record on.
Bytes records_of(const Bytes& bytes) {
  // 13 is the size of a packet without records: 4 header bytes, 7 bytes before the first record,
  // then the checksum and the 0x03. Anything shorter would give an inverted iterator range, so it
  // yields an empty result.
  if (bytes.size() < 13) return {};
  return Bytes(bytes.begin() + 11, bytes.end() - 2);
}

TEST_F(Trimble, SendsTheMaskAndSatelliteRecords) {
  ASSERT_EQ(qz_gnss_set_uelemask_trimble(15), 0);
  EXPECT_EQ(command_.take(), appfile({1, 8, 15, 1, 0, 0, 0, 1, 0, 255}));
  // Both masks share one record, elevation in its third byte and DOP in its fifth. Setting the DOP
  // must therefore repeat the 15 stored by the call before, or it would reset the elevation.
  ASSERT_EQ(qz_gnss_set_updopmask_trimble(6), 0);
  EXPECT_EQ(command_.take(), appfile({1, 8, 15, 1, 6, 0, 0, 1, 0, 255}));

  // A set bit gives entry 0 and a clear bit gives 1. Here bit 0 alone is clear, so the first entry
  // is 1 and the other 31 are 0.
  ASSERT_EQ(trimble_set_disable_gpssv(0xFFFFFFFE), 0);
  EXPECT_EQ(command_.take(), satellites(6, 32, 1, 0));
  // Galileo has 52 entries: bits above 51 are not looked at.
  ASSERT_EQ(trimble_set_disable_galileosv(0xFFF0000000000000ull), 0);
  EXPECT_EQ(command_.take(), satellites(79, 52, 1, 1));
  ASSERT_EQ(trimble_set_disable_irnsssv(0x7F), 0);
  EXPECT_EQ(command_.take(), satellites(100, 7, 0, 0));

  // The record is 46 bytes: type, the length 44, a mode byte, four zeros and 39 entries. Mode and
  // entries are all zero when SBAS is off; with both signals on, the mode is 5 and each entry is
  // 1.
  Bytes sbas_off{22, 44, 0, 0, 0, 0, 0};
  sbas_off.resize(46, 0);
  Bytes sbas_l1l5{22, 44, 5, 0, 0, 0, 0};
  sbas_l1l5.resize(46, 1);
  // The first two arguments ask for both signals, yet a zero mask in the third overrides them and
  // switches SBAS off.
  ASSERT_EQ(trimble_set_disable_sbassv(1, 1, 0), 0);
  Bytes got = command_.take();
  ASSERT_EQ(got.size() % 2, 0u);
  // The packet goes out twice, so half of the bytes is one copy, which records_of() can take
  // apart.
  EXPECT_EQ(records_of(Bytes(got.begin(), got.begin() + got.size() / 2)), sbas_off);
  ASSERT_EQ(trimble_set_disable_sbassv(1, 1, 0x8), 0);
  got = command_.take();
  EXPECT_EQ(records_of(Bytes(got.begin(), got.begin() + got.size() / 2)), sbas_l1l5);
}

TEST_F(Trimble, SendsTheStationTrackingPpsAndRtxRecords) {
  // The station number 0xF123 has more than 12 bits on purpose: the record must end in 0x01 0x23,
  // its low 12 bits.
  GNSS_BASE_SET_STRUCT base{0.5, -1.25, 100.0, GNSS_BASE_MODE_ENUM{}, 0xF123};
  ASSERT_EQ(qz_gnss_set_base_station_trimble(&base), 0);
  Bytes got = command_.take();
  // One copy is 91 record bytes, 7 bytes before them and 6 of framing, 104 in all, and it is sent
  // twice.
  ASSERT_EQ(got.size(), 2u * (91 + 7 + 6));
  const Bytes station = records_of(Bytes(got.begin(), got.begin() + got.size() / 2));
  ASSERT_EQ(station.size(), 91u);
  EXPECT_EQ(Bytes(station.begin(), station.begin() + 12),
            (Bytes{3, 89, 0, 0, 'Z', 'A', 'R', 'P', 'O', 'N', 'A', 'V'}));
  // 0.5 as a big-endian IEEE double.
  EXPECT_EQ(Bytes(station.begin() + 12, station.begin() + 20),
            (Bytes{0x3F, 0xE0, 0, 0, 0, 0, 0, 0}));
  // The three coordinates follow each other as 8-byte doubles at 12, 20 and 28, with no unit
  // conversion. -1.25 starts with 0xBF 0xF4 and 100.0 with 0x40 0x59.
  EXPECT_EQ(Bytes(station.begin() + 20, station.begin() + 22), (Bytes{0xBF, 0xF4}));
  EXPECT_EQ(Bytes(station.begin() + 28, station.begin() + 31), (Bytes{0x40, 0x59, 0x00}));
  EXPECT_EQ(std::string(station.begin() + 39, station.begin() + 89),
            "@AZARPONAV            BZARPONAV                  @");
  EXPECT_EQ(Bytes(station.begin() + 89, station.end()), (Bytes{0x01, 0x23}));

  GNSS_SIGNAL_TRACKING_STRUCT track{};
  track.gpsl1 = 1;
  track.gpsl2e = 1;
  track.gpsl5 = 1;
  track.gpsl5option = 1;
  track.gale1 = 1;
  track.bdsb1c = 1;
  ASSERT_EQ(qz_gnss_set_signal_tracking_trimble(&track), 0);
  got = command_.take();
  ASSERT_GT(got.size(), 124u + 13);
  // Further packets follow the tracking packet, so it is cut out by its known size: 124 record
  // bytes plus 13 of overhead.
  const Bytes tracking = records_of(Bytes(got.begin(), got.begin() + 124 + 13));
  ASSERT_EQ(tracking.size(), 124u);
  EXPECT_EQ(tracking[0], 76);
  EXPECT_EQ(tracking[1], 122);
  Bytes values;
  // Entry k is a big-endian 16-bit value at offset 2k, which puts entry 4 in bytes 8 and 9. The
  // high byte must be 0, and the low byte is collected for the comparison.
  for (int k = 1; k <= 61; ++k) {
    EXPECT_EQ(tracking[2 * k], 0) << k;
    values.push_back(tracking[2 * k + 1]);
  }
  Bytes expected(61, 0);
  // Pairs of entry number, counted from 1, and value. Entries that are not listed are expected to
  // be 0, so a signal switched on by mistake fails the test too.
  const std::pair<int, std::uint8_t> set[] = {
      {1, 1},  {2, 1},  {3, 1},  {4, 33}, {6, 7},  {11, 15}, {12, 6}, {13, 6}, {14, 6}, {21, 6},
      {22, 6}, {23, 6}, {24, 4}, {25, 6}, {26, 6}, {55, 15}, {56, 6}, {57, 4}, {58, 4}, {61, 4}};
  for (const auto& [entry, value] : set) expected[entry - 1] = value;
  EXPECT_EQ(values, expected);

  ASSERT_EQ(qz_gnss_set_1ppsctrl_trimble(0), 0);
  EXPECT_EQ(command_.take(), appfile({9, 2, 2, 0}));
  ASSERT_EQ(qz_gnss_set_1ppsctrl_trimble(1), 0);
  // Switching the pulse on takes two packets, the control record and then the same output record
  // that trimble_set_ppsout sends. Switching it off takes the first alone.
  Bytes pps = appfile({9, 2, 2, 1});
  const Bytes out = appfile({7, 4, 11, 5, 3, 0});
  pps.insert(pps.end(), out.begin(), out.end());
  EXPECT_EQ(command_.take(), pps);

  ASSERT_EQ(qz_gnss_set_RTX_trimble(2), 0);
  EXPECT_EQ(command_.take(), appfile({46, 17, 0, 0x6E, 0x40, 0x5C, 0x79, 0xD7, 0xE8, 0x04, 0xB0,
                                      0x6E, 0, 0, 0, 0, 1, 0, 0x5A}));
  ASSERT_EQ(qz_gnss_set_RTX_trimble(1), 0);
  EXPECT_EQ(records_of(command_.take())[2], 11);
}

TEST_F(Trimble, AFailedSettingIsReportedAndNotKept) {
  GNSS_SATELLITE_ABLE_STRUCT able{};
  // This set is accepted and becomes the stored one. The null pointer and the failed write that
  // follow must leave it as it is.
  able.gps = 0xFFFFFFFF;
  able.sbas = 1;
  ASSERT_EQ(qz_gnss_set_satellite_able_trimble(&able), 0);
  command_.take();
  EXPECT_EQ(qz_gnss_set_satellite_able_trimble(nullptr), -1);

  trimble_ports().fd_cmd = -1;
  GNSS_SATELLITE_ABLE_STRUCT other{};
  EXPECT_EQ(qz_gnss_set_satellite_able_trimble(&other), -1);
  GNSS_SIGNAL_TRACKING_STRUCT track{};
  track.sbal1 = 1;
  EXPECT_EQ(qz_gnss_set_signal_tracking_trimble(&track), -1);
  EXPECT_EQ(qz_gnss_set_1ppsctrl_trimble(1), -1);
  EXPECT_EQ(qz_gnss_set_RTX_trimble(1), -1);
  // The elevation is stored even though this call returns -1: the 20 turns up in the mask record
  // at the end of the test.
  EXPECT_EQ(qz_gnss_set_uelemask_trimble(20), -1);
  GNSS_BASE_SET_STRUCT base{};
  EXPECT_EQ(qz_gnss_set_base_station_trimble(&base), -1);

  // The constellations kept are the last that went out: their SBAS mask still switches SBAS on.
  trimble_ports().fd_cmd = command_.slave();
  ASSERT_EQ(qz_gnss_set_signal_tracking_trimble(&track), 0);
  const Bytes got = command_.take();
  ASSERT_GT(got.size(), 124u + 13 + 13);
  // The SBAS packet follows the 137 bytes of the tracking packet, and its record starts 11 bytes
  // in. The mode byte is 3 because only sbal1 is set, where both signals together gave 5.
  EXPECT_EQ(got[124 + 13 + 11], 22);
  EXPECT_EQ(got[124 + 13 + 13], 3);
  // The mask record carries the elevation stored before the failed write.
  ASSERT_EQ(qz_gnss_set_updopmask_trimble(0), 0);
  EXPECT_EQ(command_.take(), appfile({1, 8, 20, 1, 0, 0, 0, 1, 0, 255}));
}

}  // namespace
}  // namespace qz::gnss
