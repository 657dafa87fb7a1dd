#pragma once

#include <string>
#include <string_view>

namespace vlx::zk3 {

// A store's address as the app gives it: "s3.example.com", "https://user@[::1]:9000/base", …
struct Endpoint {
  std::string scheme;     // "https" when the text names none
  std::string authority;  // host and port as written, without user information
  std::string host;       // without brackets and port
  std::string base_path;  // without a final slash
};

Endpoint parse_endpoint(std::string_view text);

}  // namespace vlx::zk3
