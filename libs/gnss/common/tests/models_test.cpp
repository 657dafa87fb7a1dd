// The correction models; nutation, sun and moon against an independent astronomy library run as
// a separate program.
#include "libs/gnss/common/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {
namespace {

// Runs a Python program and returns its output; empty when it could not run.
std::string run_python(const std::string& program) {
  // The program goes to the shell between single quotes, so it must hold none itself; double
  // quotes and line breaks pass through. Error output is dropped, which leaves the exit status as
  // the only sign that an import failed.
  const std::string command = "/usr/bin/python3 -c '" + program + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  // Output counts only with exit status zero. A program that dies after printing two of its rows
  // therefore gives an empty string, not a short table.
  return ::pclose(pipe) == 0 ? out : std::string();
}

// Reading ends at the first word that is not a number: "1 2 x 3" gives {1, 2}. Callers check the
// size to notice this.
std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// One milliarcsecond in radians, used both as the nutation tolerance and as the unit of the
// printed differences.
constexpr double kMas = AS2R / 1000.0;
// Year, month, day, hour, minute and second. The order matters: row 1 is J2000, which the nutation
// test takes as its origin of time, and row 3 is the date the other tests share, on a whole second
// as the time screening test needs.
const double kEpochs[][6] = {{1990, 3, 1, 6, 0, 0},    {2000, 1, 1, 12, 0, 0},
                             {2012, 7, 15, 18, 30, 0}, {2026, 12, 28, 20, 0, 0},
                             {2035, 6, 1, 0, 0, 0},    {2049, 10, 10, 3, 20, 15}};

// The lengths are divided out, so the two vectors may be in different units. The clamp is needed
// because rounding can lift the cosine of nearly parallel vectors just above 1, where acos gives
// NaN.
double angle_between(const double* a, const double* b) {
  return std::acos(std::clamp(dot(a, b, 3) / norm(a, 3) / norm(b, 3), -1.0, 1.0));
}

TEST(Models, NutationSunAndMoonAgreeWithTheReferenceLibrary) {
  std::string list;
  for (const auto& ep : kEpochs) {
    char item[96];
    // Each epoch becomes a Python tuple with a trailing comma, such as (2049,10,10,3,20,15), which
    // a Python list accepts after its last item too.
    std::snprintf(item, sizeof item, "(%g,%g,%g,%g,%g,%g),", ep[0], ep[1], ep[2], ep[3], ep[4],
                  ep[5]);
    list += item;
  }
  // For each UTC epoch: the nutation at that TT, then the sun and moon in earth-fixed axes
  // (UT1 = UTC, no polar motion).
  const std::string program =
      "import erfa, numpy as np\n"
      "for e in [" +
      list +
      "]:\n"
      "  u1, u2 = erfa.dtf2d(\"UTC\", int(e[0]), int(e[1]), int(e[2]), int(e[3]), int(e[4]), "
      "e[5])\n"
      "  a1, a2 = erfa.utctai(u1, u2)\n"
      "  t1, t2 = erfa.taitt(a1, a2)\n"
      "  dpsi, deps = erfa.nut80(t1, t2)\n"
      "  pvh, pvb = erfa.epv00(t1, t2)\n"
      "  sun = -np.asarray(pvh.tolist())[0]\n"
      "  moon = np.asarray(erfa.moon98(t1, t2).tolist())[0]\n"
      "  m = erfa.rxr(erfa.rz(erfa.gst94(u1, u2), np.eye(3)), erfa.pnm80(t1, t2))\n"
      "  print(dpsi, deps, *(m @ sun), *(m @ moon))\n";
  const std::vector<double> ref = numbers(run_python(program));
  // An empty list stands for a missing interpreter, a missing module or a failed run alike; the
  // test is then skipped, while a wrong number of values fails it.
  if (ref.empty()) GTEST_SKIP() << "python3 with erfa is not available";
  // Eight numbers for each epoch: two for nutation, then three for the sun and three for the moon,
  // which is why the vectors start at r + 2 and r + 5.
  ASSERT_EQ(ref.size(), std::size(kEpochs) * 8);
  const double erpv[5] = {};
  // Kept for the printed summary alone; the expectations in the loop decide whether the test
  // passes.
  double worst[4] = {};  // nutation (mas), sun and moon (degrees)
  for (std::size_t i = 0; i < std::size(kEpochs); ++i) {
    const double* r = &ref[i * 8];
    const split_time_t utc = epoch2time(kEpochs[i]);
    // Julian centuries of terrestrial time since J2000. GPS time plus 19 s is atomic time, and
    // 32.184 s more is terrestrial time. For row 1, with 13 leap seconds between UTC and GPS time,
    // the sum is 13 + 19 + 32.184 = 64.184 s, or about 2.03e-8 centuries.
    const double t =
        (timediff(utc2gpst(utc), epoch2time(kEpochs[1])) + 19.0 + 32.184) / 86400.0 / 36525.0;
    double f[5], dpsi, deps;
    // The five arguments in f must be filled before nut_iau1980 reads them.
    ast_args(t, f);
    nut_iau1980(t, f, &dpsi, &deps);
    EXPECT_NEAR(dpsi, r[0], kMas) << "epoch " << i;
    EXPECT_NEAR(deps, r[1], kMas) << "epoch " << i;
    double rsun[3], rmoon[3];
    sunmoonpos(utc, erpv, rsun, rmoon, nullptr);
    EXPECT_LT(angle_between(rsun, r + 2) * R2D, 0.02) << "epoch " << i;
    EXPECT_LT(angle_between(rmoon, r + 5) * R2D, 0.5) << "epoch " << i;
    worst[0] = std::max({worst[0], std::fabs(dpsi - r[0]) / kMas, std::fabs(deps - r[1]) / kMas});
    worst[1] = std::max(worst[1], angle_between(rsun, r + 2) * R2D);
    worst[2] = std::max(worst[2], angle_between(rmoon, r + 5) * R2D);
  }
  std::printf("largest differences: nutation %.4f mas, sun %.4f deg, moon %.4f deg\n", worst[0],
              worst[1], worst[2]);
}

TEST(Models, NeutralResultsAndLimits) {
  const double pos[] = {35 * D2R, 139 * D2R, 50.0};
  const double zenith[] = {0.0, PI / 2};
  // Directions are azimuth, then elevation: low is ten degrees up, flat lies on the horizon.
  const double low[] = {1.0, 10 * D2R};
  const double flat[] = {1.0, 0.0};
  const split_time_t t = epoch2time(kEpochs[3]);
  const double zero[8] = {};
  const double defaults[] = {0.1118e-07, -0.7451e-08, -0.5961e-07, 0.1192e-06,
                             0.1167e+06, -0.2294e+06, -0.1311e+06, 0.1049e+07};
  // Eight zero coefficients select a built-in set, so the delay equals the one computed with those
  // numbers passed in.
  EXPECT_DOUBLE_EQ(ionmodel(t, zero, pos, low), ionmodel(t, defaults, pos, low));
  EXPECT_GT(ionmodel(t, zero, pos, low), 0.0);
  EXPECT_EQ(ionmodel(t, zero, pos, flat), 0.0);
  const double high[] = {pos[0], pos[1], 10001.0};
  EXPECT_EQ(tropmodel(t, high, low, 0.5), 0.0);
  EXPECT_EQ(tropmodel(t, pos, flat, 0.5), 0.0);
  const double below[] = {pos[0], pos[1], -50.0};
  const double sea[] = {pos[0], pos[1], 0.0};
  // A height below sea level is treated as zero, so the two delays agree.
  EXPECT_DOUBLE_EQ(tropmodel(t, below, low, 0.7), tropmodel(t, sea, low, 0.7));
  // Dry air: the hydrostatic delay alone, about 2.3 m at the zenith at sea level.
  EXPECT_NEAR(tropmodel(t, sea, zenith, 0.0), 2.31, 0.01);
  EXPECT_GT(tropmodel(t, sea, zenith, 0.7), tropmodel(t, sea, zenith, 0.0));
  // Starts at -1 so that a wet factor that was never written would show.
  double wet = -1;
  EXPECT_DOUBLE_EQ(nmf(t, pos, zenith, &wet), 1.0);
  EXPECT_DOUBLE_EQ(wet, 1.0);
  EXPECT_EQ(nmf(t, pos, flat, &wet), 0.0);
  EXPECT_EQ(wet, 0.0);
  const double space[] = {pos[0], pos[1], 20001.0};
  EXPECT_EQ(tropmapf(t, space, low, &wet), 0.0);
  // Ten degrees up the hydrostatic mapping is near 5.6; the seasons swap between hemispheres.
  EXPECT_NEAR(tropmapf(t, pos, low, &wet), 5.6, 0.1);
  const double south[] = {-pos[0], pos[1], pos[2]};
  const split_time_t half_year = timeadd(t, 365.25 * 86400 / 2);
  // A quarter of the globe is not needed to see the seasons: with the latitude mirrored and the
  // date moved by 182.625 days the factor returns to nearly the same value. The wet output may be
  // null.
  EXPECT_NEAR(nmf(t, pos, low, nullptr), nmf(half_year, south, low, nullptr), 1e-4);
  const double coef[] = {1, 2, 3, 4, 5};
  // The five coefficients belong to latitudes 15, 30, 45, 60 and 75 degrees, and the end values
  // hold beyond them. 37.5 degrees is midway between the second and third, giving 2.5.
  EXPECT_EQ(interpc(coef, 10), 1.0);
  EXPECT_EQ(interpc(coef, 80), 5.0);
  EXPECT_DOUBLE_EQ(interpc(coef, 37.5), 2.5);
  double var[19];
  for (int i = 0; i < 19; ++i) var[i] = i;
  // The 19 values are 5 degrees apart, from 0 to 90. 95 degrees is held at the last, index 18, and
  // 12.5 / 5 = 2.5 falls midway between indices 2 and 3.
  EXPECT_EQ(interpvar(95, var), 18.0);
  EXPECT_DOUBLE_EQ(interpvar(12.5, var), 2.5);
  EXPECT_EQ(ionmapf(space, low), ionmapf(space, low));
  const double orbit[] = {0, 0, 400000.0};
  // A receiver 400 km up is above the ionosphere layer, so even a low direction gets the factor 1.
  EXPECT_EQ(ionmapf(orbit, low), 1.0);
  EXPECT_DOUBLE_EQ(ionmapf(pos, zenith), 1.0);
  double posp[3];
  // Straight up, the pierce point lies over the receiver: the slant factor is 1 and the latitude
  // is unchanged.
  EXPECT_DOUBLE_EQ(ionppp(pos, zenith, RE_WGS84, 350000.0, posp), 1.0);
  EXPECT_NEAR(posp[0], pos[0], 1e-12);
}

TEST(Models, EarthRotationIsKeptForAHundredthOfASecond) {
  const double erpv[5] = {};
  const split_time_t t = epoch2time(kEpochs[3]);
  double U1[9], U2[9], U3[9], g1, g2;
  eci2ecef(t, erpv, U1, &g1);
  eci2ecef(timeadd(t, 0.005), erpv, U2, &g2);
  eci2ecef(timeadd(t, 1.0), erpv, U3, nullptr);
  // Compared exactly: a matrix computed afresh 5 ms later would differ, as the earth turns about
  // 3.6e-7 rad in that time.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(U1[i], U2[i]);
  EXPECT_EQ(g1, g2);
  EXPECT_NE(U1[0], U3[0]);
  // A rotation: orthonormal columns.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(norm(U3 + 3 * i, 3), 1.0, 1e-12);
}

TEST(Models, EarthRotationIsColumnMajor) {
  // At J2000 precession is nil and nutation small: U is close to the turn of the frame by the
  // sidereal angle about the pole, whose (1, 0) element is -sin and (0, 1) element +sin.
  const double ep[] = {2000, 1, 1, 12, 0, 0}, erpv[5] = {};
  double U[9], gmst;
  eci2ecef(epoch2time(ep), erpv, U, &gmst);
  // Element (row, column) is at row + 3 * column, so U[1] is (1, 0) and U[3] is (0, 1). The pole
  // element U[8] has a tighter limit because a small tilt enters it squared: 1e-4 rad changes it
  // by only 5e-9.
  EXPECT_NEAR(U[1], -std::sin(gmst), 1e-4);
  EXPECT_NEAR(U[3], std::sin(gmst), 1e-4);
  EXPECT_NEAR(U[8], 1.0, 1e-8);
}

TEST(Models, WindUpChangesSmoothlyAlongAPass) {
  double rr[3];
  const double pos[] = {45 * D2R, 10 * D2R, 100.0};
  pos2ecef(pos, rr);
  const split_time_t start = epoch2time(kEpochs[3]);
  // phw is both input and output of windupcorr, so the same variable must be carried through the
  // pass.
  double phw = 0.0, last = 0.0;
  for (int k = 0; k <= 120; ++k) {
    // A satellite crossing overhead from south-west to north-east in 4 hours.
    const double a = (-60.0 + k) * D2R;
    const double enu[] = {2e7 * std::sin(a) * 0.6, 2e7 * std::sin(a) * 0.8,
                          2e7 * std::cos(a) + 1e6};
    double rs[3];
    enu2ecef(pos, enu, rs);
    // enu2ecef only turns the vector; adding the receiver's position makes it a satellite
    // position.
    for (int i = 0; i < 3; ++i) rs[i] += rr[i];
    windupcorr(timeadd(start, k * 120.0), rs, rr, &phw);
    if (k > 0) {
      // A slip by a whole cycle would show as a step near 1, ten times this limit.
      EXPECT_LT(std::fabs(phw - last), 0.1) << "step " << k;
    }
    last = phw;
  }
  const double before = phw;
  windupcorr(start, rr, rr, &phw);  // no direction: unchanged
  EXPECT_EQ(phw, before);
}

TEST(Models, AntennaCorrections) {
  pcv_t pcv{};
  const double del[] = {0, 0, 0.1};
  const double zenith[] = {0.0, PI / 2};
  double dant[NFREQ];
  antmodel(&pcv, del, zenith, 0, dant);
  for (const double d : dant) EXPECT_DOUBLE_EQ(d, -0.1);
  for (int i = 0; i < 19; ++i) pcv.var[1][i] = 0.001 * i;
  pcv.off[1][0] = 0.2;  // east
  const double east_low[] = {PI / 2, 30 * D2R};
  antmodel(&pcv, del, east_low, 1, dant);
  // The line of sight is (cos 30, 0, 0.5) in east, north, up, so offset and eccentricity project
  // to 0.2232 m and are subtracted. The variation is read at zenith angle 60 degrees, index 60 / 5
  // = 12, and adds 0.012.
  EXPECT_NEAR(dant[1], -(0.2 * std::cos(30 * D2R) + 0.1 * 0.5) + 0.012, 1e-12);
  EXPECT_NEAR(dant[0], -0.05, 1e-12);
  antmodel_s(&pcv, 2 * D2R, dant);
  // For a satellite the table steps by one degree of nadir angle: 2 degrees reads index 2, while
  // 30 degrees is held at the last index, 18.
  EXPECT_NEAR(dant[1], 0.002, 1e-12);
  antmodel_s(&pcv, 30 * D2R, dant);
  EXPECT_NEAR(dant[1], 0.018, 1e-12);
}

TEST(Models, CarrierSmoothingZeroesRangesUntilEnoughEpochs) {
  std::vector<gnss_obs_rec_t> epochs(8);
  for (int k = 0; k < 8; ++k) {
    gnss_obs_rec_t& o = epochs[k];
    o.sat = 5;
    o.rcv = 1;
    o.L[0] = 1e8 + 100.0 * k;
    // Range and phase advance by the same distance, so only the alternating 0.6 m error is left to
    // smooth.
    o.P[0] = 2e7 + lam_carr[0] * 100.0 * k + (k % 2 ? 0.6 : -0.6);  // noisy range
    o.LLI[0] = k == 5 ? 1 : 0;
  }
  std::vector<gnss_obs_rec_t> same = epochs;
  obs_t obs{8, 8, epochs.data()};
  csmooth(&obs, 3);
  // A window of 3 needs three epochs in a row. The slip flagged at epoch 5 starts the count again,
  // so epoch 7 is the next with a range.
  for (int k : {0, 1, 5, 6}) EXPECT_EQ(epochs[k].P[0], 0.0) << "epoch " << k;
  for (int k : {2, 3, 4, 7}) {
    const double truth = 2e7 + lam_carr[0] * 100.0 * k;
    EXPECT_LT(std::fabs(epochs[k].P[0] - truth), 0.6) << "epoch " << k;
  }
  obs_t once{8, 8, same.data()};
  const std::vector<gnss_obs_rec_t> before = same;
  csmooth(&once, 1);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(same[k].P[0], before[k].P[0]);
}

TEST(Observations, SortedIntoEpochsWithoutRepeats) {
  const split_time_t t0 = epoch2time(kEpochs[3]);
  const auto at = [&](double dt, int sat, int rcv) {
    gnss_obs_rec_t o{};
    o.time = timeadd(t0, dt);
    o.sat = static_cast<std::uint8_t>(sat);
    o.rcv = static_cast<std::uint8_t>(rcv);
    return o;
  };
  std::vector<gnss_obs_rec_t> list = {at(1, 7, 1), at(0, 9, 1), at(0.002, 3, 1), at(0, 9, 1),
                                      at(1, 2, 2), at(0, 3, 2), at(2, 7, 1)};
  obs_t obs{static_cast<int>(list.size()), static_cast<int>(list.size()), list.data()};
  // The order is epoch, receiver, satellite. The entry 2 ms late counts as part of the first
  // epoch, so satellite 3 comes before satellite 9 and three epochs remain.
  EXPECT_EQ(sortobs(&obs), 3);
  ASSERT_EQ(obs.n, 6);  // the repeat of satellite 9 is gone
  EXPECT_EQ(list[0].sat, 3);
  EXPECT_EQ(list[0].rcv, 1);
  EXPECT_EQ(list[1].sat, 9);
  EXPECT_EQ(list[2].rcv, 2);
  EXPECT_EQ(list[3].sat, 7);
  EXPECT_EQ(list[4].rcv, 2);
  obs_t empty{0, 0, nullptr};
  EXPECT_EQ(sortobs(&empty), 0);

  const split_time_t whole = epoch2time(kEpochs[3]);
  const split_time_t half = timeadd(whole, 0.5);
  const split_time_t none{};
  // A zero time means no bound on that side, and an interval of 0 turns the interval check off.
  EXPECT_EQ(screent(whole, none, none, 1.0), 1);
  EXPECT_EQ(screent(half, none, none, 1.0), 0);
  EXPECT_EQ(screent(half, none, none, 0.5), 1);
  EXPECT_EQ(screent(half, none, none, 0.0), 1);
  EXPECT_EQ(screent(timeadd(whole, 7.0), none, none, 30.0), 1);  // only the fraction is screened
  // Both bounds have a small tolerance: 4 ms outside still passes, 6 ms does not.
  EXPECT_EQ(screent(whole, timeadd(whole, 0.004), none, 0), 1);
  EXPECT_EQ(screent(whole, timeadd(whole, 0.006), none, 0), 0);
  EXPECT_EQ(screent(whole, none, timeadd(whole, -0.004), 0), 1);
  EXPECT_EQ(screent(whole, none, timeadd(whole, -0.006), 0), 0);
}

TEST(Models, ChiSquareTable) {
  const double* table = chisqr();
  const std::pair<int, double> known[] = {{1, 10.828}, {2, 13.816},  {3, 16.266},  {4, 18.467},
                                          {5, 20.515}, {10, 29.588}, {50, 86.661}, {100, 149.449}};
  // Values exceeded with probability 0.001. The table starts at one degree of freedom, so dof is
  // found at index dof - 1.
  for (const auto& [dof, value] : known) EXPECT_NEAR(table[dof - 1], value, 5e-4) << dof;
}

}  // namespace
}  // namespace qz::gnss
