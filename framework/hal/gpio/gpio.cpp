/*
 * Reads and sets named lines through sysfs text nodes and arms inputs for polling. A name is
 * looked for among the inputs first and then among the LED-class outputs. Levels are read at
 * offset 0 each time, so a descriptor kept open for polling can be read again without seeking.
 */
#include "framework/hal/gpio/gpio.h"

#include <fcntl.h>

#include <array>
#include <filesystem>

#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz {
namespace {

using std::filesystem::path;

// Indexed by GpioEdge, so the order has to follow the enum.
constexpr std::array kEdgeNames = {"none", "rising", "falling", "both", "high", "low"};

path input_folder(std::string_view name) { return path("/sys/class/misc/gpio-misc") / name; }
path output_node(std::string_view name) { return path("/sys/class/leds") / name / "brightness"; }

std::optional<bool> read_level(const UniqueFd& node) {
  std::array<char, 16> text{};
  if (::pread(node.get(), text.data(), text.size(), 0) <= 0) return std::nullopt;
  // Any number above 0 counts as on, so a brightness of 255 reads as true.
  const auto value = parse_number<int>(trim(text_of(text)));
  return value ? std::optional(*value > 0) : std::nullopt;
}

}  // namespace

std::optional<bool> hal_gpio_get(std::string_view name) {
  const UniqueFd input = open_file(input_folder(name) / "value", O_RDONLY);
  return input ? read_level(input) : read_level(open_file(output_node(name), O_RDONLY));
}

Result hal_gpio_set(std::string_view name, bool on) {
  // Opened for reading too, for the check below. In a plain file, "0" written over "255" without
  // truncation would leave "055", which reads as on.
  const UniqueFd node = open_file(output_node(name), O_RDWR | O_TRUNC);
  if (!node) return kErrGpioOpen;
  const bool confirmed =
      write_all(node.get(), bytes_of(on ? "255" : "0")) && read_level(node) == on;
  return confirmed ? kOk : kErrGpioWrite;
}

UniqueFd hal_gpio_interrupt(std::string_view name, GpioEdge edge) {
  const path folder = input_folder(name);
  if (!write_node(folder / "direction", "in") ||
      !write_node(folder / "edge", kEdgeNames[static_cast<std::size_t>(edge)])) {
    return {};
  }
  UniqueFd value = open_file(folder / "value", O_RDONLY);
  // sysfs reports an event until the value has been read once.
  read_level(value);
  return value;
}

std::optional<bool> hal_gpio_interrupt_get(const UniqueFd& value) { return read_level(value); }

}  // namespace qz
