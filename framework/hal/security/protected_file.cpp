/*
 * Decrypts a file made of a 12-byte vector, AES-256-GCM cipher text and a 16-byte tag, and passes
 * the text on to be parsed as configuration. The text is returned only if the tag matches, so a
 * wrong key or an altered file gives the same empty result as a missing one. The caller supplies
 * the key as 64 hex digits.
 */
#include <openssl/evp.h>

#include <charconv>
#include <memory>

#include "framework/hal/security/security.h"
#include "framework/util/files.h"

namespace qz {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kVectorBytes = 12;
constexpr std::size_t kTagBytes = 16;

std::optional<Bytes> key_from_hex(std::string_view hex) {
  if (hex.size() != 2 * kKeyBytes) return std::nullopt;
  Bytes key;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto result = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // from_chars stops at the first character that is not a hex digit. Without the pointer check,
    // "1g" would be taken as 1.
    if (result.ec != std::errc{} || result.ptr != hex.data() + i + 2) return std::nullopt;
    key.push_back(static_cast<std::uint8_t>(value));
  }
  return key;
}

}  // namespace

std::optional<std::string> read_protected_file(const std::filesystem::path& path,
                                               std::string_view key_hex) {
  const std::optional<Bytes> key = key_from_hex(key_hex);
  const std::optional<std::string> file = read_file(path);
  // The minimum of 28 bytes also keeps the subtraction below from wrapping.
  if (!key || !file || file->size() < kVectorBytes + kTagBytes) return std::nullopt;
  const ByteView bytes = bytes_of(*file);
  const ByteView vector = bytes.first(kVectorBytes);
  // In a file of 100 bytes the cipher text is the 72 bytes from offset 12 to 83.
  const ByteView cipher = bytes.subspan(kVectorBytes, bytes.size() - kVectorBytes - kTagBytes);
  Bytes tag(bytes.end() - kTagBytes, bytes.end());

  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain(cipher.size(), '\0');
  int written = 0;
  int last = 0;
  auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
  // The order matters: the cipher is chosen first so that the vector's length can be set before
  // the vector itself is given, and the tag has to be in place before the final step, which
  // compares it.
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kVectorBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key->data(), vector.data()) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &written, cipher.data(),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1) {
    return std::nullopt;
  }
  plain.resize(static_cast<std::size_t>(written + last));
  return plain;
}

Result cfg_json_init_ex(cfg_json_handle& handle, const std::filesystem::path& path,
                        std::string_view section, std::string_view key_hex) {
  const std::optional<std::string> text = read_protected_file(path, key_hex);
  if (!text) {
    // On failure the handle is deinitialised and not left as it was passed in.
    cfg_json_deinit(handle);
    return kErrFailed;
  }
  return cfg_json_init_text(handle, *text, section);
}

}  // namespace qz
