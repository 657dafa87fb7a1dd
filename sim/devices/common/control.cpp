/*
 * Reads a device's switches from one JSON file and writes its results to others, all under
 * /run/scanner. Each lookup first goes through a refresh that rereads the file once 50 ms have
 * passed, so callers may ask as often as they like. Reports replace their file, while records add
 * to theirs.
 */
#include "sim/devices/common/control.h"

#include <fcntl.h>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace sim {
namespace {

constexpr std::chrono::milliseconds kReadInterval(50);

std::string path_of(std::string_view file) { return "/run/scanner/" + std::string(file); }

}  // namespace

Switches::Switches(std::string_view name) : path_(path_of(name) + ".json") {}

double Switches::number(std::string_view key, double fallback) {
  refresh();
  return qz::cfg_json_find_number(file_, key).value_or(fallback);
}

std::string Switches::text(std::string_view key, std::string_view fallback) {
  refresh();
  return qz::cfg_json_get_string(file_, key).value_or(std::string(fallback));
}

void Switches::refresh() {
  const std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (now < next_read_) return;
  next_read_ = now + kReadInterval;
  // A file that cannot be read counts as an empty object, so every lookup then gives its fallback.
  qz::cfg_json_init_text(file_, qz::read_file(path_).value_or("{}"), "");
}

void report(std::string_view name, const std::map<std::string, double>& counters) {
  std::string members;
  for (const auto& [key, value] : counters) {
    // Seventeen digits are enough to read back the same double.
    members += qz::format("%s\"%s\": %.17g", members.empty() ? "" : ", ", key.c_str(), value);
  }
  if (!qz::replace_file(path_of(name) + ".report.json", '{' + members + '}')) qz::qz_fatal_assert();
}

void record(std::string_view file, std::string_view bytes) {
  const qz::UniqueFd fd = qz::open_file(path_of(file), O_WRONLY | O_CREAT | O_APPEND);
  if (!qz::write_all(fd.get(), qz::bytes_of(bytes))) qz::qz_fatal_assert();
}

}  // namespace sim
