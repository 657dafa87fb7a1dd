#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "messages/project.h"
#include "services/qz_ux/settings/identity.h"

namespace qz::ux {

// RSA with PKCS #1 v1.5 padding under a public key in PEM text. Nothing (logged) on failure, also
// for no key at all.
std::optional<Bytes> ux_rsa_encrypt(std::string_view pem_key, ByteView data);

// The check file beside a project's raw GNSS data: the device's identity and the data's digest,
// readable only with the manufacturer's private key (docs/security.md). Without a usable public key
// the file is still written, with empty key lines. Thread-safe.
class DvnFile {
 public:
  explicit DvnFile(std::string public_key_pem) : public_key_(std::move(public_key_pem)) {}

  // Names the file; the first report creates it.
  void ux_dvn_start(const std::filesystem::path& project, std::int64_t start_time,
                    const Identity& device);

  // Replaces the file. After a failure it still holds the previous report.
  Result ux_dvn_file_write(const DVN_INFO_STRUCT& report);

 private:
  Bytes plain_record(const DVN_INFO_STRUCT& report) const;

  const std::string public_key_;
  std::mutex mutex_;
  std::filesystem::path path_;
  std::int64_t start_time_ = 0;
  Identity device_;
};

}  // namespace qz::ux
