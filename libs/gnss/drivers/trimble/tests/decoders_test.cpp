// The Trimble packets as the receiver sends them, through the splitter and the decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/trimble/tests/packets.h"
#include "libs/gnss/drivers/trimble/trimble.h"
#include "tests/support/serial_line.h"

namespace qz::gnss {
namespace {

using namespace test::trimble;

// One call of the publish callback as it was seen. `length` is the number the driver passed and
// `bytes` is what was copied; the two differ for raw observations, where the length counts only
// the payload inside a larger struct.
struct Published {
  DAT_ID id;
  Bytes bytes;
  std::uint32_t length;
};

// The list outlives a single test, so SetUp empties it; tests also clear it between steps to tell
// new output from old.
std::vector<Published>& published() {
  static std::vector<Published> list;
  return list;
}

// While set, the recorder answers -1 and stores nothing, which shows how the reader reports a
// failed publication.
bool g_refuse = false;

QZ_INT32 recorder(DAT_ID id, const void* data, QZ_INT32 length) {
  if (g_refuse) return -1;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // For DAT_ID_RAW the data points to a whole GNSS_DISPATCH_STR whose index and count are checked
  // as well, so the full struct is copied whatever the length says.
  const std::size_t size = id == DAT_ID_RAW ? sizeof(GNSS_DISPATCH_STR) : length;
  published().push_back({id, Bytes(bytes, bytes + size), static_cast<std::uint32_t>(length)});
  return 0;
}

// The records are copied out in publication order, so a result stays valid after
// published().clear().
std::vector<Published> of_id(DAT_ID id) {
  std::vector<Published> out;
  for (const Published& p : published()) {
    if (p.id == id) out.push_back(p);
  }
  return out;
}

template <typename T>
T as(const Published& p) {
  T value{};
  // Copying at most the smaller of both sizes keeps a short record from being read past its end;
  // the fields it does not reach stay zero.
  std::memcpy(&value, p.bytes.data(), std::min(sizeof value, p.bytes.size()));
  return value;
}

// A raw-observation page; the first page of an epoch carries its time of week.
Bytes raw_page(std::uint8_t page_byte, std::uint8_t flags, std::uint32_t ms, std::size_t size) {
  // The four-byte time of week goes right behind these seven bytes, at data offsets 7 to 10.
  Bytes data{6, page_byte, 0, flags, 0, 0, 0};
  put(data, ms);
  // `size` counts the data without the six framing bytes. It has to be at least 11 to keep the
  // time whole and at most 255 to fit the one-byte length.
  data.resize(size, 0x5A);
  return packet(0x57, data);
}

// Builds a type 7 raw record of 70 data bytes: the three velocities sit at offsets 36, 40 and 44
// and their sigmas at 62, 64 and 66, with zeros elsewhere.
Bytes raw_velocity(double north, double east, double up) {
  Bytes data(36, 0);
  data[0] = 7;
  // Velocities are signed integers in steps of 2^-21, so 2.0 is sent as 4194304. Rounding costs at
  // most half a step, about 2.4e-7, which is why the tests can ask for 1e-6.
  for (double v : {north, east, up}) put(data, static_cast<std::int32_t>(std::lround(v * 2097152)));
  data.resize(62, 0);
  // Sigmas are in steps of 1/2048, so 0.5 is sent as 1024; the three chosen values are exact in
  // this form.
  for (double s : {0.5, 0.25, 1.0}) put(data, static_cast<std::uint16_t>(s * 2048));
  data.resize(70, 0);
  return packet(0x57, data);
}

void append(Bytes& stream, const Bytes& more) {
  stream.insert(stream.end(), more.begin(), more.end());
}

constexpr double kDegToRad = 3.1415926535897932 / 180.0;
constexpr double kLat = 30.123456789, kLon = 114.987654321, kHgt = 21.5;
// The three sigmas differ so that swapped axes show, and north and east form a 3-4-5 triangle:
// their horizontal sum is exactly 0.05.
constexpr float kUnd = 3.25f, kNorthDev = 0.03f, kEastDev = 0.04f, kUpDev = 0.05f;

class TrimbleDecoder : public ::testing::Test {
 protected:
  void SetUp() override {
    __qz_gnss_set_debug_enable(0);
    // A sleep that returns at once, so that waits made through this hook take no time in the
    // tests.
    gnss_set_sleep_function([](unsigned) {});
    published().clear();
    g_refuse = false;
    Library& lib = library();
    lib.board = {};
    lib.board.oemtype = OEM_TYPE_TRIMBLE;
    lib.board.boardtype = GNSS_BOARD_TYPE__BD970;
    lib.board.device_pub_dat = recorder;
    lib.settings = {};
    lib.nmea = {};
    lib.primary = std::make_unique<ReceiveBuffer>();
    trimble_ports() = {};
    // An empty one-page list replaces the satellites an earlier test may have left in the decoder.
    // It needs the fresh buffer and the recorder set above, and what it publishes is thrown away
    // next.
    feed(gsof({sv_detail(0, 0, {})}));  // no satellites listed yet
    published().clear();
    TRIMBLE_SAT_STATUS drop{};
    // Taking the table of used satellites also clears it, so each test starts with none in use.
    trimble_prc_gsof_get_svstatus(&drop);
  }

  // As the library's decode step: passes until the buffer makes no more progress.
  static void split() {
    // Starts at the largest value so that the first pass counts as progress.
    for (std::uint32_t left = ~0u;;) {
      gnss_data_process_trimble();
      const ReceiveBuffer& buffer = *library().primary;
      const std::uint32_t now = buffer.end() - buffer.committed();
      // Stops once a pass leaves as many uncommitted bytes as before, or fewer than the three a
      // packet header read needs. Without the first check an incomplete packet would keep the loop
      // running forever.
      if (now >= left || now < 3) return;
      left = now;
    }
  }

  static void feed(const Bytes& stream) {
    // A failed ASSERT leaves only this function, so the bytes are then not split and the calling
    // test goes on.
    ASSERT_EQ(library().primary->receive(stream.data(), static_cast<std::uint32_t>(stream.size())),
              0);
    split();
  }

  // A satellite list of eight used GPS satellites, so that positions are not "searching".
  static void track_satellites() {
    std::vector<Sv> svs;
    // Eight are enough for a fix to be reported; three give POS_TYPE_SEARCHSAT in the solution
    // type test.
    for (std::uint8_t prn = 1; prn <= 8; ++prn) svs.push_back({prn, 0});
    feed(gsof({sv_detail(0, 0, svs)}));
  }
};

// Reads one packet from the start of `bytes` the way the splitter hands it over.
PRC_RSLT read_one(const Bytes& bytes) {
  // A buffer of its own keeps these bytes away from the library's primary buffer, while the
  // message area and the decoder state are still shared. This way a test sees the reader's return
  // code, which feed() does not hand back.
  ReceiveBuffer buffer;
  buffer.receive(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  std::uint8_t* message = library().message.data();
  std::memset(message, 0, kMessageBytes);
  // The first three bytes are put in place before the reader runs; it fetches the rest from the
  // buffer itself.
  if (!buffer.get(message, 3)) return PRC_RSLT_UNLONG;
  FrameInput input{message, buffer, GNSS_DATA_SOURCE__COMMON_COM, OEM_TYPE_TRIMBLE};
  return trimble_prc_binary(input);
}

TEST_F(TrimbleDecoder, OneTrackCutAtRandomGivesTheTruePositionAndItsTime) {
  track_satellites();
  Bytes stream;
  append(stream, Bytes{0x00, 0x11, 0x7F, 0x03});  // noise before the first
  for (std::uint32_t epoch = 0; epoch < 20; ++epoch) {
    // In the order the position subscription asks for them.
    append(stream, gsof({lat_lon_height(kLat * kDegToRad, kLon * kDegToRad, kHgt + kUnd),
                         position_time(345600000 + 200 * epoch, 2300, 14, 7),
                         sigma(kEastDev, kNorthDev, kUpDev)}));
    append(stream, raw_page(0x00, 0, 345600000 + 200 * epoch, 120));
  }
  // A fixed seed cuts the stream at the same places in every run, so a failure can be repeated.
  std::mt19937 random(17);
  for (std::size_t at = 0; at < stream.size();) {
    // Pieces of 1 to 150 bytes against packets of 87 and 126 bytes: some cuts fall inside a
    // packet, and some pieces hold the end of one and the start of the next.
    const std::size_t n = std::min<std::size_t>(1 + random() % 150, stream.size() - at);
    feed(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)));
    at += n;
  }
  const auto positions = of_id(DAT_ID_BLH);
  ASSERT_EQ(positions.size(), 20u);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto blh = as<DAT_STRUCT_BLH>(positions[i]);
    // 1 mm on the ground is about 1.6e-10 rad.
    EXPECT_NEAR(blh.b, kLat * kDegToRad, 1.6e-10);
    EXPECT_NEAR(blh.l, kLon * kDegToRad, 1.6e-10);
    EXPECT_NEAR(blh.h, kHgt + kUnd, 1e-3);
    EXPECT_NEAR(blh.lat, kLat, 1e-9);
    EXPECT_EQ(blh.st, POS_TYPE_FIX);
    EXPECT_EQ(blh.pos_type, 50u);
    EXPECT_EQ(blh.week, 2300u);
    EXPECT_DOUBLE_EQ(blh.second_of_week, 345600.0 + 0.2 * static_cast<double>(i));
    // The two counts have different sources: 8 is the length of the satellite list, 14 the number
    // used in the time record.
    EXPECT_EQ(blh.SVs, 8);
    EXPECT_EQ(blh.solnSVs, 14);
  }
  // Each position carries the sigmas of its own message, though they follow it.
  const auto last = as<DAT_STRUCT_BLH>(positions.back());
  EXPECT_FLOAT_EQ(last.lat_dev, kNorthDev);
  EXPECT_FLOAT_EQ(last.lon_dev, kEastDev);
  EXPECT_FLOAT_EQ(last.hgt_dev, kUpDev);

  const auto precisions = of_id(DAT_ID_PRE);
  ASSERT_EQ(precisions.size(), 20u);
  const auto pre = as<DAT_STRUCT_PRE>(precisions[0]);
  EXPECT_FLOAT_EQ(static_cast<float>(pre.xpre), kNorthDev);
  EXPECT_FLOAT_EQ(static_cast<float>(pre.ypre), kEastDev);
  EXPECT_FLOAT_EQ(static_cast<float>(pre.vpre), kUpDev);
  EXPECT_FLOAT_EQ(static_cast<float>(pre.hpre), 0.05f);
  // The expected value is 0.68 times the three-dimensional sigma: hypot(0.05, 0.05) is about
  // 0.0707, which gives about 0.048.
  EXPECT_FLOAT_EQ(static_cast<float>(pre.rms), 0.68f * std::hypot(0.05f, kUpDev));

  const auto combined = of_id(DAT_ID_POSINFO);
  ASSERT_EQ(combined.size(), 20u);
  const auto info = as<DAT_STRUCT_POSINFO>(combined[3]);
  EXPECT_NEAR(info.blh.b, kLat * kDegToRad, 1.6e-10);
  EXPECT_EQ(info.time.week, 2300u);
  // Epoch 3 lies 600 ms after the start, and this time is in milliseconds, unlike second_of_week
  // above.
  EXPECT_EQ(info.time.sec, 345600600u);
  EXPECT_FLOAT_EQ(static_cast<float>(info.pre.xpre), kNorthDev);
  EXPECT_EQ(of_id(DAT_ID_TIME).size(), 20u);
  EXPECT_EQ(of_id(DAT_ID_VEL).size(), 20u);
  EXPECT_EQ(of_id(DAT_ID_RAW).size(), 20u);
  // The last packet fed is a raw page with status 0, so the rover state must come from the GSOF
  // packets, which carry status 0x08.
  EXPECT_EQ(trimble_gnss_state_get(), GNSS_ROVER_STATE);
}

// Messages of two pages and of one, some without sigmas, each telling its epoch in its time and
// sigmas, with single bits changed in some packets: a position carries the sigmas of its own
// message or none, never those of another, and every message whose packets came through gives
// its position.
TEST_F(TrimbleDecoder, APositionJoinsOnlyThePagesAndSigmasOfItsOwnMessage) {
  track_satellites();
  published().clear();
  constexpr int kMessages = 300;
  // The north sigma encodes the message number, 0.001 for message 0 and 0.004 for message 3, so a
  // sigma joined to the wrong position gives itself away.
  const auto north = [](int k) { return 0.001f * static_cast<float>(k + 1); };
  const auto has_sigmas = [](int k) { return k % 7 != 3; };
  std::mt19937 random(41);
  Bytes stream;
  std::vector<bool> whole(kMessages, true);
  for (int k = 0; k < kMessages; ++k) {
    // The number wraps at 256, so messages 256 to 299 reuse 0 to 43, as a one-byte counter does.
    const auto transmission = static_cast<std::uint8_t>(k);
    const Bytes position = lat_lon_height(0.5, 2.0, 10.0);
    const Bytes time = position_time(345600000 + 200 * static_cast<std::uint32_t>(k), 2300, 9, 7);
    const Bytes sigmas = has_sigmas(k) ? sigma(2 * north(k), north(k), 3 * north(k)) : Bytes{};
    std::vector<Bytes> packets;
    if (k % 2 == 0) {
      packets.push_back(gsof({position, time}, 0, 1, 0x08, transmission));
      // For an even message without sigmas, such as 10, this last page holds no record at all, yet
      // it is still needed to complete the message.
      packets.push_back(gsof({sigmas}, 1, 1, 0x08, transmission));
    } else {
      packets.push_back(gsof({position, time, sigmas}, 0, 0, 0x08, transmission));
    }
    for (Bytes& p : packets) {
      if (random() % 5 == 0) {
        // Picks a bit from the second byte on. The start byte stays intact, so the packet is still
        // recognised as one and the damage must be found by its length, sum or end byte.
        const std::size_t bit = 8 + random() % (p.size() * 8 - 8);
        p[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        // Losing either page spoils the whole message, so one damaged packet is enough to expect
        // no position.
        whole[k] = false;
      }
      append(stream, p);
    }
  }
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min<std::size_t>(1 + random() % 200, stream.size() - at);
    feed(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)));
    at += n;
  }
  // A damaged length byte can claim at most 255 data bytes, 261 with the framing, so 300 zeros
  // complete whatever the last packet still waits for.
  feed(Bytes(300, 0));
  const auto positions = of_id(DAT_ID_BLH);
  for (const Published& p : positions) {
    const auto blh = as<DAT_STRUCT_BLH>(p);
    // Recovers the message number from the time: 345600.6 s gives 3. Rounding absorbs the
    // floating-point error of the division.
    const int k = static_cast<int>(std::lround((blh.second_of_week - 345600.0) / 0.2));
    // Has to be fatal, since k indexes `whole` right after.
    ASSERT_TRUE(k >= 0 && k < kMessages) << blh.second_of_week;
    EXPECT_TRUE(whole[k]) << k;
    EXPECT_FLOAT_EQ(blh.lat_dev, has_sigmas(k) ? north(k) : 0.0f) << k;
    EXPECT_FLOAT_EQ(blh.lon_dev, has_sigmas(k) ? 2 * north(k) : 0.0f) << k;
    EXPECT_FLOAT_EQ(blh.hgt_dev, has_sigmas(k) ? 3 * north(k) : 0.0f) << k;
  }
  EXPECT_EQ(positions.size(),
            static_cast<std::size_t>(std::count(whole.begin(), whole.end(), true)));
  // With one packet in five damaged, about 64% of the two-page and 80% of the one-page messages
  // survive, roughly 216 of 300 and well below this limit of 270.
  EXPECT_LT(positions.size(), kMessages * 9u / 10);  // damage enough to show
}

TEST_F(TrimbleDecoder, FrameReaderChecksTheSumAndTheEndByte) {
  // A report packet with only its three page bytes. The sum runs from status to the data's end:
  // 0x00 + 0x40 + 0x03 = 0x43.
  Bytes empty{0x02, 0x00, 0x40, 0x03, 0x00, 0x00, 0x00, 0x43, 0x03};
  EXPECT_EQ(read_one(empty), PRC_RSLT_SUC);
  Bytes bad_sum = empty;
  bad_sum[7] = 0x44;
  EXPECT_EQ(read_one(bad_sum), PRC_RSLT_UNCHECK);
  Bytes no_end = empty;
  no_end[8] = 0x00;  // the sum holds
  EXPECT_EQ(read_one(no_end), PRC_RSLT_UNCHECK);
  // Three bytes pass the first read in read_one, so this answer comes from the reader, which finds
  // the rest not yet there. It differs from UNCHECK, where the packet is complete but wrong.
  EXPECT_EQ(read_one(Bytes(empty.begin(), empty.begin() + 3)), PRC_RSLT_UNLONG);
  EXPECT_EQ(read_one(Bytes(empty.begin(), empty.end() - 1)), PRC_RSLT_UNLONG);
  EXPECT_EQ(read_one(packet(0x6F, {1, 2, 3})), PRC_RSLT_SUC);  // another type is passed over
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(trimble_gnss_state_get(), GNSS_BASE_STATE);  // status bit 3 clear
}

// Each lie is refused, publishes nothing, and the position behind it is decoded.
TEST_F(TrimbleDecoder, LyingLengthsAndCountsAreRefusedAndDecodingResumes) {
  track_satellites();
  published().clear();
  const Bytes good = gsof({lat_lon_height(0.5, 2.0, 10.0)});
  const std::vector<std::pair<const char*, Bytes>> lies = {
      {"page of 7 bytes", packet(0x40, {7})},
      {"page of 8 bytes", packet(0x40, {7, 0})},
      {"satellite record of 2 bytes", gsof({record(48, {0, 0x00})})},
      {"satellite record of 0 bytes", gsof({record(48, {})})},
      {"satellite count beyond the blocks", gsof({sv_detail(0, 0, {{3, 0}, {4, 0}}, 5)})},
      {"raw packet without a record type", packet(0x57, {})},
      {"raw velocity cut short", packet(0x57, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"raw page without its time", packet(0x57, {6, 0x00, 0, 0, 0, 0, 0})},
      {"raw page cut before its flags", packet(0x57, {6, 0x00, 0})},
  };
  for (const auto& [what, lie] : lies) {
    SCOPED_TRACE(what);
    // The framing and the sum of these packets are right, so the refusal comes from their contents
    // and is UNKNOWN, not UNCHECK.
    EXPECT_EQ(read_one(lie), PRC_RSLT_UNKNOWN);
    EXPECT_TRUE(published().empty());
    // The same packet goes through the splitter this time, directly followed by a good one;
    // exactly one position shows that no byte of the good packet was lost.
    Bytes stream = lie;
    append(stream, good);
    feed(stream);
    ASSERT_EQ(of_id(DAT_ID_BLH).size(), 1u);
    EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH)[0]).b, 0.5);
    published().clear();
  }
  // The satellite list is decoded again after a lying one.
  feed(gsof({sv_detail(0, 0, {{3, 0}, {4, 0}})}));
  EXPECT_EQ(as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK).at(0)).gps_num, 2u);
}

TEST_F(TrimbleDecoder, TrackAngleIsClockwiseFromNorth) {
  track_satellites();
  struct Case {
    double north, east, track;
  };
  // The four axes and three diagonals cover the wrap of the angle: north 1 and east -1 is
  // atan2(-1, 1) = -45 degrees, which must come out as 315.
  const Case cases[] = {
      {2.0, 0.0, 0.0},  {0.0, 2.0, 90.0},   {-2.0, 0.0, 180.0}, {0.0, -2.0, 270.0},
      {1.0, 1.0, 45.0}, {1.0, -1.0, 315.0}, {-1.0, 1.0, 135.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    published().clear();
    // The velocity goes in before the position, so that it is known by the time the position is
    // decoded.
    feed(raw_velocity(c.north, c.east, 0.25));
    feed(gsof({lat_lon_height(0.5, 2.0, 10.0)}));
    const auto vel = as<DAT_STRUCT_VEL>(of_id(DAT_ID_VEL).at(0));
    EXPECT_NEAR(vel.trk_gnd, c.track, 1e-4);
    EXPECT_GE(vel.trk_gnd, 0.0);
    // The range is half open: due north must be 0, not 360.
    EXPECT_LT(vel.trk_gnd, 360.0);
    EXPECT_NEAR(vel.hor_spd, std::hypot(c.north, c.east), 1e-6);
    EXPECT_NEAR(vel.vert_spd, 0.25, 1e-6);
    const auto velocity = as<DAT_STRUCT_VELOCITY_INFO>(of_id(DAT_ID_VELOCITY).at(0));
    EXPECT_NEAR(velocity.velocityn, c.north, 1e-6);
    EXPECT_NEAR(velocity.velocitye, c.east, 1e-6);
    const auto sigmas = as<DAT_STRUCT_SIGMA_INFO>(of_id(DAT_ID_SIGMA).at(0));
    EXPECT_FLOAT_EQ(sigmas.sigman, 0.5f);
    EXPECT_FLOAT_EQ(sigmas.sigmae, 0.25f);
    EXPECT_FLOAT_EQ(sigmas.sigmau, 1.0f);
  }
}

TEST_F(TrimbleDecoder, SolutionTypeFollowsFlagsSatellitesAndGga) {
  // Sends the time record ahead of the position in one message, the reverse of the order in the
  // random-cut test, and returns the resulting solution type.
  const auto type_after = [](std::uint8_t flags2) {
    published().clear();
    feed(gsof({position_time(1000, 2300, 9, flags2), lat_lon_height(0.5, 2.0, 10.0)}));
    return as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0)).st;
  };
  EXPECT_EQ(type_after(7), POS_TYPE_UNKNOW);  // no satellite list yet
  feed(gsof({sv_detail(0, 0, {{1, 0}, {2, 0}, {3, 0}})}));
  // The flags are the ones that give a fix below; three satellites alone turn the result into a
  // search.
  EXPECT_EQ(type_after(7), POS_TYPE_SEARCHSAT);
  track_satellites();
  EXPECT_EQ(type_after(7), POS_TYPE_FIX);
  EXPECT_EQ(type_after(0x33), POS_TYPE_FLOAT);
  EXPECT_EQ(type_after(2), POS_TYPE_SINGLE);
  EXPECT_EQ(type_after(4), POS_TYPE_WASS);
  EXPECT_EQ(type_after(1), POS_TYPE_DIF);
  EXPECT_EQ(type_after(15), POS_TYPE_WIDE);
  EXPECT_EQ(type_after(9), POS_TYPE_UNKNOW);
  library().nmea.rtk_status = 0;  // the last GGA had no fix
  // Flags and satellites are the same as for the fix above, so the GGA status alone overrides
  // them.
  EXPECT_EQ(type_after(7), POS_TYPE_UNKNOW);
}

TEST_F(TrimbleDecoder, GsofPagesAreJoinedAndAGapDropsTheMessage) {
  track_satellites();
  published().clear();
  // One record split across two pages.
  const Bytes whole = lat_lon_height(0.5, 2.0, 10.0);
  // Eleven bytes are the record's type and length plus nine bytes of body, so the cut falls one
  // byte into the second of the three doubles.
  Bytes first_half(whole.begin(), whole.begin() + 11);
  Bytes second_half(whole.begin() + 11, whole.end());
  Bytes p0{7, 0, 1};
  append(p0, first_half);
  Bytes p1{7, 1, 1};
  append(p1, second_half);
  feed(packet(0x40, p0));
  // The first page alone must publish nothing, although it already holds the record's header.
  EXPECT_TRUE(of_id(DAT_ID_BLH).empty());
  feed(packet(0x40, p1));
  ASSERT_EQ(of_id(DAT_ID_BLH).size(), 1u);
  EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH)[0]).h, 10.0);
  published().clear();
  // A last page without its first cannot start a message. The complete message after it has the
  // same transmission number and must still be decoded.
  feed(packet(0x40, p1));  // its first page was lost
  EXPECT_TRUE(published().empty());
  feed(gsof({lat_lon_height(0.5, 2.0, 11.0)}));
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
}

TEST_F(TrimbleDecoder, SatelliteDetailListsConstellationsInOrderUpTo64) {
  std::vector<Sv> svs;
  // Only odd GPS numbers are marked as used, which the checks of `use` and of the used table rely
  // on.
  for (std::uint8_t prn = 1; prn <= 30; ++prn) svs.push_back({prn, 0, prn % 2 == 1});
  for (std::uint8_t prn = 1; prn <= 20; ++prn) svs.push_back({prn, 2});
  for (std::uint8_t prn = 1; prn <= 10; ++prn)
    svs.push_back({prn, 3, true, static_cast<std::uint8_t>(prn == 1 ? 91 : 30)});
  for (std::uint8_t prn = 1; prn <= 8; ++prn) svs.push_back({prn, 5});
  svs.push_back({130, 1});
  svs.push_back({193, 4});
  svs.push_back({7, 9});  // an unknown system
  // Each satellite takes ten bytes, so 24 of them make 248 data bytes with the headers; a 25th
  // would exceed the one-byte length. The third page holds the other 23 of the 71.
  const std::vector<Sv> page1(svs.begin(), svs.begin() + 24);
  const std::vector<Sv> page2(svs.begin() + 24, svs.begin() + 48);
  const std::vector<Sv> page3(svs.begin() + 48, svs.end());
  feed(gsof({sv_detail(1, 3, page1)}));
  feed(gsof({sv_detail(2, 3, page2)}));
  EXPECT_TRUE(of_id(DAT_ID_SV_TRACK).empty());
  feed(gsof({sv_detail(3, 3, page3)}));
  ASSERT_EQ(of_id(DAT_ID_SV_TRACK).size(), 1u);
  const auto list = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK)[0]);
  EXPECT_EQ(list.gps_num, 30u);
  EXPECT_EQ(list.glo_num, 20u);
  EXPECT_EQ(list.bds_num, 8u);
  // GPS, GLONASS and BeiDou fill 58 of the 64 places, so six Galileo satellites fit, numbers 2 to
  // 7; SBAS and QZSS come later in the order and find no room.
  EXPECT_EQ(list.galileo_num, 6u);  // galileo 1 was above 90 degrees; the list is full at 64
  EXPECT_EQ(list.sbas_num + list.qzss_num + list.irnss_num, 0u);
  EXPECT_EQ(list.sv_info[0].prn, 1);
  EXPECT_EQ(list.sv_info[0].type, GALAXY_GPS);
  EXPECT_EQ(list.sv_info[0].elevation, 40u);
  EXPECT_EQ(list.sv_info[0].azimuth, 270);
  // Signal strengths are sent in quarters: 180 is 45 and 160 is 40.
  EXPECT_FLOAT_EQ(list.sv_info[0].L1, 45.0f);
  EXPECT_FLOAT_EQ(list.sv_info[0].L2, 40.0f);
  EXPECT_EQ(list.sv_info[1].use, 0);
  // The groups follow one another without gaps, so GLONASS starts at 30, BeiDou at 30 + 20 = 50
  // and Galileo at 58.
  EXPECT_EQ(list.sv_info[30].type, GALAXY_GLO);
  EXPECT_EQ(list.sv_info[50].type, GALAXY_BDS);
  EXPECT_EQ(list.sv_info[58].prn, 2);
  EXPECT_EQ(list.sv_info[58].type, GALAXY_GALILEO);

  TRIMBLE_SAT_STATUS used{};
  ASSERT_EQ(trimble_prc_gsof_get_svstatus(&used), 0);
  // The table is indexed by satellite number less one, and for QZSS by number less 193. Unlike the
  // list it has no shared limit of 64.
  EXPECT_EQ(used.gps[0], 1u);
  EXPECT_EQ(used.gps[1], 0u);
  EXPECT_EQ(used.glonass[19], 1u);
  EXPECT_EQ(used.galileo[0], 0u);
  EXPECT_EQ(used.galileo[1], 1u);
  EXPECT_EQ(used.beidou[7], 1u);
  EXPECT_EQ(used.qzss[0], 1u);  // beyond the list, still in use
  ASSERT_EQ(trimble_prc_gsof_get_svstatus(&used), 0);
  EXPECT_EQ(used.gps[0], 0u);  // taking the table clears it

  published().clear();
  feed(gsof({sv_detail(0, 0, {{193, 4}, {192, 4}, {130, 1, false}, {5, 0}})}));
  const auto small = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK).at(0));
  EXPECT_EQ(small.gps_num, 1u);
  EXPECT_EQ(small.sbas_num, 1u);
  EXPECT_EQ(small.qzss_num, 1u);
  // The list is regrouped as GPS 5, SBAS 130, QZSS 193, whatever the order sent. Number 192 lies
  // below the QZSS range and is left out, so the fourth entry stays zero.
  EXPECT_EQ(small.sv_info[2].prn, 193);
  EXPECT_EQ(small.sv_info[3].prn, 0);
}

TEST_F(TrimbleDecoder, SbasCountsAsUsedInAnSbasSolution) {
  track_satellites();
  // Flags 4 make the solution an SBAS one, and this must come before the list, because the
  // solution type decides how its SBAS entry is marked.
  feed(gsof({position_time(1000, 2300, 9, 4), lat_lon_height(0.5, 2.0, 10.0)}));
  published().clear();
  feed(gsof({sv_detail(0, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {133, 1, false}})}));
  const auto list = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK).at(0));
  EXPECT_EQ(list.sv_info[4].type, GALAXY_SBAS);
  // Satellite 133 was sent as not used, so the mark comes from the solution type.
  EXPECT_EQ(list.sv_info[4].use, 1);
}

TEST_F(TrimbleDecoder, OnePageSatelliteListKeepsTheOrderReceived) {
  // The page form: the count, then the blocks.
  const auto page = [](const std::vector<Sv>& svs, int count) {
    // Drops the record's type and length, its first body byte, the page byte and the count,
    // leaving only the ten-byte blocks.
    Bytes body = sv_detail(0, 0, svs, count);
    return Bytes(body.begin() + 5, body.end());
  };
  const auto with_count = [](Bytes body, std::uint8_t count) {
    body.insert(body.begin(), count);
    return body;
  };
  const std::vector<Sv> svs = {{9, 2, false}, {4, 0}, {7, 6}, {140, 1}};
  const Bytes blocks = page(svs, -1);
  // The length is the count byte plus four blocks of ten, 41 in all.
  ASSERT_EQ(trimble_prc_gsof_svDetailInfo(with_count(blocks, 4).data(), 41), 0);
  const auto list = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK).at(0));
  // GLONASS was sent first and stays first, while the paged form would put GPS ahead of it.
  EXPECT_EQ(list.sv_info[0].type, GALAXY_GLO);
  EXPECT_EQ(list.sv_info[0].use, 1);  // tracked on L2
  EXPECT_EQ(list.sv_info[1].prn, 4);
  EXPECT_EQ(list.sv_info[2].type, GALAXY_SBAS);  // IRNSS is not kept
  EXPECT_EQ(list.glo_num + list.gps_num + list.sbas_num, 3u);
  published().clear();
  // Five satellites would need 51 bytes and only 41 are given, so the list is refused before
  // anything is published.
  EXPECT_EQ(trimble_prc_gsof_svDetailInfo(with_count(blocks, 5).data(), 41), -1);
  // Here the length does match the count, 1 + 65 * 10 = 651; the refusal is for exceeding 64
  // satellites.
  EXPECT_EQ(trimble_prc_gsof_svDetailInfo(with_count(Bytes(650, 0), 65).data(), 651), -1);
  EXPECT_TRUE(published().empty());
}

struct RawRecord {
  GNSS_DISPATCH_STR dispatch;
  std::uint32_t length;
};

std::vector<RawRecord> raw_records() {
  std::vector<RawRecord> out;
  for (const Published& p : of_id(DAT_ID_RAW)) {
    RawRecord r{};
    std::memcpy(&r.dispatch, p.bytes.data(), sizeof r.dispatch);
    r.length = p.length;
    out.push_back(r);
  }
  return out;
}

TEST_F(TrimbleDecoder, RawPagesMakeOneEpochAndALongOneLeavesInNumberedPieces) {
  // Sets the unit of the epoch count checked below: at 10 Hz it is the time of week in tenths of a
  // second, so 345600100 ms gives 3456001.
  trimble_set_raw_div(DAT_FRQ_10HZ);
  // Epoch flags 4: sixteen pages before the epoch goes out.
  Bytes epoch;
  for (int page = 0; page < 16; ++page) {
    const Bytes p = raw_page(0x00, 4, 345600100, 100);
    append(epoch, p);
    feed(p);
    EXPECT_EQ(raw_records().size(), page == 15 ? 1u : 0u);
  }
  auto raws = raw_records();
  ASSERT_EQ(raws.size(), 1u);
  EXPECT_EQ(raws[0].length, epoch.size());
  // An index of -1 marks an epoch that fits in one record; a divided one counts down to 0 at its
  // last piece.
  EXPECT_EQ(raws[0].dispatch.index, -1);
  EXPECT_EQ(raws[0].dispatch.cnt, 3456001u);
  EXPECT_EQ(std::memcmp(raws[0].dispatch.dat, epoch.data(), epoch.size()), 0);

  // Epoch flags 12: 46 pages, more than one record holds.
  published().clear();
  epoch.clear();
  for (int page = 0; page < 46; ++page) {
    // The page number has only the upper four bits, so from page 15 on it stays at 15 and the byte
    // no longer tells the pages apart; the lower four bits give 15 as the last page.
    const std::uint8_t page_byte = page < 15 ? static_cast<std::uint8_t>(page << 4 | 15) : 0xFF;
    const Bytes p = raw_page(page_byte, 12, 345600200, 240);
    append(epoch, p);
    feed(p);
  }
  raws = raw_records();
  ASSERT_EQ(raws.size(), 2u);
  EXPECT_EQ(raws[0].dispatch.index, 1);
  EXPECT_EQ(raws[1].dispatch.index, 0);
  EXPECT_EQ(raws[0].length, kDispatchBytes);
  // 46 pages of 246 bytes are 11316 bytes. The first piece is filled completely and the second
  // takes the rest.
  EXPECT_EQ(raws[0].length + raws[1].length, epoch.size());
  Bytes joined(raws[0].dispatch.dat, raws[0].dispatch.dat + raws[0].length);
  joined.insert(joined.end(), raws[1].dispatch.dat, raws[1].dispatch.dat + raws[1].length);
  EXPECT_EQ(joined, epoch);
  for (const RawRecord& r : raws) EXPECT_EQ(r.dispatch.cnt, 3456002u);
  // SetUp does not call this setter, so the rate is set back here for the tests that follow.
  trimble_set_raw_div(DAT_FRQ_1HZ);
}

TEST_F(TrimbleDecoder, EphemerisRepliesAndCorrectionsPassWhole) {
  const Bytes reply = packet(0x55, {1, 5, 0, 9, 9, 9});
  feed(reply);
  ASSERT_EQ(of_id(DAT_ID_EPH).size(), 1u);
  // The packet is passed on with its framing, from start byte to end byte, not just its data.
  EXPECT_EQ(of_id(DAT_ID_EPH)[0].bytes, reply);

  const Bytes cmr = packet(0x93, {0x11, 0x22, 0x33});
  feed(cmr);
  EXPECT_TRUE(of_id(DAT_ID_CMR).empty());  // not subscribed
  library().settings.subdatinfo[DAT_ID_CMR].datfrq = DAT_FRQ_1HZ;
  library().settings.subdatinfo[DAT_ID_SCMR].datfrq = DAT_FRQ_1HZ;
  feed(cmr);
  ASSERT_EQ(of_id(DAT_ID_CMR).size(), 1u);
  EXPECT_EQ(of_id(DAT_ID_CMR)[0].bytes, cmr);
  // One packet serves both subscribed formats, each under its own id.
  EXPECT_EQ(of_id(DAT_ID_SCMR).size(), 1u);
  EXPECT_TRUE(of_id(DAT_ID_CMR2).empty());

  g_refuse = true;
  // A refused publication is reported as UNKNOWN although the packet itself was read correctly.
  EXPECT_EQ(read_one(cmr), PRC_RSLT_UNKNOWN);
  EXPECT_EQ(read_one(reply), PRC_RSLT_UNKNOWN);
}

TEST_F(TrimbleDecoder, ReferenceStationFromBaseRecordOrPositionLessDelta) {
  Bytes base_body{0x08, 'B', 'A', 'S', 'E', 0, 0, 0, 0};
  put<std::uint16_t>(base_body, 7);
  put(base_body, 0.0);
  put(base_body, 0.0);
  put(base_body, 100.0);
  feed(gsof({record(35, base_body)}));
  ASSERT_EQ(of_id(DAT_ID_BASE_POSITION).size(), 1u);
  const auto equator = as<DAT_STRUCT_BASE_POSITION>(of_id(DAT_ID_BASE_POSITION)[0]);
  // At latitude 0 and longitude 0 the x axis passes through the point, so x is the earth's
  // semi-major axis plus the height: 6378137 + 100.
  EXPECT_NEAR(equator.x, 6378237.0, 1e-6);
  EXPECT_NEAR(equator.y, 0.0, 1e-6);
  EXPECT_NEAR(equator.z, 0.0, 1e-6);

  published().clear();
  Bytes nowhere{0x08, 'B', 'A', 'S', 'E', 0, 0, 0, 0};
  put<std::uint16_t>(nowhere, 7);
  // Latitude, longitude and height all zero count as no position, whereas the record above, with a
  // height of 100, is accepted.
  for (int i = 0; i < 3; ++i) put(nowhere, 0.0);
  feed(gsof({record(35, nowhere)}));
  EXPECT_TRUE(published().empty());

  feed(gsof({xyz(3, 1000.0, 2000.0, 3000.0), xyz(6, 10.0, 20.0, 30.0)}));
  ASSERT_EQ(of_id(DAT_ID_BASE_POSITION).size(), 1u);
  const auto station = as<DAT_STRUCT_BASE_POSITION>(of_id(DAT_ID_BASE_POSITION)[0]);
  // The station is the position less the delta: 1000 - 10 = 990, and likewise 1980 and 2970.
  EXPECT_DOUBLE_EQ(station.x, 990.0);
  EXPECT_DOUBLE_EQ(station.y, 1980.0);
  EXPECT_DOUBLE_EQ(station.z, 2970.0);
  published().clear();
  feed(gsof({xyz(3, 1000.0, 2000.0, 3000.0)}));  // the delta belongs to the same message
  EXPECT_TRUE(published().empty());
}

TEST_F(TrimbleDecoder, DopsAndCovariancePassInRecordOrder) {
  Bytes dops;
  // All values differ, so a field read from the wrong offset shows.
  for (float v : {1.5f, 0.9f, 1.2f, 0.7f}) put(dops, v);
  Bytes vcv;
  for (int i = 1; i <= 8; ++i) put(vcv, static_cast<float>(i));
  put<std::uint16_t>(vcv, 12);
  feed(gsof({record(9, dops), record(11, vcv)}));
  const auto dop = as<DAT_STRUCT_DOP>(of_id(DAT_ID_DOP).at(0));
  EXPECT_FLOAT_EQ(dop.pdop, 1.5f);
  EXPECT_FLOAT_EQ(dop.tdop, 0.7f);
  const auto cov = as<DAT_STRUCT_VCV>(of_id(DAT_ID_POSVCV).at(0));
  EXPECT_FLOAT_EQ(cov.rms, 1.0f);
  EXPECT_FLOAT_EQ(cov.varience, 8.0f);
  EXPECT_EQ(cov.epochnum, 12);
}

// A pseudo-terminal in place of a receiver port.
class Port : public ::test::PseudoTerminal {
 public:
  // Raw mode keeps the terminal from altering bytes that look like control characters, such as
  // 0x0D inside a binary packet.
  Port() : PseudoTerminal({.raw = true}) {}
  Bytes take() { return take_bytes(); }
};

TEST_F(TrimbleDecoder, AsksForSatellitesAndForEphemeridesOnTheFullMinute) {
  Port command;
  Port data;
  trimble_ports() = {command.slave(), data.slave(), 15};
  feed(gsof({position_time(1000, 2300, 9, 7)}));
  const Bytes asked = command.take();
  // Six framing bytes and 17 of data. The size is checked first because the next lines index into
  // the packet.
  ASSERT_EQ(asked.size(), 23u);
  EXPECT_EQ(asked[2], 0x64);
  EXPECT_EQ(asked[15], 4);   // every 2 s
  EXPECT_EQ(asked[17], 48);  // satellite detail

  feed(gsof({sv_detail(0, 0, {{5, 0}, {7, 0, false}, {3, 2}})}));
  // 121000 ms is one second past a full minute, so no request goes out; 180000 ms is exactly three
  // minutes.
  feed(raw_page(0x00, 0, 121000, 60));
  EXPECT_TRUE(data.take().empty());
  feed(raw_page(0x00, 0, 180000, 60));
  Bytes requests = packet(0x54, {1, 5, 0});    // GPS 5
  // GLONASS numbers are requested with 51 added, so 3 becomes 54. GPS 7 is missing from the
  // requests because it was not in use.
  append(requests, packet(0x54, {9, 54, 0}));  // GLONASS 3
  EXPECT_EQ(data.take(), requests);
}

// Damaged packets of every kind run clean, and whole ones behind them are decoded again.
TEST_F(TrimbleDecoder, MutatedPacketsRunCleanAndDecodingResumes) {
  track_satellites();
  Bytes clean;
  append(clean, gsof({lat_lon_height(0.5, 2.0, 10.0), position_time(1000, 2300, 9, 7),
                      sigma(0.1f, 0.2f, 0.3f)}));
  append(clean, gsof({sv_detail(0, 0, {{1, 0}, {2, 2}, {193, 4}, {130, 1}})}));
  // The second page never follows, so each round leaves an unfinished list for the next one to
  // meet.
  append(clean, gsof({sv_detail(1, 2, {{1, 0}, {2, 0}})}));
  append(clean, gsof({xyz(3, 1, 2, 3), xyz(6, 1, 1, 1), record(9, Bytes(16, 0x40))}));
  append(clean, raw_page(0x01, 4, 60000, 200));
  append(clean, raw_page(0x11, 4, 60000, 200));
  append(clean, raw_velocity(1.0, -1.0, 0.0));
  append(clean, packet(0x55, {1, 2, 3}));
  append(clean, packet(0x93, {1, 2, 3}));
  // An NMEA sentence and, on the next line, a binary frame starting with 0xD3 also pass through
  // the splitter, so damage can fall where one format meets another.
  append(clean, Bytes{'$', 'G', 'P', 'G', 'G', 'A', ',', '1', '*', '0', '0', '\r', '\n'});
  append(clean, Bytes{0xD3, 0x00, 0x04, 0x3E, 0xD0, 0x00, 0x00, 0x01, 0x02, 0x03});
  library().settings.subdatinfo[DAT_ID_CMR].datfrq = DAT_FRQ_1HZ;
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = clean;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    }
    // A quarter of the rounds are also cut short, possibly to nothing, so the next round may begin
    // inside an unfinished packet.
    if (random() % 4 == 0) damaged.resize(random() % damaged.size());
    for (std::size_t at = 0; at < damaged.size();) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 300, damaged.size() - at);
      feed(Bytes(damaged.begin() + static_cast<long>(at),
                 damaged.begin() + static_cast<long>(at + n)));
      at += n;
    }
  }
  // Most rounds still hold whole positions.
  EXPECT_GT(of_id(DAT_ID_BLH).size(), 1000u);
  // Enough zeros to complete whatever a damaged length still waits for.
  feed(Bytes(1100, 0));
  published().clear();
  track_satellites();
  // Two are sent and one is enough, which leaves room for the first to be lost to what the damaged
  // stream left behind. The latitude of 0.25 cannot be mistaken for the 0.5 sent before.
  for (int i = 0; i < 2; ++i) feed(gsof({lat_lon_height(0.25, 1.0, 5.0)}));
  ASSERT_FALSE(of_id(DAT_ID_BLH).empty());
  EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).back()).b, 0.25);
}

}  // namespace
}  // namespace qz::gnss
