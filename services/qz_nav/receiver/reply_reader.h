#pragma once

#include <condition_variable>
#include <mutex>

#include "services/qz_nav/receiver/operation.h"

namespace qz::nav {

// Finds replies and the version log among the lines of the command port, however reads cut them.
// Thread-safe.
class ReplyReader {
 public:
  explicit ReplyReader(const GNSS_OPERATION_STRUCT& model) : model_(model) {}

  void feed(ByteView bytes);

  // Call before a command goes out, so that an earlier command's late reply is not taken for its.
  void expect_reply();

  // A refusal does not end the wait.
  bool wait_for_acceptance(std::chrono::milliseconds timeout);

  // Empty until a version log has come.
  ReceiverIdentity identity() const;

 private:
  void read_line(std::string_view line);
  void read_version_log(std::string_view log);

  const GNSS_OPERATION_STRUCT& model_;
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::string line_;
  bool accepted_ = false;
  ReceiverIdentity identity_;
};

}  // namespace qz::nav
