/*
 * Encrypts and decrypts messages and files with AES-256-CBC, under a key and vector drawn at
 * random once per process. The getters and both directions take them from one place, so they agree
 * within a run, but a new run cannot decrypt what an earlier one encrypted. Padding is done here
 * and not by OpenSSL: a '#' marks the end of the text and '*' fills up the block.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <mutex>

#include "framework/hal/security/security.h"
#include "framework/log/log.h"
#include "framework/util/files.h"

namespace qz {
namespace {

constexpr std::size_t kBlock = 16;

struct CommSecret {
  std::array<std::uint8_t, kCommKeyBytes> key{};
  std::array<std::uint8_t, kCommIvBytes> iv{};
};

// Null when no random value could be drawn; drawing is tried again at the next call.
const CommSecret* comm_secret() {
  static std::mutex mutex;
  static std::optional<CommSecret> secret;
  // The lock covers the first drawing. Once set, the secret does not change, so the returned
  // pointer can be used without the lock.
  const std::lock_guard lock(mutex);
  if (!secret) {
    // Drawn into a local first, so that a failure at the vector does not leave a half-filled
    // secret behind.
    CommSecret drawn;
    if (RAND_bytes(drawn.key.data(), drawn.key.size()) != 1 ||
        RAND_bytes(drawn.iv.data(), drawn.iv.size()) != 1) {
      return nullptr;
    }
    secret = drawn;
  }
  return &*secret;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Whole blocks in, whole blocks out.
std::optional<Bytes> run_cbc(ByteView input, bool encrypt) {
  const CommSecret* secret = comm_secret();
  if (!secret || input.size() % kBlock != 0) return std::nullopt;
  const CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // OpenSSL may ask for a block of room beyond the input; the resize below cuts the output to what
  // was written.
  Bytes output(input.size() + kBlock);
  int written = 0;
  int last = 0;
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, secret->key.data(),
                        secret->iv.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) {
    return std::nullopt;
  }
  output.resize(static_cast<std::size_t>(written + last));
  return output;
}

}  // namespace

int get_comm_aes_key(std::span<std::uint8_t, kCommKeyBytes> out) {
  const CommSecret* secret = comm_secret();
  if (!secret) return -1;
  std::ranges::copy(secret->key, out.begin());
  return static_cast<int>(out.size());
}

int get_comm_aes_iv(std::span<std::uint8_t, kCommIvBytes> out) {
  const CommSecret* secret = comm_secret();
  if (!secret) return -1;
  std::ranges::copy(secret->iv, out.begin());
  return static_cast<int>(out.size());
}

std::optional<Bytes> encrypt_comm(ByteView plain) {
  Bytes padded(plain.begin(), plain.end());
  // The mark is added even when the text fills its blocks: 15 bytes become 16 with '#' alone,
  // while 16 become 32 with '#' and fifteen '*'.
  padded.push_back('#');
  while (padded.size() % kBlock != 0) padded.push_back('*');
  return run_cbc(padded, true);
}

std::optional<std::string> decrypt_comm(ByteView cipher) {
  if (cipher.empty()) return std::nullopt;
  const std::optional<Bytes> padded = run_cbc(cipher, false);
  if (!padded) return std::nullopt;
  // Strips at most 15 '*', the most that padding adds, and then insists on the '#'. Stars of the
  // text itself survive, as the scan stops at the mark: "a*" is padded to "a*#" and 13 stars, and
  // comes back as "a*".
  std::size_t end = padded->size();
  while (end > 0 && padded->size() - end < kBlock - 1 && (*padded)[end - 1] == '*') --end;
  if (end == 0 || (*padded)[end - 1] != '#') return std::nullopt;
  return std::string(padded->begin(), padded->begin() + static_cast<std::ptrdiff_t>(end - 1));
}

// Gives the cipher's size, or -1 for no file, -2 when it cannot be opened, -3 when it is
// unreadable or too long and -4 when encryption fails. `out` changes only on success.
int file_to_encrypt_comm(const std::filesystem::path& path, Bytes& out) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return -1;
  const UniqueFd fd = open_file(path, O_RDONLY);
  if (!fd) return -2;
  const std::optional<std::string> content = read_all(fd.get());
  if (!content) return -3;
  if (content->size() > kCommMaxPlainBytes) {
    QZ_LOG_ERROR("%s has %zu bytes, more than one frame holds", path.c_str(), content->size());
    return -3;
  }
  std::optional<Bytes> cipher = encrypt_comm(bytes_of(*content));
  if (!cipher) return -4;
  out = std::move(*cipher);
  return static_cast<int>(out.size());
}

int decrypt_comm_to_file(ByteView cipher, const std::filesystem::path& path) {
  const std::optional<std::string> plain = decrypt_comm(cipher);
  if (!plain) return -1;
  // The target is replaced only after the whole text has been decrypted.
  if (!replace_file(path, *plain)) return -2;
  return static_cast<int>(plain->size());
}

}  // namespace qz
