#pragma once

#include <functional>
#include <vector>

#include "platform/media/camera_link.h"

namespace sim {

// The camera's end of platform/media/camera_link.h. The node exists as long as this object does.
class CameraNode {
 public:
  // Throws when the node cannot be made.
  explicit CameraNode(std::string path);
  ~CameraNode();

  // Sends a picture to every reader, in the format that it has asked for.
  void send(std::chrono::microseconds time,
            const std::function<const qz::Bytes&(media::PictureFormat)>& picture);

 private:
  struct Reader {
    qz::UniqueFd socket;
    media::PictureRequest request;
  };

  void accept_readers();

  const std::string path_;
  const qz::UniqueFd listener_;
  std::vector<Reader> readers_;
};

}  // namespace sim
