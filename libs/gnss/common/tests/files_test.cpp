// Unpacking by extension, with names that a command line would misread; the navigation file.
#include "libs/gnss/common/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/gnss/common/navigation.h"
#include "libs/gnss/common/records.h"

namespace qz::gnss {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes with the statement, so the text is in the file before the next
// command runs.
void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Runs a fixed shell line inside the test folder to build the archives.
void shell(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

// Gives each test a scratch folder as working directory and a PATH on which a fake crx2rnx is
// found first, then puts both back. Working directory and PATH belong to the whole process, so
// these tests cannot run side by side in threads.
class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("unpack." + std::to_string(::getpid()));
    fs::create_directories(folder_ / "bin");
    old_ = fs::current_path();
    // The tests need relative names: behind an absolute path, a name like -lead.tar.gz would lose
    // its leading dash.
    fs::current_path(folder_);
    // A stand-in for the Hatanaka decompressor: it marks what it converted.
    write("bin/crx2rnx", "#!/bin/sh\nsed 's/^CRX/OBS/'\n");
    fs::permissions("bin/crx2rnx", fs::perms::owner_all);
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((folder_ / "bin").string() + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    // The working directory is left before the folder is deleted, and remove_all also clears what
    // a failed test left behind.
    fs::current_path(old_);
    fs::remove_all(folder_);
  }
  fs::path folder_, old_;
  std::string path_;
};

TEST_F(DataFiles, UnpacksByExtensionWhateverTheNameHolds) {
  // The name holds a space and a semicolon, at which an unquoted shell command would split. Two
  // steps follow: taking off .Z gives .21d, which crx2rnx turns into .21o.
  write("my obs;x.21d", "CRX line\n");
  shell("gzip -c 'my obs;x.21d' > 'my obs;x.21d.Z' && rm 'my obs;x.21d'");
  char out[256];
  ASSERT_EQ(uncompress("my obs;x.21d.Z", out, sizeof out), 1);
  EXPECT_STREQ(out, "my obs;x.21o");
  EXPECT_EQ(read("my obs;x.21o"), "OBS line\n");
  EXPECT_FALSE(fs::exists("my obs;x.21d"));  // made on the way, removed
  EXPECT_TRUE(fs::exists("my obs;x.21d.Z"));

  write("inner.txt", "inside\n");
  // The ./ prefix keeps tar and gzip from taking -lead as options here; uncompress gets the bare
  // name.
  shell(
      "tar -cf ./-lead.tar inner.txt && rm inner.txt && gzip -c ./-lead.tar > ./-lead.tar.gz && "
      "rm ./-lead.tar");
  ASSERT_EQ(uncompress("-lead.tar.gz", out, sizeof out), 1);
  EXPECT_STREQ(out, "-lead");
  EXPECT_EQ(read("inner.txt"), "inside\n");
  EXPECT_FALSE(fs::exists("-lead.tar"));
  EXPECT_TRUE(fs::exists("-lead.tar.gz"));
}

TEST_F(DataFiles, RefusesWhatItCannotDoWhole) {
  char out[256] = "untouched";
  // 0 means there is nothing to unpack and leaves `out` alone; -1 further down means the unpacking
  // could not be done.
  EXPECT_EQ(uncompress("noextension", out, sizeof out), 0);
  EXPECT_EQ(uncompress("notes.txt", out, sizeof out), 0);
  EXPECT_STREQ(out, "untouched");
  write("long-name.gz", "x");
  // "long-name" needs 9 characters and the terminator, more than 8.
  char small[8];
  EXPECT_EQ(uncompress("long-name.gz", small, sizeof small), -1);  // the name would be cut
  EXPECT_FALSE(fs::exists("long-nam"));
  EXPECT_FALSE(fs::exists("long-name"));
  write("whole", std::string(4000, 'a') + "end\n");
  // The gzip header with the stored name takes 10 + 6 = 16 bytes, so keeping 24 cuts into the
  // compressed data itself. No partial output may stay behind, and the archive must.
  shell("gzip -c whole | head -c 24 > broken.gz && rm whole");  // cut short
  EXPECT_EQ(uncompress("broken.gz", out, sizeof out), -1);
  EXPECT_FALSE(fs::exists("broken"));
  EXPECT_TRUE(fs::exists("broken.gz"));
}

TEST_F(DataFiles, TheNavigationFileRoundTrips) {
  std::vector<eph_t> eph(MAXSAT), back(MAXSAT);
  nav_t nav{};
  nav.n = nav.nmax = MAXSAT;
  nav.eph = eph.data();
  const int gps5 = satid2no("G05"), gal11 = satid2no("E11");
  for (const int sat : {gps5, gal11}) {
    eph_t& e = eph[sat - 1];
    e.sat = sat;
    e.iode = 77 + sat;
    e.iodc = 300;
    e.sva = 2;
    e.svh = 0x21;
    e.code = 513;
    e.flag = 1;
    // The quarter second is there to be lost: the file holds whole seconds, and toe.sec is
    // expected back as 0.
    e.toe = {1798329600, 0.25};
    e.toc = {1798329600, 0};
    e.ttr = {1798326000, 0};
    e.A = 26559710.123456789;
    e.sqrtA = 5153.7;
    e.e = 0.0123456789012345;
    e.i0 = 0.97;
    e.OMG0 = -2.1;
    e.omg = 1.234567890123456;
    e.M0 = -0.5;
    e.deln = 4.5e-9;
    e.OMGd = -8.1e-9;
    e.idot = 1.2e-10;
    e.crc = 250.5;
    e.crs = -30.25;
    e.cuc = 1.5e-6;
    e.cus = 7.2e-6;
    e.cic = -1.1e-7;
    e.cis = 2.2e-8;
    e.toes = 345600;
    e.tocs = 345600;
    e.fit = 4;
    e.f0 = -1.234e-4;
    e.f1 = 5.6e-12;
    e.f2 = 0;
    e.tgd[0] = -5.1e-9;
  }
  for (int i = 0; i < 8; ++i) nav.ion_gps[i] = (i + 1) * 1.1e-8;
  nav.utc_gps[0] = 1.2e-9;
  nav.leaps = 18;
  ASSERT_EQ(savenav("nav.txt", &nav), 1);
  {
    // The inner block closes the stream before readnav opens the file. The added blank line and
    // text line must be skipped without failing the read.
    std::ofstream append("nav.txt", std::ios::app);
    append << "\nHEADER,written by hand\n";
  }
  nav_t read_nav{};
  read_nav.n = read_nav.nmax = MAXSAT;
  read_nav.eph = back.data();
  back[0].iode = 99;  // a slot not in the file stays as it was
  ASSERT_EQ(readnav("nav.txt", &read_nav), 1);
  EXPECT_EQ(back[0].iode, 99);
  for (const int sat : {gps5, gal11}) {
    const eph_t& a = eph[sat - 1];
    const eph_t& b = back[sat - 1];
    EXPECT_EQ(b.sat, sat);
    EXPECT_EQ(b.iode, a.iode);
    EXPECT_EQ(b.svh, a.svh);
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.flag, a.flag);
    EXPECT_EQ(b.toe.time, a.toe.time);
    EXPECT_EQ(b.toe.sec, 0.0);
    EXPECT_EQ(b.ttr.time, a.ttr.time);
    // sqrtA and tocs were set above but return as 0: the file does not carry them.
    EXPECT_EQ(b.sqrtA, 0.0);
    EXPECT_EQ(b.tocs, 0.0);
    for (const auto field : {&eph_t::A, &eph_t::e, &eph_t::omg, &eph_t::deln, &eph_t::cis,
                             &eph_t::toes, &eph_t::fit, &eph_t::f0, &eph_t::f1}) {
      EXPECT_NEAR(b.*field, a.*field, std::fabs(a.*field) * 1e-14);
    }
    EXPECT_NEAR(b.tgd[0], a.tgd[0], 1e-22);
  }
  EXPECT_NEAR(read_nav.ion_gps[7], 8.8e-8, 1e-21);
  EXPECT_EQ(read_nav.leaps, 18);
}

TEST(Navigation, RepeatedEphemeridesAreDropped) {
  nav_t nav{};
  nav.n = nav.nmax = 4;
  nav.eph = static_cast<eph_t*>(std::calloc(4, sizeof(eph_t)));
  // Entries 0 and 2 agree in satellite, iode and ttr, so one goes; entry 3 has a new iode and
  // stays. The remaining three come out ordered, satellite 3 first.
  const int sats[] = {5, 3, 5, 5}, iodes[] = {10, 20, 10, 11};
  const long ttrs[] = {200, 100, 200, 300};
  for (int i = 0; i < 4; ++i) {
    nav.eph[i].sat = sats[i];
    nav.eph[i].iode = iodes[i];
    nav.eph[i].ttr.time = ttrs[i];
  }
  nav.ng = nav.ngmax = 1;
  nav.geph = static_cast<geph_t*>(std::calloc(1, sizeof(geph_t)));
  nav.geph[0].sat = satid2no("R03");
  nav.geph[0].frq = 1;
  uniqnav(&nav);
  ASSERT_EQ(nav.n, 3);
  EXPECT_EQ(nav.nmax, 3);
  EXPECT_EQ(nav.eph[0].sat, 3);
  EXPECT_EQ(nav.eph[1].iode, 10);
  EXPECT_EQ(nav.eph[2].iode, 11);
  // uniqnav also fills the wavelength table. GLONASS carriers depend on the channel: channel 1
  // adds one step of 0.5625 MHz to 1602 MHz.
  EXPECT_NEAR(nav.lam[satid2no("R03") - 1][0], CLIGHT / (1602e6 + 0.5625e6), 1e-12);
  EXPECT_NEAR(nav.lam[0][1], CLIGHT / 1227.60e6, 1e-12);
  freenav(&nav, 0x03);
  EXPECT_EQ(nav.eph, nullptr);
  EXPECT_EQ(nav.ng, 0);
}

TEST(Navigation, CarrierWavelengths) {
  const int gps = satid2no("G01"), glo = satid2no("R03"), bds = satid2no("C20");
  EXPECT_NEAR(satwavelen(gps, 0, nullptr), 0.190293672798, 1e-11);
  EXPECT_NEAR(satwavelen(gps, 5, nullptr), CLIGHT / 1191.795e6, 1e-12);
  // A result of 0 means no carrier at that index for that system.
  EXPECT_EQ(satwavelen(gps, 6, nullptr), 0.0);
  EXPECT_EQ(satwavelen(bds, 5, nullptr), 0.0);
  EXPECT_NEAR(satwavelen(bds, 0, nullptr), CLIGHT / 1561.098e6, 1e-12);
  geph_t geph{};
  geph.sat = glo;
  geph.frq = -7;
  nav_t nav{};
  EXPECT_EQ(satwavelen(glo, 0, &nav), 0.0);  // no channel number without an ephemeris
  nav.geph = &geph;
  nav.ng = 1;
  // Channel -7 gives 1602 - 3.9375 = 1598.0625 MHz. Index 2 further down has no channel term.
  EXPECT_NEAR(satwavelen(glo, 0, &nav), CLIGHT / (1602e6 - 7 * 0.5625e6), 1e-12);
  EXPECT_NEAR(satwavelen(glo, 1, &nav), CLIGHT / (1246e6 - 7 * 0.4375e6), 1e-12);
  EXPECT_NEAR(satwavelen(glo, 2, &nav), CLIGHT / 1202.025e6, 1e-12);
  EXPECT_EQ(satwavelen(glo, 3, &nav), 0.0);
}

TEST_F(DataFiles, WildcardsListTheMatchingFiles) {
  for (const char* name : {"b.txt", "A.TXT", ".hidden.txt", "a.txt.bak", "notes.md"})
    write(name, "");
  fs::create_directory("sub");
  write("sub/x1.obs", "");
  std::vector<std::string> buffers(10, std::string(64, '\0'));
  std::vector<char*> paths;
  for (std::string& b : buffers) paths.push_back(b.data());
  // Matching ignores case and covers the whole name, so a.txt.bak is out; .hidden.txt is skipped
  // too. The paths come back sorted.
  ASSERT_EQ(expath("*.txt", paths.data(), 64, 10), 2);
  EXPECT_STREQ(paths[0], "A.TXT");
  EXPECT_STREQ(paths[1], "b.txt");
  ASSERT_EQ(expath("sub/X*.OBS", paths.data(), 64, 10), 1);
  EXPECT_STREQ(paths[0], "sub/x1.obs");
  EXPECT_EQ(expath("*", paths.data(), 64, 2), 2);
  EXPECT_EQ(expath("missing/*", paths.data(), 64, 10), 0);
  createdir("made/file.txt");
  EXPECT_TRUE(fs::is_directory("made"));
}

TEST(Paths, KeywordsAreReplacedByTimeAndNames) {
  const double ep[] = {2024, 3, 5, 7, 8, 9};
  const split_time_t t = epoch2time(ep);
  char out[256];
  // March 5 is day 31 + 29 + 5 = 65 and a Tuesday, 2. Hour 7 is the letter h counting from a for
  // 0, and %ha, %hb and %hc round it down to 06, 06 and 00.
  EXPECT_EQ(
      reppath("%Y/%y/%n/%W/%D/%H/%ha/%hb/%hc/%t/%m%d%h%M%S.%r", out, sizeof out, t, "ROV", ""), 1);
  EXPECT_STREQ(out, "2024/24/065/2304/2/h/06/06/00/00/0305070809.ROV");
  const split_time_t none{};
  // A zero time is fine without time keywords, but %Y then gives -1.
  EXPECT_EQ(reppath("%r/%b.obs", out, sizeof out, none, "ABCD", "BASE"), 1);
  EXPECT_STREQ(out, "ABCD/BASE.obs");
  EXPECT_EQ(reppath("data/%Y.obs", out, sizeof out, none, "", ""), -1);
  // 0 means no keyword was replaced; the path is still copied.
  EXPECT_EQ(reppath("plain.obs", out, sizeof out, t, "", ""), 0);
  EXPECT_STREQ(out, "plain.obs");
  // Three bytes hold two characters and the terminator; the return value does not report the cut.
  EXPECT_EQ(reppath("%r", out, 3, none, "LONGNAME", ""), 1);
  EXPECT_STREQ(out, "LO");

  std::vector<std::string> buffers(30, std::string(64, '\0'));
  std::vector<char*> paths;
  for (std::string& b : buffers) paths.push_back(b.data());
  const double day_start[] = {2024, 3, 5, 0, 0, 0}, day_end[] = {2024, 3, 5, 23, 0, 0};
  const split_time_t ts = epoch2time(day_start), te = epoch2time(day_end);
  // Hours 0 to 23, both ends included, make 24 paths.
  EXPECT_EQ(reppaths("x%h.obs", paths.data(), 64, 30, ts, te, "", ""), 24);
  EXPECT_STREQ(paths[23], "x23.obs");
  EXPECT_EQ(reppaths("x%H.obs", paths.data(), 64, 5, ts, te, "", ""), 5);
  // Without a time keyword the path is the same for each hour and is listed once.
  EXPECT_EQ(reppaths("fixed.obs", paths.data(), 64, 30, ts, te, "", ""), 1);
  EXPECT_EQ(reppaths("x%h.obs", paths.data(), 64, 30, te, ts, "", ""), 0);
}

}  // namespace
}  // namespace qz::gnss
