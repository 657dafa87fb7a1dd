#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "framework/util/md5.h"
#include "framework/util/pipe.h"
#include "framework/util/ring_buf.h"
#include "services/qz_nav/state/nav_state.h"

namespace qz::nav {

// What tells one sensor's raw file from another's.
struct RawFileKind {
  const char* suffix;
  std::size_t ring_bytes;
  std::size_t batch_bytes;  // nothing is written until this much waits
  const char* copy_pipe;    // gets the beginning of each file; may be null
  bool reports_check;       // publishes MSG_ID_DVN_INFO for the first chunk
  // How log lines call the stream, the file and its digest.
  const char* stream_name;
  const char* file_name;
  const char* digest_name;
};

extern const RawFileKind kGnssFile;
extern const RawFileKind kImuFile;
extern const RawFileKind kEncoderFile;

// Writes one sensor's stream to <project>/GPS/Rover and reports the file with MSG_ID_MD5_INFO. One
// thread adds, and never waits for the card; another does all the rest. The file is one unbroken
// run of the stream: a chunk that the card does not take is cut off, and nothing goes in after it.
class RawRecorder {
 public:
  explicit RawRecorder(const RawFileKind& kind);

  Result open_copy_pipe();

  // One tick: keeps a file open exactly while a project runs, and writes full batches. A file that
  // cannot be created is tried again every second. `on_change` is told true after a file has been
  // opened and false before it is closed: add only in between.
  void follow(const NavState& state, const std::function<void(bool open)>& on_change);

  // Keeps all of the bytes or, when the ring is full, none.
  void add(ByteView bytes);
  // The same, and has what waits written on the next tick, whatever the batch: for what makes the
  // beginning of a file readable.
  void add_at_once(ByteView bytes);

  // Whether a file is open. Any thread may ask.
  bool is_open() const { return open_; }

  // Whether a write has ever failed. Any thread may ask.
  bool write_failed() const { return write_failed_; }

 private:
  struct File {
    Project project;
    UniqueFd fd;
    std::string name;
    // Size and digest cover the file as it stands.
    std::uint64_t size = 0;
    md5_context digest;
    // Bytes not written since the first chunk that the card did not take.
    std::size_t left_out = 0;
    std::size_t copied = 0;
  };

  Result open(const Project& project);
  void close();
  void write_waiting();
  void write_chunk(ByteView chunk);
  void copy_beginning(ByteView chunk);
  void report_check(ByteView first_chunk) const;

  const RawFileKind& kind_;
  ring_buf ring_;
  Bytes chunk_;
  ipc_channel copy_pipe_;
  std::optional<File> file_;
  int retry_ticks_ = 0;
  std::atomic<bool> open_ = false;
  std::atomic<bool> write_now_ = false;
  std::atomic<bool> write_failed_ = false;
};

}  // namespace qz::nav
