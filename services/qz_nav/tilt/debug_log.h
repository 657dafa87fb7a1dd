#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

namespace qz::nav {

// One of the tilt process's debug files in /mnt/imu_debug_data/, named from the local time of its
// first line. Until the clock has been set, or while the file cannot be made, lines are dropped.
class DebugLog {
 public:
  // `flush_above`: buffered bytes after which the file is flushed.
  DebugLog(const char* kind, std::size_t flush_above) : kind_(kind), flush_above_(flush_above) {}

  void write(std::string_view bytes);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool open();

  const char* const kind_;
  const std::size_t flush_above_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::size_t unflushed_ = 0;
};

}  // namespace qz::nav
