/*
 * Packs the device's identity, the project's start time and a file's digest into a fixed-size
 * record, encrypts it and stores it as base64 text. Each write draws a new AES key and IV, which
 * go RSA-encrypted into the first two lines, with the AES-encrypted record after them.
 * ux_dvn_start must come first, as it sets the path, time and identity that ux_dvn_file_write uses
 * under the same lock.
 */
#include "services/qz_ux/project/dvn_file.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>
#include <numeric>

#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"

namespace qz::ux {
namespace {

// A multiple of the 16-byte AES block, 278 blocks in all, so the record can be encrypted without
// padding. A new size must keep to this.
constexpr std::size_t kRecordBytes = 4448;
constexpr std::size_t kSerialBytes = 20;
constexpr std::size_t kNavModelOffset = 343;
constexpr std::size_t kChecksumOffset = 4444;
constexpr std::size_t kMaxKeyLineLength = 511;
constexpr std::size_t kPkcs1Overhead = 11;  // of PKCS #1 v1.5 padding, in bytes

template <typename T, typename Free>
auto owned(T* object, Free free) {
  return std::unique_ptr<T, Free>(object, free);
}

std::string base64(ByteView bytes) {
  // EVP_EncodeBlock also writes a terminating zero, hence the extra byte, which its returned
  // length then cuts off. For 32 bytes the buffer is 45 long and the text 44.
  Bytes text((bytes.size() + 2) / 3 * 4 + 1);
  text.resize(EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size())));
  return std::string(chars_of(text));
}

// The data is a whole number of blocks.
std::optional<Bytes> aes_256_cbc(ByteView key, ByteView iv, ByteView data) {
  const auto cipher = owned(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes encrypted(data.size());
  int count = 0;
  // With padding off and whole blocks as input, EVP_EncryptUpdate delivers all the output, as long
  // as the data, and no final call is needed.
  if (!cipher ||
      EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1 ||
      EVP_CIPHER_CTX_set_padding(cipher.get(), 0) != 1 ||
      EVP_EncryptUpdate(cipher.get(), encrypted.data(), &count, data.data(),
                        static_cast<int>(data.size())) != 1) {
    QZ_LOG_ERROR("aes: set key error");
    return std::nullopt;
  }
  return encrypted;
}

// A key that cannot encrypt, such as none at all, leaves the line empty: the file is still written,
// so that a project's raw GNSS data keeps its record beside it.
std::optional<std::string> key_line(std::string_view public_key, ByteView secret,
                                    const char* what) {
  const auto encrypted = ux_rsa_encrypt(public_key, secret);
  const std::string line = encrypted ? base64(*encrypted) : "";
  // A 2048-bit key gives 256 bytes, or 344 characters, and fits. A 3072-bit key gives 384 bytes,
  // or 512 characters, and is refused.
  if (line.size() <= kMaxKeyLineLength) return line + '\n';
  QZ_LOG_ERROR("rsa: EVP_EncodeBlock aes %s error", what);
  return std::nullopt;
}

std::optional<std::string> seal(std::string_view public_key, ByteView record) {
  std::array<std::uint8_t, 32> key;
  std::array<std::uint8_t, 16> iv;
  if (RAND_bytes(key.data(), key.size()) != 1) {
    QZ_LOG_ERROR("aes: make key error");
    return std::nullopt;
  }
  if (RAND_bytes(iv.data(), iv.size()) != 1) {
    QZ_LOG_ERROR("aes: make iv error");
    return std::nullopt;
  }
  const auto first_line = key_line(public_key, key, "key");
  if (!first_line) return std::nullopt;
  const auto second_line = key_line(public_key, iv, "iv");
  const auto body = aes_256_cbc(key, iv, record);
  if (!second_line || !body) return std::nullopt;
  return *first_line + *second_line + base64(*body);
}

}  // namespace

std::optional<Bytes> ux_rsa_encrypt(std::string_view pem_key, ByteView data) {
  if (pem_key.empty() || data.empty()) {
    QZ_LOG_ERROR("rsa: parm error");
    return std::nullopt;
  }
  const auto text =
      owned(BIO_new_mem_buf(pem_key.data(), static_cast<int>(pem_key.size())), BIO_free);
  // PEM_read_bio_PUBKEY expects a general public key block, not the RSA-only PEM form.
  const auto key = owned(
      text ? PEM_read_bio_PUBKEY(text.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key) {
    QZ_LOG_ERROR("rsa:PEM_read_bio_RSA_PUBKEY error");
    return std::nullopt;
  }
  const auto context = owned(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  std::size_t size = EVP_PKEY_get_size(key.get());
  // A 256-byte modulus leaves room for 245 bytes of data, ample for the 32-byte key and the
  // 16-byte IV.
  if (data.size() + kPkcs1Overhead > size) {
    QZ_LOG_ERROR("rsa: data too large to encrypt with the current key size");
    return std::nullopt;
  }
  Bytes encrypted(size);
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(context.get(), encrypted.data(), &size, data.data(), data.size()) != 1) {
    QZ_LOG_ERROR("rsa: encryption failed");
    return std::nullopt;
  }
  return encrypted;
}

void DvnFile::ux_dvn_start(const std::filesystem::path& project, std::int64_t start_time,
                           const Identity& device) {
  const std::lock_guard lock(mutex_);
  path_ = project / "GPS/Rover" / format_local_time("%Y%m%d_%H%M%S_N.dvn", start_time);
  start_time_ = start_time;
  device_ = device;
  QZ_LOG_INFO("dvn file path:%s", path_.c_str());
}

Bytes DvnFile::plain_record(const DVN_INFO_STRUCT& report) const {
  Bytes record;
  LittleEndianWriter writer(record);
  // The leading byte puts the size at offset 1 and the serial number at 5, so the fields are not
  // aligned.
  writer.write<std::uint8_t>(0).write<std::uint32_t>(kRecordBytes);
  writer.text(device_.sn, kSerialBytes).write<std::int64_t>(start_time_);
  writer.text(text_of(report.name), sizeof report.name);
  writer.write<std::uint32_t>(report.size).bytes(report.md5);
  // The fill is worked out from what is already written, so the fields before must end by offset
  // 343; past it the unsigned difference would wrap to a huge count. The model takes 2 bytes, and
  // the next fill is 4444 - 345 = 4099.
  writer.zeros(kNavModelOffset - record.size()).write<std::uint16_t>(device_.nav_sys_model);
  writer.zeros(kChecksumOffset - record.size());
  // The sum covers the 4444 bytes before it. At most 4444 * 255 = 1133220, it cannot overflow.
  writer.write<std::uint32_t>(std::accumulate(record.begin(), record.end(), 0u));
  return record;
}

Result DvnFile::ux_dvn_file_write(const DVN_INFO_STRUCT& report) {
  const std::lock_guard lock(mutex_);
  if (path_.empty()) {
    QZ_LOG_ERROR("open dvn file failed!");
    return kErrFailed;
  }
  // The content is complete before the file is touched, so a failed encryption leaves the earlier
  // file alone.
  const auto content = seal(public_key_, plain_record(report));
  if (!content) return kErrFailed;
  if (replace_file(path_, *content)) return kOk;
  QZ_LOG_ERROR("ux dvn file write failed!");
  return kErrFailed;
}

}  // namespace qz::ux
