/*
 * Pulls the frames of one camera's stream from the media system and queues copies of them for
 * pairing, each stamped with its UTC time. A Stream constant holds what differs between JPEG and
 * raw: log names, the fetch and release calls, and whether an overflow is worth a warning. The
 * receive loop is then the same for both: fetch, queue if the frame is usable, release.
 */
#include "services/qz_camera/capture/frame_receiver.h"

#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "platform/media/media.h"
#include "services/qz_camera/capture/media_chain.h"

namespace qz::camera {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Also the pace of the retries, so a stop request is noticed soon even on a silent stream.
constexpr auto kFetchTimeout = 5ms;
constexpr auto kStallTimeout = 15s;
// The exposure has not settled in these.
constexpr int kFramesToSkip = 20;
constexpr double kLowestValidTime = 0.1;

struct Stream {
  const char* frame_name;
  const char* stream_name;
  const char* release_name;
  bool warns_of_overflow;
  bool (*fetch)(int camera, media::Frame& frame);
  media::Status (*release)(int camera, const media::Frame& frame);
};

bool fetch_jpeg(int camera, media::Frame& frame) {
  const media::Status status = media::RK_MPI_VENC_GetStream(camera, frame, kFetchTimeout);
  if (status != media::kOk && status != media::kNoFrame) {
    QZ_LOG_ERROR("RK_MPI_VENC_GetStream%d failed: ret = 0x%X", camera, status);
  }
  return status == media::kOk;
}

// A failure is not logged here and counts as no frame, so a lasting one shows only as a stall.
bool fetch_raw(int camera, media::Frame& frame) {
  return media::RK_MPI_VPSS_GetChnFrame(stitch_group(camera), 0, frame, kFetchTimeout) ==
         media::kOk;
}

media::Status release_raw(int camera, const media::Frame& frame) {
  return media::RK_MPI_VPSS_ReleaseChnFrame(stitch_group(camera), 0, frame);
}

constexpr Stream kJpegStream{"image", "stream",   "RK_MPI_VENC_ReleaseStream",
                             false,   fetch_jpeg, media::RK_MPI_VENC_ReleaseStream};
constexpr Stream kRawStream{"stitch", "stitch stream", "RK_MPI_VPSS_ReleaseChnFrame",
                            true,     fetch_raw,       release_raw};

// Copies the bytes out of the media buffer, because the caller releases the frame right afterwards
// while the queue still needs the picture.
void queue_frame(const Stream& stream, int camera, const media::Frame& frame,
                 const TimeClient& time, PairQueue& queue) {
  const double utc = time.htime_cilent_local_to_utc_time(
      std::chrono::duration<double>(frame.presentation_time).count());
  const ByteView bytes(media::RK_MPI_MB_Handle2VirAddr(frame.buffer),
                       media::RK_MPI_MB_GetLength(frame.buffer));
  const int size = static_cast<int>(bytes.size());
  // Written as a negation so that a NaN time is rejected too.
  if (!(utc > kLowestValidTime)) {
    QZ_LOG_WARN("rk mpi image%d time sync failed", camera);
    return;
  }
  if (bytes.empty() || bytes.size() > kMaxImageBytes) {
    QZ_LOG_WARN("rk mpi %s%d size error: size = %d", stream.frame_name, camera, size);
    return;
  }
  QZ_LOG_INFO("rk mpi %s%d receive success: time = %lf size = %d", stream.frame_name, camera, utc,
              size);
  const bool fitted =
      queue.push(camera, {utc, std::make_shared<Bytes>(bytes.begin(), bytes.end())});
  if (!fitted && stream.warns_of_overflow) {
    QZ_LOG_WARN("rk mpi %s buffer%d overflow", stream.frame_name, camera);
  }
}

}  // namespace

bool rk_mpi_receive_thread(StreamKind kind, int camera, const TimeClient& time, PairQueue& queue,
                           const std::stop_token& stop) {
  const Stream& stream = kind == StreamKind::kJpeg ? kJpegStream : kRawStream;
  std::int64_t frames = 0;
  Clock::time_point last_frame = Clock::now();
  while (!stop.stop_requested()) {
    const Clock::time_point attempt = Clock::now();
    media::Frame frame;
    if (!stream.fetch(camera, frame)) {
      // Counts from the last frame, or from the thread's start while none has come.
      if (attempt - last_frame >= kStallTimeout) {
        QZ_LOG_WARN("rk mpi %s%d is timeout", stream.stream_name, camera);
        return false;
      }
      // A fetch that fails at once must not become a busy loop.
      std::this_thread::sleep_until(attempt + kFetchTimeout);
      continue;
    }
    last_frame = Clock::now();
    // The increment comes first, so frames count even while the time is unstable; frame 21 is the
    // first that can be queued.
    if (++frames > kFramesToSkip && time.stable()) queue_frame(stream, camera, frame, time, queue);
    // Skipped and rejected frames are released as well, since each fetched one occupies a buffer
    // of the media system.
    if (const media::Status status = stream.release(camera, frame); status != media::kOk) {
      QZ_LOG_ERROR("%s%d failed: ret = 0x%X", stream.release_name, camera, status);
      return false;
    }
  }
  return true;
}

}  // namespace qz::camera
