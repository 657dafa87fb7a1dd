/*
 * Checks how GNSS logs become RTKPoseData records: NMEA sentences through loadFileGGA and
 * NMEA::RTKProtocol, and a table of solutions through loadFilePosT. Sentences come from the
 * simulator, some altered by withField, and are written under /tmp/project for GNSSDataSolver to
 * load. A GGA carries only a time of day, so several tests turn on how the date of an RMC reaches
 * it. The tests share file paths, so a test has to write its file before it loads it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "libs/trajmap/io/gnss_data_solver.h"
#include "libs/trajmap/io/rtk_protocol.h"
#include "sim/scene/gnss.h"
#include "sim/scene/scene.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

constexpr double kNewYear2027 = 1'798'761'600;  // UTC midnight

// "$" + body + checksum + line end.
std::string sentence(const std::string& body) {
  // The checksum is the XOR of the bytes between '$' and '*', printed as two capital hex digits.
  // The text fills six bytes of the buffer: '*', two digits, CR, LF and the closing zero.
  unsigned char sum = 0;
  for (const char c : body) sum ^= c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "*%02X\r\n", sum);
  return '$' + body + checksum;
}

// Drops the '$' and stops before the '*': in "$AB*03" the '*' is at 3, so the two characters from
// 1 on are kept.
std::string bodyOf(const std::string& whole) { return whole.substr(1, whole.find('*') - 1); }

// The sentence with its field `number` (the type is field 0) replaced.
std::string withField(const std::string& whole, int number, const std::string& value) {
  std::string body = bodyOf(whole);
  std::size_t begin = 0;
  // Each step moves past one comma. The sentence must have at least `number` of them: a failed
  // find returns npos, and npos + 1 wraps to 0, back at the type.
  for (int i = 0; i < number; ++i) begin = body.find(',', begin) + 1;
  // The last field has no comma after it, so npos is brought down to the body's length.
  const std::size_t end = std::min(body.find(',', begin), body.size());
  return sentence(body.replace(begin, end - begin, value));
}

std::vector<RTKPoseData> loadGga(const std::string& text) {
  test::write_file("/tmp/project/a.gga", text);
  GNSSDataSolver solver("/tmp/project/a.gga");
  EXPECT_TRUE(solver.loadFileGGA());
  return solver.records();
}

// Ten seconds at 10 Hz across UTC midnight. Each epoch's GGA comes before its RMC, so the first
// fixes of the new day are read while the last date is the old one's; a few times have a single
// fraction digit, and every seventh sentence is damaged.
std::string midnightFile() {
  const sim::Scene scene = sim::Scene(sim::yard()).starting_at(kNewYear2027 - 8);
  // This RMC, 5.1 s before midnight, gives the old day's date; without it the first GGA would have
  // none.
  std::string text = sim::rmc_sentence(sim::gnss_fix(scene, kNewYear2027 - 5.1));
  int count = 0;
  for (int epoch = 0; epoch < 100; ++epoch) {
    // Epoch 50 is midnight itself (-5 + 50 * 0.1 = 0), and its GGA is read before any RMC has the
    // new date.
    const sim::GnssFix fix = sim::gnss_fix(scene, kNewYear2027 - 5 + epoch * 0.1);
    std::string gga = sim::gga_sentence(fix);
    if (epoch % 3 == 1) {
      // The type and its comma take six characters and the time nine, such as 235955.10. At 10 Hz
      // the last digit is zero, so dropping it leaves the time unchanged.
      const std::string time = bodyOf(gga).substr(6, 9);
      gga = withField(gga, 1, time.substr(0, 8));
    }
    for (std::string line : {gga, sim::rmc_sentence(fix)}) {
      // The fourth character from the end is the first checksum digit. Flipping its lowest bit
      // leaves the fields readable, so only a comparison of checksums can reject the sentence.
      if (++count % 7 == 0) line[line.size() - 4] ^= 1;
      text += line;
    }
  }
  return text;
}

TEST(LoadFileGGA, AgreesWithAnIndependentParserAcrossMidnight) {
  const std::string text = midnightFile();
  // Has to run before the Python script, which reads the file that loadGga writes.
  const std::vector<RTKPoseData> records = loadGga(text);

  // Time of day, latitude, longitude and height of each valid GGA.
  const std::string reference = test::output_of(
      "python3 -c \"import pynmea2\n"
      "for line in open('/tmp/project/a.gga', newline=''):\n"
      "  try: s = pynmea2.parse(line.strip(), check=True)\n"
      "  except pynmea2.ParseError: continue\n"
      "  if s.sentence_type != 'GGA' or s.gps_qual == 0: continue\n"
      "  t = s.timestamp\n"
      "  day = t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6\n"
      "  print('%.4f %.12f %.12f %.5f' % (day, s.latitude, s.longitude,"
      " s.altitude + float(s.geo_sep)))\n"
      "\"");
  std::istringstream lines(reference);
  std::size_t compared = 0;
  for (double day, latitude, longitude, height; lines >> day >> latitude >> longitude >> height;
       ++compared) {
    // Stops the test before the index below could run past the end of the records.
    ASSERT_LT(compared, records.size());
    const RTKPoseData& record = records[compared];
    // Times after noon belong to 31 December: 86395 s becomes five seconds before the new year.
    // The rest, from 0 to 4.9 s, belong to 1 January.
    const double expected = day > 43200 ? kNewYear2027 - 86400 + day : kNewYear2027 + day;
    EXPECT_NEAR(record.time, expected, 1e-3) << compared;
    EXPECT_NEAR(record.latitude, latitude, 1e-9);
    EXPECT_NEAR(record.longitude, longitude, 1e-9);
    EXPECT_NEAR(record.height, height, 1e-4);
    EXPECT_EQ(record.solutionType, 4);
    EXPECT_FLOAT_EQ(record.dop[2], 0.7f);
  }
  EXPECT_EQ(compared, records.size());
  // Of the 100 GGA, 14 are damaged.
  EXPECT_EQ(compared, 86u);
}

TEST(LoadFileGGA, FailsOnlyWhenTheFileCannotBeOpened) {
  GNSSDataSolver missing("/tmp/project/missing.gga");
  EXPECT_FALSE(missing.loadFileGGA());
  EXPECT_TRUE(missing.records().empty());

  // Sentences without a fix, or without a date before the end.
  for (const std::string& text : {std::string(), std::string("garbage\r\n$GNGGA,,,\r\n"),
                                  sim::gga_sentence({.time = kNewYear2027 + 1, .quality = 0}),
                                  sim::gga_sentence({.time = kNewYear2027 + 1}) +
                                      sim::gga_sentence({.time = kNewYear2027})}) {
    // Such files still load with success, which loadGga checks; they just give no records. The
    // last one has two good fixes but no RMC to date them.
    EXPECT_TRUE(loadGga(text).empty());
  }
}

TEST(RTKProtocol, DatesFixesOnlyFromAValidDate) {
  const sim::GnssFix fix{.time = kNewYear2027 + 3600.25, .position = {30.5, 114.4, 25}};
  const std::string gga = sim::gga_sentence(fix), rmc = sim::rmc_sentence(fix);
  // Day, month and year have two digits each, so 010127 is 1 January 2027. The others have day 0,
  // day 32, month 13, month 0, no text, four digits and a letter.
  const struct {
    std::string date;
    bool valid;
  } dates[] = {{"010127", true},  {"000127", false}, {"320127", false}, {"011327", false},
               {"010027", false}, {"", false},       {"0101", false},   {"01012x", false}};
  for (const auto& [date, valid] : dates) {
    NMEA::RTKProtocol protocol;
    // An RMC gives -1 here whether its date is good or bad. The GGA after it shows the difference:
    // 0 means that a dated fix is ready.
    EXPECT_EQ(protocol.selectRTKProtocol(withField(rmc, 9, date)), -1);
    EXPECT_EQ(protocol.selectRTKProtocol(gga), valid ? 0 : -1) << date;
    if (valid) {
      EXPECT_DOUBLE_EQ(protocol.fix().time, fix.time);
    }

    // A bad date later keeps the last good one.
    // The first good date completes the fix that waits for one.
    EXPECT_EQ(protocol.selectRTKProtocol(rmc), valid ? -1 : 0);
    EXPECT_DOUBLE_EQ(protocol.fix().time, fix.time);
    EXPECT_EQ(protocol.selectRTKProtocol(withField(rmc, 9, date)), -1);
    EXPECT_EQ(protocol.selectRTKProtocol(gga), 0);
    EXPECT_DOUBLE_EQ(protocol.fix().time, fix.time);
  }
}

TEST(RTKProtocol, TakesAnyNumberOfFractionDigitsToTheMillisecond) {
  // 45296 s is 12:34:56 (12 * 3600 + 34 * 60 + 56), the time in the texts below. The negative
  // position also checks the signs of south and west.
  const sim::GnssFix fix{.time = kNewYear2027 + 45296, .position = {-30.5, -114.4, 25}};
  const std::string rmc = sim::rmc_sentence(fix), gga = sim::gga_sentence(fix);
  // Digits after the third are cut, not rounded: .1259 has to give 0.125, since 0.126 would miss
  // the tolerance of 1e-6.
  const std::pair<std::string, double> times[] = {{"123456", 0},         {"123456.", 0},
                                                  {"123456.5", 0.5},     {"123456.25", 0.25},
                                                  {"123456.125", 0.125}, {"123456.1259", 0.125}};
  for (const auto& [text, fraction] : times) {
    NMEA::RTKProtocol protocol;
    protocol.selectRTKProtocol(rmc);
    ASSERT_EQ(protocol.selectRTKProtocol(withField(gga, 1, text)), 0) << text;
    EXPECT_NEAR(protocol.fix().time, kNewYear2027 + 45296 + fraction, 1e-6) << text;
    EXPECT_NEAR(protocol.fix().latitude, -30.5, 1e-9);
    EXPECT_NEAR(protocol.fix().longitude, -114.4, 1e-9);
  }
  // Five digits before the point, seven digits, colons, a minus sign and a second point.
  for (const char* bad : {"12345.5", "1234567", "12:34:56", "-23456", "123456.5.5"}) {
    NMEA::RTKProtocol protocol;
    protocol.selectRTKProtocol(rmc);
    protocol.selectRTKProtocol(withField(gga, 1, bad));
    // Without a time of day the fix lies at the start of the date.
    EXPECT_NEAR(protocol.fix().time, kNewYear2027, 1e-6) << bad;
  }
}

// Three heading lines that must give no record. The data rows below follow the 14 columns of the
// second one.
constexpr char kPosTHeader[] =
    "Project: a\n"
    "UTCTime Latitude Longitude H-Ell X Y Z SDHoriz SDHeight Q Sats Status PDOP HDOP\n"
    "(sec) (deg) (deg) (m) (m) (m) (m) (m) (m)\n";

TEST(LoadFilePosT, SkipsLinesWithTooFewFieldsOrNoNumbers) {
  // Only the first and last rows are whole. Of those between, one ends after three fields, one has
  // a letter for the longitude, one has nan as its HDOP and one is empty.
  test::write_file("/tmp/project/a.PosT",
                   std::string(kPosTHeader) +
                       "1798761601.5 30.5 114.4 25.5 0 0 0 0.01 0.02 1 20 Fixed 1.1 0.7\r\n"
                       "1798761601.6 30.5 114.4\n"
                       "1798761601.7 30.5 x 25.5 0 0 0 0.01 0.02 1 20 Fixed 1.1 0.7\n"
                       "1798761601.8 30.5 114.4 25.5 0 0 0 0.01 0.02 1 20 Fixed 1.1 nan\n"
                       "\n"
                       "1798761601.9 -30.5 -114.4 20 0 0 0 0.01 0.02 1 20 Float 1.1 0.9\n");
  GNSSDataSolver solver("/tmp/project/a.PosT");
  ASSERT_TRUE(solver.loadFilePosT());
  ASSERT_EQ(solver.records().size(), 2u);
  EXPECT_DOUBLE_EQ(solver.records()[0].time, 1798761601.5);
  // The type follows the Status word, not Q: both rows have Q 1, yet Fixed gives 4 and Float gives
  // 5.
  EXPECT_EQ(solver.records()[0].solutionType, 4);
  EXPECT_DOUBLE_EQ(solver.records()[1].longitude, -114.4);
  EXPECT_EQ(solver.records()[1].solutionType, 5);
  EXPECT_FLOAT_EQ(solver.records()[1].dop[2], 0.9f);

  EXPECT_FALSE(GNSSDataSolver("/tmp/project/missing.PosT").loadFilePosT());
}

TEST(SetDiffTimeToFake, MovesFixesOntoTheDevicesClock) {
  // From Unix time to GPS seconds counted from week 2400. GPS time began at Unix 315964800 and is
  // 18 leap seconds ahead of UTC. The result, 31276818, is far more than one week, so the reader
  // must not wrap it.
  const double gpsSeconds = kNewYear2027 - (315964800 - 18) - 2400 * 604800.0;
  const auto diffLine = [&](const char* label, double seconds) {
    return std::string(label) + " 2400 " + std::to_string(gpsSeconds + seconds) + '\n';
  };
  test::write_file("/tmp/project/time.diff", diffLine("realTime:", 0) + diffLine("fakeTime:", 100) +
                                                 diffLine("realTime:", 10) +
                                                 diffLine("fakeTime:", 120));
  std::string text;
  // The fix at -1 s comes before the first realTime and is dropped. The one at 1 s moves by 100 to
  // 101, and the one at 11 s by 120 - 10 = 110 to 121.
  for (const double seconds : {-1.0, 1.0, 11.0}) {
    const sim::GnssFix fix{.time = kNewYear2027 + seconds, .position = {30.5, 114.4, 25}};
    text += sim::rmc_sentence(fix) + sim::gga_sentence(fix);
  }
  test::write_file("/tmp/project/a.gga", text);
  GNSSDataSolver solver("/tmp/project/a.gga", "/tmp/project/time.diff");
  ASSERT_TRUE(solver.loadFileGGA());
  // Shifts the records already held, so it comes after loading.
  solver.setDiffTimeToFake();
  ASSERT_EQ(solver.records().size(), 2u);
  EXPECT_NEAR(solver.records()[0].time, kNewYear2027 + 101, 1e-6);
  EXPECT_NEAR(solver.records()[1].time, kNewYear2027 + 121, 1e-6);
}

// Cut and damaged files of every kind give what they hold and nothing more, and never crash.
TEST(GnssFiles, SurviveCutsAndGarbage) {
  const std::string gga = midnightFile();
  const std::string posT = std::string(kPosTHeader) +
                           "1798761601.5 30.5 114.4 25.5 0 0 0 0.01 0.02 1 20 Fixed 1.1 0.7\n";
  const std::string diff = "realTime: 2400 100\nfakeTime: 2400 200\nready\n";
  // The fixed seed repeats the same damage on each run, so a failing trial can be found again.
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    for (const auto& [path, whole] : {std::pair{"/tmp/project/a.gga", gga},
                                      {"/tmp/project/a.PosT", posT},
                                      {"/tmp/project/time.diff", diff}}) {
      // The + 1 lets a cut keep the whole file as well as nothing.
      std::string bytes = whole.substr(0, random() % (whole.size() + 1));
      for (int i = 0; i < 5 && !bytes.empty(); ++i) bytes[random() % bytes.size()] = random();
      // One trial in ten is a run of zero bytes, and another, below, is random throughout.
      if (trial % 10 == 0) bytes.assign(random() % 4096, '\0');
      if (trial % 10 == 5) {
        for (char& byte : bytes) byte = static_cast<char>(random());
      }
      test::write_file(path, bytes);
    }
    GNSSDataSolver nmea("/tmp/project/a.gga", "/tmp/project/time.diff");
    EXPECT_TRUE(nmea.loadFileGGA());
    nmea.setDiffTimeToFake();
    // The undamaged file has 100 GGA, and damage must not add fixes.
    EXPECT_LE(nmea.records().size(), 100u);
    for (const RTKPoseData& record : nmea.records()) {
      EXPECT_TRUE(std::isfinite(record.time) && std::isfinite(record.latitude) &&
                  std::isfinite(record.longitude) && std::isfinite(record.height));
    }
    GNSSDataSolver processed("/tmp/project/a.PosT", "/tmp/project/time.diff");
    EXPECT_TRUE(processed.loadFilePosT());
    EXPECT_LE(processed.records().size(), 1u);
  }
}

}  // namespace
}  // namespace SLAM
