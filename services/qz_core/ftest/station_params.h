#pragma once

// Reading the parameter texts of the test station's commands.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::ftest {

// A leading decimal integer, as "%d" reads one: blanks, a sign and digits. `rest` is what follows.
template <typename Integer>
std::optional<Integer> leading_number(std::string_view text, std::string_view* rest = nullptr) {
  std::size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  if (text[at] == '+') ++at;
  Integer value{};
  const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (result.ec != std::errc{}) return std::nullopt;
  if (rest) *rest = text.substr(static_cast<std::size_t>(result.ptr - text.data()));
  return value;
}

// "%d,%s": the number and the word after the comma up to the first white space (empty when none).
struct NumberAndWord {
  long number = 0;
  std::string word;
};
inline std::optional<NumberAndWord> number_and_word(std::string_view text) {
  std::string_view rest;
  const std::optional<long> number = leading_number<long>(text, &rest);
  if (!number) return std::nullopt;
  NumberAndWord result{*number, {}};
  if (rest.starts_with(',')) {
    rest.remove_prefix(1);
    result.word = rest.substr(0, rest.find_first_of(" \t\r\n"));
  }
  return result;
}

// A whole decimal floating-point number, white space after it allowed; not NaN, not overflowed.
inline std::optional<double> whole_real(std::string_view text) {
  const std::string copy(text);
  if (copy.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || errno == ERANGE || std::isnan(value)) return std::nullopt;
  if (std::string_view(end).find_first_not_of(" \t\r\n") != std::string_view::npos) {
    return std::nullopt;
  }
  return value;
}

}  // namespace qz::ftest
