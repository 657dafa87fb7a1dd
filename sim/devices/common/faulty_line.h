#pragma once

#include <random>

#include "sim/devices/common/control.h"
#include "sim/devices/common/pseudo_terminal.h"

namespace sim {

// A serial line that obeys three switches of its device. One thread at a time.
//   "silent"  nothing is sent or heard
//   "split"   replies arrive in pieces, a millisecond apart
//   "noise"   random bytes come before each message
class FaultyLine {
 public:
  FaultyLine(const std::string& node, Switches& switches) : terminal_(node), switches_(switches) {}

  // What went out, noise included; empty when the message was lost.
  qz::Bytes send(qz::ByteView message);
  void reply(qz::ByteView message);

  qz::Bytes read(std::chrono::milliseconds timeout = {});
  int baud() const { return terminal_.baud(); }

 private:
  qz::Bytes with_noise(qz::ByteView message);

  PseudoTerminal terminal_;
  Switches& switches_;
  std::mt19937 random_;
};

}  // namespace sim
