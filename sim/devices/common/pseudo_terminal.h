#pragma once

#include <chrono>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"

namespace sim {

// The device's end of a serial line. One thread may read while another writes.
class PseudoTerminal {
 public:
  // Makes the other end appear as that node, such as "/dev/ttyS4". Throws when it cannot.
  explicit PseudoTerminal(const std::string& node);

  // As on a real line, bytes are lost while nobody has the node open, and when the reader has let
  // the line's buffer stay full for `patience`. False when any were.
  bool write(qz::ByteView bytes, std::chrono::milliseconds patience = std::chrono::seconds(2));

  // What has arrived; empty when nothing does in time.
  qz::Bytes read(std::chrono::milliseconds timeout);

  // Whether a program has the node open.
  bool attached() const;

  // The rate that the program has set; 0 when it is none that our devices use.
  int baud() const;

 private:
  short poll(short events, std::chrono::milliseconds timeout) const;

  qz::UniqueFd master_;
};

}  // namespace sim
