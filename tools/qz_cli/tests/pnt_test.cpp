#include "tools/qz_cli/pnt.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <numeric>
#include <string>
#include <vector>

#include "framework/util/bytes.h"
#include "tools/qz_cli/commands.h"
#include "tools/qz_cli/output.h"

namespace qz::cli {
namespace {

using testing::HasSubstr;

std::string g_text;
void capture(std::string_view text) { g_text += text; }

class TraceMemory : public testing::Test {
 protected:
  void SetUp() override {
    const int fd = ::open(kTraceMemoryPath, O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kTraceMemoryBytes), 0);
    ::close(fd);
    set_output_sink(capture);
    g_text.clear();
    ASSERT_EQ(qz_platform_pnt_shm_init(), 0);
  }
  void TearDown() override {
    qz_platform_pnt_shm_deinit();
    set_output_sink(nullptr);
  }

  // Page counts and sizes of the six partitions, through the console's command.
  void configure(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    Platform_Pnt_Config_Set(nullptr, static_cast<int>(argv.size()), argv.data());
  }

  static std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
  }

  static void poke(std::uint64_t offset, std::uint32_t value) {
    const int fd = ::open(kTraceMemoryPath, O_RDWR);
    std::uint8_t bytes[4];
    store_le<std::uint32_t>(bytes, value);
    ::pwrite(fd, bytes, 4, static_cast<off_t>(offset));
    ::close(fd);
  }
};

TEST_F(TraceMemory, ASinglePageRingOverwritesAndWarns) {
  configure({"1", "128", "2", "128", "1", "1", "1", "1", "1", "1", "1", "1"});
  std::uint8_t buffer[200];
  EXPECT_EQ(qz_platform_pnt_shm_read(0, buffer), 0u);
  EXPECT_EQ(g_text, "WARN: PARTITION (0), PAGE(0) EMPTY!!\r\n");

  g_text.clear();
  EXPECT_EQ(qz_platform_pnt_shm_write(0, counting(200)), 200u);
  EXPECT_THAT(g_text, HasSubstr("OVERLAP HAPPEN! PARTITON(0), PAGE(0), bytes_to_write(200), "
                                "bytes_can_write(128)"));
  const PageState page = qz_platform_pnt_get_page_header(0, 0).value();
  EXPECT_EQ(page.write, 72u);
  EXPECT_FALSE(page.full);
  EXPECT_EQ(qz_platform_pnt_get_readable_buf_size(0), 72u);
  ASSERT_EQ(qz_platform_pnt_shm_read(0, buffer), 72u);
  EXPECT_EQ(buffer[0], 128);  // the first 72 bytes were overwritten by the last

  g_text.clear();
  EXPECT_EQ(qz_platform_pnt_shm_read(0, buffer), 0u);
  std::string words[] = {"0", "0", "12.5"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data()};
  Platform_Pnt_Mem_Return(nullptr, 3, argv);  // the console's pnt mem return 0 0 12.5
  EXPECT_EQ(qz_platform_pnt_get_page_header(0, 0)->read, 60u);
  qz_platform_pnt_shm_return(0, 0, 100);
  EXPECT_EQ(qz_platform_pnt_get_page_header(0, 0)->read, 88u);  // wraps below 0
}

TEST_F(TraceMemory, AWriteThatFillsAPageMovesTheHeadOn) {
  configure({"1", "64", "2", "128", "1", "1", "1", "1", "1", "1", "1", "1"});
  EXPECT_EQ(qz_platform_pnt_shm_write(1, counting(128)), 128u);
  EXPECT_EQ(qz_platform_pnt_get_partition_header(1)->head, 1u);
  g_text.clear();
  EXPECT_EQ(qz_platform_pnt_shm_write(1, counting(10)), 10u);
  EXPECT_EQ(g_text, "");  // room was left, and nothing unread is overwritten
  EXPECT_EQ(qz_platform_pnt_get_page_header(1, 0)->write, 0u);
  EXPECT_EQ(qz_platform_pnt_get_page_header(1, 1)->write, 10u);
  EXPECT_EQ(qz_platform_pnt_get_readable_buf_size(1), 138u);

  std::vector<std::uint8_t> out(200);
  ASSERT_EQ(qz_platform_pnt_shm_read(1, out), 138u);
  EXPECT_EQ(out[127], 127);
  EXPECT_EQ(out[128], 0);
  EXPECT_EQ(out[137], 9);
}

TEST_F(TraceMemory, TheConsoleRefusesLayoutsThatTheBlockCannotHold) {
  configure({"1", "1024", "2", "4096", "0", "512", "1", "1", "1", "1", "1", "1"});
  EXPECT_THAT(g_text, HasSubstr("page num of partition 2 must be no less than 0!\r\n"));
  EXPECT_FALSE(qz_platform_pnt_get_partition_header(0));

  for (const auto& [words, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"4", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            "page num of partition 0 must not be greater than 3!"},
           {{"-1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            "page num of partition 0 must not be greater than 3!"},
           {{"1", "-5", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            "page size of partition 0 must be no less than 0!"},
           {{"1", "x", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            "page size of partition 0 must be a number!"},
           {{"3", "2000000000", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"},
            "more than the 112 MB of the block"}}) {
    g_text.clear();
    configure(words);
    EXPECT_THAT(g_text, HasSubstr(message));
    EXPECT_FALSE(qz_platform_pnt_get_partition_header(0));
  }
  EXPECT_FALSE(TraceMemoryDevice::open()->set_config({PartitionRow{0, 1, -8}}));
}

TEST_F(TraceMemory, HeadersThatDoNotHoldTogetherAreNotUsed) {
  configure({"2", "64", "1", "16", "1", "1", "1", "1", "1", "1", "1", "1"});
  constexpr std::uint64_t kHead = 12, kFirstPageWrite = kPartitionHeaderBytes + 4;
  poke(kHead, 7);
  std::uint8_t buffer[16];
  EXPECT_EQ(qz_platform_pnt_shm_write(0, counting(16)), 0u);
  EXPECT_EQ(qz_platform_pnt_shm_read(0, buffer), 0u);
  poke(kHead, 0);
  poke(kFirstPageWrite, 64);
  EXPECT_EQ(qz_platform_pnt_shm_write(0, counting(16)), 0u);
  EXPECT_EQ(qz_platform_pnt_get_partition_buf_size(0), 0u);
  EXPECT_EQ(qz_platform_pnt_shm_write(1, counting(16)), 16u);  // the next one is unharmed
}

TEST_F(TraceMemory, ConfigurationAndFillAreShown) {
  configure({"1", "2000000", "3", "1536", "1", "100", "1", "1", "1", "1", "1", "1"});
  g_text.clear();
  Platform_Pnt_Config_Get(nullptr, 0, nullptr);
  EXPECT_THAT(g_text, HasSubstr("PNT SHM TOTAL SIZE 112 MB, partition header(24 bytes), page "
                                "header(20 bytes)\r\n" +
                                std::string(94, '=') + "\r\n"));
  EXPECT_THAT(g_text, HasSubstr("PARTITION(0), PAGE_NUM(1), PAGE_SIZE(1 MB)\r\n"));
  EXPECT_THAT(g_text, HasSubstr("PARTITION(1), PAGE_NUM(3), PAGE_SIZE(1 KB)\r\n"));
  EXPECT_THAT(g_text, HasSubstr("PARTITION(2), PAGE_NUM(1), PAGE_SIZE(100 Bytes)\r\n"));

  qz_platform_pnt_shm_write(2, counting(50));
  const std::string graphic = pnt_fill_graphic(2);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < graphic.size();) {
    const std::size_t end = graphic.find("\r\n", at);
    rows.push_back(graphic.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(rows.size(), 52u);
  EXPECT_EQ(rows[0], "|" + std::string(218, '-') + "|  ");
  EXPECT_EQ(rows[1].find('1'), 111u);
  EXPECT_EQ(rows[3], "|" + std::string(218, '*') + "|  ");  // r 0, w 25
  EXPECT_EQ(rows[2 + 25], "|" + std::string(218, '*') + "|  ");
  EXPECT_EQ(rows[2 + 26], "|" + std::string(218, ' ') + "|  ");
  EXPECT_EQ(pnt_fill_graphic(5).size(), 52u * (222 + 2));
}

}  // namespace
}  // namespace qz::cli
