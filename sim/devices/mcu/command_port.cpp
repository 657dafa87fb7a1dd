/*
 * Answers the host's requests on one serial line and, every 100 ms, sends it the time on the two
 * clocks. Each step first lets on_request record a request and reply with what answer_to finds,
 * then sends the epochs that are due. The bytes in settings_ are more than a store to be set and
 * read back: they also decide which clock point_time uses and whether heart_beat and send_epoch
 * show GNSS time.
 */
#include "sim/devices/mcu/command_port.h"

#include "framework/util/text.h"
#include "sim/devices/mcu/time_bases.h"
#include "sim/scene/gnss.h"

namespace sim {
namespace {

using qz::Bytes;
using qz::LittleEndianWriter;

enum Command : std::uint32_t {
  kHeartBeat = 1,
  kLeapSecond = 2,  // each setting is asked for by the command after the one that sets it
  kPointTime = 4,
  kTimedType = 5,
  kImuParameters = 7,
  kEncoderParameters = 9,
  kMotorParameters = 11,
  kLog = 14,
  kRmc = 15,
  kTimeDifference = 17,
  kGnssMode = 21,
  kTimeSourceStatus = 24,
};

constexpr std::int64_t kEpochMs = 100;
constexpr Bytes::value_type kImuInitialised = 5;

std::int64_t now_ms() { return static_cast<std::int64_t>(utc_now() * 1000); }

}  // namespace

// The length of each initial value is the length answer_to demands of a new one. The timed type
// starts at 1, so the port runs on its own time until the host sets 0. The first epoch is rounded
// down, 1234 ms to 1200, so the first step already has one to send.
CommandPort::CommandPort(Switches& switches, Stage& stage)
    : switches_(switches),
      stage_(stage),
      line_("/dev/ttyS4", switches, "ttyS4"),
      settings_{{kLeapSecond, {18, 0, 0, 0}}, {kTimedType, {1}},
                {kImuParameters, Bytes(24)},  {kEncoderParameters, Bytes(2)},
                {kMotorParameters, Bytes(4)}, {kGnssMode, {0}}},
      next_epoch_ms_(now_ms() / kEpochMs * kEpochMs) {}

void CommandPort::step() {
  line_.receive(std::chrono::milliseconds(10), std::bind_front(&CommandPort::on_request, this));
  // After a delay every missed epoch is still sent, each with its own time; 250 ms of lag gives
  // two or three messages in a row.
  for (; next_epoch_ms_ <= now_ms(); next_epoch_ms_ += kEpochMs) send_epoch(next_epoch_ms_);
}

void CommandPort::on_request(const qz::Bsp_Frame& request) {
  record("mcu.requests",
         qz::format("%u %s\n", request.command, qz::to_hex(request.payload).c_str()));
  // The request is already recorded here, so an ignored command still shows up in mcu.requests.
  if (request.command == switches_.number("ignore")) return;
  const bool refused = request.command == switches_.number("refuse");
  // A refused command never reaches answer_to, so it leaves the settings as they were.
  line_.answer(request, refused ? Bytes{1, 0, 0, 0} : answer_to(request));
  line_.tell(kLog, qz::bytes_of(qz::format("command %u\r\n", request.command)));
}

Bytes CommandPort::answer_to(const qz::Bsp_Frame& request) {
  if (request.command == kHeartBeat) return heart_beat();
  if (request.command == kPointTime)
    return switches_.flag("empty_point_time") ? Bytes{} : point_time();
  if (request.command == kTimeSourceStatus) {
    return {settings_[kGnssMode][0], runs_on_real_time(), has_gnss_time(), 0, 0, 0, 0};
  }
  // Command 8 returns the 24 bytes set by command 7. No setting's id is another's plus one, so
  // this lookup cannot hide a set command, and for command 0 the subtraction wraps to an id that
  // the map does not hold.
  if (settings_.contains(request.command - 1)) return settings_[request.command - 1];
  if (const auto setting = settings_.find(request.command); setting != settings_.end()) {
    // A wrong length changes nothing. The copy is made in place, so a value keeps its length and
    // the reads of its first byte stay valid.
    if (request.payload.size() != setting->second.size()) return {1, 0, 0, 0};
    std::ranges::copy(request.payload, setting->second.begin());
  }
  // Commands that match nothing above also end here and are answered as a success.
  return {0, 0, 0, 0};
}

Bytes CommandPort::heart_beat() {
  constexpr std::uint8_t kRunning = 2, kOwnTime = 0x09, kGnssTime = 0x4D, kTemperatureC = 35;
  Bytes payload;
  LittleEndianWriter(payload)
      .text("SIM-B", 16)
      .text("1.4.2.7", 16)
      .write<std::uint8_t>(kRunning)
      .write<std::uint8_t>(has_gnss_time() ? kGnssTime : kOwnTime)
      .write<std::uint8_t>(switches_.number("imu_state", kImuInitialised))
      .write<std::uint8_t>(kTemperatureC)
      .write<std::uint8_t>(1)
      .write<std::uint8_t>(switches_.number("imu_warnings"))
      .zeros(4);
  return payload;
}

Bytes CommandPort::point_time() {
  const TimeBases now(now_ms(), switches_);
  GpsInstant time = runs_on_real_time() ? now.real : now.fake;
  // A week other than 0 replaces the time of either clock; 0 keeps the clock's.
  if (const double week = switches_.number("point_week"); week != 0) {
    time = {.week = static_cast<std::uint32_t>(week),
            .millisecond =
                static_cast<std::uint32_t>(std::llround(switches_.number("point_second") * 1000))};
  }
  Bytes payload;
  // The time is split into whole seconds and microseconds: 1500 ms goes out as 1 and 500000.
  LittleEndianWriter(payload)
      .write<std::uint16_t>(0)
      .write<std::uint16_t>(time.week)
      .write<std::uint32_t>(time.millisecond / 1000)
      .write<std::uint32_t>(time.millisecond % 1000 * 1000);
  return payload;
}

bool CommandPort::has_gnss_time() {
  return settings_[kGnssMode][0] == 0 && !switches_.flag("no_gnss_time");
}

bool CommandPort::runs_on_real_time() const { return settings_.at(kTimedType)[0] == 0; }

void CommandPort::send_epoch(std::int64_t utc_ms) {
  const TimeBases time(utc_ms, switches_);
  Bytes payload;
  // The GNSS mode can take GNSS time away too, which TimeBases does not know, so it is checked
  // here. The first instant is then a default GpsInstant, and the message keeps its length.
  for (const GpsInstant instant : {has_gnss_time() ? time.real : GpsInstant{}, time.fake}) {
    LittleEndianWriter(payload).write<std::uint32_t>(instant.week).write<float>(instant.second());
  }
  line_.tell(kTimeDifference, payload);

  // Epochs are multiples of 100 ms, so one in ten falls on a whole second and can carry a
  // sentence.
  if (utc_ms % 1000 != 0 || !runs_on_real_time() || !has_gnss_time()) return;
  const std::string sentence = rmc_sentence(gnss_fix(stage_.scene(), utc_ms / 1000.0));
  line_.tell(kRmc, qz::bytes_of(std::string(6, '\0') + sentence));
}

}  // namespace sim
