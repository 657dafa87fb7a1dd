#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/util/bytes.h"
#include "services/qz_upload/s3/endpoint.h"
#include "services/qz_upload/s3/signature_v4.h"

namespace vlx::zk3 {

struct S3Outcome {
  bool ok = false;
  std::string text;  // what the operation gives, or the reason why it failed
};

// The four S3 operations of an upload, on one bucket. TLS certificates are verified. A request that
// fails for a passing reason is repeated a few times. Belongs to one thread at a time.
class S3Client {
 public:
  // Throws std::invalid_argument for texts that cannot be part of a request.
  S3Client(std::string_view endpoint, std::string region, const std::string& bucket,
           Credentials credentials);

  S3Outcome PutObject(const std::string& key, qz::ByteView body);

  // Gives the upload's id.
  S3Outcome CreateMultipartUpload(const std::string& key);

  // Gives the part's entity tag.
  S3Outcome UploadPart(const std::string& key, const std::string& upload_id, int number,
                       qz::ByteView body);

  S3Outcome CompleteMultipartUpload(const std::string& key, const std::string& upload_id,
                                    const std::map<int, std::string>& etags);

 private:
  struct Response;

  Response request(const char* method, const std::string& key, const std::string& query,
                   qz::ByteView body);
  Response attempt(const RequestLine& line, qz::ByteView body);

  const std::string region_;
  const Credentials credentials_;
  std::string scheme_;
  std::string host_;
  std::string path_prefix_;
  std::unique_ptr<void, void (*)(void*)> curl_;  // keeps the connection between requests
};

}  // namespace vlx::zk3
