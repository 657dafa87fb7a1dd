// What every receiver driver's command side is built from: opening a port, command lines and
// correction data written to it, reads from it, tables of rate words, NMEA log words and command
// groups, and the power and reset lines.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <span>

#include "libs/gnss/core/types.h"

namespace qz::gnss {

class ReceiveBuffer;

// Formats one command text and writes all of it in one call; false, logged, when it did not all
// go out.
bool send_command(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats one command text of less than 512 bytes and writes all of it in one call; false when it
// did not fit, and false, logged, when it did not all go out.
bool send_short_command(int fd, const char* format, va_list args);

// Writes correction data to the receiver in one call; -1 for no data, and -1, logged, when it
// did not all go out.
QZ_INT32 write_corrections(int fd, const QZ_INT8* data, QZ_INT32 length);

// The rate word of each DAT_FRQ; nullptr where the rate is not supported.
using RateWords = std::array<const char*, DAT_FRQ_END>;

// Copies the rate word; -1, logged, for a rate without one.
QZ_INT32 rate_word(const RateWords& words, DAT_FRQ rate, char* out, std::size_t size);

// Lines that switch a group of outputs on or off. Each holds one "%s", the port's name, and goes
// out in its own write.
struct CommandGroup {
  std::span<const char* const> on;
  std::span<const char* const> off;
};

enum class OnFailure { kStop, kGoOn };

// Sends the lines in order; false when any write failed.
bool send_lines(int fd, std::span<const char* const> lines, const char* port, OnFailure on_failure);

// Writes "1" or "0" and a line feed to a power or reset line's file; -1 when that failed.
QZ_INT32 write_pin(const char* path, bool high);

// Holds a reset line low for a second, then high again; -1 when either write failed.
QZ_INT32 pulse_pin(const char* path);

// Carries out the resets done on the power and reset lines (power on, power off, hardware) and
// gives their result; false, with nothing done, for every other reset type.
bool reset_by_pins(const GNSS_BOARD_PORT_INFO& wiring, GNSS_RESET_TYPE type, QZ_INT32& result);

// The log word of an NMEA sentence ("gpgga" for both DAT_ID_GGA and DAT_ID_QZPPP); nullptr for an
// id that is no NMEA sentence.
const char* nmea_log_word(DAT_ID id);

// Opens a port and sets it to the rate, 8 data bits, 1 stop bit, no parity. The port, or a
// negative number, logged, when it did not open or would not take the setting (it is closed then).
int open_port_at(const char* device, std::int32_t baud);

// Reads what the port holds, up to 6144 bytes, into the buffer: 0 when bytes came, -1 when none
// came, when the buffer is missing, or when the read failed (logged unless it would block).
QZ_INT32 read_into(int fd, ReceiveBuffer* buffer);

}  // namespace qz::gnss
