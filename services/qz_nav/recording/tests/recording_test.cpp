/*
 * Runs the recorder and the record pipe against real files, pipes and small mounted disks. It all
 * happens on one thread: the tests add bytes, change the project state and call tick or drain
 * themselves, so they decide exactly what is waiting at each step. Results are read back from the
 * file, the pipe and the published messages.
 */
#include <gtest/gtest.h>

#include "framework/util/text.h"
#include "messages/events.h"
#include "messages/pipes.h"
#include "messages/project.h"
#include "services/qz_nav/recording/raw_recorder.h"
#include "services/qz_nav/recording/record_pipe.h"
#include "services/qz_nav/state/tick.h"
#include "tests/support/events.h"
#include "tests/support/files.h"
#include "tests/support/pipes.h"

namespace qz::nav {
namespace {

// The period of 251 does not divide the chunk size, so a lost or swapped chunk shows: the byte at
// offset 102400 is 243, not 0.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Uses the GNSS kind because it has both a copy pipe and a check report, so one fixture reaches
// each step of write_chunk.
class Recorder : public testing::Test {
 protected:
  // Creates the folder before the project begins, so the first tick can open the file. Returns the
  // folder, as the file name depends on the time.
  std::filesystem::path begin(const std::string& name, const char* time = "2026-06-30-121535") {
    const auto rover = std::filesystem::path("/tfcard") / name / "GPS/Rover";
    std::filesystem::create_directories(rover);
    state.begin_project({.folder = "/tfcard/" + name, .start_time = time});
    return rover;
  }
  void tick(int count = 1) {
    while (count-- > 0) recorder.follow(state, [this](bool now_open) { open = now_open; });
  }

  NavState state;
  RawRecorder recorder{kGnssFile};
  bool open = false;
  test::Heard<MD5_INFO_STRUCT> digests{MSG_ID_MD5_INFO};
  test::Heard<DVN_INFO_STRUCT> checks{MSG_ID_DVN_INFO};
};

TEST_F(Recorder, WritesInBatchesAndReportsTheFileAndItsBeginning) {
  ASSERT_EQ(recorder.open_copy_pipe(), kOk);
  const auto path = begin("a") / "20260630_121535_T.gps";
  const std::string data = pattern(500000);
  tick();
  // One byte short of a batch, so the tick that follows must write nothing.
  recorder.add(bytes_of(data).first(409599));
  tick();
  EXPECT_EQ(file_size(path), 0U);
  recorder.add(bytes_of(data).subspan(409599, 1));
  tick();
  EXPECT_EQ(file_size(path), 409600U);
  // The remaining 90400 bytes are less than a batch and reach the file only because the project
  // ends.
  recorder.add(bytes_of(data).subspan(409600));
  state.end_project();
  tick();

  EXPECT_TRUE(test::read_file(path) == data);
  const auto digest = digests.take().at(0);
  EXPECT_STREQ(digest.path, "GPS/Rover/20260630_121535_T.gps");
  EXPECT_EQ(digest.md5, test::output_of("md5sum " + path.string()).substr(0, 32));
  const auto check = checks.take();
  ASSERT_EQ(check.size(), 1U);
  // The first chunk alone, although the first batch wrote four.
  EXPECT_EQ(check[0].size, 102400U);
  EXPECT_EQ(to_hex(check[0].md5), to_hex(md5(bytes_of(data).first(102400))));
  EXPECT_TRUE(test::drain_pipe(kNavUxGpsPipe) == data.substr(0, 4096));
}

TEST_F(Recorder, TellsTwoProjectsApartThatFollowWithinOneTick) {
  const auto first = begin("a", "no time");
  tick();
  state.end_project();
  const auto second = begin("b");
  // One tick closes the first project's file and the next one opens the second's. No tick saw the
  // gap between the projects, so the recorder has to compare projects, not just ask whether one is
  // running.
  tick(2);
  recorder.add(bytes_of("second"));
  state.end_project();
  tick();

  EXPECT_EQ(file_size(first / "00000000_000000_T.gps"), 0U);
  EXPECT_EQ(test::read_file(second / "20260630_121535_T.gps"), "second");
  EXPECT_STREQ(digests.take().at(0).md5, "d41d8cd98f00b204e9800998ecf8427e");
  // The first file stayed empty and never had a first chunk, so just the second one reports a
  // check.
  EXPECT_EQ(checks.take().size(), 1U);
}

TEST_F(Recorder, RetriesAFileThatCannotBeCreatedAndFlagsAFullCard) {
  state.begin_project({.folder = "/mnt/card", .start_time = "2026-06-30-121535"});
  tick();
  EXPECT_FALSE(open);
  test::mount_small_disk("/mnt/card/GPS/Rover", 4096);
  // The failed attempt sets a wait of kTicksPerSecond ticks, and the attempt after it needs one
  // more.
  tick(kTicksPerSecond + 1);
  ASSERT_TRUE(open);

  const std::string data = pattern(10000);
  recorder.add(bytes_of(data));
  state.end_project();
  tick();
  EXPECT_TRUE(recorder.write_failed());
  const std::filesystem::path path = "/mnt/card/GPS/Rover/20260630_121535_T.gps";
  // The 10000 bytes are a single chunk, and a chunk that fits only in part leaves nothing in the
  // file.
  EXPECT_EQ(file_size(path), 0U);
  EXPECT_EQ(digests.take().at(0).md5, test::output_of("md5sum " + path.string()).substr(0, 32));
}

// The card fails a chunk and has room for a smaller one later: the file ends at the failure.
TEST_F(Recorder, EndsTheFileAtTheFirstChunkThatTheCardDoesNotTake) {
  ASSERT_EQ(recorder.open_copy_pipe(), kOk);
  // 163840 bytes hold one chunk of 102400 but not two. The 40000 bytes added last would fit in
  // what is left, which is what tempts the recorder to leave a hole.
  test::mount_small_disk("/tfcard/a", 160 * 1024);
  const auto path = begin("a") / "20260630_121535_T.gps";
  tick();
  const std::string data = pattern(kGnssFile.batch_bytes + 40000);
  recorder.add(bytes_of(data).first(kGnssFile.batch_bytes));
  tick();
  recorder.add(bytes_of(data).subspan(kGnssFile.batch_bytes));
  state.end_project();
  tick();

  EXPECT_TRUE(recorder.write_failed());
  EXPECT_TRUE(test::read_file(path) == data.substr(0, 102400));
  EXPECT_EQ(digests.take().at(0).md5, test::output_of("md5sum " + path.string()).substr(0, 32));
  EXPECT_EQ(checks.take().size(), 1U);
  EXPECT_TRUE(test::drain_pipe(kNavUxGpsPipe) == data.substr(0, 4096));
}

// Each round adds 240000 bytes, which the ring can hold, but nobody reads the pipe until the drain
// is over, so part of them is lost. The second round shows that records flow again after a loss.
TEST(RecordPipe, LosesOnlyWholeRecordsWhileTheReaderStalls) {
  RecordPipe pipe("test", kLidarImuPipe, 96);
  ASSERT_EQ(pipe.open(), kOk);
  const std::string record = pattern(96);
  std::string received;
  for (int stall = 0; stall < 2; ++stall) {
    for (int i = 0; i < 2500; ++i) pipe.add(bytes_of(record));
    pipe.drain();
    received += test::drain_pipe(kLidarImuPipe);
  }
  ASSERT_GT(received.size(), 0U);
  ASSERT_LT(received.size(), 5000U * 96);
  // The records are all alike, so a torn one would shift what follows and fail the comparison.
  for (std::size_t at = 0; at < received.size(); at += 96)
    ASSERT_EQ(received.substr(at, 96), record);
}

}  // namespace
}  // namespace qz::nav
