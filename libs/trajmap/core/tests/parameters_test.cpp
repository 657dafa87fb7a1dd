/*
 * Checks how parameter files become typed values, how these override the defaults and how a
 * project's input files are found. The reader tests go through load(), which writes the text to a
 * file and reads it back, so plain and scrambled text take the same path. The server tests check
 * the groups and paths after set-up, and the lookup test builds a small folder tree with
 * controlled file ages.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/parameter_server.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Overwrites the same file at each call. What the reader throws passes through, which the fault
// cases below rely on.
ConfigReader load(const std::string& text) {
  test::write_file("/tmp/params.json", text);
  ConfigReader reader;
  reader.loadFromJSON("/tmp/params.json");
  return reader;
}

TEST(ConfigReader, GivesEachJsonValueItsType) {
  // A whole number that fits an int becomes one, so 2.0 gives 2 but 3000000000 stays a double.
  // Text that starts with a number takes that number, as "0.5m" gives 0.5, yet "99999999999" is
  // too large for an int and stays text. An array of mixed types is kept as its JSON text.
  const std::pair<std::string, ParameterValue> cases[] = {
      {"2.0", 2},
      {"2.5", 2.5},
      {"3000000000", 3e9},
      {"true", true},
      {"null", "null"s},
      {R"("True")", true},
      {R"("1e5")", 1},
      {R"("0.5m")", 0.5},
      {R"("99999999999")", "99999999999"s},
      {R"("/data/a.json")", "/data/a.json"s},
      {"[1, 2]", std::vector<double>{1, 2}},
      {"[true, false]", std::vector<int>{1, 0}},
      {"[]", std::vector<int>{}},
      {R"([1, "a"])", R"([1,"a"])"s},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(load(R"({"a": {"b": )" + json + "}}").getVariant("a.b"), expected) << json;
  }
  // Under this key a 1 is read as a flag, while a 2 stays a number.
  EXPECT_EQ(load(R"({"enabled": 1})").getVariant("enabled"), ParameterValue(true));
  EXPECT_EQ(load(R"({"enabled": 2})").getVariant("enabled"), ParameterValue(2));
  EXPECT_THROW(load("{}").getVariant("a"), std::out_of_range);
}

TEST(ConfigReader, PrintsTheStore) {
  // The keys are out of order here and must be printed sorted.
  const ConfigReader reader = load(R"({"b": [1, 2.5], "a": "x", "c": false})");
  testing::internal::CaptureStdout();
  reader.printAllParameters();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "=== Parameter Server Contents ===\na = \"x\"\nb = [1, 2.5]\nc = false\n"
            "=== End of Parameters ===\n");
}

TEST(ConfigReader, ReadsTheScrambledForm) {
  // Hex digits of either case are accepted, and so is a line break at the end.
  EXPECT_EQ(load("ENC_XOR_HEX_V1\n3c7A5916657a3c\n").get("a", 0), 7);
  // Three digits make no whole bytes, and a line break between digits is refused although one at
  // the end is not. The last case fails only when the content is parsed as JSON.
  const std::pair<std::string, std::string> faults[] = {
      {"ENC_XOR_HEX_V1\n3c7", "hex length is invalid"},
      {"ENC_XOR_HEX_V1\n3c\n7", "non-hex character"},
      {"ENC_XOR_HEX_V1\r\n3c7a", "Failed to parse JSON content from /tmp/params.json"},
  };
  for (const auto& [text, message] : faults) {
    EXPECT_THAT([&] { load(text); }, ThrowsMessage<std::runtime_error>(HasSubstr(message)));
  }
  ::setenv("TRAJMAP_PARAM_KEY", "\x01", 1);
  // The same document under another key: the variable replaces the default. It is unset afterwards
  // so that later tests get the default again.
  EXPECT_EQ(load("ENC_XOR_HEX_V1\n7a2360233b367c").get("a", 0), 7);
  ::unsetenv("TRAJMAP_PARAM_KEY");
}

TEST(ParameterServer, FileOverridesDefaults) {
  test::write_file("/tmp/p.json", R"({"odometry": {"acc_cov": 1, "scene_mode": "indoor"},
      "backend": {"gnss_weight": 1.5}, "enable": {"laserOdometryEnableFlag": 0}})");
  ParameterServer server;
  // A file that does not exist is no error, and the defaults stay.
  server.setSolverParams({.param_file = "/tmp/missing.json"});
  EXPECT_EQ(server.getLaserOdometryParams().acc_cov, 0.2);

  server.setSolverParams({.param_file = "/tmp/p.json"});
  EXPECT_EQ(server.getLaserOdometryParams().acc_cov, 1.0);
  // The file gives text for this integer, so the default 3 is kept.
  EXPECT_EQ(server.getLaserOdometryParams().scene_mode, 3);
  EXPECT_EQ(server.getPgoParams().gnss_weight, 1.5);
  EXPECT_FALSE(server.getEnableParams().laserOdometryEnableFlag);

  test::write_file("/tmp/p.json", "{");
  // Unlike a missing file, a malformed one throws, and the message carries the reader's own error
  // after the server's prefix.
  EXPECT_THAT([&] { server.loadConfig("/tmp/p.json"); },
              ThrowsMessage<std::runtime_error>(
                  HasSubstr("Failed to load config: Failed to load JSON file: ")));
}

TEST(ParameterServer, FindsTheProjectsInputs) {
  test::write_file("/tmp/project/GPS/Rtk/rtk.gga", "");
  test::write_file("/tmp/project/SLAM_DATA/TMP_0.bin", "");
  ParameterServer server;
  server.setSolverParams({.strProjectFolder = "/tmp/project"});
  const PPInputPathParams& paths = server.getPPInputPathParams();
  // The journal does not exist yet, so this is the place where it is expected.
  EXPECT_EQ(paths.syncEventsPath, "/tmp/project/GPS/Time/sync_sensors_events.bin");
  EXPECT_EQ(paths.gnssPath, "/tmp/project/GPS/Rtk/rtk.gga");
  EXPECT_EQ(paths.timeDiffPath, "");

  test::write_file("/tmp/project/post.PosT", "");
  server.loadPPInputPathParams();
  // The .gga file is still there, but .PosT takes precedence. The reference shows the new path
  // without another call to the getter.
  EXPECT_EQ(paths.gnssPath, "/tmp/project/post.PosT");
}

TEST(FileLookup, ChoosesByAgeAndDescendsOnRequest) {
  namespace fs = std::filesystem;
  test::write_file("/tmp/d/new.imr", "");
  test::write_file("/tmp/d/sub/old.imr", "");
  // Both files were written within moments of each other, so the age is set explicitly to make the
  // choice certain.
  fs::last_write_time("/tmp/d/sub/old.imr",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  // With false the oldest file wins and with true the newest; subfolders are searched too.
  EXPECT_EQ(getFileInDict("/tmp/d", ".imr", "", false), "/tmp/d/sub/old.imr");
  EXPECT_EQ(getFileInDict("/tmp/d", ".imr", "", true), "/tmp/d/new.imr");

  std::vector<std::string> files;
  // With false the search stays in the top folder and misses old.imr. A folder that does not exist
  // gives -1.
  EXPECT_EQ(getAllFormatFiles("/tmp/d", files, ".imr", false), 1);
  EXPECT_EQ(getAllFormatFiles("/tmp/none", files, ".imr", true), -1);
}

}  // namespace
}  // namespace SLAM
