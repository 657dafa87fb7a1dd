#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

#include "framework/recording/append_file.h"
#include "framework/recording/side_file.h"
#include "framework/util/job_queue.h"
#include "platform/lidar_decoder/packet_source.h"
#include "services/qz_slam/capture/write_pace.h"

namespace qz::laser {

// Writes packets to PCAP files on its own thread. The calls never wait for the card: close to a
// minute of packets can be held, and beyond that the newest are lost. Each batch of packets is
// synced as it is written, so that what the card has yet to take is what waits here, and nothing
// more: as long as the card keeps up with the lidar, a batch or two. A file is one unbroken run of
// packets, which a failure of the card ends: a batch whose write fails is cut off, one whose sync
// fails is the last, and the batches after it are left out. Thread-safe.
class PcapRecorder {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // The clock times the card's steps, for the deadline of write_until().
  explicit PcapRecorder(Md5Reporter report_md5, Clock clock = std::chrono::steady_clock::now);

  void begin(const std::filesystem::path& project, const std::filesystem::path& file_in_project);
  // Ignored outside begin() and end().
  void add(const hld::CapturedPacket& packet);
  // Everything added so far is written; then the file is synced and its digest reported.
  void end();
  // For the way out of the process, so that a close still reports its digest by the deadline:
  // from now on batches are handed to the kernel without a sync, and the system's last sync writes
  // them out; those that could not be handed over by then, at the pace shown, are left out with
  // all after them. A close waits for the card only if it can take the rest in time. The next
  // begin() ends it.
  void write_until(std::chrono::steady_clock::time_point deadline);

  // Whether a write has ever taken 15 s.
  bool write_timed_out() const { return write_timed_out_; }

  void wait_until_idle() const { jobs_.wait_until_idle(); }

 private:
  void post_batch();

  // On the recorder's thread.
  void open_file(const std::filesystem::path& path);
  bool write(ByteView bytes);
  void write_batch(ByteView batch, int packets);
  // Whether a step of that many bytes, at that pace, ends by the deadline.
  bool fits(const WritePace& pace, std::uint64_t bytes) const;
  void check_duration(std::chrono::milliseconds duration);
  void close_file(const std::filesystem::path& file_in_project);

  const Md5Reporter report_md5_;
  const Clock now_;

  std::mutex mutex_;
  std::optional<std::filesystem::path> file_in_project_;
  Bytes batch_;
  int packets_in_batch_ = 0;
  int packets_lost_ = 0;

  std::atomic<int> batches_waiting_ = 0;
  // Of the steady clock, in its ticks; the greatest value while there is none.
  std::atomic<std::chrono::steady_clock::rep> deadline_ = kNoDeadline;
  static constexpr std::chrono::steady_clock::rep kNoDeadline =
      std::chrono::steady_clock::time_point::max().time_since_epoch().count();
  std::atomic<bool> write_timed_out_ = false;
  std::optional<AppendFile> file_;
  md5_context digest_;
  WritePace card_pace_;   // of the synced steps
  WritePace cache_pace_;  // of the steps on the way out
  std::uint64_t unsynced_bytes_ = 0;
  bool unbroken_ = true;  // no batch has been left out of the file
  int packets_unwritten_ = 0;
  JobQueue jobs_;
};

}  // namespace qz::laser
