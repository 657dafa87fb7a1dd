#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "libs/trajmap/io/cam_decode.h"
#include "services/qz_camera/storage/mark_store.h"
#include "services/qz_camera/storage/photo_store.h"
#include "tests/support/files.h"

namespace qz::camera {
namespace {

namespace fs = std::filesystem;

constexpr double kFirstTime = 1'700'000'000.25;
constexpr std::size_t kPhotoBytes = 100'000;

// The next syncs fail as on a card that has broken down.
std::atomic<int> failing_syncs = 0;

}  // namespace
}  // namespace qz::camera

extern "C" int fsync(int fd) {
  if (qz::camera::failing_syncs > 0) {
    --qz::camera::failing_syncs;
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace qz::camera {
namespace {

// Its bytes look like the word that begins a record.
rkMpiImage photo(int number) {
  return {kFirstTime + number, std::make_shared<Bytes>(kPhotoBytes, 0xaa)};
}

fs::path container_of(const std::string& project) {
  return "/tfcard/" + project + "/IMG/Camera1/Camera1.cam";
}

class Store : public testing::Test {
 protected:
  void record(const std::string& name, int first, int end) {
    project_start_info project{.start_time = "2024-05-06-123456"};
    set_text(project.path, "/tfcard/" + name);
    store_.rk_mpi_mkdir(project);
    store_.open();
    for (int number = first; number < end; ++number) store_.add(photo(number));
    store_.close();
    store_.finish();
  }

  // As md5sum and the SLAM library's reader see it.
  void expect_container(const std::string& name, const MD5_INFO_STRUCT& report,
                        std::uint32_t photos) {
    const std::string path = container_of(name);
    const std::string bytes = test::read_file(path);
    ASSERT_EQ(bytes.size(), 512 + photos * (kPhotoBytes + 60));
    EXPECT_EQ(load_le<std::uint32_t>(&bytes_of(bytes)[5]), photos);
    const std::string reordered = "(tail -c +513 " + path + "; head -c 512 " + path + ")";
    EXPECT_EQ(test::output_of(reordered + " | md5sum").substr(0, 32), report.md5);

    std::deque<SLAM::CAMDecode::CAMDecodeData> index;
    ASSERT_TRUE(SLAM::CAMDecode::getImageData(path, index));
    ASSERT_EQ(index.size(), photos);
    for (std::uint32_t i = 0; i < photos; ++i) EXPECT_EQ(index[i].time, kFirstTime + i);
  }

  const std::vector<MD5_INFO_STRUCT>& reports() {
    store_.wait_until_idle();
    return reports_;
  }

  std::mutex hold_up_;
  std::vector<MD5_INFO_STRUCT> reports_;
  PhotoStore store_{0, {}, [this](const MD5_INFO_STRUCT& info) {
                      const std::lock_guard lock(hold_up_);
                      reports_.push_back(info);
                    }};
};

TEST_F(Store, ProjectsThatWaitBehindASlowCardAreWrittenWholeAndInTurn) {
  {
    const std::lock_guard lock(hold_up_);
    record("empty", 0, 0);
    record("a", 0, 3);
    record("b", 0, 2);
  }
  ASSERT_EQ(reports().size(), 3u);
  expect_container("empty", reports()[0], 0);
  expect_container("a", reports()[1], 3);
  expect_container("b", reports()[2], 2);
}

TEST_F(Store, ContinuesAnEarlierContainerAfterItsLastWholeRecord) {
  record("a", 0, 3);
  store_.wait_until_idle();
  fs::resize_file(container_of("a"), fs::file_size(container_of("a")) - 1);
  record("a", 2, 5);
  expect_container("a", reports().at(1), 5);
}

TEST_F(Store, AFullCardOrAFailedOpenCostsOnlyWhatWasMeantForIt) {
  test::mount_small_disk("/tfcard/full", kPhotoBytes * 7 / 2);
  fs::create_directories(container_of("unwritable"));
  record("full", 0, 5);
  record("unwritable", 0, 1);
  record("next", 0, 1);
  ASSERT_EQ(reports().size(), 2u);
  expect_container("full", reports()[0], 3);
  expect_container("next", reports()[1], 1);
}

// The card fails a photo, or the sync at a pause, and then has room for a smaller photo.
TEST_F(Store, EndsTheContainerAtThePhotoThatTheCardDoesNotTake) {
  const struct {
    const char* name;
    int failing_syncs;
    int photos_in_container;
  } cases[] = {{"full", 0, 3}, {"sync", 1, 2}};
  for (const auto& card : cases) {
    SCOPED_TRACE(card.name);
    if (card.failing_syncs == 0) test::mount_small_disk(fs::path("/tfcard") / card.name, 360'000);
    project_start_info project{.start_time = "2024-05-06-123456"};
    set_text(project.path, std::string("/tfcard/") + card.name);
    store_.rk_mpi_mkdir(project);
    store_.open();
    for (int number = 0; number < 2; ++number) store_.add(photo(number));
    store_.wait_until_idle();
    failing_syncs = card.failing_syncs;
    store_.close();
    store_.open();
    store_.add(photo(2));
    store_.add(photo(3));
    store_.add({kFirstTime + 4, std::make_shared<Bytes>(1000, 0xaa)});
    store_.close();
    store_.finish();
    store_.wait_until_idle();
    EXPECT_EQ(failing_syncs, 0);
    expect_container(card.name, reports().back(), card.photos_in_container);
  }
}

TEST(MarkStore, StoresAPhotoWholeOrNotAtAll) {
  test::mount_small_disk("/tfcard/full", kPhotoBytes / 2);
  MarkStore store(1);
  for (const char* project : {"/tfcard/full", "/tfcard/next"}) {
    store.begin_project(project);
    store.add(3, photo(0));
  }
  store.wait_until_idle();
  EXPECT_TRUE(fs::is_empty("/tfcard/full/MARK/Mark3/cam2"));
  EXPECT_EQ(fs::file_size("/tfcard/next/MARK/Mark3/cam2/1700000000.250000.jpg"), kPhotoBytes);
}

}  // namespace
}  // namespace qz::camera
