/*
 * Checks the shared GNSS routines against fixed constants, small cases solvable by hand, round
 * trips and outside sources. Calendar conversion is compared with the date command, leap seconds
 * with the system's tzdata file and coordinates with CartConvert, so those tests need these
 * installed. The code priority and leap second settings persist after the call that changes them,
 * so the tests that do so check the default behaviour first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {
namespace {

// Collects what a shell command prints. The exit status is dropped, so a failed command shows up
// only through missing text.
std::string run(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    out.append(buffer, got);
  pclose(pipe);
  return out;
}

TEST(Checksums, MatchTheirDefinitions) {
  const auto* abc = reinterpret_cast<const unsigned char*>("abc");
  // The zip-style CRC-32 of "abc" is 0x352441C2, so crc32 cannot be swapped for a library routine
  // of that kind.
  EXPECT_EQ(crc32(abc, 3), 0xCA6598D0u);
  EXPECT_EQ(crc24q(abc, 3), 0x9FF359u);
  EXPECT_EQ(crc16(abc, 3), 0x9DD6u);
  EXPECT_EQ(crc24q(abc, 0), 0u);
}

TEST(Bits, RoundTripSignedAndUnsignedFields) {
  unsigned char buffer[16] = {};
  // The fields cross byte borders: 13 bits from bit 3 end at bit 15, and 22 bits from bit 20 end
  // at bit 41.
  setbitu(buffer, 3, 13, 0x1ABC);
  setbits(buffer, 20, 22, -12345);
  setbitu(buffer, 90, 32, 0xDEADBEEF);
  EXPECT_EQ(getbitu(buffer, 3, 13), 0x1ABCu);
  EXPECT_EQ(getbits(buffer, 20, 22), -12345);
  EXPECT_EQ(getbitu(buffer, 90, 32), 0xDEADBEEFu);
  const unsigned char rtcm[] = {0xD3, 0x00, 0x13};
  EXPECT_EQ(getbitu(rtcm, 14, 10), 19u);
  const unsigned char sign_magnitude[] = {0x85};  // 1 0000101
  // The top bit is only a sign, so the value is -5; two's complement would give -123.
  EXPECT_EQ(getbitg(sign_magnitude, 0, 8), -5.0);
}

// Builds a word with good parity from 24 data bits and the previous word's last two bits.
std::uint32_t encode_word(std::uint32_t data, std::uint32_t previous) {
  constexpr std::uint32_t kMasks[6] = {0xBB1F3480, 0x5D8F9A40, 0xAEC7CD00,
                                       0x5763E680, 0x6BB1F340, 0x8B7A89C0};
  // The previous word's two bits sit in bits 31 and 30, the data in 29 to 6 and the parity in 5 to
  // 0.
  std::uint32_t word = (previous << 30) | (data << 6);
  std::uint32_t parity = 0;
  for (const std::uint32_t mask : kMasks) {
    // Each mask picks the bits whose parity gives one check bit, the first mask ending up in bit
    // 5. The masks are zero in their low six bits, so the shift loses nothing.
    parity = (parity << 1) | static_cast<std::uint32_t>(__builtin_parity((word & mask) >> 6));
  }
  // A set last bit in the previous word means the data is sent inverted. The flip must follow the
  // parity loop, since parity covers the data before inversion.
  if (previous & 1) word ^= 0x3FFFFFC0;
  return word | parity;
}

TEST(Parity, AcceptsGoodWordsAndRefusesFlippedBits) {
  for (const std::uint32_t previous : {0u, 1u, 2u, 3u}) {
    const std::uint32_t word = encode_word(0x8B1234, previous);
    unsigned char data[3] = {};
    ASSERT_EQ(decode_word(word, data), 1) << previous;
    EXPECT_EQ(data[0], 0x8B);
    EXPECT_EQ(data[1], 0x12);
    EXPECT_EQ(data[2], 0x34);
    EXPECT_EQ(decode_word(word ^ 0x100000, data), 0);
  }
}

TEST(Satellites, NumbersAndIdsFollowTheTable) {
  EXPECT_EQ(satno(SYS_QZS, 193), 93);
  // SBAS 120 is satellite 167, so 142 gives 167 + 22 = 189, and 190 belongs to no system.
  EXPECT_EQ(satno(SYS_SBS, 142), 189);
  EXPECT_EQ(satno(SYS_GPS, 33), 0);
  int prn = -1;
  EXPECT_EQ(satsys(190, &prn), SYS_NONE);
  EXPECT_EQ(prn, 0);
  EXPECT_EQ(satsys(110, &prn), SYS_CMP);
  EXPECT_EQ(prn, 8);
  const std::pair<const char*, int> ids[] = {{"G05", 5},   {"R01", 33}, {"J01", 93},
                                             {"120", 167}, {"150", 0},  {"X01", 0}};
  for (const auto& [id, sat] : ids) EXPECT_EQ(satid2no(id), sat) << id;
  for (int sat = 1; sat <= MAXSAT; ++sat) {
    char id[8];
    satno2id(sat, id, sizeof id);
    EXPECT_EQ(satid2no(id), sat) << id;
  }
}

TEST(Codes, TablesAndPriorities) {
  int band = -1;
  EXPECT_STREQ(code2obs(37, &band), "8I");
  EXPECT_EQ(band, 6);
  EXPECT_STREQ(code2obs_PLD(37, &band), "8L");
  EXPECT_STREQ(code2obs(60, &band), "");
  EXPECT_EQ(band, 0);
  EXPECT_EQ(obs2code("5Q", &band), 25);
  EXPECT_EQ(band, 3);
  EXPECT_EQ(getcodepri(SYS_GPS, obs2code("1C", nullptr), ""), 14);
  EXPECT_EQ(getcodepri(SYS_GPS, obs2code("1L", nullptr), ""), 7);
  // An option naming W for GPS band 1 lifts that code to 15 and drops C on the same band to 0,
  // while band 2 keeps its usual priority.
  EXPECT_EQ(getcodepri(SYS_GPS, obs2code("1W", nullptr), "-GL1W"), 15);
  EXPECT_EQ(getcodepri(SYS_GPS, obs2code("1C", nullptr), "-GL1W"), 0);
  EXPECT_EQ(getcodepri(SYS_GPS, obs2code("2P", nullptr), "-GL1W"), 14);
  setcodepri(SYS_GPS, 1, "LC");
  EXPECT_EQ(getcodepri(SYS_GPS, obs2code("1L", nullptr), ""), 14);
}

TEST(Matrices, InverseLeastSquaresAndKalman) {
  double A[9] = {4, 2, 1, 2, 5, 3, 1, 3, 6};
  double inverse[9];
  matcpy(inverse, A, 3, 3);
  ASSERT_EQ(matinv(inverse, 3), 0);
  double product[9];
  matmul("NN", 3, 3, 3, 1.0, A, inverse, 0.0, product);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
  double singular[4] = {1, 2, 2, 4};
  EXPECT_EQ(matinv(singular, 2), -1);
  EXPECT_EQ(singular[3], 4.0);

  // A line y = 2 + 3 t through four points, design matrix transposed.
  const double design[8] = {1, 0, 1, 1, 1, 2, 1, 3};
  const double y[4] = {2, 5, 8, 11};
  double x[2];
  double Q[4];
  ASSERT_EQ(lsq(design, y, 2, 4, x, Q), 0);
  EXPECT_NEAR(x[0], 2.0, 1e-12);
  EXPECT_NEAR(x[1], 3.0, 1e-12);
  EXPECT_EQ(lsq(design, y, 2, 1, x, Q), -1);

  // Only the active state moves.
  double state[2] = {1.0, 0.0};
  double P[4] = {1, 0, 0, 1};
  const double H[2] = {1, 1};
  const double v[1] = {1.0};
  const double R[1] = {1.0};
  ASSERT_EQ(filter(state, P, H, v, R, 2, 1), 0);
  // The second state is exactly 0.0 and is left out. With the first alone the gain is 1 / (1 + 1)
  // = 0.5, so the state becomes 1 + 0.5 * 1 = 1.5 and its variance 0.5; counting both would give a
  // gain of 1/3.
  EXPECT_NEAR(state[0], 1.5, 1e-12);
  EXPECT_EQ(state[1], 0.0);
  EXPECT_NEAR(P[0], 0.5, 1e-12);
  EXPECT_EQ(P[3], 1.0);

  double xs[1];
  double Qs[1];
  const double xf[1] = {1.0}, Qf[1] = {1.0}, xb[1] = {3.0}, Qb[1] = {1.0};
  // Equal variances give the plain mean, (1 + 3) / 2 = 2, with variance 1 / (1 + 1) = 0.5.
  ASSERT_EQ(smoother(xf, Qf, xb, Qb, 1, xs, Qs), 0);
  EXPECT_NEAR(xs[0], 2.0, 1e-12);
  EXPECT_NEAR(Qs[0], 0.5, 1e-12);
}

TEST(Time, CalendarAgreesWithDate) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> seconds(0, 4102444799);  // to the end of 2099
  for (int i = 0; i < 40; ++i) {
    const std::int64_t t = i == 0 ? 951782400 /* 2000-02-29 */ : seconds(random);
    std::istringstream text(
        run("/usr/bin/date -u -d @" + std::to_string(t) + " '+%Y %m %d %H %M %S'"));
    double expected[6];
    for (double& field : expected) text >> field;
    double ep[6];
    time2epoch({t, 0.25}, ep);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(ep[k], expected[k]) << t;
    EXPECT_EQ(ep[5], expected[5] + 0.25) << t;
    const split_time_t back = epoch2time(ep);
    EXPECT_EQ(back.time, t);
    EXPECT_EQ(back.sec, 0.25);
  }
  const double leap_day[] = {2024, 2, 29, 0, 0, 0};
  const double march[] = {2024, 3, 1, 0, 0, 0};
  EXPECT_EQ(timediff(epoch2time(march), epoch2time(leap_day)), 86400.0);
  const double too_early[] = {1969, 12, 31, 0, 0, 0};
  const double too_late[] = {2100, 1, 1, 0, 0, 0};
  EXPECT_EQ(epoch2time(too_early).time, 0);
  EXPECT_EQ(epoch2time(too_late).time, 0);
}

TEST(Time, LeapSecondsAgreeWithTzdata) {
  std::ifstream file("/usr/share/zoneinfo/leapseconds");
  ASSERT_TRUE(file);
  const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int gps_minus_utc = 0;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string word, month, clock, sign;
    double year = 0, day = 0;
    if (!(fields >> word >> year >> month >> day >> clock >> sign) || word != "Leap") continue;
    if (year < 1981) continue;  // before the GPS time scale counted any
    ++gps_minus_utc;
    const double m =
        static_cast<double>(std::find(months.begin(), months.end(), month) - months.begin() + 1);
    const double last_second[] = {year, m, day, 23, 59, 59};
    // One second past 23:59:59 is midnight, since this time count has no 23:59:60. The new offset
    // must hold from there, and the old one still at 23:59:59.
    const split_time_t after = timeadd(epoch2time(last_second), 1.0);
    EXPECT_EQ(timediff(utc2gpst(after), after), gps_minus_utc) << line;
    const split_time_t before = epoch2time(last_second);
    EXPECT_EQ(timediff(utc2gpst(before), before), gps_minus_utc - 1) << line;
    EXPECT_EQ(timediff(gpst2utc(utc2gpst(after)), after), 0.0) << line;
  }
  // Counts the leap seconds listed since 1981; tzdata with a further entry would fail here.
  EXPECT_EQ(gps_minus_utc, 18);
  const double old[] = {1980, 6, 1, 0, 0, 0};
  EXPECT_EQ(timediff(utc2gpst(epoch2time(old)), epoch2time(old)), 0.0);
  setleapsec(20);
  // The forced offset applies even to a 1980 date, where the lookup gave 0 just above. The reset
  // after it keeps 20 from leaking into later tests.
  EXPECT_EQ(timediff(utc2gpst(epoch2time(old)), epoch2time(old)), 20.0);
  setleapsec(0);
}

TEST(Time, WeeksTextAndAngles) {
  int week = 0;
  const split_time_t t = gpst2time(2300, 345600.5);
  EXPECT_EQ(time2gpst(t, &week), 345600.5);
  EXPECT_EQ(week, 2300);
  EXPECT_EQ(timediff(bdt2gpst(gpst2bdt(t)), t), 0.0);
  EXPECT_LT(gpst2time(2300, -0.5).sec, 0.0);
  EXPECT_STREQ(time_str({1709622489, 0.25}, 3), "2024/03/05 07:08:09.250");
  // Rounding 9.9996 to three decimals gives 10.000, so the carry has to reach the whole seconds.
  EXPECT_STREQ(time_str({1709622489, 0.9996}, 3), "2024/03/05 07:08:10.000");
  EXPECT_STREQ(time_str({1709622489, 0.0}, 0), "2024/03/05 07:08:09");
  // 31 + 29 days come before March 1, making it day 61, and noon adds 0.5.
  EXPECT_NEAR(time2doy(epoch2time(std::array<double, 6>{2024, 3, 1, 12, 0, 0}.data())), 61.5, 1e-9);

  // -0.5 and -0.0001 have zero whole degrees, so the sign has to survive without them.
  for (const double angle : {-0.5, -0.0001, -37.25, 12.75, 0.0}) {
    double dms[3];
    deg2dms(angle, dms);
    EXPECT_NEAR(dms2deg(dms), angle, 1e-12) << angle;
  }
}

TEST(Coordinates, AgreeWithCartConvert) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::array<double, 3>> points = {
      {6378137, 0, 0}, {0, 0, 6356752.314245}, {0, 0, -6356752.314245}, {0.001, 0, 6356800}};
  for (int i = 0; i < 30; ++i) {
    const double scale = 6.0e6 + 1.0e6 * unit(random);
    points.push_back({scale * unit(random), scale * unit(random), scale * unit(random)});
  }
  std::string input;
  for (const auto& p : points) {
    char line[128];
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", p[0], p[1], p[2]);
    input += line;
  }
  // The temporary stream closes at the end of the statement, so the file is complete before
  // CartConvert reads it.
  std::ofstream("/tmp/points.txt") << input;
  std::istringstream out(run("CartConvert -r -p 9 < /tmp/points.txt"));
  for (const auto& p : points) {
    double lat_deg, lon_deg, h;
    ASSERT_TRUE(out >> lat_deg >> lon_deg >> h);
    double pos[3];
    ecef2pos(p.data(), pos);
    double expected_pos[3] = {lat_deg * D2R, lon_deg * D2R, h};
    // Both answers go back to metres before they are compared: at a pole any longitude means the
    // same point, so comparing angles could fail on a right result.
    double mine[3], theirs[3];
    pos2ecef(pos, mine);
    pos2ecef(expected_pos, theirs);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mine[k], theirs[k], 1e-4) << p[0] << " " << p[1];
    EXPECT_NEAR(pos[2], h, 1e-4);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mine[k], p[k], 1e-4);
  }
}

TEST(Coordinates, CentreAxisAndNaNEnd) {
  const double centre[3] = {0, 0, 0};
  double pos[3];
  ecef2pos(centre, pos);
  EXPECT_EQ(pos[0], -PI / 2);
  EXPECT_EQ(pos[1], 0.0);
  EXPECT_EQ(pos[2], -RE_WGS84);
  const double equator[3] = {RE_WGS84, 0, 0};
  ecef2pos(equator, pos);
  EXPECT_EQ(pos[0], 0.0);
  EXPECT_EQ(pos[2], 0.0);
  const double broken[3] = {NAN, 1.0, 2.0};
  ecef2pos(broken, pos);  // returns
  EXPECT_TRUE(std::isnan(pos[2]));
}

TEST(Coordinates, EnuRotationAndCovariance) {
  const double origin[3] = {0, 0, 0};
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double e[3];
  // At latitude and longitude 0, up is x, east is y and north is z.
  ecef2enu(origin, x, e);
  EXPECT_NEAR(e[2], 1.0, 1e-15);
  ecef2enu(origin, y, e);
  EXPECT_NEAR(e[0], 1.0, 1e-15);
  const double P[9] = {1, 0, 0, 0, 4, 0, 0, 0, 9};
  double Q[9];
  covenu(origin, P, Q);
  EXPECT_NEAR(Q[0], 4.0, 1e-12);  // east takes y
  EXPECT_NEAR(Q[4], 9.0, 1e-12);  // north takes z
  EXPECT_NEAR(Q[8], 1.0, 1e-12);  // up takes x
  double back[9];
  covecef(origin, Q, back);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(back[i], P[i], 1e-12);
  const double pos[3] = {0.6, -2.0, 100.0};
  const double v[3] = {3.0, -4.0, 5.0};
  double enu[3], ecef[3];
  ecef2enu(pos, v, enu);
  enu2ecef(pos, enu, ecef);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ecef[i], v[i], 1e-12);
}

TEST(Geometry, RangeElevationAndDops) {
  const double receiver_pos[3] = {0.0, 0.0, 0.0};
  double rr[3];
  pos2ecef(receiver_pos, rr);
  const double rs[3] = {rr[0] + 2.0e7, 0.0, 0.0};
  double e[3];
  EXPECT_NEAR(geodist(rs, rr, e), 2.0e7, 1e-6);
  double azel[2];
  EXPECT_NEAR(satazel(receiver_pos, e, azel), PI / 2, 1e-12);
  const double inside[3] = {1000, 0, 0};
  EXPECT_EQ(geodist(inside, rr, e), -1.0);

  const double four[8] = {0, 1.5, PI / 2, 0.3, PI, 0.3, 3 * PI / 2, 0.3};
  double dop[4];
  // Three position unknowns and the clock need four satellites; with three, dop[0] is 0.
  dops(3, four, 0.0, dop);
  EXPECT_EQ(dop[0], 0.0);
  dops(4, four, 0.0, dop);
  // These relations hold for any geometry: total is above position, position above horizontal, and
  // position squared is the sum of horizontal and vertical squared.
  EXPECT_GT(dop[0], dop[1]);
  EXPECT_GT(dop[1], dop[2]);
  EXPECT_NEAR(dop[1] * dop[1], dop[2] * dop[2] + dop[3] * dop[3], 1e-9);
}

}  // namespace
}  // namespace qz::gnss
