#pragma once

// Where the console's text goes: standard output, unbuffered, unless a test catches it.

#include <string_view>

namespace qz::cli {

using OutputSink = void (*)(std::string_view text);

// Null restores standard output.
void set_output_sink(OutputSink sink);

void cli_write(std::string_view text);
[[gnu::format(printf, 1, 2)]] void cli_print(const char* format, ...);

}  // namespace qz::cli
