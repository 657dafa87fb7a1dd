#include "libs/gnss/core/buffer.h"

#include <cstring>

#include "libs/gnss/core/log.h"

namespace qz::gnss {

ReceiveBuffer::ReceiveBuffer() : data_(std::make_unique<std::uint8_t[]>(kCapacity)) {}

int ReceiveBuffer::receive(const std::uint8_t* bytes, std::uint32_t count) {
  if (bytes == nullptr || count == 0 || count > kCapacity) {
    GNSS_LOG(kLogError, "iRet=%u\n", count);
    return -1;
  }
  if (static_cast<std::uint64_t>(end_) + count > kCapacity) rearrange();
  if (static_cast<std::uint64_t>(end_) + count > kCapacity) {
    GNSS_LOG(kLogDebug, "data_buffer_clear *temp_iend[%u] isize[%u]\n", end_, count);
    clear();
  }
  std::memcpy(data_.get() + end_, bytes, count);
  end_ += count;
  return 0;
}

void ReceiveBuffer::move_offset(std::uint32_t count) {
  if (static_cast<std::uint64_t>(committed_) + count <= end_) committed_ += count;
}

bool ReceiveBuffer::get(std::uint8_t* destination, std::uint32_t count) {
  if (!content(destination, count)) return false;
  read_ += count;
  return true;
}

bool ReceiveBuffer::content(std::uint8_t* destination, std::uint32_t count) const {
  if (destination == nullptr || count == 0 || size() < count) return false;
  std::memcpy(destination, data_.get() + read_, count);
  return true;
}

void ReceiveBuffer::rearrange() {
  if (committed_ >= end_) {
    GNSS_LOG(kLogError, "data_rearrange iend[%u] ioffset[%u]\n", end_, committed_);
    clear();
    return;
  }
  const std::uint32_t kept = end_ - committed_;
  std::memmove(data_.get(), data_.get() + committed_, kept);
  end_ = kept;
  read_ = 0;
  committed_ = 0;
}

void ReceiveBuffer::clear() {
  GNSS_LOG(kLogInfo, "buffer clear\n");
  read_ = 0;
  end_ = 0;
  committed_ = 0;
}

}  // namespace qz::gnss
