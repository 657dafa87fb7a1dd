#pragma once

// How the rig and a simulated device talk: through two small JSON files in /run/scanner.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/config/cfg_json.h"

namespace sim {

// The settings and faults that a test chooses, from /run/scanner/<name>.json. A change shows within
// 50 ms. Flags are numbers. Thread-safe.
class Switches {
 public:
  explicit Switches(std::string_view name);

  double number(std::string_view key, double fallback = 0);
  bool flag(std::string_view key) { return number(key) != 0; }
  std::string text(std::string_view key, std::string_view fallback = {});

 private:
  void refresh();

  const std::string path_;
  qz::cfg_json_handle file_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point next_read_;
};

// Replaces /run/scanner/<name>.report.json with the device's counters. The rig takes the first
// report as the sign that the device is up.
void report(std::string_view name, const std::map<std::string, double>& counters = {});

// Appends to /run/scanner/<file>: for what a device sent or received, so that a test can compare.
void record(std::string_view file, std::string_view bytes);

}  // namespace sim
