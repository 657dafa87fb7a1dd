/*
 * Writes and reads device registers through the I2C_RDWR ioctl. The public functions prepare the
 * outgoing bytes, and one helper opens the bus, sends them and closes it again. A read adds a
 * second message to the same request, so that selecting the register and fetching its value stay
 * one transaction.
 */
#include "framework/hal/i2c/i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>

#include "framework/util/files.h"

namespace qz {
namespace {

bool transfer(const std::filesystem::path& bus, std::uint8_t address, std::span<std::uint8_t> out,
              std::span<std::uint8_t> in) {
  i2c_msg messages[] = {{address, 0, static_cast<std::uint16_t>(out.size()), out.data()},
                        {address, I2C_M_RD, static_cast<std::uint16_t>(in.size()), in.data()}};
  // A write passes an empty `in`, which leaves the read message out: register 0x10 and value 0x01
  // go out as one two-byte message.
  i2c_rdwr_ioctl_data request{.msgs = messages, .nmsgs = in.empty() ? 1U : 2U};
  const UniqueFd device = open_file(bus, O_RDWR);
  return device && ::ioctl(device.get(), I2C_RDWR, &request) >= 0;
}

// `Word` sets the width of both register and value. A 16-bit register 0x0102 is sent as the bytes
// 01 02.
template <typename Word>
std::optional<Word> read_register(const std::filesystem::path& bus, std::uint8_t address,
                                  Word reg) {
  std::array<std::uint8_t, sizeof(Word)> out{}, in{};
  store_be<Word>(out.data(), reg);
  if (!transfer(bus, address, out, in)) return std::nullopt;
  return load_be<Word>(in.data());
}

}  // namespace

bool hal_set_i2c_register(const std::filesystem::path& bus, std::uint8_t address, std::uint8_t reg,
                          std::uint8_t value) {
  std::array out = {reg, value};
  return transfer(bus, address, out, {});
}

std::optional<std::uint8_t> hal_get_i2c_register(const std::filesystem::path& bus,
                                                 std::uint8_t address, std::uint8_t reg) {
  return read_register(bus, address, reg);
}

std::optional<std::uint16_t> hal_get_i2c_16bit_register(const std::filesystem::path& bus,
                                                        std::uint8_t address, std::uint16_t reg) {
  return read_register(bus, address, reg);
}

}  // namespace qz
