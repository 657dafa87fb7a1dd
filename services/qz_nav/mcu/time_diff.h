#pragma once

#include <optional>
#include <string>

#include "framework/util/pipe.h"
#include "messages/pipes.h"
#include "services/qz_nav/state/nav_state.h"

namespace qz::nav {

// While a project runs, passes the microcontroller's pairs of real and fake time to the SLAM
// service and writes them to <project>/GPS/Time/time.diff, which a write that fails ends. One
// thread at a time.
class TimeDiffRecorder {
 public:
  explicit TimeDiffRecorder(const NavState& state) : state_(state) {}

  // Does nothing once it has succeeded.
  Result time_diff_fifo_init();

  // Closes and opens the file to match the running project. Call whenever that may have changed.
  void follow_project();

  void mcu_cmd_time_diff_handler(const TIME_DIFF_STRUCT& record);

  // One tick: writes a full batch, and marks the place at which real time became ready.
  void mcu_time_diff_record_buffer_handler(bool real_time_ready);

  bool is_open() const { return static_cast<bool>(file_); }

 private:
  void open();
  void close();
  void write_batch();
  void write_tag();
  bool append(ByteView bytes);

  const NavState& state_;
  ipc_channel pipe_;
  std::optional<Project> project_;
  UniqueFd file_;
  std::uint64_t size_ = 0;
  bool unbroken_ = true;  // no write has failed since the file was opened
  std::string batch_;
  std::size_t batch_records_ = 0;
  bool tag_pending_ = false;
};

}  // namespace qz::nav
