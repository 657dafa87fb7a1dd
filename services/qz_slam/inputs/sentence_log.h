#pragma once

#include <filesystem>

#include "framework/recording/append_file.h"
#include "framework/util/job_queue.h"

namespace qz::laser {

// Writes a project's rtk.gga on a thread of its own, in the order of the calls. Thread-safe.
class SentenceLog {
 public:
  SentenceLog();

  void open(const std::filesystem::path& path);
  // Ignored while no file is open.
  void add(std::string_view sentence);
  void close();

  // Whether a call has yet to be carried out.
  bool is_busy() const { return !jobs_.idle(); }

 private:
  std::optional<AppendFile> file_;
  bool failing_ = false;
  JobQueue jobs_;
};

}  // namespace qz::laser
