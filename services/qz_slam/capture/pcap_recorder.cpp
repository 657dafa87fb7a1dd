#include "services/qz_slam/capture/pcap_recorder.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "framework/log/log.h"
#include "platform/lidar_decoder/data_packet.h"

namespace qz::laser {
namespace {

using namespace std::chrono_literals;

constexpr int kPacketsPerBatch = 4500;
constexpr int kMaxBatches = 120;
constexpr int kLossesPerWarning = 100;
constexpr auto kSlowWrite = 5s;
constexpr auto kWriteTimeout = 15s;
constexpr std::size_t kRecordHeaderBytes = 16;

Bytes file_header() {
  constexpr std::uint32_t kMicrosecondMagic = 0xa1b2c3d4;
  constexpr std::uint16_t kMajorVersion = 2;
  constexpr std::uint16_t kMinorVersion = 4;
  constexpr std::size_t kZoneAndAccuracyBytes = 8;
  constexpr std::uint32_t kSnapshotLength = 65535;
  constexpr std::uint32_t kEthernet = 1;
  Bytes header;
  LittleEndianWriter(header)
      .write<std::uint32_t>(kMicrosecondMagic)
      .write<std::uint16_t>(kMajorVersion)
      .write<std::uint16_t>(kMinorVersion)
      .zeros(kZoneAndAccuracyBytes)
      .write<std::uint32_t>(kSnapshotLength)
      .write<std::uint32_t>(kEthernet);
  return header;
}

// Whether a failed sync says that the card may not hold what was written, rather than that the file
// cannot be synced at all.
bool lost_on_the_card(int sync_error) {
  return sync_error == EIO || sync_error == ENOSPC || sync_error == EDQUOT;
}

}  // namespace

PcapRecorder::PcapRecorder(Md5Reporter report_md5, Clock clock)
    : report_md5_(std::move(report_md5)), now_(std::move(clock)), jobs_("laser_storage") {}

void PcapRecorder::begin(const std::filesystem::path& project,
                         const std::filesystem::path& file_in_project) {
  const std::lock_guard lock(mutex_);
  file_in_project_ = file_in_project;
  jobs_.post([this, path = project / file_in_project] { open_file(path); });
}

void PcapRecorder::add(const hld::CapturedPacket& packet) {
  const std::lock_guard lock(mutex_);
  if (!file_in_project_) return;
  if (batches_waiting_ >= kMaxBatches) {
    if (packets_lost_++ % kLossesPerWarning == 0) {
      QZ_LOG_WARN("激光PCAP缓存溢出，累计%d包", packets_lost_);
    }
    return;
  }
  batch_.reserve(kPacketsPerBatch * (kRecordHeaderBytes + hld::kFrameBytes));
  LittleEndianWriter(batch_)
      .write<std::uint32_t>(packet.time / 1s)
      .write<std::uint32_t>((packet.time % 1s).count())
      .write<std::uint32_t>(packet.frame.size())
      .write<std::uint32_t>(packet.wire_length)
      .bytes(packet.frame);
  if (++packets_in_batch_ == kPacketsPerBatch) post_batch();
}

void PcapRecorder::end() {
  const std::lock_guard lock(mutex_);
  if (!file_in_project_) return;
  QZ_LOG_INFO("PCAP batches waiting for the card at the end: %d", batches_waiting_.load());
  post_batch();
  jobs_.post([this, name = *std::exchange(file_in_project_, {})] { close_file(name); });
}

void PcapRecorder::write_until(std::chrono::steady_clock::time_point deadline) {
  deadline_ = deadline.time_since_epoch().count();
}

void PcapRecorder::post_batch() {
  ++batches_waiting_;
  jobs_.post(
      [this, packets = std::exchange(packets_in_batch_, 0), batch = std::exchange(batch_, {})] {
        write_batch(batch, packets);
        --batches_waiting_;
      });
}

void PcapRecorder::write_batch(ByteView batch, int packets) {
  if (!file_ || packets == 0) return;
  const bool leaving = deadline_ != kNoDeadline;
  const auto start = now_();
  // Once one batch is left out, so are those after it: the file stays one unbroken run. A batch is
  // left out when it cannot be handed over in time on the way out, and when the card does not take
  // it: the failed write is cut off, and a later, smaller batch that fits would leave a hole.
  if (!unbroken_ || (leaving && !fits(cache_pace_, batch.size())) || !write(batch)) {
    unbroken_ = false;
    packets_unwritten_ += packets;
    return;
  }
  unsynced_bytes_ += batch.size();
  if (leaving) {
    // The rest is only handed to the kernel: the system's last sync writes it out.
    cache_pace_.wrote(batch.size(), now_() - start);
    return;
  }
  const bool synced = file_->sync();
  const int sync_error = errno;
  const auto took = now_() - start;
  check_duration(duration_cast<std::chrono::milliseconds>(took));
  card_pace_.wrote(batch.size(), took);
  if (synced) {
    unsynced_bytes_ = 0;
    QZ_LOG_INFO("激光写PCAP文件成功");
  } else {
    QZ_LOG_ERROR("#error-data# cannot sync the PCAP file: %s", std::strerror(sync_error));
    // What the card holds of this batch is then not known: it stays in the file and its digest,
    // and nothing goes in after it, so that whatever the card lost of the run is at its end.
    if (lost_on_the_card(sync_error)) unbroken_ = false;
  }
}

bool PcapRecorder::fits(const WritePace& pace, std::uint64_t bytes) const {
  return (now_() + pace.expected(bytes)).time_since_epoch().count() <= deadline_;
}

void PcapRecorder::open_file(const std::filesystem::path& path) {
  deadline_ = kNoDeadline;
  unbroken_ = true;
  packets_unwritten_ = 0;
  unsynced_bytes_ = 0;
  file_ = AppendFile::open(path);
  md5_starts(digest_);
  if (!file_ || !write(file_header())) {
    QZ_LOG_ERROR("激光PCAP文件打开失败");
    file_.reset();
    return;
  }
  QZ_LOG_INFO("激光PCAP文件打开成功: path = %s", path.c_str());
  QZ_LOG_INFO("[MD5]激光开始计算PCAP文件MD5");
}

// A batch's time covers its sync: what the card takes, not what the cache takes.
void PcapRecorder::check_duration(std::chrono::milliseconds duration) {
  if (duration >= kWriteTimeout) {
    write_timed_out_ = true;
    QZ_LOG_ERROR("#error-data# 激光写PCAP文件超过15秒: %dms", static_cast<int>(duration.count()));
  } else if (duration >= kSlowWrite) {
    QZ_LOG_WARN("#error-data# 激光写PCAP文件超过5秒: %dms", static_cast<int>(duration.count()));
  }
}

bool PcapRecorder::write(ByteView bytes) {
  const bool written = file_->append(bytes);
  if (written) {
    md5_update(digest_, bytes);
  } else {
    QZ_LOG_ERROR("#error-data# 激光写PCAP文件失败: size = %zu", bytes.size());
  }
  return written;
}

void PcapRecorder::close_file(const std::filesystem::path& file_in_project) {
  if (!file_) return;
  if (packets_unwritten_ > 0) {
    QZ_LOG_ERROR("#error-data# %d packets not written after the file's last whole batch",
                 packets_unwritten_);
  }
  // On the way out the close waits only for what the card can take in time.
  const bool waits = deadline_ == kNoDeadline || fits(card_pace_, unsynced_bytes_);
  if (!waits) {
    QZ_LOG_WARN("PCAP file closed with %llu bytes left for the card to write",
                static_cast<unsigned long long>(unsynced_bytes_));
  }
  if (waits ? file_->close() : file_->close_unsynced()) {
    QZ_LOG_INFO("激光PCAP文件关闭成功");
  } else {
    QZ_LOG_ERROR("激光PCAP文件关闭失败");
  }
  file_.reset();
  const MD5_INFO_STRUCT info = make_md5_info(file_in_project.native(), md5_finish(digest_));
  QZ_LOG_INFO("[MD5]激光结束计算PCAP文件MD5: %s", info.md5);
  report_md5_(info);
}

}  // namespace qz::laser
