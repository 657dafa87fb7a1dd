#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz::laser {

// Picks the "$GPFPD" attitude sentences out of a byte stream.
class FpdParser {
 public:
  static constexpr std::size_t kMaxSentenceBytes = 128;

  // The sentence that this byte completes, with its CR LF; valid until the next call.
  std::optional<std::string_view> feed(char byte);

  void reset() { sentence_.clear(); }

 private:
  bool continues_with(char byte) const;

  std::string sentence_;
};

}  // namespace qz::laser
