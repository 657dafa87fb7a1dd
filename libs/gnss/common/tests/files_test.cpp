// Unpacking by extension, with names that a command line would misread.
#include "libs/gnss/common/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qz::gnss {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Runs a fixed shell line inside the test folder to build the archives.
void shell(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

class Uncompress : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("unpack." + std::to_string(::getpid()));
    fs::create_directories(folder_ / "bin");
    old_ = fs::current_path();
    fs::current_path(folder_);
    // A stand-in for the Hatanaka decompressor: it marks what it converted.
    write("bin/crx2rnx", "#!/bin/sh\nsed 's/^CRX/OBS/'\n");
    fs::permissions("bin/crx2rnx", fs::perms::owner_all);
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((folder_ / "bin").string() + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    fs::current_path(old_);
    fs::remove_all(folder_);
  }
  fs::path folder_, old_;
  std::string path_;
};

TEST_F(Uncompress, UnpacksByExtensionWhateverTheNameHolds) {
  write("my obs;x.21d", "CRX line\n");
  shell("gzip -c 'my obs;x.21d' > 'my obs;x.21d.Z' && rm 'my obs;x.21d'");
  char out[256];
  ASSERT_EQ(uncompress("my obs;x.21d.Z", out, sizeof out), 1);
  EXPECT_STREQ(out, "my obs;x.21o");
  EXPECT_EQ(read("my obs;x.21o"), "OBS line\n");
  EXPECT_FALSE(fs::exists("my obs;x.21d"));  // made on the way, removed
  EXPECT_TRUE(fs::exists("my obs;x.21d.Z"));

  write("inner.txt", "inside\n");
  shell(
      "tar -cf ./-lead.tar inner.txt && rm inner.txt && gzip -c ./-lead.tar > ./-lead.tar.gz && "
      "rm ./-lead.tar");
  ASSERT_EQ(uncompress("-lead.tar.gz", out, sizeof out), 1);
  EXPECT_STREQ(out, "-lead");
  EXPECT_EQ(read("inner.txt"), "inside\n");
  EXPECT_FALSE(fs::exists("-lead.tar"));
  EXPECT_TRUE(fs::exists("-lead.tar.gz"));
}

TEST_F(Uncompress, RefusesWhatItCannotDoWhole) {
  char out[256] = "untouched";
  EXPECT_EQ(uncompress("noextension", out, sizeof out), 0);
  EXPECT_EQ(uncompress("notes.txt", out, sizeof out), 0);
  EXPECT_STREQ(out, "untouched");
  write("long-name.gz", "x");
  char small[8];
  EXPECT_EQ(uncompress("long-name.gz", small, sizeof small), -1);  // the name would be cut
  EXPECT_FALSE(fs::exists("long-nam"));
  EXPECT_FALSE(fs::exists("long-name"));
  write("whole", std::string(4000, 'a') + "end\n");
  shell("gzip -c whole | head -c 24 > broken.gz && rm whole");  // cut short
  EXPECT_EQ(uncompress("broken.gz", out, sizeof out), -1);
  EXPECT_FALSE(fs::exists("broken"));
  EXPECT_TRUE(fs::exists("broken.gz"));
}

}  // namespace
}  // namespace qz::gnss
