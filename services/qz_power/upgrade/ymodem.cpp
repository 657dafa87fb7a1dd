#include "services/qz_power/upgrade/ymodem.h"

#include "framework/hal/uart/uart.h"
#include "framework/log/log.h"
#include "framework/util/checksum.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kSoh = 0x01, kStx = 0x02, kEot = 0x04, kAck = 0x06, kPadding = 0x1A;
constexpr std::uint8_t kReady = 'C';
constexpr std::size_t kShortBlock = 128, kLongBlock = 1024;
constexpr auto kBootLoaderTimeout = 5s;
constexpr auto kAnswerTimeout = 1s;
constexpr int kMaxErrors = 10;

bool fail(const char* problem) {
  QZ_LOG_ERROR("em ymodem: %s", problem);
  return false;
}

void trace(const char* label, ByteView bytes) {
  std::string digits;
  for (const std::uint8_t byte : bytes.first(std::min<std::size_t>(bytes.size(), 32))) {
    digits += format(" %02X", byte);
  }
  QZ_LOG_DEBUG("em ymodem dbg %s%s", label, digits.c_str());
}

Bytes make_block(std::uint8_t number, ByteView chunk, std::uint8_t padding) {
  Bytes data(chunk.begin(), chunk.end());
  data.resize(chunk.size() > kShortBlock ? kLongBlock : kShortBlock, padding);
  Bytes block = {data.size() == kLongBlock ? kStx : kSoh, number,
                 static_cast<std::uint8_t>(~number)};
  BigEndianWriter(block).bytes(data).write<std::uint16_t>(qz_platform_calculate_crc16(data));
  return block;
}

bool send(const UniqueFd& line, ByteView bytes) {
  return hal_uart_write_retry(line, bytes) == bytes.size();
}

// Reads byte by byte, so that what follows the awaited one is left for the next wait. A NAK does
// not end the wait: an ACK that comes after it in time still counts.
bool await(const UniqueFd& line, std::uint8_t awaited, const char* label,
           std::chrono::milliseconds timeout = kAnswerTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Bytes received;
  while (std::chrono::steady_clock::now() < deadline) {
    std::uint8_t byte = 0;
    if (hal_uart_read_outtime(line, {&byte, 1}, 100ms) != 1) continue;
    received.push_back(byte);
    if (byte == awaited) break;
  }
  trace(label, received);
  return !received.empty() && received.back() == awaited;
}

bool send_header(const UniqueFd& line, std::string name, std::size_t size) {
  const std::string digits = std::to_string(size);
  name.resize(std::min(name.size(), kShortBlock - 1 - digits.size()));
  const Bytes block = make_block(0, bytes_of(name + '\0' + digits), 0);
  QZ_LOG_INFO("em ymodem: hdr crc=%02X %02X", block.end()[-2], block.end()[-1]);
  QZ_LOG_INFO("em ymodem: header len=%zu file=%s size=%zu", block.size(), name.c_str(), size);
  trace("hdr tx", block);

  if (!send(line, block)) return fail("send header failed");
  if (!await(line, kAck, "hdr ack")) return fail("no ACK after header");
  return await(line, kReady, "hdr c") || fail("no 'C' after header ACK");
}

bool send_data(const UniqueFd& line, ByteView rest) {
  int errors = 0;  // over the whole file
  for (unsigned number = 1; !rest.empty(); ++number) {
    const ByteView chunk = rest.first(std::min(rest.size(), kLongBlock));
    const Bytes block = make_block(static_cast<std::uint8_t>(number), chunk, kPadding);
    if (number == 1) {
      QZ_LOG_INFO("em ymodem: data1 len=%zu", block.size());
      trace("data1 tx", block);
    }
    while (!send(line, block) || !await(line, kAck, "data ack")) {
      if (++errors == kMaxErrors) return fail("too many errors");
    }
    rest = rest.subspan(chunk.size());
  }
  return true;
}

bool send_end(const UniqueFd& line) {
  if (!send(line, {&kEot, 1})) return fail("send EOT failed");
  if (!await(line, kAck, "eot ack")) return fail("no ACK after EOT");
  if (!send(line, make_block(0, {}, 0))) return fail("send end packet failed");
  return await(line, kAck, "end ack") || fail("no ACK after end packet");
}

}  // namespace

bool em_ymodem_send_fd(const UniqueFd& line, const std::filesystem::path& file) {
  if (!line) return fail("invalid uart fd");
  const auto image = read_file(file);
  if (!image) {
    return fail(errno == ENOENT ? format("file %s not found", file.c_str()).c_str()
                                : format("open file %s failed", file.c_str()).c_str());
  }
  if (!await(line, kReady, "boot c", kBootLoaderTimeout)) {
    return fail("timeout waiting for bootloader 'C'");
  }
  if (!send_header(line, file.filename(), image->size()) || !send_data(line, bytes_of(*image)) ||
      !send_end(line)) {
    return false;
  }
  QZ_LOG_INFO("em ymodem: send %s success, %zu bytes", file.c_str(), image->size());
  return true;
}

bool em_ymodem_send(const std::filesystem::path& node, const std::filesystem::path& file) {
  UniqueFd line;
  if (hal_uart_open(node, UartMode::kNonBlocking, line) != kOk) {
    return fail(format("open %s failed", node.c_str()).c_str());
  }
  if (hal_uart_option_set(line, {.baud = 115200}) != kOk) return fail("set uart option failed");
  return em_ymodem_send_fd(line, file);
}

}  // namespace qz
