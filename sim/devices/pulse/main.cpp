// The timing receiver: a pulse on /dev/pps0 at every UTC second, then that second's RMC sentence on
// /dev/ttyS8.
//
// Switches: no_pulse, no_sentence, no_fix (the sentences' status is "V").
// Counters: pulses.
#include <cmath>

#include "framework/util/pipe.h"
#include "sim/devices/common/local_clock.h"
#include "sim/devices/common/pseudo_terminal.h"
#include "sim/devices/common/stage.h"
#include "sim/scene/gnss.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPulseRecordBytes = 64;
constexpr double kSentenceDelay = 0.3;

// Like the driver it stands for, the node holds the latest pulse only.
void send_pulse(const qz::UniqueFd& node, std::chrono::nanoseconds time) {
  qz::Bytes record(kPulseRecordBytes);
  qz::FIFO_Read(node, record);
  record.clear();
  qz::LittleEndianWriter(record).zeros(8).write<std::int64_t>(time / 1s).write<std::int32_t>(
      (time % 1s).count());
  record.resize(kPulseRecordBytes);
  qz::FIFO_Write(node, record);
}

}  // namespace

int main() {
  sim::Switches switches("pulse");
  sim::Stage stage;
  sim::LocalClock clock;
  sim::PseudoTerminal line("/dev/ttyS8");
  const qz::UniqueFd node = qz::FIFO_Open("/dev/pps0", qz::PipeMode::kNonBlocking);
  if (!node) return EXIT_FAILURE;

  double pulses = 0;
  for (double second = std::ceil(sim::utc_now());; ++second) {
    sim::report("pulse", {{"pulses", pulses}});
    sim::sleep_until_utc(second);
    if (!switches.flag("no_pulse")) {
      send_pulse(node, clock.at(second));
      ++pulses;
    }
    // Counted from the pulse as it went out, so that a delay here cannot swap the two.
    sim::sleep_until_utc(sim::utc_now() + kSentenceDelay);
    if (switches.flag("no_sentence")) continue;
    sim::GnssFix fix = sim::gnss_fix(stage.scene(), second);
    if (switches.flag("no_fix")) fix.quality = 0;
    line.write(qz::bytes_of(sim::rmc_sentence(fix)));
  }
}
