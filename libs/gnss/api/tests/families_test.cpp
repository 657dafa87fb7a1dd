// One position in every family's own log gives the same record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/neutral_splitter.h"
#include "libs/gnss/api/tests/frames.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/novatel/novatel.h"
#include "libs/gnss/drivers/septentrio/septentrio.h"
#include "libs/gnss/drivers/trimble/tests/packets.h"
#include "libs/gnss/drivers/trimble/trimble.h"
#include "libs/gnss/drivers/unicore/unicore.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"
#include "libs/gnss/drivers/v318/v318.h"
#include "libs/gnss/drivers/zarpo/zarpo.h"

namespace qz::gnss {
namespace {

using test::Bytes;

std::vector<DAT_STRUCT_BLH> g_positions;
std::vector<DAT_STRUCT_PRE> g_precisions;
std::vector<Bytes> g_cmr;

QZ_INT32 recorder(DAT_ID id, const void* data, QZ_INT32 length) {
  if (id == DAT_ID_BLH && length == sizeof(DAT_STRUCT_BLH)) {
    g_positions.push_back(*static_cast<const DAT_STRUCT_BLH*>(data));
  }
  if (id == DAT_ID_PRE && length == sizeof(DAT_STRUCT_PRE)) {
    g_precisions.push_back(*static_cast<const DAT_STRUCT_PRE*>(data));
  }
  if (id == DAT_ID_CMR) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    g_cmr.emplace_back(bytes, bytes + length);
  }
  return 0;
}

constexpr double kLat = 30.123456789, kLon = 114.987654321, kHgt = 21.5;
constexpr float kUnd = 3.25f, kLatDev = 0.03f, kLonDev = 0.04f;

// The 28-byte framing's position log, as the Unicore, zarpo and V318 boards send it.
Bytes position_28() {
  test::BinaryLog log{42, 2300, 345600000};
  return log.size(100)
      .at<std::uint32_t>(32, 50)
      .at<double>(36, kLat)
      .at<double>(44, kLon)
      .at<double>(52, kHgt)
      .at<float>(60, kUnd)
      .at<float>(68, kLatDev)
      .at<float>(72, kLonDev)
      .bytes();
}

Bytes position_n4() {
  test::N4Log log{2118, 2300, 345600000};
  return log.size(168)
      .at<std::uint32_t>(28, 50)
      .at<double>(32, kLat)
      .at<double>(40, kLon)
      .at<double>(48, kHgt)
      .at<float>(56, kUnd)
      .at<float>(64, kLatDev)
      .at<float>(68, kLonDev)
      .bytes();
}

// The SBF geodetic solution: radians and the ellipsoidal height.
Bytes position_sbf() {
  constexpr double kDegToRad = 3.1415926535897932 / 180.0;
  return test::Sbf{4007}
      .size(96)
      .at<std::uint8_t>(14, 4)
      .at<double>(16, kLat * kDegToRad)
      .at<double>(24, kLon * kDegToRad)
      .at<double>(32, kHgt + kUnd)
      .at<float>(40, kUnd)
      .bytes();
}

// GSOF reports: the satellites in use, then the position records in the order the position
// subscription asks for them. Big-endian radians and the ellipsoidal height; sigmas east first.
Bytes position_gsof() {
  namespace trimble = test::trimble;
  constexpr double kDegToRad = 3.1415926535897932 / 180.0;
  std::vector<trimble::Sv> svs;
  for (std::uint8_t prn = 1; prn <= 8; ++prn) svs.push_back({prn, 0});
  Bytes out = trimble::gsof({trimble::sv_detail(0, 0, svs)});
  const Bytes position = trimble::gsof(
      {trimble::lat_lon_height(kLat * kDegToRad, kLon * kDegToRad, kHgt + kUnd),
       trimble::position_time(345600000, 2300, 14, 7), trimble::sigma(kLonDev, kLatDev, 0.05f)});
  out.insert(out.end(), position.begin(), position.end());
  return out;
}

// A block of a later epoch: an SBF position waits for the covariance of its epoch until the
// stream shows that it will not come.
Bytes next_epoch_sbf() {
  test::Sbf block{4001};
  block.tow = 345600100;
  return block.size(32).bytes();
}

struct Family {
  const char* name;
  OEM_TYPE oem;
  gnss_board_type_e board;
  std::function<Bytes()> log;
  std::function<void()> split;
  bool fills_north_east;
  Bytes goes_on = {};  // what a stream that goes on brings before a record may wait no longer
};

std::vector<Family> families() {
  return {
      {"N4", OEM_TYPE_UNICORE, GNSS_BOARD_TYPE__UM980, position_n4, gnss_data_process_unicore_n4_1,
       true},
      {"Unicore", OEM_TYPE_UNICORE, GNSS_BOARD_TYPE__UB482, position_28,
       gnss_data_process_unicore_1, true},
      {"zarpo", OEM_TYPE_ZARPO, GNSS_BOARD_TYPE__MB2, position_28, gnss_data_process_zarpo, false},
      {"V318", OEM_TYPE_ZARPO, GNSS_BOARD_TYPE__V318, position_28,
       [] { gnss_data_process_zarpo_v318_1(1); }, true},
      {"V318R", OEM_TYPE_ZARPO, GNSS_BOARD_TYPE__V318R, position_28,
       [] { gnss_data_process_zarpo_v318_1(2); }, true},
      {"NovAtel", OEM_TYPE_NOVATEL, GNSS_BOARD_TYPE__OEM729, position_28, gnss_data_process_novatel,
       true},
      {"Trimble", OEM_TYPE_TRIMBLE, GNSS_BOARD_TYPE__BD970, position_gsof,
       gnss_data_process_trimble, true},
      {"Septentrio X5", OEM_TYPE_SEPTENTRIO, GNSS_BOARD_TYPE__SEPT_X5, position_sbf,
       gnss_data_process_septentrio_x5, false, next_epoch_sbf()},
  };
}

void init(const Family& family) {
  qz_gnss_set_debug_enable(0);
  gnss_set_sleep_function([](unsigned) {});  // the set-ups find no ports
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = family.oem;
  info.boardtype = family.board;
  info.device_pub_dat = recorder;
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

void feed(const Family& family, const Bytes& bytes) {
  ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data(), static_cast<QZ_UINT32>(bytes.size())), 0);
  family.split();
}

TEST(Families, OneTrackGivesTheSamePositionInEveryFormat) {
  std::mt19937 random(17);
  for (const Family& family : families()) {
    SCOPED_TRACE(family.name);
    init(family);
    g_positions.clear();
    g_precisions.clear();
    Bytes stream;
    for (int epoch = 0; epoch < 20; ++epoch) {
      const Bytes log = family.log();
      stream.insert(stream.end(), log.begin(), log.end());
    }
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 150, stream.size() - at);
      ASSERT_EQ(qz_save_gnss_data_to_buf(stream.data() + at, static_cast<QZ_UINT32>(n)), 0);
      family.split();
      at += n;
    }
    if (!family.goes_on.empty()) feed(family, family.goes_on);
    ASSERT_EQ(g_positions.size(), 20u);
    const double kDegToRad = 3.1415926535897932 / 180.0;
    for (const DAT_STRUCT_BLH& blh : g_positions) {
      // 1 mm on the ground is about 1.6e-10 rad.
      EXPECT_NEAR(blh.b, kLat * kDegToRad, 1.6e-10);
      EXPECT_NEAR(blh.l, kLon * kDegToRad, 1.6e-10);
      EXPECT_NEAR(blh.h, kHgt + kUnd, 1e-3);
    }
    if (family.fills_north_east) {
      EXPECT_FLOAT_EQ(static_cast<float>(g_precisions.at(0).xpre), kLatDev);  // north
      EXPECT_FLOAT_EQ(static_cast<float>(g_precisions.at(0).ypre), kLonDev);  // east
    }
  }
}

// Every bit of a log changed in turn: the damaged log is never published, and the intact one
// behind it always is, once the stream has gone on far enough to show the damaged one's end.
TEST(Families, ADamagedLogIsNeverPublishedAndTheNextOneIs) {
  const Bytes flush(kMessageBytes + 64, 0);
  for (const Family& family : families()) {
    // The Trimble packet's sum was checked before, and its reports are several packets, one of
    // which may be lost alone; its own tests cover it.
    if (family.oem == OEM_TYPE_TRIMBLE) continue;
    SCOPED_TRACE(family.name);
    init(family);
    const Bytes log = family.log();
    std::size_t published_damaged = 0;
    std::size_t intact_lost = 0;
    for (std::size_t bit = 0; bit < log.size() * 8; ++bit) {
      Bytes damaged = log;
      damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      g_positions.clear();
      feed(family, damaged);
      feed(family, log);
      feed(family, flush);
      if (!family.goes_on.empty()) feed(family, family.goes_on);
      // The one intact log gives one record; any more came from the damaged one.
      if (g_positions.empty()) ++intact_lost;
      if (g_positions.size() > 1) published_damaged += g_positions.size() - 1;
    }
    EXPECT_EQ(published_damaged, 0u);
    EXPECT_EQ(intact_lost, 0u);
  }
}

const Family& family_named(std::string_view name) {
  static const std::vector<Family> all = families();
  return *std::ranges::find_if(all, [&](const Family& f) { return f.name == name; });
}

// Runs the brand-neutral splitter `passes` times over what is buffered.
void neutral_passes(const Bytes& bytes, int passes) {
  ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data(), static_cast<QZ_UINT32>(bytes.size())), 0);
  for (int i = 0; i < passes; ++i) gnss_data_process();
}

TEST(NeutralSplitter, ReadsTheFramingOfTheBrandItWasGiven) {
  const struct {
    const char* family;
    std::size_t from_28, from_gsof;
  } kCases[] = {
      {"NovAtel", 1, 0}, {"Unicore", 1, 0},       {"zarpo", 1, 0},
      {"Trimble", 0, 1}, {"Septentrio X5", 0, 0},  // no log of its framing is read
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.family);
    init(family_named(c.family));
    g_positions.clear();
    neutral_passes(position_28(), 200);
    EXPECT_EQ(g_positions.size(), c.from_28);
    g_positions.clear();
    neutral_passes(position_gsof(), 400);
    EXPECT_EQ(g_positions.size(), c.from_gsof);
  }
}

TEST(NeutralSplitter, PublishesCmrForOtherBrandsAndScansItsBytesOn) {
  init(family_named("NovAtel"));
  library().settings.subdatinfo[DAT_ID_CMR].datfrq = DAT_FRQ_1HZ;
  Bytes cmr = {0x02, 0x00, 0x93, 0x04, 0x11, 0x22, 0x33, 0x44, 0x00, 0x03};
  cmr[8] = static_cast<std::uint8_t>(0x00 + 0x93 + 0x04 + 0x11 + 0x22 + 0x33 + 0x44);
  g_cmr.clear();
  g_positions.clear();
  Bytes stream = cmr;
  const Bytes log = position_28();
  stream.insert(stream.end(), log.begin(), log.end());
  neutral_passes(stream, 20);
  ASSERT_EQ(g_cmr.size(), 1u);
  EXPECT_EQ(g_cmr[0], cmr);
  EXPECT_EQ(g_positions.size(), 1u);
  // Skipped one byte, then scanned on through the frame's own bytes.
  EXPECT_EQ(library().primary->committed(), library().primary->end());

  // A damaged data byte fails the sum; a damaged end byte fails though the sum holds.
  for (const std::size_t at : {std::size_t{5}, cmr.size() - 1}) {
    Bytes damaged = cmr;
    damaged[at] ^= 0x01;
    g_cmr.clear();
    neutral_passes(damaged, 20);
    EXPECT_TRUE(g_cmr.empty()) << at;
  }
}

TEST(NeutralSplitter, MovesOnOneBytePerPassPastWhatBeginsNoFrame) {
  const Family& novatel = family_named("NovAtel");
  init(novatel);
  Bytes stream = test::bytes_of("xyz");
  const Bytes log = position_28();
  stream.insert(stream.end(), log.begin(), log.end());
  g_positions.clear();
  ASSERT_EQ(qz_save_gnss_data_to_buf(stream.data(), static_cast<QZ_UINT32>(stream.size())), 0);
  for (std::uint32_t pass = 1; pass <= 3; ++pass) {
    gnss_data_process();
    EXPECT_EQ(library().primary->committed(), pass);
    EXPECT_TRUE(g_positions.empty());
  }
  gnss_data_process();
  EXPECT_EQ(g_positions.size(), 1u);
  // The brand's own splitter takes the same bytes in one pass.
  init(novatel);
  g_positions.clear();
  feed(novatel, stream);
  EXPECT_EQ(g_positions.size(), 1u);
}

}  // namespace
}  // namespace qz::gnss
