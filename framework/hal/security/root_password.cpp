#include <crypt.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <memory>

#include "framework/hal/security/security.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz {
namespace {

constexpr std::size_t kPointBytes = 65;  // an uncompressed point of P-256
constexpr std::size_t kVectorBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kMarkerBytes = 4;
constexpr std::size_t kPasswordBytes = 12;
constexpr std::size_t kSaltEntropyBytes = 16;

template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using CipherContext = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// Wipes a secret when it goes.
struct SecretText {
  std::string text;
  ~SecretText() { OPENSSL_cleanse(text.data(), text.size()); }
};

std::optional<Bytes> decode_base64(std::string_view text) {
  std::string compact;
  for (const char c : text) {
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t') compact.push_back(c);
  }
  if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
  Bytes bytes(compact.size() / 4 * 3);
  const int size =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                      static_cast<int>(compact.size()));
  if (size < 0) return std::nullopt;
  const std::size_t padding = compact.ends_with("==") ? 2 : compact.ends_with('=') ? 1 : 0;
  bytes.resize(static_cast<std::size_t>(size) - padding);
  return bytes;
}

Key load_private_key(const std::filesystem::path& path) {
  const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "re"),
                                                           std::fclose);
  if (!file) return nullptr;
  return Key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
}

// The SHA-256 of the ECDH secret of our key and the sender's point.
std::optional<Bytes> shared_key(const EVP_PKEY* own, ByteView point) {
  const Key peer(EVP_PKEY_new());
  if (!peer || EVP_PKEY_copy_parameters(peer.get(), own) != 1 ||
      EVP_PKEY_set1_encoded_public_key(peer.get(), point.data(), point.size()) != 1) {
    return std::nullopt;
  }
  const KeyContext context(EVP_PKEY_CTX_new(const_cast<EVP_PKEY*>(own), nullptr));
  std::size_t size = 0;
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
      EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(context.get(), nullptr, &size) != 1) {
    return std::nullopt;
  }
  Bytes secret(size);
  Bytes key(EVP_MAX_MD_SIZE);
  unsigned key_size = 0;
  const bool derived =
      EVP_PKEY_derive(context.get(), secret.data(), &size) == 1 &&
      EVP_Digest(secret.data(), size, key.data(), &key_size, EVP_sha256(), nullptr) == 1;
  OPENSSL_cleanse(secret.data(), secret.size());
  if (!derived) return std::nullopt;
  key.resize(key_size);
  return key;
}

std::optional<SecretText> open_sealed(ByteView sealed, const Bytes& key) {
  if (sealed.size() < kVectorBytes + kTagBytes) return std::nullopt;
  const ByteView vector = sealed.first(kVectorBytes);
  const ByteView cipher = sealed.subspan(kVectorBytes, sealed.size() - kVectorBytes - kTagBytes);
  Bytes tag(sealed.end() - kTagBytes, sealed.end());
  const CipherContext context(EVP_CIPHER_CTX_new());
  SecretText plain{std::string(cipher.size(), '\0')};
  auto* out = reinterpret_cast<std::uint8_t*>(plain.text.data());
  int written = 0;
  int last = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kVectorBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), vector.data()) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &written, cipher.data(),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1) {
    return std::nullopt;
  }
  plain.text.resize(static_cast<std::size_t>(written + last));
  return plain;
}

std::optional<SecretText> root_passwd_decrypt(std::string_view text,
                                              const RootPasswordSettings& settings) {
  const std::optional<Bytes> message = decode_base64(text);
  if (!message || message->size() < kPointBytes) return std::nullopt;
  const Key own = load_private_key(settings.key_file);
  if (!own) {
    QZ_LOG_ERROR("root password key %s unreadable", settings.key_file.c_str());
    return std::nullopt;
  }
  const ByteView bytes(*message);
  std::optional<Bytes> key = shared_key(own.get(), bytes.first(kPointBytes));
  if (!key) return std::nullopt;
  std::optional<SecretText> plain = open_sealed(bytes.subspan(kPointBytes), *key);
  OPENSSL_cleanse(key->data(), key->size());
  return plain;
}

// The password between the markers.
std::optional<SecretText> set_root_passwd_check(const SecretText& plain,
                                                const RootPasswordSettings& settings) {
  const std::string_view text = plain.text;
  if (settings.start_marker.size() != kMarkerBytes || settings.end_marker.size() != kMarkerBytes ||
      text.size() != 2 * kMarkerBytes + kPasswordBytes ||
      !text.starts_with(settings.start_marker) || !text.ends_with(settings.end_marker)) {
    return std::nullopt;
  }
  SecretText password{std::string(text.substr(kMarkerBytes, kPasswordBytes))};
  for (const char c : password.text) {
    if (c < 0x21 || c > 0x7E || c == ':') return std::nullopt;
  }
  return password;
}

std::optional<std::string> hash_password(const SecretText& password) {
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
  std::array<char, kSaltEntropyBytes> entropy{};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(entropy.data()), entropy.size()) != 1 ||
      !crypt_gensalt_rn("$6$", 0, entropy.data(), entropy.size(), salt.data(), salt.size())) {
    return std::nullopt;
  }
  crypt_data data{};
  const char* hash = crypt_r(password.text.c_str(), salt.data(), &data);
  std::optional<std::string> result;
  if (hash && hash[0] == '$') result = hash;
  OPENSSL_cleanse(&data, sizeof data);
  return result;
}

// Replaces the second field of root's line and keeps everything else.
bool set_shadow_hash(const std::filesystem::path& shadow, std::string_view hash) {
  const std::optional<std::string> content = read_file(shadow);
  if (!content) return false;
  std::string updated;
  bool found = false;
  bool first = true;
  for (const std::string_view line : split(*content, '\n')) {
    if (!std::exchange(first, false)) updated += '\n';
    if (line.starts_with("root:") && !found) {
      const std::size_t end = line.find(':', 5);
      updated += "root:";
      updated += hash;
      if (end != std::string_view::npos) updated += line.substr(end);
      found = true;
    } else {
      updated += line;
    }
  }
  return found && replace_file(shadow, updated, 0640);
}

}  // namespace

Result safe_set_root_passwd(std::string_view text, const RootPasswordSettings& settings) {
  if (text.empty()) return kErrBadArgument;
  const std::optional<SecretText> plain = root_passwd_decrypt(text, settings);
  if (!plain) {
    QZ_LOG_ERROR("root_passwd_decrypt err \r\n");
    return kErrFailed;
  }
  const std::optional<SecretText> password = set_root_passwd_check(*plain, settings);
  if (!password) {
    QZ_LOG_ERROR("set_root_passwd check err \r\n");
    return kErrFailed;
  }
  const std::optional<std::string> hash = hash_password(*password);
  if (!hash || !set_shadow_hash(settings.shadow, *hash)) {
    QZ_LOG_ERROR("set passwd err \r\n");
    return kErrFailed;
  }
  return kOk;
}

}  // namespace qz
