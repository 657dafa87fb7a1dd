#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SLAM {

enum class MsgType : std::int32_t {
  IMU = 0,
  LIDAR = 1,
  GNSS = 2,
  START_SOLVER = 7,
  RAY_POINT = 9,
  GROUND_CONTROL_POINT = 10,
  STOP_SOLVER = 12,
  IMG1 = 14,
  IMG0 = 15,
  PROJECT_COORDINATE_SYSTEM = 17,
  UNREADABLE = 99,
};

struct syncMsg {
  MsgType type{};
  double sysTime = 0;   // seconds since the solver's buffers were made
  double dataTime = 0;  // the data's own time, or 0
  double extra = 0;     // lost in a text journal
};

// The journal of what reached the solver, and when. Any thread may write to it, and none waits for
// the disk: a thread of its own writes the messages in blocks, and the rest when it is closed.
class syncFile {
 public:
  enum class FileMode { Binary, Text };

  // Truncates the file. Call it once.
  bool openFile(const std::string& path, FileMode mode);
  // Dropped while no file is open, and lost while the disk is full.
  void writeSyncMsg(const syncMsg& message);
  // Writes what is buffered, forces the file to the disk and closes it; later messages are
  // dropped. Returns when the file is complete. From the thread that opened it.
  void closeFile();

  // Seconds since this object was made, in whole microseconds.
  double getAdjustedTime() const;

  static std::vector<syncMsg> readSyncFile(const std::string& path, FileMode mode);

 private:
  void monitorBufferSize(const std::stop_token& stop, std::ofstream file, FileMode mode);

  const std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();

  std::mutex mutex_;  // never held during a write
  std::condition_variable_any blockFull_;
  std::vector<syncMsg> buffer_;
  bool open_ = false;
  std::string path_;

  std::jthread writer_;
};

}  // namespace SLAM
