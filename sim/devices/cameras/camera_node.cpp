#include "sim/devices/cameras/camera_node.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <system_error>

namespace sim {
namespace {

// A reader that does nothing for so long is dropped.
constexpr timeval kPatience{.tv_sec = 5};
constexpr int kBacklog = 8;

bool send_all(const qz::UniqueFd& socket, qz::ByteView bytes) {
  return ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes);
}

}  // namespace

CameraNode::CameraNode(std::string path)
    : path_(std::move(path)), listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
  sockaddr_un address{.sun_family = AF_UNIX};
  path_.copy(address.sun_path, sizeof address.sun_path - 1);
  ::unlink(path_.c_str());
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), kBacklog) != 0) {
    throw std::system_error(errno, std::generic_category(), path_);
  }
}

CameraNode::~CameraNode() { ::unlink(path_.c_str()); }

void CameraNode::send(std::chrono::microseconds time,
                      const std::function<const qz::Bytes&(media::PictureFormat)>& picture) {
  accept_readers();
  std::erase_if(readers_, [&](const Reader& reader) {
    const qz::Bytes& bytes = picture(reader.request.format);
    const media::PictureHeader header{static_cast<std::uint64_t>(time.count()), bytes.size()};
    return !send_all(reader.socket, qz::record_bytes(header)) || !send_all(reader.socket, bytes);
  });
}

void CameraNode::accept_readers() {
  while (qz::UniqueFd socket{::accept(listener_.get(), nullptr, nullptr)}) {
    for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
      ::setsockopt(socket.get(), SOL_SOCKET, option, &kPatience, sizeof kPatience);
    }
    media::PictureRequest request;
    if (::recv(socket.get(), &request, sizeof request, MSG_WAITALL) == sizeof request) {
      readers_.push_back({std::move(socket), request});
    }
  }
}

}  // namespace sim
