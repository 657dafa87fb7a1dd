#include "platform/tee/tee.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform::tee {
namespace {

constexpr const char* kAreaFolder = "/run/tee";
constexpr const char* kAreaPath = "/run/tee/oem_ns_otp";

using Area = std::array<std::uint8_t, kOemNsOtpBytes>;

bool in_area(std::size_t offset, std::size_t size) {
  return offset <= kOemNsOtpBytes && size <= kOemNsOtpBytes - offset;
}

// Descriptor that closes itself; the area is locked for as long as it is open.
class LockedArea {
 public:
  explicit LockedArea(int flags) : fd_(::open(kAreaPath, flags | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) close_fd();
  }
  ~LockedArea() { close_fd(); }
  LockedArea(const LockedArea&) = delete;
  LockedArea& operator=(const LockedArea&) = delete;

  int fd() const { return fd_; }

  // Bytes past the end of the file read as 0.
  bool read(Area& area) const {
    area.fill(0);
    const ssize_t got = ::pread(fd_, area.data(), area.size(), 0);
    return got >= 0;
  }

 private:
  void close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

}  // namespace

bool read_oem_ns_otp(std::size_t offset, std::span<std::uint8_t> out) {
  if (!in_area(offset, out.size())) return false;
  Area area{};
  const LockedArea file(O_RDONLY);
  if (file.fd() < 0) {
    if (errno != ENOENT) return false;
  } else if (!file.read(area)) {
    return false;
  }
  std::copy_n(area.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

bool write_oem_ns_otp(std::size_t offset, std::span<const std::uint8_t> bytes) {
  if (!in_area(offset, bytes.size())) return false;
  ::mkdir(kAreaFolder, 0700);
  const LockedArea file(O_RDWR | O_CREAT);
  Area area{};
  if (file.fd() < 0 || !file.read(area)) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) area[offset + i] |= bytes[i];
  return ::pwrite(file.fd(), area.data(), area.size(), 0) == static_cast<ssize_t>(area.size()) &&
         ::fsync(file.fd()) == 0;
}

}  // namespace platform::tee
