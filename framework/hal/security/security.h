#pragma once

// The device's security routines: the communication cipher of the factory file channel, the root
// password, certificates with the security-reinforced mark, the device number, file digests and
// the protected device-information file (docs/security.md). All functions are thread-safe.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/config/cfg_json.h"
#include "framework/util/bytes.h"
#include "framework/util/result.h"

namespace qz {

inline constexpr std::size_t kCommKeyBytes = 32;
inline constexpr std::size_t kCommIvBytes = 16;
// The largest file that fits into one file-channel frame once encrypted.
inline constexpr std::size_t kCommMaxPlainBytes = 32757;
inline constexpr std::size_t kCommMaxCipherBytes = 32768;

// The process's communication key and vector: drawn at random on first use, then the same until
// the process ends. The byte count, or -1 when no random value could be drawn.
int get_comm_aes_key(std::span<std::uint8_t, kCommKeyBytes> out);
int get_comm_aes_iv(std::span<std::uint8_t, kCommIvBytes> out);

// AES-256-CBC under the communication key. The plain text is followed by one "#" and then "*" up
// to the next multiple of 16 bytes: at least one byte of padding.
std::optional<Bytes> encrypt_comm(ByteView plain);
// Nothing unless the length is a positive multiple of 16 and the padding is whole.
std::optional<std::string> decrypt_comm(ByteView cipher);

// The encrypted content of a file into `out`; its length, or -1 for a missing file, -2 when it
// cannot be opened, -3 when it cannot be read or is longer than kCommMaxPlainBytes, -4 when the
// encryption fails.
int file_to_encrypt_comm(const std::filesystem::path& path, Bytes& out);

// Decrypts and replaces the file in one step (temporary file, fsync, rename). The plain text's
// length; -1 for data that does not decrypt, -2 when the file cannot be written.
int decrypt_comm_to_file(ByteView cipher, const std::filesystem::path& path);

struct RootPasswordSettings {
  std::filesystem::path key_file;  // the device's EC private key, PEM
  std::string start_marker;        // 4 characters each
  std::string end_marker;
  std::filesystem::path shadow = "/etc/shadow";
};

// The text is Base64 of the password encrypted for this device's key; see docs/security.md.
// kErrBadArgument for an empty text, kErrFailed when decoding, decryption, the markers or setting
// the password fail. The password reaches no log.
Result safe_set_root_passwd(std::string_view text, const RootPasswordSettings& settings);

// Sets the security-reinforced mark (byte 0 of the OEM's one-time-programmable area) unless it is
// set, then replaces the file with the text. kErrBadArgument for an empty text or path, kErrFailed
// when the mark or the file fails.
Result safe_save_sig_cer(std::string_view text, const std::filesystem::path& path);

// From the board's serial number in /proc/cpuinfo: its hexadecimal digits, the low 31 bits.
Result safe_get_device_no(std::uint32_t& out);

// SHA-256 of the file, in lower-case hexadecimal digits.
Result safe_get_file_hash(const std::filesystem::path& path, std::string& out);

// A file encrypted with AES-256-GCM under a 256-bit key given in hexadecimal digits: a 12-byte
// vector, the cipher text and the 16-byte tag. Nothing when the key is unusable, the file missing
// or the tag wrong.
std::optional<std::string> read_protected_file(const std::filesystem::path& path,
                                               std::string_view key_hex);

// Opens a configuration file stored in that protected form and selects the object at the dotted
// key, as cfg_json_init does for a plain file ("deviceInfo" of "/config/device_info.enc"). Such a
// handle cannot be synced. kErrFailed when the file cannot be read, decrypted or parsed.
Result cfg_json_init_ex(cfg_json_handle& handle, const std::filesystem::path& path,
                        std::string_view section, std::string_view key_hex);

}  // namespace qz
