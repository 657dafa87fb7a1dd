#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "framework/util/bytes.h"

namespace qz {

// What a frame format says about the bytes from some position of a stream onwards.
struct Probe {
  enum class Verdict { kNoFrame, kIncomplete, kFrame };

  static constexpr Probe no_frame() { return {Verdict::kNoFrame, 0}; }
  static constexpr Probe incomplete() { return {Verdict::kIncomplete, 0}; }
  static constexpr Probe frame(std::size_t size) { return {Verdict::kFrame, size}; }

  Verdict verdict;
  std::size_t size;
};

// Finds the frames of a byte stream. After a false start it goes on one byte later, so noise hides
// no frame, and the frames found do not depend on how the stream was cut. It holds at most one
// unfinished frame and does not allocate once its buffer has grown. One thread at a time.
//
// A Format has `Probe probe(ByteView) const`, which is given at least one byte, and `decode`, which
// turns the bytes of a good frame into what the sink takes. What the sink gets points into the
// scanner's buffer and is valid only during the call.
template <typename Format>
class FrameScanner {
 public:
  explicit FrameScanner(Format format = {}) : format_(std::move(format)) {}

  template <typename Sink>
  void feed(ByteView bytes, Sink&& sink) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    scan_from(0, sink);
  }

  // For a line that has fallen silent. Noise that looks like the start of a long frame holds back
  // the frames behind it until that length has arrived; this gives up on it. An unfinished frame
  // with no whole frame behind it is kept.
  template <typename Sink>
  void skip_false_start(Sink&& sink) {
    for (std::size_t at = 1; at < held_.size(); ++at) {
      if (probe_at(at).verdict != Probe::Verdict::kFrame) continue;
      scan_from(at, sink);
      at = 0;
    }
  }

 private:
  Probe probe_at(std::size_t at) const { return format_.probe(ByteView(held_).subspan(at)); }

  template <typename Sink>
  void scan_from(std::size_t at, Sink& sink) {
    while (at < held_.size()) {
      const Probe probe = probe_at(at);
      if (probe.verdict == Probe::Verdict::kIncomplete) break;
      if (probe.verdict == Probe::Verdict::kNoFrame) {
        ++at;
        continue;
      }
      sink(format_.decode(ByteView(held_).subspan(at, probe.size)));
      at += probe.size;
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  Format format_;
  Bytes held_;
};

// True unless the bytes that have arrived so far contradict the sync sequence.
inline bool may_start_with(ByteView bytes, ByteView sync) {
  for (std::size_t i = 0; i < bytes.size() && i < sync.size(); ++i) {
    if (bytes[i] != sync[i]) return false;
  }
  return true;
}

}  // namespace qz
