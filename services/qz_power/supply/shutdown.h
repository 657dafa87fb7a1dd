#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace qz {

// The end of the device's life. A request cannot be withdrawn. Thread-safe.
class Shutdown {
 public:
  enum class Cause { kKey, kSoftware, kEmptyPack };

  explicit Shutdown(std::function<void()> cut_power) : cut_power_(std::move(cut_power)) {}

  void request(Cause cause);
  bool requested() const { return requested_; }

  // Tells the other services to close their files, gives them 3 s, and has the pack cut the power,
  // unless that is already the pack's own decision. Then waits for the end: only a second call and
  // a level above 2 return.
  void publish_msg_shutdown(std::uint8_t level);

 private:
  const std::function<void()> cut_power_;
  std::atomic<bool> must_cut_power_ = false;
  std::atomic<bool> requested_ = false;
  std::atomic<bool> started_ = false;
};

}  // namespace qz
