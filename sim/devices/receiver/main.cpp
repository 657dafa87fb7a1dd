// The simulated GNSS receiver, an M720.
//
// Switches:
//   silent, split, noise  see FaultyLine; both ports
//   baud                  of the command port at power-up; 921600 by default
//   refuse                the first word of a command that it refuses
//   quality               of the fix, as in GGA; 4, RTK fixed, by default
//   position_logs         the data port also carries the binary logs that the GNSS library decodes
//   record                keep what the data port sends in receiver.data
// Records: receiver.commands (a line each), receiver.corrections, receiver.data

#include "sim/devices/receiver/board.h"

int main() {
  sim::ReceiverBoard board;
  sim::report("receiver");
  while (true) board.step();
}
