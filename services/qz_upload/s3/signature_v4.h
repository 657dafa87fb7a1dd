#pragma once

// Signature Version 4 for S3, with unsigned payloads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlx::zk3 {

struct Credentials {
  std::string access_key_id;
  std::string secret_key;
};

// The path and the query are already escaped; the query's parameters are sorted and each has its
// "=".
struct RequestLine {
  std::string method;
  std::string host;
  std::string path;
  std::string query;
};

// Escapes all but the unreserved characters of RFC 3986 and those in `keep`.
std::string uri_escape(std::string_view text, std::string_view keep = {});

// The header lines that authenticate the request.
std::vector<std::string> signed_headers(const RequestLine& request, const Credentials& credentials,
                                        const std::string& region, std::int64_t unix_seconds);

}  // namespace vlx::zk3
