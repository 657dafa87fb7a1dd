// The navigation lists' de-duplication and release, the default options, the conversion buffers,
// the trace facility and running plain commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "libs/gnss/common/files.h"
#include "libs/gnss/common/hooks.h"
#include "libs/gnss/common/models.h"
#include "libs/gnss/common/navigation.h"
#include "libs/gnss/common/options.h"
#include "libs/gnss/common/receiver.h"
#include "libs/gnss/common/rinex_buffer.h"
#include "libs/gnss/common/trace.h"
#include "tests/support/files.h"

namespace qz::gnss {
namespace {

namespace fs = std::filesystem;

// Zeroed memory from the C allocator, so fields a test does not set are zero and freenav can
// release the array with free.
template <typename T>
T* allocate(int n) {
  return static_cast<T*>(std::calloc(static_cast<std::size_t>(n), sizeof(T)));
}

TEST(Navigation, SbasEphemeridesSortedAndRepeatsDropped) {
  // make_unique sets the whole structure to zero, so the lists a test does not fill stay null with
  // zero counts.
  auto nav = std::make_unique<nav_t>();
  nav->ns = nav->nsmax = 4;
  nav->seph = allocate<seph_t>(4);
  // Entry 2 repeats entry 0 in satellite and both times. Entry 3 is the same satellite at a later
  // time and must stay.
  const int sats[] = {130, 120, 130, 130};
  const long t0s[] = {100, 100, 100, 160}, tofs[] = {50, 50, 50, 90};
  for (int i = 0; i < 4; ++i) {
    nav->seph[i].sat = satid2no(std::to_string(sats[i]).c_str());
    nav->seph[i].t0.time = t0s[i];
    nav->seph[i].tof.time = tofs[i];
  }
  uniqnav(nav.get());
  ASSERT_EQ(nav->ns, 3);
  // The capacity shrinks with the count. Entries are ordered by satellite, then by time.
  EXPECT_EQ(nav->nsmax, 3);
  EXPECT_EQ(nav->seph[0].sat, satid2no("120"));
  EXPECT_EQ(nav->seph[1].t0.time, 100);
  EXPECT_EQ(nav->seph[2].t0.time, 160);
  // Satellite numbers start at 1, hence the index one lower; 0.19 m is just under the L1
  // wavelength.
  EXPECT_GT(nav->lam[satid2no("120") - 1][0], 0.19);  // the wavelengths were filled too
  // Bit 0x04 selects the SBAS ephemerides alone.
  freenav(nav.get(), 0x04);
  EXPECT_EQ(nav->seph, nullptr);
}

TEST(Navigation, FreenavReleasesOnlyTheKindsAsked) {
  auto nav = std::make_unique<nav_t>();
  nav->n = nav->nmax = 2;
  nav->eph = allocate<eph_t>(2);
  nav->ng = nav->ngmax = 1;
  nav->geph = allocate<geph_t>(1);
  nav->ns = nav->nsmax = 1;
  nav->seph = allocate<seph_t>(1);
  nav->ne = nav->nemax = 1;
  nav->peph = allocate<peph_t>(1);
  nav->nc = nav->ncmax = 1;
  nav->pclk = allocate<pclk_t>(1);
  nav->na = nav->namax = 1;
  nav->alm = allocate<alm_t>(1);
  nav->nt = nav->ntmax = 1;
  nav->tec = allocate<tec_t>(1);
  // A grid entry owns two more arrays, which must be released before the list that points to them.
  nav->tec[0].data = allocate<double>(8);
  nav->tec[0].rms = allocate<float>(8);

  freenav(nav.get(), 0x03);
  EXPECT_EQ(nav->eph, nullptr);
  EXPECT_EQ(nav->n + nav->nmax + nav->ng + nav->ngmax, 0);
  EXPECT_EQ(nav->geph, nullptr);
  EXPECT_NE(nav->seph, nullptr);
  EXPECT_NE(nav->peph, nullptr);
  EXPECT_NE(nav->tec, nullptr);
  // Each of the five remaining counts is still 1.
  EXPECT_EQ(nav->ns + nav->ne + nav->nc + nav->na + nav->nt, 5);

  freenav(nav.get(), 0x7C);  // the leak checker sees whether the grids went too
  for (const void* list : {static_cast<const void*>(nav->seph), static_cast<const void*>(nav->peph),
                           static_cast<const void*>(nav->pclk), static_cast<const void*>(nav->alm),
                           static_cast<const void*>(nav->tec)}) {
    EXPECT_EQ(list, nullptr);
  }
  EXPECT_EQ(nav->ns + nav->nsmax + nav->ne + nav->nemax + nav->nc + nav->ncmax + nav->na +
                nav->namax + nav->nt + nav->ntmax,
            0);
}

TEST(Options, Defaults) {
  const gnss_proc_opts_t& p = gnss_proc_opts_default();
  // Each field is turned into a double so that one loop can compare them all and name the one that
  // differs. The elevation limit is 15 degrees in radians.
  const struct {
    const char* name;
    double value, expected;
  } fields[] = {
      {"mode", double(p.mode), 0},
      {"nf", double(p.nf), 2},
      {"navsys", double(p.navsys), 1},
      {"elmin", p.elmin, 0.2617993877991494},
      {"modear", double(p.modear), 3},
      {"glomodear", double(p.glomodear), 1},
      {"maxout", double(p.maxout), 5},
      {"minfix", double(p.minfix), 10},
      {"ionoopt", double(p.ionoopt), 1},
      {"tropopt", double(p.tropopt), 1},
      {"niter", double(p.niter), 1},
      {"eratio[1]", p.eratio[1], 100},
      {"err[1]", p.err[1], 0.003},
      {"err[4]", p.err[4], 1},
      {"std[2]", p.std[2], 0.3},
      {"prn[3]", p.prn[3], 1e-1},
      {"sclkstab", p.sclkstab, 5e-12},
      {"thresar[1]", p.thresar[1], 0.9999},
      {"thresslip", p.thresslip, 0.05},
      {"maxgdop", p.maxgdop, 30},
      {"snrmask", double(p.snrmask.ena[0] + p.snrmask.ena[1]), 0},
  };
  for (const auto& f : fields) EXPECT_DOUBLE_EQ(f.value, f.expected) << f.name;
  EXPECT_EQ(p.exsats[0], 0);
  EXPECT_EQ(p.anttype[0][0], '\0');

  const gnss_out_opts_t& o = gnss_out_opts_default();
  EXPECT_EQ(o.timef, 1);
  EXPECT_EQ(o.timeu, 3);
  EXPECT_EQ(o.outhead, 1);
  EXPECT_EQ(o.outopt, 1);
  EXPECT_EQ(o.posf + o.times + o.degf + o.datum + o.height + o.geoid + o.trace, 0);
  EXPECT_STREQ(o.sep, " ");
  EXPECT_STREQ(o.prog, "");

  // The table of names ends with a null pointer, which is how its length is found.
  int names = 0;
  while (gnss_format_names[names]) ++names;
  EXPECT_EQ(names, 19);
  EXPECT_STREQ(gnss_format_names[0], "RTCM 2");
  EXPECT_STREQ(gnss_format_names[12], "LEX Receiver");
  EXPECT_STREQ(gnss_format_names[18], "NMEA 0183");
}

TEST(Receiver, ConversionBufferAndLexEntries) {
  auto buf = std::make_unique<rnx_dat_buf_t>();
  // Filled with a nonzero byte so that a field left unset shows. The two flags get values of their
  // own because the initialisation must leave them alone.
  std::memset(buf.get(), 'x', sizeof *buf);
  buf->flag211 = 3;
  buf->flag302 = 4;
  rnx_dat_buf_init(buf.get());
  // A null buffer is accepted and ignored.
  rnx_dat_buf_init(nullptr);
  EXPECT_EQ(buf->cur211, buf->buf211);
  EXPECT_EQ(buf->cur302, buf->buf302);
  EXPECT_EQ(buf->len211 + buf->len302, 0);
  EXPECT_EQ(buf->dat_type, RNX_CONV_DAT_TYPE__NONE);
  EXPECT_EQ(buf->flag211, 3);
  EXPECT_EQ(buf->flag302, 4);
  EXPECT_EQ(buf->buf211[RNX_BUF_BYTES - 1], '\0');
  EXPECT_EQ(buf->buf302[0], '\0');

  auto raw = std::make_unique<raw_t>();
  auto before = std::make_unique<raw_t>();
  std::memset(raw.get(), 0x5A, sizeof *raw);
  // A copy of the filled record; comparing all its bytes afterwards shows that the LEX calls,
  // which return 0, wrote nothing to it.
  std::memcpy(before.get(), raw.get(), sizeof *raw);
  std::uint8_t cmd[16] = {};
  EXPECT_EQ(lex_feed_byte(raw.get(), 0x1A), 0);
  EXPECT_EQ(lex_feed_file(raw.get(), nullptr), 0);
  EXPECT_EQ(lex_make_cmd("CMD", cmd), 0);
  EXPECT_EQ(std::memcmp(raw.get(), before.get(), sizeof *raw), 0);
  EXPECT_EQ(hook_message("%d", 1), 0);
}

class Tracing : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("trace." + std::to_string(::getpid()) + ".txt");
  }
  void TearDown() override {
    traceclose();
    fs::remove(path_);
  }
  std::string text() const { return test::read_file(path_); }
  fs::path path_;
};

TEST_F(Tracing, LevelsPrefixesAndRecords) {
  // Without an open file the record is dropped; it must not turn up in the text matched below.
  trace(0, "before open\n");
  traceopen(path_.c_str());
  trace(0, "zero\n");
  // After opening, the level is 0, so a record of level 1 is left out until tracelevel raises it.
  trace(1, "above the level\n");
  tracelevel(3);
  trace(3, "x=%d\n", 7);
  tracet(2, "timed\n");
  const std::uint8_t bytes[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0};
  // Nine bytes show the grouping: a space follows the eighth. The same bytes at level 4 are above
  // the level and leave no line.
  traceb(3, bytes, 9);
  traceb(4, bytes, 9);
  const double A[] = {1, 2, 3, 4};  // column-major: rows {1, 3} and {2, 4}
  // Two rows and two columns, each number four wide with one decimal after a space.
  tracemat(3, A, 2, 2, 4, 1);
  gnss_obs_rec_t obs{};
  obs.time = epoch2time(std::array<double, 6>{2024, 3, 5, 7, 8, 9.25}.data());
  obs.sat = static_cast<std::uint8_t>(satid2no("G05"));
  obs.rcv = 1;
  obs.L[0] = 1.5;
  obs.P[1] = 2.25;
  obs.LLI[0] = 1;
  obs.code[1] = 14;
  // Signal strength is kept in quarters of a dB-Hz: 180 is printed as 45.0.
  obs.SNR[0] = 180;
  traceobs(3, &obs, 1);
  auto nav = std::make_unique<nav_t>();
  eph_t eph{};
  eph.sat = satid2no("E11");
  eph.toe = obs.time;
  eph.ttr = timeadd(obs.time, -3600.0);
  eph.iode = 42;
  eph.iodc = 7;
  eph.svh = 0x2A;
  // The list borrows a variable on the stack, so freenav must not be called on this structure.
  nav->eph = &eph;
  nav->n = 1;
  nav->ion_gal[3] = 1.5e-3;
  tracenav(3, nav.get());
  traceclose();
  trace(0, "after close\n");

  const std::string t = text();
  // The whole text has to match, so a record that should have been dropped fails the test. The
  // time of the tracet line varies from run to run and is matched by its shape only.
  const std::regex expected(
      "0 zero\n"
      "3 x=7\n"
      "2 [ 0-9]{5}\\.[0-9]{3}: timed\n"
      "0123456789ABCDEF F0\n"
      "  1\\.0  3\\.0\n  2\\.0  4\\.0\n"
      " \\( 1\\) 2024/03/05 07:08:09\\.250 G05 rcv1 +1\\.500 +0\\.000 +0\\.000 +2\\.250 1 0 0 14 "
      "45\\.0 0\\.0\n"
      "\\(  1\\) E11 : 2024/03/05 07:08:09 2024/03/05 06:08:09  42   7 2a\n"
      "(\\(ion\\) 0\\.0000e\\+00 0\\.0000e\\+00 0\\.0000e\\+00 0\\.0000e\\+00\n){2}"
      "\\(ion\\) 0\\.0000e\\+00 0\\.0000e\\+00 0\\.0000e\\+00 1\\.5000e-03\n");
  EXPECT_TRUE(std::regex_match(t, expected)) << t;
}

TEST_F(Tracing, EmptyNameTracesToStandardError) {
  ::testing::internal::CaptureStderr();
  traceopen("");
  trace(0, "to stderr\n");
  traceclose();
  trace(0, "off again\n");
  // The capture holds a single line: closing stops the output to standard error as well.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "0 to stderr\n");
}

TEST_F(Tracing, EarthRotationDumpsItsMatricesAsTheyRead) {
  traceopen(path_.c_str());
  tracelevel(5);
  const double ep[] = {2026, 12, 28, 21, 0, 0}, erpv[4] = {1e-6, 2e-6, 0.1, 0.0};
  double U[9];
  eci2ecef(epoch2time(ep), erpv, U, nullptr);
  traceclose();
  const std::string t = text();
  for (const char* title : {"5 P=\n", "5 N=\n", "5 W=\n", "5 U=\n"}) {
    EXPECT_NE(t.find(title), std::string::npos) << title;
  }
  char rows[512];
  // The matrix is stored by columns but traced by rows, so the first row is U[0], U[3], U[6].
  std::snprintf(rows, sizeof rows, "5 U=\n %15.12f %15.12f %15.12f\n %15.12f %15.12f %15.12f\n",
                U[0], U[3], U[6], U[1], U[4], U[7]);
  EXPECT_NE(t.find(rows), std::string::npos) << t;
}

TEST(Commands, RunAsACommandLine) {
  const fs::path folder = fs::temp_directory_path() / ("cmd." + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path old = fs::current_path();
  // The commands use relative names, so they run in a folder of their own. The old one is put back
  // before the folder is removed, as the setting holds for the whole process.
  fs::current_path(folder);
  const struct {
    const char* line;
    int status;
  } cases[] = {
      {"true", 0},
      {"false", 1},
      {"exit 3", 3},
      {"touch 'a b' && echo hi > out.txt", 0},
      {"no-such-program-here", 127},
  };
  // The result is the exit status itself, so "exit 3" gives 3. Quotes, && and the redirection need
  // a shell, and 127 is the shell's status for a command it cannot find.
  for (const auto& c : cases) EXPECT_EQ(execcmd(c.line), c.status) << c.line;
  EXPECT_TRUE(fs::exists("a b"));
  std::ifstream out("out.txt");
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, "hi");
  EXPECT_EQ(execcmd(nullptr), -1);
  fs::current_path(old);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qz::gnss
