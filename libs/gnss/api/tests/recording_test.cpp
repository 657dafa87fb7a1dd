/*
 * Drives the recording switch and the two log writers through real files, then compares what lands
 * under kRecordRoot byte for byte. A test writes the switch file, has it read once, which leaves
 * the armed state inside the library, and then sends bytes to the support and correction logs. The
 * switch must be read before the first save, since a save while disarmed returns 0 and makes no
 * folder. All tests share one switch path and one record root.
 */
#include "libs/gnss/core/recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace qz::gnss {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(Recording, TheSwitchArmsOneRunAndIsReset) {
  const fs::path path = "/tmp/gnssrecoard.cfg";
  // Just "1" arms. "2" and "text" are read with result 0 but leave recording off, and an empty
  // file gives -1, which `*text` tests through its terminating zero.
  for (const auto& [text, armed] : {std::pair{"2\n", 0}, {"text\n", 0}, {"", 0}, {"1\n", 1}}) {
    write(path, text);
    EXPECT_EQ(get_save_dat_config__septentrio_x5(path.c_str()), *text ? 0 : -1) << text;
    EXPECT_EQ(get_save_dat_config_support() == 1, armed == 1) << text;
    EXPECT_EQ(read(path), "0\n");
  }
  fs::remove(path);
  EXPECT_EQ(get_save_dat_config__septentrio_x5(path.c_str()), -1);
  EXPECT_EQ(read(path), "0\n");
  EXPECT_EQ(get_save_dat_config_support(), 0);
  EXPECT_EQ(save_support_log__septentrio_x5("x", 1), 0);  // off: nothing made
  EXPECT_FALSE(fs::exists(kRecordRoot));
}

TEST(Recording, BytesReachTheDatedFolderUnchanged) {
  const fs::path path = "/tmp/gnssrecoard.cfg";
  write(path, "1\n");
  ASSERT_EQ(get_save_dat_config__septentrio_x5(path.c_str()), 0);
  // The folder cannot be made yet: nothing is promised, and the next call tries again.
  fs::remove_all(kRecordRoot);
  // A plain file where the folder belongs makes its creation fail. The switch is not read again
  // below, so the armed state has to outlive this -1.
  write(kRecordRoot, "in the way");
  EXPECT_EQ(save_support_log__septentrio_x5("abc", 3), -1);
  fs::remove(kRecordRoot);

  std::mt19937 random(1);
  std::string support, diff;
  for (int i = 0; i < 50; ++i) {
    std::string block(1 + random() % 3000, '\0');
    for (char& c : block) c = static_cast<char>(random());
    ASSERT_EQ(save_support_log__septentrio_x5(block.data(), static_cast<int>(block.size())), 0);
    support += block;
    if (i % 5 == 0) {
      ASSERT_EQ(save_diff_log__septentrio_x5(block.data(), 100), 0);
      diff += block.substr(0, 100);
    }
  }
  std::vector<fs::path> folders;
  for (const auto& day : fs::directory_iterator(kRecordRoot)) {
    for (const auto& second : fs::directory_iterator(day)) folders.push_back(second.path());
  }
  // One folder, made at the first save, serves both logs and all later calls.
  ASSERT_EQ(folders.size(), 1u);
  const std::string day = folders[0].parent_path().filename();
  EXPECT_EQ(day.size(), 10u);
  EXPECT_EQ(day.substr(0, 2), "t_");
  EXPECT_EQ(folders[0].filename().string().size(), 6u);
  EXPECT_EQ(read(folders[0] / "Support.sbf"), support);
  EXPECT_EQ(read(folders[0] / "diff.bin"), diff);
  EXPECT_EQ(save_diff_log__septentrio_x5(nullptr, 3), -1);
  char small[8];
  EXPECT_EQ(save_create_dir_name(small, sizeof small), -1);
}

TEST(Recording, AFailedWriteIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path path = "/tmp/gnssrecoard.cfg";
  write(path, "1\n");
  ASSERT_EQ(get_save_dat_config__septentrio_x5(path.c_str()), 0);
  fs::remove_all(kRecordRoot);
  // This save makes the folder, so the link can be placed before diff.bin is first opened.
  ASSERT_EQ(save_support_log__septentrio_x5("abc", 3), 0);
  const fs::path day = fs::directory_iterator(kRecordRoot)->path();
  const fs::path folder = fs::directory_iterator(day)->path();
  // The correction file lands on a full card.
  fs::create_symlink("/dev/full", folder / "diff.bin");
  EXPECT_EQ(save_diff_log__septentrio_x5("abc", 3), -1);
  EXPECT_EQ(save_support_log__septentrio_x5("def", 3), 0);
  EXPECT_EQ(read(folder / "Support.sbf"), "abcdef");
}

}  // namespace
}  // namespace qz::gnss
