#pragma once

#include <vector>

#include "sim/devices/common/faulty_line.h"
#include "sim/devices/common/stage.h"
#include "sim/scene/gnss.h"

namespace sim {

// The receiver board: COM3, which takes commands, is /dev/ttyS3 and COM2 is /dev/ttyS0. It sends
// only the logs that it has been asked for.
class ReceiverBoard {
 public:
  ReceiverBoard();

  // Serves what arrives within a few milliseconds, and sends the epochs that are due.
  void step();

 private:
  struct Log {
    std::string com;
    std::string name;
    std::int64_t period_ms;
  };

  void on_line(std::string_view line);
  bool execute(const std::vector<std::string_view>& words);
  void say(std::string_view text);
  void send_epoch(std::int64_t utc_ms);
  qz::Bytes output(std::string_view com, const GnssFix& fix, std::int64_t utc_ms) const;

  // At another rate than the host's, each is only noise to the other.
  bool in_step() const { return command_line_.baud() == baud_; }

  Switches switches_{"receiver"};
  Stage stage_;
  FaultyLine command_line_{"/dev/ttyS3", switches_};
  FaultyLine data_line_{"/dev/ttyS0", switches_};
  int baud_;
  std::string line_;
  std::vector<Log> logs_;
  std::int64_t next_epoch_ms_;
};

}  // namespace sim
