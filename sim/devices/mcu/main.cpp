// The simulated sensor microcontroller (docs/microcontroller.md).
//
// Switches:
//   silent, split, noise  see FaultyLine; both lines
//   imu_silent            neither samples nor a header
//   ignore, refuse        the id of a command that gets no answer, or a refusal
//   no_gnss_time          it has only its own time
//   fake_offset           seconds by which its own time is ahead. The other devices do not follow
//   imu_state             of the heartbeat; 5, initialised, by default
//   imu_warnings          of the heartbeat
//   record                keep the samples in mcu.samples
//   record_lines          keep what each line hears in mcu.ttyS4 and mcu.ttyS7
//   point_week, point_second  the time of every point-time answer, in place of the clock's
//   empty_point_time      point-time answers without a payload
// Counters: samples
// Records: mcu.requests (a line each: command id, payload in hexadecimal), mcu.headers (512 bytes
// each), mcu.samples (51 bytes each), mcu.ttyS4 and mcu.ttyS7

#include <thread>

#include "sim/devices/mcu/command_port.h"
#include "sim/devices/mcu/imu_port.h"

int main() {
  constexpr double kReportPeriod = 0.2;
  sim::Switches switches("mcu");
  sim::Stage stage;
  sim::CommandPort commands(switches, stage);
  sim::ImuPort imu(switches, stage);

  const std::jthread command_thread([&] {
    while (true) commands.step();
  });
  while (true) {
    sim::report("mcu", {{"samples", imu.samples_sent()}});
    for (const double until = sim::utc_now() + kReportPeriod; sim::utc_now() < until;) imu.step();
  }
}
