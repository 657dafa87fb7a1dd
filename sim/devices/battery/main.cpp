// The battery pack, or the battery module with its boot loader, and the power key, on /dev/ttyS5.
//
// Switches: module, soc (per cent, 80), silent, noise (rubbish between frames, and frames in
// pieces), refused_blocks. Raising clicks, long_presses or power_offs presses the key that often.
// Counters: shutdown_frames, resets. Records battery.firmware.

#include <thread>

#include "sim/devices/battery/boot_loader.h"
#include "sim/devices/common/control.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

constexpr auto kPoll = "\xA1\xA2\xA3"sv;
constexpr auto kShutdown = "\x3F\x55\x70\xAA\x62\x70\x55\x3F"sv;
constexpr auto kReset = "\xD5\xA5\0\0\0\x10\0\0\0\0\0\x10\x9C\x60\x98\x04"sv;

std::uint8_t crc8(const qz::Bytes& bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ (crc & 0x80 ? 0x07 : 0);
  }
  return crc;
}

class Battery {
 public:
  [[noreturn]] void run() {
    for (report("battery", counters_);;) {
      for (const std::uint8_t byte : line_.read(20ms)) receive(byte);
      press("clicks", 1, 1);
      press("long_presses", 2, 1);
      press("power_offs", 0, 0);
    }
  }

 private:
  void receive(char byte) {
    received_ += byte;
    if (received_.ends_with(kPoll)) {
      switches_.flag("module") ? send('g', {1, 1, 0xB0, 0x04, 1, 0, patch_}) : send_pack_data();
    } else if (received_.ends_with(kShutdown)) {
      count("shutdown_frames");
    } else if (received_.ends_with(kReset)) {
      count("resets");
      if (const auto image = receive_firmware(line_, switches_.number("refused_blocks"))) {
        record("battery.firmware", *image);
        patch_ = 9;
      }
    } else {
      return;
    }
    received_.clear();
  }

  void send_pack_data() {
    constexpr std::uint16_t kCellMv = 3900, kCapacity = 600;
    const auto soc = static_cast<std::uint8_t>(switches_.number("soc", 80));
    qz::Bytes data = {1};
    qz::BigEndianWriter out(data);
    for (int cell = 0; cell < 4; ++cell) out.write<std::uint16_t>(kCellMv);
    out.write<std::int8_t>(28).write<std::int8_t>(29).write<std::int32_t>(-1500);
    out.write<std::uint8_t>(soc).write<std::uint16_t>(4 * kCellMv / 10).write<std::uint16_t>(0);
    out.write<std::uint16_t>(12).write<std::uint16_t>(kCapacity);
    out.write<std::uint16_t>(kCapacity * soc / 100).bytes(qz::Bytes{99, 1, 1});
    send('h', data);
  }

  void press(const std::string& name, std::uint8_t key, std::uint8_t power) {
    if (presses_[name] >= switches_.number(name)) return;
    ++presses_[name];
    send(switches_.flag("module") ? 'f' : 'i', {key, power});
  }

  void send(std::uint8_t type, const qz::Bytes& data) {
    if (switches_.flag("silent")) return;
    qz::Bytes frame = {0x3F, 0x55, type};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.insert(frame.end(), {crc8(frame), type, 0x55, 0x3F});

    qz::ByteView rest = frame;
    if (switches_.flag("noise")) {
      line_.write(qz::bytes_of("\xFF?Ux?"));
      line_.write(rest.first(4));
      rest = rest.subspan(4);
      std::this_thread::sleep_for(30ms);
    }
    line_.write(rest);
  }

  void count(const std::string& counter) {
    ++counters_[counter];
    report("battery", counters_);
  }

  PseudoTerminal line_{"/dev/ttyS5"};
  Switches switches_{"battery"};
  std::map<std::string, double> counters_ = {{"shutdown_frames", 0}, {"resets", 0}};
  std::map<std::string, int> presses_;
  std::string received_;
  std::uint8_t patch_ = 4;
};

}  // namespace
}  // namespace sim

int main() { sim::Battery().run(); }
