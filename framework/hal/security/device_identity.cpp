/*
 * Saves a text file behind a mark in one-time-programmable memory, turns the serial line of
 * /proc/cpuinfo into a 31-bit number, and hashes files with SHA-256. The three jobs are
 * independent of each other. Saving sets the mark before it touches the file, so when the mark
 * fails the file stays as it was.
 */
#include <openssl/evp.h>

#include <array>
#include <cctype>

#include "framework/hal/security/security.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "platform/tee/tee.h"

namespace qz {
namespace {

constexpr std::size_t kReinforcedMarkOffset = 0;
constexpr std::uint8_t kReinforced = 1;
constexpr std::size_t kSerialLabelWidth = 10;  // "Serial", a tab or blanks, ": "

Result set_reinforced_mark() {
  std::array<std::uint8_t, 1> mark{};
  if (!platform::tee::read_oem_ns_otp(kReinforcedMarkOffset, mark)) {
    QZ_LOG_ERROR("read otp error");
    return kErrFailed;
  }
  // A mark that is already there is not written again, so repeated saves program the memory once.
  if (mark[0] == kReinforced) return kOk;
  mark[0] = kReinforced;
  // The byte is read back to catch a write that reports success without taking effect.
  std::array<std::uint8_t, 1> check{};
  if (!platform::tee::write_oem_ns_otp(kReinforcedMarkOffset, mark) ||
      !platform::tee::read_oem_ns_otp(kReinforcedMarkOffset, check) || check != mark) {
    QZ_LOG_ERROR("write otp error");
    return kErrFailed;
  }
  return kOk;
}

}  // namespace

Result safe_save_sig_cer(std::string_view text, const std::filesystem::path& path) {
  if (text.empty() || path.empty()) return kErrBadArgument;
  if (set_reinforced_mark() != kOk) return kErrFailed;
  if (!replace_file(path, text)) {
    QZ_LOG_ERROR("%s write error", path.c_str());
    return kErrFailed;
  }
  return kOk;
}

Result safe_get_device_no(std::uint32_t& out) {
  // The whole file: the serial number comes last, after every core's lines.
  const std::optional<std::string> cpuinfo = read_file("/proc/cpuinfo");
  if (!cpuinfo) return kErrFailed;
  const std::size_t label = cpuinfo->find("Serial");
  if (label == std::string::npos) return kErrFailed;
  std::uint32_t number = 0;
  const std::size_t line_end = cpuinfo->find('\n', label);
  const std::string_view digits = std::string_view(*cpuinfo).substr(
      std::min(label + kSerialLabelWidth, cpuinfo->size()),
      line_end == std::string::npos ? std::string::npos : line_end - label - kSerialLabelWidth);
  for (const char c : digits) {
    // Skips whatever is not a hex digit, such as blanks left over from the label.
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) continue;
    const std::uint32_t digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                                    ? static_cast<std::uint32_t>(c - '0')
                                    : static_cast<std::uint32_t>(std::tolower(c) - 'a' + 10);
    // Each digit pushes the top four bits out, so the last eight digits remain: "1234567890abcdef"
    // leaves 0x90ABCDEF, which the mask below turns into 0x10ABCDEF.
    number = number << 4 | digit;
  }
  out = number & 0x7FFFFFFF;
  return kOk;
}

Result safe_get_file_hash(const std::filesystem::path& path, std::string& out) {
  std::error_code error;
  // Folders and paths that cannot be examined are refused here as well.
  if (!std::filesystem::is_regular_file(path, error)) {
    QZ_LOG_ERROR("%s file no exist \r\n", path.c_str());
    return kErrFailed;
  }
  const std::optional<std::string> content = read_file(path);
  // Has room for the largest digest OpenSSL makes; `size` then says that SHA-256 filled 32 bytes.
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  if (!content || EVP_Digest(content->data(), content->size(), digest.data(), &size, EVP_sha256(),
                             nullptr) != 1) {
    return kErrFailed;
  }
  out = to_hex(ByteView(digest).first(size));
  return kOk;
}

}  // namespace qz
