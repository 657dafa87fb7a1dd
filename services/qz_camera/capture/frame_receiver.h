#pragma once

#include <stop_token>

#include "services/qz_camera/capture/pair_queue.h"
#include "services/qz_camera/time/htime_client.h"

namespace qz::camera {

enum class StreamKind { kJpeg, kRaw };

// Takes one stream of one camera out of the media system, gives its frames their UTC times and
// queues them. Returns true at the stop request, and false when the stream has failed or has given
// no frame for 15 s.
bool rk_mpi_receive_thread(StreamKind kind, int camera, const TimeClient& time, PairQueue& queue,
                           const std::stop_token& stop);

}  // namespace qz::camera
