#include "services/qz_upload/s3/signature_v4.h"

#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "framework/util/clock.h"
#include "framework/util/text.h"

namespace vlx::zk3 {
namespace {

using Digest = std::array<std::uint8_t, SHA256_DIGEST_LENGTH>;

Digest sha256(std::string_view text) {
  Digest digest{};
  SHA256(qz::bytes_of(text).data(), text.size(), digest.data());
  return digest;
}

Digest hmac(qz::ByteView key, std::string_view text) {
  Digest digest{};
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), qz::bytes_of(text).data(),
       text.size(), digest.data(), nullptr);
  return digest;
}

}  // namespace

std::string uri_escape(std::string_view text, std::string_view keep) {
  std::string escaped;
  for (const char c : text) {
    const bool plain = std::isalnum(c) || std::string_view("-._~").find(c) != text.npos ||
                       keep.find(c) != text.npos;
    escaped += plain ? std::string(1, c) : qz::format("%%%02X", c);
  }
  return escaped;
}

std::vector<std::string> signed_headers(const RequestLine& request, const Credentials& credentials,
                                        const std::string& region, std::int64_t unix_seconds) {
  const std::string algorithm = "AWS4-HMAC-SHA256";
  const std::string payload_hash = "UNSIGNED-PAYLOAD";
  const std::string header_names = "host;x-amz-content-sha256;x-amz-date";
  const std::string time = qz::format_utc_time("%Y%m%dT%H%M%SZ", unix_seconds);
  const std::string date = time.substr(0, time.find('T'));
  const std::string scope = date + '/' + region + "/s3/aws4_request";

  std::vector<std::string> headers = {"host:" + request.host,
                                      "x-amz-content-sha256:" + payload_hash, "x-amz-date:" + time};
  std::string canonical = request.method + '\n' + request.path + '\n' + request.query + '\n';
  for (const std::string& header : headers) canonical += header + '\n';
  canonical += '\n' + header_names + '\n' + payload_hash;

  Digest key = hmac(qz::bytes_of("AWS4" + credentials.secret_key), date);
  for (const char* step : {region.c_str(), "s3", "aws4_request"}) key = hmac(key, step);
  const Digest signature =
      hmac(key, algorithm + '\n' + time + '\n' + scope + '\n' + qz::to_hex(sha256(canonical)));

  headers.push_back("authorization:" + algorithm + " Credential=" + credentials.access_key_id +
                    '/' + scope + ", SignedHeaders=" + header_names +
                    ", Signature=" + qz::to_hex(signature));
  return headers;
}

}  // namespace vlx::zk3
