#include "sim/devices/battery/boot_loader.h"

#include "framework/util/checksum.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr char kStx = 0x02, kEot = 0x04;
constexpr std::size_t kHeaderBytes = 3, kCrcBytes = 2;

// A whole block, or the lone EOT.
std::optional<std::string> read_block(PseudoTerminal& line) {
  std::string block;
  const auto expected = [&] {
    return block[0] == kEot ? 1 : kHeaderBytes + (block[0] == kStx ? 1024 : 128) + kCrcBytes;
  };
  while (block.size() < expected()) {
    const qz::Bytes piece = line.read(5s);
    if (piece.empty()) return std::nullopt;
    block += qz::chars_of(piece);
  }
  return block;
}

}  // namespace

std::optional<std::string> receive_firmware(PseudoTerminal& line, int refused_blocks) {
  const auto answer = [&](std::string_view text) { line.write(qz::bytes_of(text)); };
  std::string image;
  std::size_t size = 0;
  bool ended = false;
  answer("C");
  for (unsigned number = 0; const auto block = read_block(line);) {
    if (block->front() == kEot) {
      ended = true;
      number = 0;
      answer("\x06");
      continue;
    }
    const std::string data = block->substr(kHeaderBytes);
    const bool good = (*block)[1] == static_cast<char>(number) &&
                      (*block)[2] == static_cast<char>(~number) &&
                      qz::qz_platform_calculate_crc16(qz::bytes_of(data)) == 0;
    if (!good || (number > 0 && refused_blocks-- > 0)) {
      answer("\x15");
    } else if (ended) {
      answer("\x06");
      return image.substr(0, size);
    } else if (number++ == 0) {
      size = std::stoul(data.substr(data.find('\0') + 1));
      answer(
          "\x06"
          "C");
    } else {
      image += data.substr(0, data.size() - kCrcBytes);
      answer("\x06");
    }
  }
  return std::nullopt;
}

}  // namespace sim
