#include "services/qz_ux/qzp_groups/groups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "framework/protocol/qzp.h"
#include "libs/gnss/records/records.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp_groups/pushes.h"
#include "services/qz_ux/qzp_groups/test_port.h"

namespace qz::ux::qzp {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

struct Sent {
  int io;
  std::uint8_t type;
  std::uint32_t serial;
  Bytes payload;  // the business payload

  std::uint16_t group() const { return load_be<std::uint16_t>(&payload[4]); }
  std::vector<std::pair<std::uint16_t, Bytes>> items() const {
    std::vector<std::pair<std::uint16_t, Bytes>> found;
    for (std::size_t at = 6; at + 4 <= payload.size();) {
      const std::size_t length = load_be<std::uint16_t>(&payload[at + 2]);
      found.push_back({load_be<std::uint16_t>(&payload[at]),
                       Bytes(payload.begin() + at + 4, payload.begin() + at + 4 + length)});
      at += 4 + length;
    }
    return found;
  }
  Bytes item(std::uint16_t id) const {
    for (auto& [found, data] : items()) {
      if (found == id) return data;
    }
    return {};
  }
};

class FakeDevice final : public Device {
 public:
  bool send(ByteView frames, int io) override {
    raw.emplace_back(io, Bytes(frames.begin(), frames.end()));
    QzpDecoder decoder;
    bool framed = false;
    decoder.qzp_parser_decode(frames, [&](const qzp_business_packet& packet) {
      framed = true;
      sent.push_back(
          {io, packet.type, packet.serial, Bytes(packet.payload.begin(), packet.payload.end())});
    });
    return framed || !frames.empty();
  }
  void send_to_test_port(ByteView text) override { test_port += chars_of(text); }
  void to_nav(NAV_UX_DATA_TYPE type, ByteView payload) override {
    nav.emplace_back(type, Bytes(payload.begin(), payload.end()));
  }
  std::optional<std::int32_t> gnss_setting(GnssSetting setting) override {
    if (!settings_open) return std::nullopt;
    return settings.contains(setting) ? settings[setting] : 0;
  }
  void set_gnss_setting(GnssSetting setting, std::int32_t value) override {
    if (settings_open) settings[setting] = value;
  }
  DeviceFacts facts() override { return facts_; }
  WifiPlaceholder wifi_placeholder() override { return {}; }
  void shutdown() override { actions.push_back("shutdown"); }
  Result reboot(std::chrono::microseconds delay) override {
    actions.push_back("reboot " + std::to_string(delay.count()));
    return kErrFailed;
  }

  std::vector<Sent> sent;
  std::vector<std::pair<int, Bytes>> raw;
  std::vector<std::pair<int, Bytes>> nav;
  std::map<GnssSetting, std::int32_t> settings;
  bool settings_open = true;
  std::string test_port;
  std::vector<std::string> actions;
  DeviceFacts facts_{.sn = "SN1",
                     .pn = "PN1",
                     .name = "Scanner",
                     .firmware = "1.2.3",
                     .firmware_date = "2026-01-01",
                     .gnss_firmware = "R4.10"};
};

Bytes operator+(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes u16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes block(std::uint16_t id, Bytes data = {}) {
  Bytes out;
  write_block(out, id, data);
  return out;
}

Bytes command(std::uint16_t group, std::initializer_list<Bytes> blocks) {
  Bytes out = block(kHeaderBlockId, u16(group));
  for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

struct Server {
  Server() { groups.install(dispatcher); }
  bool run(const Bytes& payload, int io = 5) {
    return dispatcher.qzp_cmd_parse({.type = 0, .serial = 0x99, .payload = payload}, io, 170);
  }
  std::vector<std::pair<std::uint16_t, std::uint32_t>> answers() const {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> found;
    for (const Sent& s : device.sent) found.push_back({s.group(), s.serial});
    return found;
  }

  FakeDevice device;
  Groups groups{device};
  Dispatcher dispatcher;
};

TEST(GnssGroup, TheCommonRateAppliesToEverySubscription) {
  Server server;
  ASSERT_TRUE(server.run(
      command(14, {block(0x0403, u16(9)), block(0x0408, u16(6)), block(0x0414, u16(7))})));
  EXPECT_THAT(server.answers(), ElementsAre(Pair(14, 0x0408), Pair(14, 0x0414)));
  EXPECT_EQ(server.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_GGA), 9U);
  EXPECT_EQ(server.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_RMC), 9U);
  EXPECT_EQ(server.device.settings[GnssSetting::kGgaDiv], 100);
  EXPECT_EQ(server.device.sent[0].io, kIoWifi);
}

TEST(GnssGroup, OnOrOffSentencesAndThePositionDivider) {
  Server server;
  ASSERT_TRUE(server.run(
      command(14, {block(0x0409, u16(7)), block(0x0412, u16(1)), block(0x0430, u16(6))})));
  const auto& subscriptions = server.groups.subscriptions();
  EXPECT_EQ(subscriptions.get_gnss_freq(gnss::DAT_ID_GSV), 9U);
  EXPECT_EQ(server.device.settings[GnssSetting::kGsvDiv], 100);
  EXPECT_EQ(server.device.settings[GnssSetting::kGsaDiv], 0);
  EXPECT_EQ(server.device.settings[GnssSetting::kPosDiv], 10);
  EXPECT_THAT(server.device.nav, ElementsAre(Pair(NAV_UX_CMD_POS_DIV, Bytes{10, 0, 0, 0})));

  // The extended position subscribed last is what a get reports, zero-filled.
  server.device.sent.clear();
  ASSERT_TRUE(server.run(command(15, {block(0x0410)})));
  ASSERT_EQ(server.device.sent.size(), 1U);
  EXPECT_EQ(server.device.sent[0].item(0x0430), Bytes(84, 0));
}

TEST(GnssGroup, SettingsTheirAnswersAndTheirOrder) {
  Server server;
  Bytes rtk(8, 0);
  rtk[3] = 1;
  ASSERT_TRUE(server.run(command(
      14, {block(0x046A, rtk), block(0x0451, {20}), block(0x0405, u16(3)), block(0x0453)})));
  EXPECT_THAT(server.answers(), ElementsAre(Pair(14, 0x99), Pair(14, 0x0405), Pair(14, 0x0451),
                                            Pair(14, 0x0453), Pair(14, 0x046A)));
  EXPECT_EQ(server.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_CMR2), 9U);
  EXPECT_THAT(server.device.nav, ElementsAre(Pair(NAV_UX_CMD_ANGLE_MASK, Bytes{20, 0, 0, 0}),
                                             Pair(NAV_UX_CMD_RESET_EPHEM, Bytes{255}),
                                             Pair(NAV_UX_CMD_RTK_TIMEOUT, Bytes{44, 1, 0, 0})));
  EXPECT_EQ(server.device.settings[GnssSetting::kRtkTimeout], 300);

  server.device.sent.clear();
  ASSERT_TRUE(server.run(command(15, {block(0x046A), block(0x0451), block(0x0405)})));
  ASSERT_EQ(server.device.sent.size(), 3U);
  EXPECT_EQ(server.device.sent[0].item(0x0405), u16(7));
  EXPECT_EQ(server.device.sent[1].item(0x0451), Bytes{20});
  EXPECT_EQ(server.device.sent[1].serial, 0x0451U);
  EXPECT_EQ(server.device.sent[2].item(0x046A), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(GnssGroup, RoutingToTheOwnPortEndsTheCommand) {
  Server server;
  ASSERT_TRUE(
      server.run(command(14, {block(0x0458, {0, 5, 0, 0, 0, 9}), block(0x046A, Bytes(8))}), 5));
  EXPECT_TRUE(server.device.sent.empty() && server.device.nav.empty());
  ASSERT_TRUE(server.run(command(14, {block(0x0458, {0, 0, 0, 0, 0, 9})})));
  EXPECT_EQ(server.device.sent.size(), 6U);
}

TEST(GnssGroup, AnyBadBlockLeavesTheWholeCommandUndone) {
  for (const Bytes& bad :
       {block(0x0408, {6}), block(0x045B, {}), block(0x0457, {0, 0, 0, 0, 0, 0, 0, 0, 21, 21})}) {
    Server server;
    EXPECT_FALSE(server.run(command(14, {block(0x0451, {20}), bad})));
    EXPECT_TRUE(server.device.sent.empty() && server.device.nav.empty());
  }
}

TEST(GnssGroup, StoredRatesAfterARestart) {
  Server server;
  server.device.settings = {
      {GnssSetting::kGgaDiv, 200}, {GnssSetting::kPosDiv, 100}, {GnssSetting::kAngleMask, 33}};
  server.groups.gnss_config_init();
  EXPECT_EQ(server.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_GGA), 10U);
  EXPECT_EQ(server.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_POSINFO), 9U);
  EXPECT_EQ(server.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_RMC), 1U);
  EXPECT_EQ(server.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_BLH), 0U);
  ASSERT_TRUE(server.run(command(15, {block(0x0451)})));
  EXPECT_EQ(server.device.sent.at(0).item(0x0451), Bytes{33});

  Server closed;
  closed.device.settings_open = false;
  closed.groups.gnss_config_init();
  EXPECT_EQ(closed.groups.subscriptions().get_gnss_freq(gnss::DAT_ID_POSINFO), 1U);
}

TEST(DatalinkGroup, EveryCorrectionBlockGoesOnInFramesThePipeTakes) {
  Server server;
  const auto corrections = [](std::size_t count, std::uint8_t fill) {
    Bytes data(4 + count, fill);
    store_be<std::uint32_t>(data.data(), count);
    return data;
  };
  ASSERT_TRUE(server.run(
      command(50, {block(0x1504, corrections(200, 1)), block(0x1504, corrections(6000, 2))})));
  ASSERT_EQ(server.device.nav.size(), 3U);
  EXPECT_EQ(server.device.nav[0].second, Bytes(200, 1));
  EXPECT_EQ(server.device.nav[1].second, Bytes(4064, 2));
  EXPECT_EQ(server.device.nav[2].second, Bytes(1936, 2));
  EXPECT_TRUE(server.device.sent.empty());

  Bytes too_many = corrections(200, 1);
  too_many.resize(104);
  EXPECT_FALSE(server.run(command(50, {block(0x1504, too_many)})));
  EXPECT_FALSE(server.run(command(50, {block(0x1504, corrections(6145, 1))})));
  EXPECT_EQ(server.device.nav.size(), 3U);
}

TEST(SystemGroups, SetsAreDoneInTheirOrderAndGetsAnswerFixedLayouts) {
  Server server;
  ASSERT_TRUE(server.run(command(10, {block(0x0305), block(0x0303)})));
  EXPECT_THAT(server.device.actions, ElementsAre("shutdown", "reboot 500000"));
  EXPECT_THAT(server.answers(), ElementsAre(Pair(10, 0x0303), Pair(10, 0x0305)));

  server.device.sent.clear();
  server.device.facts_.only_beidou = true;
  ASSERT_TRUE(server.run(command(11, {block(0x0314), block(0x0306), block(0x031C), block(0x0323),
                                      block(0x0322), block(0x030C)})));
  ASSERT_EQ(server.device.sent.size(), 5U);
  EXPECT_EQ(server.device.sent[0].item(0x0306).size(), 68U);
  EXPECT_EQ(server.device.sent[1].item(0x0314).size(), 208U);
  EXPECT_EQ(server.device.sent[2].item(0x031C), (Bytes{1, 1, 0, 0, 0, 0, 0x0E, 0x0C, 0xAA, 0x18}));
  EXPECT_EQ(server.device.sent[3].item(0x0323).size(), 7U + 29);
  EXPECT_EQ(server.device.sent[4].item(0x0322), Bytes(20, 0));
}

TEST(SystemGroups, TiltStartsAgainAndStopsWhenItsModeChanges) {
  Server server;
  const auto tilt = [](std::uint8_t control, std::uint32_t rate, std::uint8_t mode) {
    Bytes data(14, 0);
    data[0] = control;
    store_be<std::uint32_t>(&data[1], rate);
    store_be<double>(&data[5], 1.8);
    data[13] = mode;
    return block(0x0318, data);
  };
  for (const Bytes& command_block : {tilt(1, 6, 0), tilt(1, 8, 0), tilt(1, 8, 1), tilt(0, 0, 0)}) {
    ASSERT_TRUE(server.run(command(10, {command_block})));
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> sent;  // divider, enable
  for (const auto& [type, payload] : server.device.nav) {
    const auto parameters = record_from<TILT_MEASURE_PARAM_STRUCT>(payload);
    sent.push_back({parameters->data_divider, parameters->enable});
  }
  EXPECT_THAT(sent, ElementsAre(Pair(100, 1), Pair(50, 1), Pair(0, 0), Pair(50, 1), Pair(0, 0)));
  EXPECT_FALSE(server.run(command(10, {Bytes(block(0x0318, Bytes(13)))})));
}

TEST(OtherGroups, FixedAnswersAndCheckedCommands) {
  Server server;
  ASSERT_TRUE(server.run(command(3, {block(0x0104, u16(2)), block(0x0103)})));
  ASSERT_TRUE(server.run(command(2, {block(0x0103, u16(6))})));
  ASSERT_TRUE(server.run(command(3, {block(0x0103)})));
  ASSERT_TRUE(server.run(command(35, {block(0x0A0A), block(0x0A03), block(0x0A0D)})));
  ASSERT_EQ(server.device.sent.size(), 5U);
  EXPECT_EQ(server.device.sent[0].item(0x0103), u16(9));
  EXPECT_EQ(server.device.sent[2].item(0x0103), u16(6));
  EXPECT_EQ(server.device.sent[3].serial, 0x0A03U);
  Bytes ap = server.device.sent[3].item(0x0A03);
  EXPECT_EQ(std::string(ap.begin(), ap.begin() + 11), "Q29-8155841");
  EXPECT_EQ(server.device.sent[4].item(0x0A0A), Bytes{1});

  server.device.sent.clear();
  Bytes record_ex(45 + 30, 0);
  record_ex[8] = 30;  // a marker name of 30 bytes
  const std::vector<std::pair<Bytes, bool>> checked = {
      {command(34, {block(0x0A03, Bytes(41))}), false},
      {command(46, {block(0x1103, Bytes(57)), block(0x1107)}), true},
      {command(46, {block(0x1103, Bytes(56))}), false},
      {command(46, {block(0x110C, Bytes{0, 0, 0, 125} + Bytes(125))}), false},
      {command(38, {block(0x0B0A, record_ex)}), true},
      {command(38, {block(0x0B06, Bytes(42))}), false},
      {command(42, {block(0x1405), block(0x140E, u16(3))}), true},
      {command(42, {block(0x1403, Bytes(99))}), false},
      {command(22, {block(0x0703, Bytes(4))}), true},
  };
  for (const auto& [request, good] : checked) EXPECT_EQ(server.run(request), good);
  EXPECT_TRUE(server.device.sent.empty());
}

TEST(Pushes, SentencesFollowTheirRates) {
  Server server;
  Pushes pushes(server.device, server.groups.subscriptions());
  ASSERT_TRUE(server.run(command(14, {block(0x0408, u16(9)), block(0x0416, u16(7)),
                                      block(0x0414, u16(5)), block(0x0409, u16(9))})));
  server.device.raw.clear();
  const auto sentence = [](std::string type, std::string time) {
    return "$GP" + type + "," + time + ",3030.0000,N,11424.0000,E,1,12,0.6,30.0,M*5A\r\n";
  };
  for (int tenth = 0; tenth < 20; ++tenth) {
    const std::string time =
        "12000" + std::to_string(tenth / 10) + "." + std::to_string(tenth % 10) + "0";
    for (const auto& [type, name] : {std::pair{NAV_UX_DATA_GGA, "GGA"},
                                     {NAV_UX_DATA_RMC, "RMC"},
                                     {NAV_UX_DATA_VTG, "VTG"},
                                     {NAV_UX_DATA_GSV, "GSV"}}) {
      pushes.data_to_ux_cmd__reply_nmea__parser(type, bytes_of(sentence(name, time)));
    }
  }
  std::map<std::string, int> counts;
  for (const auto& [io, bytes] : server.device.raw)
    ++counts[std::string(chars_of(bytes).substr(3, 3))];
  EXPECT_EQ(counts["GGA"], 2);
  EXPECT_EQ(counts["RMC"], 0);  // 20 Hz has no time to pass
  EXPECT_EQ(counts["VTG"], 10);
  EXPECT_EQ(counts["GSV"], 20);
}

TEST(Pushes, RecordsAreThinned) {
  FakeDevice device;
  Subscriptions subscriptions(device);
  Pushes pushes(device, subscriptions);
  for (const double second : {100.0, 100.5, 100.05}) {
    gnss::DAT_STRUCT_BLH blh{.b = 0.5, .second_of_week = second};
    pushes.data_to_ux_cmd__reply_data__parser(NAV_UX_DATA_BLH, record_bytes(blh));
  }
  EXPECT_EQ(device.sent.size(), 2U);
  gnss::DAT_STRUCT_SV_TRACK track{.gps_num = 18, .irnss_num = 2};
  track.sv_info[17].prn = 99;
  for (int record = 1; record <= 10; ++record) {
    pushes.data_to_ux_cmd__reply_data__parser(NAV_UX_DATA_SV_TRACK, record_bytes(track));
  }
  ASSERT_EQ(device.sent.size(), 4U);
  const Bytes sv = device.sent[2].item(0x0468);
  EXPECT_EQ(sv.size(), 4U + 12 * 18);
  EXPECT_EQ(sv[4 + 12 * 17], 99);
  pushes.data_to_ux_cmd__reply_data__parser(NAV_UX_DATA_BLH, Bytes(10));
  EXPECT_EQ(device.sent.size(), 4U);

  for (const std::uint32_t word : {0x100U, 0x100U, 0U, 0xDEADU}) {
    TILT_REPLY_STRUCT reply{.tiltmeasure = word};
    pushes.data_to_ux_cmd__reply_data__parser(NAV_UX_DATA_TILT_REPLY, record_bytes(reply));
  }
  EXPECT_EQ(pushes.tilt_status(), TiltStatus::kDead);
  EXPECT_EQ(device.sent.back().group(), 12);
}

TEST(TestPort, TheFirstCommandInTableOrderIsSent) {
  FakeDevice device;
  EXPECT_TRUE(decode_cmd(device, bytes_of("10001\r\n")));
  EXPECT_TRUE(decode_cmd(device, bytes_of("10011 10000")));
  EXPECT_TRUE(decode_cmd(device, bytes_of("a10031b")));
  EXPECT_TRUE(decode_cmd(device, bytes_of("hello")));
  EXPECT_FALSE(decode_cmd(device, bytes_of("1000")));
  EXPECT_FALSE(decode_cmd(device, bytes_of("100011000110001100011")));
  EXPECT_THAT(device.nav, ElementsAre(Pair(NAV_UX_CMD_CALIB_MODE, Bytes{1, 0, 0, 0}),
                                      Pair(NAV_UX_CMD_CALIB_MODE, Bytes{0, 0, 0, 0}),
                                      Pair(NAV_UX_CMD_RAW_IMU_OUTPUT, Bytes{1})));
}

// Every group on bytes that are nearly right.
TEST(AllGroups, MutatedPacketsAreHandledWithinTheirBounds) {
  Server server;
  const std::vector<Bytes> good = {
      command(19, {block(0x0801, Bytes(4))}),
      command(14, {block(0x0403, u16(9)),
                   block(0x0457, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 1} + Bytes(20)),
                   block(0x0466, Bytes(144)), block(0x0458, Bytes(6))}),
      command(15, {block(0x045A), block(0x0410), block(0x0465)}),
      command(10, {block(0x0318, Bytes(14))}),
      command(11, {block(0x0304), block(0x0310)}),
      command(50, {block(0x1504, Bytes{0, 0, 0, 2, 7, 7}), block(0x1505, Bytes(40))}),
      command(34, {block(0x0A0F, Bytes{0, 0, 0, 1, 5, 0, 0, 0, 0} + Bytes(6))}),
      command(38, {block(0x0B08, Bytes{0, 0, 0, 1, 1}), block(0x0B0A, Bytes(45))}),
      command(42, {block(0x1411, Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 7, 7})}),
      command(46, {block(0x1111, Bytes(21)), block(0x110C, Bytes{0, 0, 0, 0})}),
  };
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    Bytes payload;
    for (int part = 0; part < 3; ++part) {
      const Bytes& chosen = good[random() % good.size()];
      payload.insert(payload.end(), chosen.begin(), chosen.end());
    }
    for (unsigned flips = random() % 4; flips > 0; --flips)
      payload[random() % payload.size()] = random();
    payload.resize(1 + random() % payload.size());
    server.run(payload);
    server.device.sent.clear();
    server.device.raw.clear();
    server.device.nav.clear();
  }
}

}  // namespace
}  // namespace qz::ux::qzp
