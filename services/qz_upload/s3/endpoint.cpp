#include "services/qz_upload/s3/endpoint.h"

namespace vlx::zk3 {

Endpoint parse_endpoint(std::string_view text) {
  Endpoint endpoint{.scheme = "https"};
  if (const std::size_t end = text.find("://"); end != text.npos) {
    endpoint.scheme = text.substr(0, end);
    text.remove_prefix(end + 3);
  }
  if (const std::size_t slash = text.find('/'); slash != text.npos) {
    const std::string_view path = text.substr(slash);
    endpoint.base_path = path.substr(0, path.find_last_not_of('/') + 1);
    text = text.substr(0, slash);
  }
  text.remove_prefix(text.rfind('@') + 1);
  endpoint.authority = text;

  const std::size_t bracket = text.starts_with('[') ? text.find(']') : text.npos;
  endpoint.host =
      bracket != text.npos ? text.substr(1, bracket - 1) : text.substr(0, text.rfind(':'));
  return endpoint;
}

}  // namespace vlx::zk3
