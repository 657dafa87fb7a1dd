#pragma once

// The board's named lines. Outputs are LED-class devices, inputs belong to gpio-misc.

#include <optional>
#include <string_view>

#include "framework/util/result.h"
#include "framework/util/unique_fd.h"

namespace qz {

inline constexpr Result kErrGpioOpen = 0x02060300;
inline constexpr Result kErrGpioWrite = 0x02060301;

// The level of an input, else of an output; nothing when neither can be read.
std::optional<bool> hal_gpio_get(std::string_view name);

// Sets an output and reads it back.
Result hal_gpio_set(std::string_view name, bool on);

enum class GpioEdge { kNone, kRising, kFalling, kBoth, kHigh, kLow };

// Makes the line an input and opens its value: poll it for POLLPRI. Empty on failure.
UniqueFd hal_gpio_interrupt(std::string_view name, GpioEdge edge);

// The present level, which also acknowledges the event.
std::optional<bool> hal_gpio_interrupt_get(const UniqueFd& value);

}  // namespace qz
