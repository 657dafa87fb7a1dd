#include "tools/qz_cli/output.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace qz::cli {
namespace {

constexpr std::size_t kMaxLineBytes = 1024;

void to_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(written);
  }
}

OutputSink g_sink = to_standard_output;

}  // namespace

void set_output_sink(OutputSink sink) { g_sink = sink ? sink : to_standard_output; }

void cli_write(std::string_view text) { g_sink(text); }

void cli_print(const char* format, ...) {
  char line[kMaxLineBytes];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length > 0) g_sink({line, std::min<std::size_t>(length, sizeof line - 1)});
}

}  // namespace qz::cli
