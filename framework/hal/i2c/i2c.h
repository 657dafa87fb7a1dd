#pragma once

// Register access on an I2C bus. Each call opens the bus and makes one combined transfer.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qz {

[[nodiscard]] bool hal_set_i2c_register(const std::filesystem::path& bus, std::uint8_t address,
                                        std::uint8_t reg, std::uint8_t value);

std::optional<std::uint8_t> hal_get_i2c_register(const std::filesystem::path& bus,
                                                 std::uint8_t address, std::uint8_t reg);

// Register and value travel high byte first.
std::optional<std::uint16_t> hal_get_i2c_16bit_register(const std::filesystem::path& bus,
                                                        std::uint8_t address, std::uint16_t reg);

}  // namespace qz
