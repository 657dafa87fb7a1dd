#pragma once

// What the clock-sync tool does once to wake a silent microcontroller. Both block for a moment.

namespace qz::tsync {

// Sends the reset command on the IMU line, then two cancel characters on the command line, twice.
void send_reset_and_cancel();

// Lights channels 2, 5 and 8 of the LED driver and darkens the others.
void show_wake_pattern();

}  // namespace qz::tsync
