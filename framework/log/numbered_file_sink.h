#pragma once

#include <spdlog/sinks/base_sink.h>

#include <fstream>
#include <mutex>
#include <string>

#include "framework/log/log_settings.h"

namespace qz {

// Writes <folder>/<category>/<category>_<n>_<YYYYMMDD>.log. A new file, with the next number, is
// begun when the file is full or the date changes, so the numbers order the files by age even when
// the clock jumps. A line that cannot be written is lost; the next one tries again.
class NumberedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  NumberedFileSink(std::string category, LogSettings settings);

 private:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override {}

  void open_file(const std::string& date);

  const std::string category_;
  const LogSettings settings_;
  std::ofstream file_;
  std::string date_;
  std::size_t size_ = 0;
};

}  // namespace qz
