#pragma once

#include <cstdint>

namespace qz {

// The product's result codes. They appear in logs and in answers to peers.
using Result = std::int32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kErrNoHandle = 0x01030001;
inline constexpr Result kErrFailed = 0x01030002;
inline constexpr Result kErrMalformed = 0x01030006;  // also: too long, not supported
inline constexpr Result kErrNameExists = 0x01030007;
inline constexpr Result kErrNotReady = 0x01030009;  // also: aborted
inline constexpr Result kErrNoMemory = 0x01030205;
inline constexpr Result kErrFileIo = 0x0103030A;
inline constexpr Result kErrBadArgument = 0x01030503;

}  // namespace qz
