/*
 * Acts as a receiver that is configured by text commands and then sends the logs it was asked for.
 * Bytes from the command port are gathered into lines; on_line checks each, execute changes logs_
 * or baud_, and the reply goes back through say. At every epoch output picks the logs of a port
 * that are due, so logs_ links the commands to the data.
 */
#include "sim/devices/receiver/board.h"

#include <cmath>

#include "framework/util/checksum.h"
#include "framework/util/text.h"
#include "sim/devices/receiver/binary_logs.h"
#include "sim/devices/receiver/sentences.h"

namespace sim {
namespace {

constexpr std::int64_t kEpochMs = 100;
constexpr std::string_view kVersionText =
    "VERSIONA,COM3,0,0;1,M720,SIM0000001,HW1.0,3,27,2026/01/05";
constexpr std::string_view kPlainCommands[] = {"CONFIGSIGNAL", "NMEATALKER",   "CONFIGPPS",
                                               "SAVECONFIG",   "TRACKECUTOFF", "FRESET"};

// An ASCII log carries the CRC-32 of what lies between "#" and "*", as eight hexadecimal digits.
std::string version_log() {
  const std::uint32_t crc = qz::crc32_plain(qz::ByteView(qz::bytes_of(kVersionText)));
  return qz::format("#%s*%08x\r\n", std::string(kVersionText).c_str(), crc);
}

}  // namespace

// The epoch count is taken with kFramePeriod and multiplied by kEpochMs, so both must stand for
// the same period.
ReceiverBoard::ReceiverBoard()
    : baud_(static_cast<int>(switches_.number("baud", 921600))),
      next_epoch_ms_(static_cast<std::int64_t>(utc_now() / kFramePeriod) * kEpochMs) {}

void ReceiverBoard::step() {
  const qz::Bytes commands = command_line_.read(std::chrono::milliseconds(5));
  for (const char c : qz::chars_of(commands)) {
    // Checked for each character because a command in this very chunk may change baud_; what
    // follows it was sent at the old rate and is dropped.
    if (!in_step()) break;
    line_ += c;
    if (c == '\n') on_line(qz::trim(std::exchange(line_, {})));
  }
  if (const qz::Bytes corrections = data_line_.read(); !corrections.empty()) {
    record("receiver.corrections", qz::chars_of(corrections));
  }
  for (; next_epoch_ms_ <= utc_now() * 1000; next_epoch_ms_ += kEpochMs) send_epoch(next_epoch_ms_);
}

void ReceiverBoard::on_line(std::string_view line) {
  if (line.empty()) return;
  record("receiver.commands", std::string(line) + '\n');
  const bool well_formed = line.starts_with('>') && line.ends_with("*FF");
  // From ">OUTMSG,COM2,GGA,1*FF" this leaves the words OUTMSG, COM2, GGA and 1. A line without "*"
  // is split as well, but fails well_formed.
  const auto words = qz::split(line.substr(1, line.find('*') - 1), ',');
  // The order matters: execute has side effects, so it runs only for a well-formed command that is
  // not to be refused.
  const bool accepted = well_formed && words[0] != switches_.text("refuse") && execute(words);
  // The reply follows the execution, so after a change of baud_ it is sent only if the host's rate
  // already matches the new one.
  say(accepted ? ">RESPONSE,OK*FF\r\n" : ">RESPONSE,ERROR*FF\r\n");
  if (accepted && line.find("VERSIONA") != line.npos) say(version_log());
}

bool ReceiverBoard::execute(const std::vector<std::string_view>& words) {
  if (words[0] == "OFFMSG" && words.size() == 2) {
    std::erase_if(logs_, [&](const Log& log) { return log.com == words[1]; });
    return true;
  }
  if (words[0] == "OUTMSG" && words.size() == 4) {
    const double period = qz::parse_number<double>(words[3]).value_or(0);
    // "ONCE" is not a number and arrives here as 0. It is accepted but not stored; of such
    // requests, on_line answers the one for VERSIONA. Other periods below a frame are refused,
    // which also keeps 0 out of period_ms, by which output divides.
    if (period < kFramePeriod) return words[3] == "ONCE";
    // A repeated request replaces the earlier one, so a log is not sent twice per epoch on a port.
    std::erase_if(logs_, [&](auto& log) { return log.com == words[1] && log.name == words[2]; });
    logs_.push_back({std::string(words[1]), std::string(words[2]), std::llround(period * 1000)});
    return true;
  }
  if (words[0] == "CONFIGCOM" && words.size() == 6) {
    // Only the rate of COM3 is modelled. For other ports the command succeeds without effect, and
    // a rate that is not a number keeps the old one.
    if (words[1] == "COM3") baud_ = qz::parse_number<int>(words[2]).value_or(baud_);
    return true;
  }
  return std::ranges::count(kPlainCommands, words[0]) > 0;
}

void ReceiverBoard::say(std::string_view text) {
  if (in_step()) command_line_.reply(qz::bytes_of(text));
}

void ReceiverBoard::send_epoch(std::int64_t utc_ms) {
  GnssFix fix = gnss_fix(stage_.scene(), utc_ms / 1000.0);
  fix.quality = static_cast<int>(switches_.number("quality", fix.quality));
  if (const qz::Bytes text = output("COM3", fix, utc_ms); !text.empty() && in_step()) {
    command_line_.send(text);
  }

  qz::Bytes data = output("COM2", fix, utc_ms);
  // The binary position logs ride along with requested ones: without a log due on COM2, none are
  // sent.
  if (data.empty()) return;
  if (switches_.flag("position_logs"))
    qz::LittleEndianWriter(data).bytes(position_logs(fix, utc_ms));
  const qz::Bytes sent = data_line_.send(data);
  // The record takes what send returned and not what was handed to it, so it follows what the line
  // did to the data.
  if (switches_.flag("record")) record("receiver.data", qz::chars_of(sent));
}

qz::Bytes ReceiverBoard::output(std::string_view com, const GnssFix& fix,
                                std::int64_t utc_ms) const {
  qz::Bytes bytes;
  qz::LittleEndianWriter out(bytes);
  for (const Log& log : logs_) {
    // Logs are due at multiples of their period in UTC, not counted from the request. Epochs come
    // every 100 ms, so a period of 250 ms is met only every 500 ms.
    if (log.com != com || utc_ms % log.period_ms != 0) continue;
    if (const auto text = nmea_output(log.name, fix)) {
      out.bytes(qz::bytes_of(*text));
    } else {
      out.bytes(raw_log(log.name, utc_ms));
    }
  }
  return bytes;
}

}  // namespace sim
