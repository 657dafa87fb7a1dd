#include "framework/util/ring_buf.h"

#include "framework/log/log.h"

namespace qz {

ring_buf::ring_buf(std::size_t size) : storage_(std::bit_ceil(size)) {}

Result ring_buf::add(ByteView bytes) {
  std::unique_lock lock(mutex_);
  if (bytes.size() >= storage_.size() - length_) {
    lock.unlock();
    QZ_LOG_WARN("buffer free room not enough!");
    return kErrFailed;
  }
  const std::size_t end = (first_ + length_) % storage_.size();
  const std::size_t before_wrap = std::min(bytes.size(), storage_.size() - end);
  std::copy_n(bytes.begin(), before_wrap, storage_.begin() + end);
  std::copy(bytes.begin() + before_wrap, bytes.end(), storage_.begin());
  length_ += bytes.size();
  return kOk;
}

std::size_t ring_buf::get(std::span<std::uint8_t> out) const {
  const std::lock_guard lock(mutex_);
  return copy_out(out);
}

void ring_buf::remove(std::size_t count) {
  const std::lock_guard lock(mutex_);
  drop(count);
}

std::size_t ring_buf::take(std::span<std::uint8_t> out) {
  const std::lock_guard lock(mutex_);
  const std::size_t count = copy_out(out);
  drop(count);
  return count;
}

void ring_buf::clean() { remove(storage_.size()); }

std::size_t ring_buf::len() const {
  const std::lock_guard lock(mutex_);
  return length_;
}

std::size_t ring_buf::room() const { return storage_.size() - 1 - len(); }

std::size_t ring_buf::copy_out(std::span<std::uint8_t> out) const {
  const std::size_t count = std::min(out.size(), length_);
  const std::size_t before_wrap = std::min(count, storage_.size() - first_);
  std::copy_n(storage_.begin() + first_, before_wrap, out.begin());
  std::copy_n(storage_.begin(), count - before_wrap, out.begin() + before_wrap);
  return count;
}

void ring_buf::drop(std::size_t count) {
  count = std::min(count, length_);
  first_ = (first_ + count) % storage_.size();
  length_ -= count;
}

}  // namespace qz
