// The readers of antenna calibrations, station lists, ocean loading and earth rotation files, on
// small files in their published layouts, and on damaged copies of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "libs/gnss/common/antennas.h"
#include "libs/gnss/common/earth_rotation.h"
#include "libs/gnss/common/stations.h"
#include "libs/gnss/common/trace.h"
#include "tests/support/files.h"

namespace qz::gnss {
namespace {

namespace fs = std::filesystem;

// A header line: the text padded to column 60, then the label.
std::string label(const std::string& text, const std::string& name) {
  // The text must not exceed 60 characters: the unsigned difference would wrap round and the
  // string constructor would throw.
  return text + std::string(60 - text.size(), ' ') + name + "\n";
}

// Every value takes eight characters with two decimals, in millimetres, after a label that is
// itself eight wide.
std::string noazi(const std::vector<double>& values) {
  std::string line = "   NOAZI";
  char field[16];
  for (const double v : values) {
    std::snprintf(field, sizeof field, "%8.2f", v);
    line += field;
  }
  return line + "\n";
}

// A receiver antenna with two frequencies, a satellite antenna valid from mid-2010, and a block
// that never ends.
std::string antex_file() {
  std::vector<double> ten;
  // Ten values, 0.5 to 5.0, leave nine of the 19 places for the reader to fill; the second
  // frequency gets a full row instead.
  for (int i = 1; i <= 10; ++i) ten.push_back(i * 0.5);
  std::vector<double> nineteen(19, -1.25);
  // The comment line holds the words of a block start, but before column 60 where labels begin, so
  // a reader that searched the whole line would open a false block. G09 carries offsets of 99 that
  // must not turn up in the result.
  return label("     1.4            M", "ANTEX VERSION / SYST") +
         label("a START OF ANTENNA that is not one", "COMMENT") + label("", "END OF HEADER") +
         label("", "START OF ANTENNA") + label("TRM57971.00     NONE", "TYPE / SERIAL NO") +
         label("   G01", "START OF FREQUENCY") +
         label("      1.00      2.00      3.00", "NORTH / EAST / UP") + noazi(ten) +
         label("   G01", "END OF FREQUENCY") + label("   G02", "START OF FREQUENCY") +
         label("     -0.50      0.70     -1.00", "NORTH / EAST / UP") + noazi(nineteen) +
         label("   G02", "END OF FREQUENCY") + label("   G09", "START OF FREQUENCY") +
         label("     99.00     99.00     99.00", "NORTH / EAST / UP") +
         label("   G09", "END OF FREQUENCY") + label("", "END OF ANTENNA") +
         label("", "START OF ANTENNA") +
         label("BLOCK IIF           G05                 G063      2010-022A", "TYPE / SERIAL NO") +
         label("  2010     5    28     0     0    0.0000000", "VALID FROM") +
         label("   G01", "START OF FREQUENCY") +
         label("      1.00      2.00      3.00", "NORTH / EAST / UP") +
         label("   G01", "END OF FREQUENCY") + label("", "END OF ANTENNA") +
         label("", "START OF ANTENNA") + label("NEVER ENDS", "TYPE / SERIAL NO");
}

// A header line, then one antenna of seven lines.
std::string ngs_file() {
  // The bar at index 61 is what marks the header line. In the antenna record, each frequency has a
  // line of north, east and up offsets in millimetres, then ten and nine variations, 19 together.
  return std::string(61, '-') + "|" + " header\n" +
         "AOAD/M_T        JPLA     NGS (  3) 02/11/25\n" + "   1.0   2.0  90.0\n" +
         "   0.0  -0.1  -0.2  -0.3  -0.4  -0.5  -0.6  -0.7  -0.8  -0.9\n" +
         "  -1.0  -1.1  -1.2  -1.3  -1.4  -1.5  -1.6  -1.7  -1.8\n" + "   3.0   4.0 110.0\n" +
         "   0.0   0.1   0.2   0.3   0.4   0.5   0.6   0.7   0.8   0.9\n" +
         "   1.0   1.1   1.2   1.3   1.4   1.5   1.6   1.7   1.8\n";
}

// Each number tells its own place: 3.007 is row 3, column 7. A swapped or shifted element is thus
// seen at once.
std::string blq_line(int row) {
  std::string line = " ";
  char field[16];
  for (int i = 0; i < 11; ++i) {
    std::snprintf(field, sizeof field, " %.5f", row + i * 0.001);
    line += field;
  }
  return line + "\n";
}

// ONSA whole, WETT cut short.
std::string blq_file() {
  // The comment line between the station name and its rows must be skipped without ending the
  // record.
  std::string text = "$$ Ocean loading displacement\n$$\n  ONSA\n$$ Computed by a program\n";
  for (int row = 0; row < 6; ++row) text += blq_line(row);
  text += "  WETT\n";
  for (int row = 0; row < 4; ++row) text += blq_line(row);
  return text;
}

// Two full lines a day apart, then one of five numbers that keeps the rates of the line before.
std::string erp_file() {
  return "version 2\n"
         "MJD      Xpole   Ypole  UT1-UTC    LOD  Xsig  Ysig   UTsig LODsig  Nr Nf Nt  Xrt  Yrt\n"
         "         10**-6\"        .1us    .1us/d    10**-6\"     .1us  .1us/d      10**-6\"/d\n"
         "60000.50  100000  200000 -1000000  10000  10  10  1  1  10  10  10   1000  -2000\n"
         "60001.50  110000  190000 -1010000  12000  10  10  1  1  10  10  10   3000  -4000\n"
         "60002.50  120000  180000 -1020000  14000\n";
}

// Besides the two comment lines, "bad line" has too few fields to be a station; MITO after it
// shows that reading goes on.
std::string pos_file() {
  return "% reference stations\n# lat lon hgt name\n35.0 139.0 50.0 TOKYO0001LONGNAMEXYZ\n"
         "bad line\n36.5 140.5 10.0 MITO\n";
}

class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number in the name keeps test programs that run at the same time out of each
    // other's files.
    folder_ = fs::temp_directory_path() / ("readers." + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Tracing is global, so it is closed here for the next test, and before the folder that holds
    // its file is removed.
    traceclose();
    fs::remove_all(folder_);
  }
  // Writes the text and returns the path by value. Using c_str() on the result directly is good
  // only within the same full expression, as in the calls below.
  std::string file(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    test::write_file(path, text);
    return path.string();
  }
  std::string trace_text() { return test::read_file(folder_ / "trace.txt"); }
  // Tests read the trace back while it is still open, so they depend on each record having reached
  // the file by then.
  void start_trace(int level) {
    traceopen((folder_ / "trace.txt").c_str());
    tracelevel(level);
  }
  fs::path folder_;
};

// Starts as an empty list and frees the array at the end of the scope. Do not copy one: both
// copies would free the same array.
struct PcvList : pcvs_t {
  PcvList() : pcvs_t{} {}
  ~PcvList() { std::free(pcv); }
};

TEST(Antennas, DecodesMillimetresAsMetres) {
  struct Case {
    const char* text;
    int n, count;
    double v[3];
  } const cases[] = {
      {"1 2 3", 3, 3, {0.001, 0.002, 0.003}},
      {"  4.5  ", 3, 1, {0.0045, 0, 0}},
      {"-1.5-2.5 7", 2, 2, {-0.0015, -0.0025, 0}},  // fixed-width fields that touch
      {"1 x 3", 3, 1, {0.001, 0, 0}},
      {"", 3, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Preset to 9 so that places without a number must be written as zero. Reading ends at the
    // first word that is no number, so "1 x 3" counts one, and n caps the count, so the third case
    // leaves its 7 unread.
    double v[3] = {9, 9, 9};
    EXPECT_EQ(decodef(c.text, c.n, v), c.count) << c.text;
    for (int i = 0; i < c.n; ++i) EXPECT_DOUBLE_EQ(v[i], c.v[i]) << c.text << " " << i;
  }
}

TEST_F(Readers, AntexSwapsReceiverOffsetsAndFillsTheZenithRow) {
  PcvList pcvs;
  start_trace(4);
  ASSERT_EQ(readpcv(file("igs.atx", antex_file()).c_str(), &pcvs), 1);
  ASSERT_EQ(pcvs.n, 2);  // the block without its end adds nothing
  const pcv_t& rcv = pcvs.pcv[0];
  EXPECT_EQ(rcv.sat, 0);
  EXPECT_STREQ(rcv.type, "TRM57971.00     NONE");
  // The file gives north, east, up, while receiver offsets are stored as east, north, up: 1.00,
  // 2.00, 3.00 mm becomes 0.002, 0.001, 0.003 m. G01 goes to slot 0 and G02 to slot 1.
  const double east_north_up[] = {0.002, 0.001, 0.003}, slot2[] = {0.0007, -0.0005, -0.001};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(rcv.off[0][i], east_north_up[i]);
    EXPECT_DOUBLE_EQ(rcv.off[1][i], slot2[i]);
    EXPECT_EQ(rcv.off[2][i], 0.0);  // G09 is no slot
  }
  for (int i = 0; i < 19; ++i) {
    // The last value given is repeated up to the end of the row: indices 9 to 18 all hold 5.0 mm.
    EXPECT_DOUBLE_EQ(rcv.var[0][i], (i < 10 ? i + 1 : 10) * 0.5e-3) << i;
    EXPECT_DOUBLE_EQ(rcv.var[1][i], -1.25e-3) << i;
  }
  const pcv_t& sat = pcvs.pcv[1];
  EXPECT_EQ(sat.sat, satid2no("G05"));
  // A satellite's offsets stay in the order of the file, without the swap made for receivers.
  const double xyz[] = {0.001, 0.002, 0.003};
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(sat.off[0][i], xyz[i]);
  const double valid_from[] = {2010, 5, 28, 0, 0, 0};
  EXPECT_EQ(sat.ts.time, epoch2time(valid_from).time);
  // The block has no line for the end of validity; a zero time means that it is open.
  EXPECT_EQ(sat.te.time, 0);
  const std::string traced = trace_text();
  EXPECT_NE(traced.find("4 sat= 0 type=TRM57971.00     NONE code="), std::string::npos);
  EXPECT_NE(traced.find("off=  0.0020   0.0010   0.0030    0.0007  -0.0005  -0.0010\n"),
            std::string::npos);

  PcvList missing;
  // The capital extension still selects the antex reader, as the traced message shows.
  EXPECT_EQ(readpcv((folder_ / "none.ATX").c_str(), &missing), 0);
  EXPECT_NE(trace_text().find("2 antex pcv file open error: "), std::string::npos);
}

TEST_F(Readers, NgsRecordGivesTwoSlots) {
  PcvList pcvs;
  // An extension other than atx leads to the NGS reader.
  ASSERT_EQ(readpcv(file("ant_info.003", ngs_file()).c_str(), &pcvs), 1);
  ASSERT_EQ(pcvs.n, 1);
  const pcv_t& p = pcvs.pcv[0];
  EXPECT_EQ(p.sat, 0);
  EXPECT_EQ(std::string(p.type).rfind("AOAD/M_T        JPLA", 0), 0u);
  const double off0[] = {0.002, 0.001, 0.090}, off1[] = {0.004, 0.003, 0.110};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(p.off[0][i], off0[i]);
    EXPECT_DOUBLE_EQ(p.off[1][i], off1[i]);
  }
  for (int i = 0; i < 19; ++i) {
    // Index 10 comes from the second line of the record, so this also checks that its two lines
    // join without a gap.
    EXPECT_NEAR(p.var[0][i], -0.1e-3 * i, 1e-15) << i;
    EXPECT_NEAR(p.var[1][i], 0.1e-3 * i, 1e-15) << i;
  }
}

TEST_F(Readers, SearchFindsRadomeThenFallsBackToTheAntenna) {
  PcvList pcvs;
  const char* types[] = {"AOAD/M_T        JPLA", "TRM57971.00     TZGD", "TRM57971.00     NONE"};
  for (const char* type : types) {
    pcv_t p{};
    std::snprintf(p.type, sizeof p.type, "%s", type);
    addpcv(&p, &pcvs);
  }
  const double ep[][6] = {
      {2010, 1, 1, 0, 0, 0}, {2015, 1, 1, 0, 0, 0}, {2016, 1, 1, 0, 0, 0}, {2009, 1, 1, 0, 0, 0}};
  pcv_t old{}, current{};
  old.sat = current.sat = satid2no("G05");
  old.ts = epoch2time(ep[0]);
  // The two entries for the satellite meet at the start of 2015; the second has no end. They take
  // indices 3 and 4, after the three receiver antennas.
  old.te = current.ts = epoch2time(ep[1]);
  addpcv(&old, &pcvs);
  addpcv(&current, &pcvs);
  const split_time_t t2016 = epoch2time(ep[2]);

  start_trace(2);
  // The words of the name are matched, not its spacing. The antenna with its radome is looked for
  // first, so index 2 wins although index 1 has the same antenna. Results point into the list's
  // array, so adding an entry can leave them dangling.
  EXPECT_EQ(searchpcv(0, "TRM57971.00 NONE", t2016, &pcvs), &pcvs.pcv[2]);
  EXPECT_EQ(trace_text(), "");
  // No entry has this radome, so the first one with the antenna name is returned and a warning is
  // traced.
  EXPECT_EQ(searchpcv(0, "TRM57971.00   SCIS", t2016, &pcvs), &pcvs.pcv[1]);
  EXPECT_EQ(trace_text(), "2 pcv without radome is used type=TRM57971.00   SCIS\n");
  EXPECT_EQ(searchpcv(0, "AOAD/M_T", t2016, &pcvs), &pcvs.pcv[0]);
  EXPECT_EQ(searchpcv(0, "LEIAR25 NONE", t2016, &pcvs), nullptr);
  // A blank name has no words to match and must not be taken as fitting the first entry.
  EXPECT_EQ(searchpcv(0, "   ", t2016, &pcvs), nullptr);
  EXPECT_EQ(searchpcv(old.sat, "", t2016, &pcvs), &pcvs.pcv[4]);
  // A satellite is found by number and date, whatever the name. The first instant of validity is
  // included.
  EXPECT_EQ(searchpcv(old.sat, "", epoch2time(ep[0]), &pcvs), &pcvs.pcv[3]);
  EXPECT_EQ(searchpcv(old.sat, "", epoch2time(ep[3]), &pcvs), nullptr);
  EXPECT_EQ(searchpcv(satid2no("G06"), "", t2016, &pcvs), nullptr);
}

TEST(Antennas, ListGrowsInSteps) {
  PcvList pcvs;
  pcv_t p{};
  for (int i = 0; i < 300; ++i) {
    p.sat = i;
    addpcv(&p, &pcvs);
  }
  EXPECT_EQ(pcvs.n, 300);
  // Room is taken ahead of need, so an added entry does not as a rule move the array.
  EXPECT_EQ(pcvs.nmax, 512);
  EXPECT_EQ(pcvs.pcv[299].sat, 299);
}

// A list that cannot grow is released whole and the reading goes on.
TEST_F(Readers, ExhaustedListsAreReleased) {
  start_trace(1);
  PcvList pcvs;
  pcvs.pcv = static_cast<pcv_t*>(std::calloc(1, sizeof(pcv_t)));
  // Equal counts force the list to grow, and the new size would pass INT_MAX. The array really
  // holds one entry, so the overflow must be noticed before it is used at the claimed size. It
  // comes from calloc because addpcv frees it.
  pcvs.n = pcvs.nmax = INT_MAX - 10;  // no room left to count
  const pcv_t p{};
  addpcv(&p, &pcvs);
  EXPECT_EQ(pcvs.pcv, nullptr);
  EXPECT_EQ(pcvs.n + pcvs.nmax, 0);
  EXPECT_EQ(trace_text(), "1 addpcv: memory allocation error\n");
  // After the release the counts are zero, so the list can be filled again.
  addpcv(&p, &pcvs);
  EXPECT_EQ(pcvs.n, 1);

  erp_t erp{};
  erp.data = static_cast<erpd_t*>(std::calloc(1, sizeof(erpd_t)));
  // This is 2^30, so doubling it would overflow an int. The reader must drop the list and return
  // 0.
  erp.n = erp.nmax = INT_MAX / 2 + 1;
  EXPECT_EQ(readerp(file("igs.erp", erp_file()).c_str(), &erp), 0);
  EXPECT_EQ(erp.data, nullptr);
  EXPECT_EQ(erp.n + erp.nmax, 0);
}

TEST_F(Readers, StationPositionByNamePrefix) {
  const std::string list = file("stations.pos", pos_file());
  struct Case {
    const char* rcv;
    double lat, lon, hgt;
  } const cases[] = {
      {"MITO", 36.5, 140.5, 10.0},
      {"TOKYO", 35.0, 139.0, 50.0},
      {"TOKYO0001LONGNA", 35.0, 139.0, 50},
      {"TOKYO0001LONGNAM", 0, 0, 0},  // 15 kept
      {"OSAKA", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The preset 9 tells the two failures apart: a station that is not found gives zeros, while a
    // file that cannot be opened leaves the output as it was. Latitude and longitude are turned
    // from degrees to radians.
    double pos[3] = {9, 9, 9};
    readpos(list.c_str(), c.rcv, pos);
    EXPECT_DOUBLE_EQ(pos[0], c.lat * D2R) << c.rcv;
    EXPECT_DOUBLE_EQ(pos[1], c.lon * D2R) << c.rcv;
    EXPECT_DOUBLE_EQ(pos[2], c.hgt) << c.rcv;
  }
  double pos[3] = {1, 2, 3};
  readpos((folder_ / "none.pos").c_str(), "MITO", pos);
  EXPECT_EQ(pos[0], 1.0);
  EXPECT_EQ(pos[2], 3.0);
}

TEST_F(Readers, BlqRecordOfAStation) {
  const std::string blq = file("ocean.blq", blq_file());
  double odisp[66] = {};
  // The case of letters is ignored, and the number after the station name does not hinder the
  // match.
  ASSERT_EQ(readblq(blq.c_str(), "onsa 10402M004", odisp), 1);
  for (int row = 0; row < 6; ++row) {
    for (int i = 0; i < 11; ++i) {
      // The 6 by 11 table is stored by columns: row 3, column 7 is element 3 + 7 * 6 = 45.
      EXPECT_NEAR(odisp[row + i * 6], row + i * 0.001, 1e-12) << row << " " << i;
    }
  }
  start_trace(2);
  double kept[66];
  for (double& v : kept) v = 7.0;
  EXPECT_EQ(readblq(blq.c_str(), "WETT", kept), 0);  // cut short
  // A record without its six rows fails and leaves the caller's array alone.
  EXPECT_EQ(kept[0], 7.0);
  // Unlike the station list, a mere prefix of the name finds nothing here.
  EXPECT_EQ(readblq(blq.c_str(), "ONS", kept), 0);
  EXPECT_NE(trace_text().find("2 no otl parameters: sta=ONS file="), std::string::npos);
  EXPECT_EQ(readblq((folder_ / "none.blq").c_str(), "ONSA", kept), 0);
  EXPECT_NE(trace_text().find("2 blq file open error: file="), std::string::npos);
}

TEST_F(Readers, EarthRotationReadInterpolatedAndExtrapolated) {
  erp_t erp{};
  ASSERT_EQ(readerp(file("igs.erp", erp_file()).c_str(), &erp), 1);
  ASSERT_EQ(erp.n, 3);
  EXPECT_EQ(erp.nmax, 128);
  const erpd_t& e0 = erp.data[0];
  EXPECT_DOUBLE_EQ(e0.mjd, 60000.5);
  // 100000 units of 1e-6 arc seconds are 0.1 arc seconds. UT1-UTC and day length are in units of
  // 1e-7 s, so -1000000 becomes -0.1 s and 10000 becomes 0.001 s.
  EXPECT_DOUBLE_EQ(e0.xp, 0.1 * AS2R);
  EXPECT_DOUBLE_EQ(e0.yp, 0.2 * AS2R);
  EXPECT_DOUBLE_EQ(e0.ut1_utc, -0.1);
  EXPECT_DOUBLE_EQ(e0.lod, 0.001);
  EXPECT_DOUBLE_EQ(e0.xpr, 0.001 * AS2R);
  EXPECT_DOUBLE_EQ(e0.ypr, -0.002 * AS2R);
  EXPECT_DOUBLE_EQ(erp.data[2].xpr, 0.003 * AS2R);  // carried from the line before
  EXPECT_DOUBLE_EQ(erp.data[2].lod, 0.0014);

  // MJD 60000.5 is 2023-02-25 12:00 UTC.
  const auto at_utc = [](double hour_after_noon) {
    const double ep[] = {2023, 2, 25, 12, 0, 0};
    // geterp takes GPS time while the table is in UTC; without the conversion the weights would be
    // off by the leap seconds.
    return utc2gpst(timeadd(epoch2time(ep), hour_after_noon * 3600.0));
  };
  const erpd_t& e1 = erp.data[1];
  double v[4];
  ASSERT_EQ(geterp(&erp, at_utc(6), v), 1);  // a quarter of a day on
  EXPECT_NEAR(v[0], 0.75 * e0.xp + 0.25 * e1.xp, 1e-18);
  EXPECT_NEAR(v[1], 0.75 * e0.yp + 0.25 * e1.yp, 1e-18);
  // A quarter of the way between -0.1 and -0.101 s is -0.10025 s.
  EXPECT_NEAR(v[2], 0.75 * e0.ut1_utc + 0.25 * e1.ut1_utc, 1e-9);
  EXPECT_NEAR(v[3], 0.75 * e0.lod + 0.25 * e1.lod, 1e-12);
  ASSERT_EQ(geterp(&erp, at_utc(-24), v), 1);  // a day before the first
  EXPECT_NEAR(v[0], e0.xp - e0.xpr, 1e-18);
  EXPECT_NEAR(v[1], e0.yp - e0.ypr, 1e-18);
  // Outside the table the nearest entry is carried on by its rates. UT1-UTC falls by the excess
  // day length each day, hence the opposite sign: one day earlier it is -0.1 + 0.001 = -0.099 s.
  EXPECT_NEAR(v[2], e0.ut1_utc + e0.lod, 1e-9);
  EXPECT_DOUBLE_EQ(v[3], e0.lod);
  const erpd_t& e2 = erp.data[2];
  ASSERT_EQ(geterp(&erp, at_utc(48 + 12), v), 1);  // half a day after the last
  EXPECT_NEAR(v[0], e2.xp + 0.5 * e2.xpr, 1e-18);
  EXPECT_NEAR(v[2], e2.ut1_utc - 0.5 * e2.lod, 1e-9);

  // This list borrows the array of erp, so only erp's pointer is freed.
  erp_t one{1, 1, erp.data};  // one entry: extrapolated on both sides
  ASSERT_EQ(geterp(&one, at_utc(12), v), 1);
  EXPECT_NEAR(v[0], e0.xp + 0.5 * e0.xpr, 1e-18);
  ASSERT_EQ(geterp(&one, at_utc(-12), v), 1);
  EXPECT_NEAR(v[0], e0.xp - 0.5 * e0.xpr, 1e-18);
  const erp_t empty{};
  EXPECT_EQ(geterp(&empty, at_utc(0), v), 0);
  std::free(erp.data);

  erp_t none{};
  EXPECT_EQ(readerp((folder_ / "none.erp").c_str(), &none), 0);
  EXPECT_EQ(none.data, nullptr);
}

// Cut, overwritten and inserted bytes: every reader gets through with its lists consistent.
TEST_F(Readers, DamagedFilesAreReadSafely) {
  const std::pair<const char*, std::string> originals[] = {{"a.atx", antex_file()},
                                                           {"b.003", ngs_file()},
                                                           {"c.blq", blq_file()},
                                                           {"d.erp", erp_file()},
                                                           {"e.pos", pos_file()}};
  // The fixed seed repeats the same damage in every run, so a failure can be reproduced.
  std::mt19937 random(20261228);
  for (const auto& [name, original] : originals) {
    for (int round = 0; round < 150; ++round) {
      std::string text = original;
      std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
      // The three kinds of damage overlap: round 15 is cut, has 15 % 7 = 1 byte overwritten and
      // gets the insertion. A cut may leave nothing, hence the check for empty text before the
      // remainder below.
      if (round % 3 == 0) text.resize(at(random));
      for (int k = round % 7; k > 0 && !text.empty(); --k) {
        text[at(random) % text.size()] = static_cast<char>(random());
      }
      // The remainder is taken by size + 1 so that the run can also land at the very end, and so
      // that empty text does not divide by zero.
      if (round % 5 == 0) text.insert(at(random) % (text.size() + 1), std::string(300, 'x'));
      const std::string path = file(name, text);
      PcvList pcvs;
      // Every reader gets every file, so each also meets the formats of the others. Both antenna
      // readers add to the same list.
      readantex(path.c_str(), &pcvs);
      readngspcv(path.c_str(), &pcvs);
      ASSERT_LE(pcvs.n, pcvs.nmax);
      for (int i = 0; i < pcvs.n; ++i) {
        // Each name must end within its field; a missing terminator would let later string calls
        // run on.
        ASSERT_LT(std::strlen(pcvs.pcv[i].type), sizeof pcvs.pcv[i].type);
        ASSERT_LT(std::strlen(pcvs.pcv[i].code), sizeof pcvs.pcv[i].code);
      }
      double odisp[66];
      readblq(path.c_str(), "ONSA", odisp);
      erp_t erp{};
      readerp(path.c_str(), &erp);
      ASSERT_LE(erp.n, erp.nmax);
      double v[4];
      // This is noon on 2023-02-25, the time of the table's first line. When the damage left no
      // entries, geterp gets an empty list.
      geterp(&erp, {1677326400, 0.0}, v);
      std::free(erp.data);
      double pos[3];
      readpos(path.c_str(), "MITO", pos);
    }
  }
}

}  // namespace
}  // namespace qz::gnss
