/*
 * Records messages in a file through a background thread and reads such files back. Callers append
 * to buffer_ under the mutex; the writer thread swaps the full buffer out and formats it without
 * the lock. Closing first refuses new messages, then lets the thread drain the buffer, then syncs
 * the file.
 */
#include "libs/trajmap/io/sync_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <iomanip>
#include <sstream>

#include "libs/file_io/little_endian.h"

namespace SLAM {
namespace {

using file_io::load;
using file_io::store;

constexpr std::size_t kBlockMessages = 128;
constexpr std::size_t kRecordSize = 32;
constexpr std::size_t kSysTimeAt = 8, kDataTimeAt = 16, kExtraAt = 24;

void writeMessage(std::ostream& file, const syncMsg& message, syncFile::FileMode mode) {
  if (mode == syncFile::FileMode::Text) {
    file << static_cast<int>(message.type) << ' ' << message.sysTime << ' ' << message.dataTime
         << '\n';
    return;
  }
  // Zeroed so that the gap between the 4-byte type and the first time has fixed contents.
  char record[kRecordSize] = {};
  store<MsgType>(record, 0, message.type);
  store<double>(record, kSysTimeAt, message.sysTime);
  store<double>(record, kDataTimeAt, message.dataTime);
  store<double>(record, kExtraAt, message.extra);
  file.write(record, sizeof record);
}

syncMsg parseLine(const std::string& line) {
  std::istringstream fields(line);
  int type = 0;
  if (!(fields >> type)) return {MsgType::UNREADABLE};
  syncMsg message{static_cast<MsgType>(type)};
  // Times missing from the line stay 0.
  fields >> message.sysTime >> message.dataTime;
  return message;
}

}  // namespace

bool syncFile::openFile(const std::string& path, FileMode mode) {
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  file << std::fixed << std::setprecision(6);
  // The stream moves into the thread, which alone uses it from then on.
  writer_ = std::jthread([this, file = std::move(file), mode](const std::stop_token& stop) mutable {
    monitorBufferSize(stop, std::move(file), mode);
  });
  const std::lock_guard lock(mutex_);
  open_ = true;
  path_ = path;
  return true;
}

void syncFile::closeFile() {
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return;
    // Set before the thread is stopped, so that nothing enters buffer_ after its last swap.
    open_ = false;
  }
  // Assigning an empty jthread requests a stop and joins. The mutex must be free by now, as the
  // writer needs it. The stream is closed when this returns, so the fsync below covers all its
  // data.
  writer_ = {};
  if (const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void syncFile::writeSyncMsg(const syncMsg& message) {
  const std::lock_guard lock(mutex_);
  if (!open_) return;
  buffer_.push_back(message);
  // One signal per block is enough, because the writer checks the size before it sleeps.
  if (buffer_.size() == kBlockMessages) blockFull_.notify_one();
}

void syncFile::monitorBufferSize(const std::stop_token& stop, std::ofstream file, FileMode mode) {
  std::vector<syncMsg> block;
  for (bool last = false; !last; block.clear()) {
    {
      std::unique_lock lock(mutex_);
      // The wait returns false only when a stop was requested and less than a block remains; that
      // remainder is the last round.
      last = !blockFull_.wait(lock, stop, [this] { return buffer_.size() >= kBlockMessages; });
      block.swap(buffer_);
    }
    for (const syncMsg& message : block) writeMessage(file, message, mode);
    // Clears a failed write's error state, so that later blocks are still tried.
    file.clear();
  }
}

double syncFile::getAdjustedTime() const {
  const auto elapsed = std::chrono::steady_clock::now() - created_;
  return std::chrono::floor<std::chrono::microseconds>(elapsed).count() / 1e6;
}

std::vector<syncMsg> syncFile::readSyncFile(const std::string& path, FileMode mode) {
  std::ifstream file(path, std::ios::binary);
  std::vector<syncMsg> messages;
  if (mode == FileMode::Text) {
    for (std::string line; std::getline(file, line);) messages.push_back(parseLine(line));
    return messages;
  }
  // An incomplete record at the end is dropped.
  for (char record[kRecordSize]; file.read(record, sizeof record);) {
    messages.push_back({load<MsgType>(record, 0), load<double>(record, kSysTimeAt),
                        load<double>(record, kDataTimeAt), load<double>(record, kExtraAt)});
  }
  return messages;
}

}  // namespace SLAM
