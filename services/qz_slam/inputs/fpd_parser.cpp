/*
 * Rebuilds "$GPFPD" sentences one byte at a time, dropping what it has at the first byte that does
 * not fit.
 */
#include "services/qz_slam/inputs/fpd_parser.h"

namespace qz::laser {
namespace {

constexpr std::string_view kAddress = "$GPFPD";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::optional<std::string_view> FpdParser::feed(char byte) {
  // A '$' starts afresh even in mid-sentence. A finished sentence is cleared only here, which
  // keeps the returned view valid until this call.
  if (byte == kAddress.front() || sentence_.ends_with(kLineEnd)) reset();
  if (!continues_with(byte)) {
    reset();
    return std::nullopt;
  }
  sentence_ += byte;
  if (!sentence_.ends_with(kLineEnd)) return std::nullopt;
  return sentence_;
}

bool FpdParser::continues_with(char byte) const {
  if (sentence_.size() < kAddress.size()) return byte == kAddress[sentence_.size()];
  return sentence_.size() < kMaxSentenceBytes && (sentence_.back() != '\r' || byte == '\n');
}

}  // namespace qz::laser
