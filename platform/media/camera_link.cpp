#include "platform/media/camera_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <thread>

namespace media {
namespace {

constexpr std::uint64_t kMaxPictureBytes = 32 << 20;

}  // namespace

CameraLink::CameraLink(std::string node, PictureFormat format, Size size)
    : node_(std::move(node)),
      request_{format, static_cast<std::uint32_t>(size.width),
               static_cast<std::uint32_t>(size.height)} {}

bool CameraLink::receive(Frame& frame, std::chrono::milliseconds timeout) {
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  if (!socket_ && !connect()) {
    std::this_thread::sleep_until(deadline);
    return false;
  }
  if (!fill(header_, header_filled_, deadline)) return false;
  const PictureHeader header = *qz::record_from<PictureHeader>(header_);
  if (header.bytes > kMaxPictureBytes) {
    socket_.reset();
    return false;
  }
  picture_.resize(header.bytes);
  if (!fill(picture_, picture_filled_, deadline)) return false;
  header_filled_ = picture_filled_ = 0;
  frame = {&picture_, std::chrono::microseconds(header.time_us)};
  return true;
}

bool CameraLink::connect() {
  header_filled_ = picture_filled_ = 0;
  qz::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_un address{.sun_family = AF_UNIX};
  node_.copy(address.sun_path, sizeof address.sun_path - 1);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::send(socket.get(), &request_, sizeof request_, MSG_NOSIGNAL) != sizeof request_) {
    return false;
  }
  socket_ = std::move(socket);
  return true;
}

bool CameraLink::fill(std::span<std::uint8_t> target, std::size_t& filled, Deadline deadline) {
  while (filled < target.size()) {
    const ssize_t count = ::recv(socket_.get(), &target[filled], target.size() - filled, 0);
    if (count > 0) {
      filled += count;
      continue;
    }
    if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
      socket_.reset();
      return false;
    }
    const auto left = ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{.fd = socket_.get(), .events = POLLIN};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0)
      return false;
  }
  return true;
}

}  // namespace media
