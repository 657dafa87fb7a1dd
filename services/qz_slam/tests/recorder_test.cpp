#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "framework/util/text.h"
#include "services/qz_slam/capture/packet_capture.h"
#include "tests/support/files.h"

namespace qz::laser {
namespace {

constexpr std::size_t kFileHeaderBytes = 24;
constexpr std::size_t kRecordBytes = 16 + 630;

// The next syncs of data fail as on a card that has broken down.
std::atomic<int> failing_syncs = 0;

}  // namespace
}  // namespace qz::laser

extern "C" int fdatasync(int fd) {
  if (qz::laser::failing_syncs > 0) {
    --qz::laser::failing_syncs;
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace qz::laser {
namespace {

void add(PcapRecorder& recorder, int first, int packets) {
  Bytes frame(630);
  for (int number = first; number < first + packets; ++number) {
    store_le<std::int32_t>(&frame[100], number);
    recorder.add({std::chrono::microseconds(1'700'000'000'000'000 + 100 * number), 630, frame});
  }
}

// The file holds the first `packets` that were added, and the digest describes it. As root, tcpdump
// insists on changing to a user that the sandbox does not have.
void expect_complete(const std::string& path, const MD5_INFO_STRUCT& report, int packets) {
  EXPECT_EQ(test::output_of("md5sum " + path).substr(0, 32), report.md5);
  EXPECT_EQ(test::output_of("unshare --user tcpdump --count -r - 2>/dev/null <" + path),
            format("%d packets\n", packets));
  const std::string file = test::read_file(path);
  ASSERT_EQ(file.size(), kFileHeaderBytes + packets * kRecordBytes);
  if (packets > 0) {
    const std::size_t last = kFileHeaderBytes + (packets - 1) * kRecordBytes + 16 + 100;
    EXPECT_EQ(load_le<std::int32_t>(reinterpret_cast<const std::uint8_t*>(&file[last])),
              packets - 1);
  }
}

class Recorder : public testing::Test {
 protected:
  void record(const std::string& name, int packets) {
    recorder_.begin("/tfcard", name);
    add(recorder_, 0, packets);
    recorder_.end();
  }

  std::vector<MD5_INFO_STRUCT> reports_;
  PcapRecorder recorder_{[this](const MD5_INFO_STRUCT& info) { reports_.push_back(info); }};
};

// A pipe that nobody reads yet is a card that has stalled.
TEST_F(Recorder, LosesNothingWhileTheCardStallsForTwentySecondsAndTheNextProjectBegins) {
  ASSERT_EQ(::mkfifo("/tfcard/first", 0600), 0);
  record("first", 200'001);
  record("second", 7);
  test::output_of("cat /tfcard/first >/tmp/first");
  recorder_.wait_until_idle();
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_STREQ(reports_[1].path, "second");
  expect_complete("/tmp/first", reports_[0], 200'001);
  expect_complete("/tfcard/second", reports_[1], 7);
}

TEST_F(Recorder, AFullCardLeavesAWholeFileAndAFailedOpenCostsOneProject) {
  test::mount_small_disk("/tfcard", kFileHeaderBytes + 6000 * kRecordBytes);
  record("missing/folder", 10);
  record("scan", 9000);
  recorder_.wait_until_idle();
  ASSERT_EQ(reports_.size(), 1u);
  expect_complete("/tfcard/scan", reports_[0], 4500);
}

// The card fails one batch, and then has room for the next: it takes a smaller batch, or another
// file is removed, or the failure was a sync. Nothing goes in after the failed batch.
TEST(RecorderOnAFailingCard, EndsTheFileAtTheFirstBatchThatTheCardDoesNotTake) {
  const struct {
    const char* name;
    int disk_packets;     // of a card of this size, or of the whole card
    int ballast_packets;  // in a file that is removed after the failure
    int failing_syncs;    // of the second batch
    int last_packets;
    int packets_in_file;
  } cases[] = {{"smaller", 6000, 0, 0, 1000, 4500},
               {"freed", 10'000, 5000, 0, 4500, 4500},
               {"sync", 0, 0, 1, 4500, 9000}};
  for (const auto& card : cases) {
    SCOPED_TRACE(card.name);
    const std::filesystem::path folder = std::filesystem::path("/tfcard") / card.name;
    if (card.disk_packets > 0) {
      test::mount_small_disk(folder, kFileHeaderBytes + card.disk_packets * kRecordBytes);
    }
    test::write_file(folder / "ballast", std::string(card.ballast_packets * kRecordBytes, 'b'));
    std::vector<MD5_INFO_STRUCT> reports;
    PcapRecorder recorder([&](const MD5_INFO_STRUCT& info) { reports.push_back(info); });
    recorder.begin(folder, "scan");
    add(recorder, 0, 4500);
    recorder.wait_until_idle();
    failing_syncs = card.failing_syncs;
    add(recorder, 4500, 4500);
    recorder.wait_until_idle();
    EXPECT_EQ(failing_syncs, 0);
    std::filesystem::remove(folder / "ballast");
    add(recorder, 9000, card.last_packets);
    recorder.end();
    recorder.wait_until_idle();
    ASSERT_EQ(reports.size(), 1u);
    expect_complete((folder / "scan").string(), reports[0], card.packets_in_file);
  }
}

// On the way out of the process: 9000 packets are written, then the deadline is set, and 11,000
// more come before the end, two batches and a part. Here time passes only as the file grows, a
// batch a second.
TEST(RecorderOnItsWayOut, HandsOverAnUnbrokenRunThatFitsBeforeTheDeadline) {
  using namespace std::chrono_literals;
  constexpr double kBatchBytes = 4500.0 * kRecordBytes;
  const auto card_time = [] {
    std::error_code error;
    const auto bytes = static_cast<double>(std::filesystem::file_size("/tfcard/scan", error));
    return std::chrono::steady_clock::time_point() +
           duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(error ? 0 : bytes / kBatchBytes));
  };
  const struct {
    std::chrono::milliseconds left;
    int packets_in_file;
  } cases[] = {{1h, 20'000}, {1500ms, 13'500}, {-1s, 9000}};
  for (const auto& [left, packets_in_file] : cases) {
    std::filesystem::remove("/tfcard/scan");
    std::vector<MD5_INFO_STRUCT> reports;
    PcapRecorder recorder([&](const MD5_INFO_STRUCT& info) { reports.push_back(info); }, card_time);
    recorder.begin("/tfcard", "scan");
    add(recorder, 0, 9000);
    recorder.wait_until_idle();
    recorder.write_until(card_time() + left);
    add(recorder, 9000, 11'000);
    recorder.end();
    recorder.begin("/tfcard", "next");  // a new file has no deadline
    add(recorder, 0, 7);
    recorder.end();
    recorder.wait_until_idle();
    ASSERT_EQ(reports.size(), 2u);
    expect_complete("/tfcard/scan", reports[0], packets_in_file);
    expect_complete("/tfcard/next", reports[1], 7);
  }
}

TEST(WritePace, ExpectsTheSlowestOfTheLastEightSteps) {
  using namespace std::chrono_literals;
  WritePace pace;
  EXPECT_EQ(pace.expected(1 << 20), 0s);
  pace.wrote(1'000'000, 100ms);
  pace.wrote(0, 1h);  // no step
  pace.wrote(2'000'000, 100ms);
  EXPECT_EQ(pace.expected(3'000'000), 300ms);
  for (int step = 0; step < 7; ++step) pace.wrote(1'000'000, 10ms);
  EXPECT_EQ(pace.expected(3'000'000), 150ms);
  pace.wrote(1'000'000, 10ms);
  EXPECT_EQ(pace.expected(3'000'000), 30ms);
}

TEST(PcapFileName, ComesFromTheStartTimeHoweverShort) {
  EXPECT_EQ(pcap_file_name("2024-05-06-123456"), "20240506_12_34_56.pcap");
  EXPECT_EQ(pcap_file_name("2024"), "20240000_00_00_00.pcap");
}

}  // namespace
}  // namespace qz::laser
