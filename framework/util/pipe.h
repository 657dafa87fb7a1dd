#pragma once

// Named pipes between the services. Both ends open them for reading and writing, so that neither
// waits for the other and a restart of one costs the other nothing.

#include <filesystem>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "framework/util/unique_fd.h"

namespace qz {

enum class PipeMode { kBlocking = 1, kNonBlocking = 2 };

// Creates the pipe and its folder when they are missing. Empty (logged) on failure.
UniqueFd FIFO_Open(const std::filesystem::path& path, PipeMode mode);

// One write(2) or read(2), with its result.
ssize_t FIFO_Write(const UniqueFd& pipe, ByteView bytes);
ssize_t FIFO_Read(const UniqueFd& pipe, std::span<std::uint8_t> buffer);

// The same with result codes; kErrBadArgument for a channel that is not open.
using ipc_channel = UniqueFd;

Result ipc_init(ipc_channel& channel, const std::filesystem::path& path, PipeMode mode);

// kOk only when one write took all bytes. Up to PIPE_BUF bytes go whole or not at all.
Result ipc_write(const ipc_channel& channel, ByteView bytes);

// One read; an empty non-blocking pipe gives kOk and a count of 0.
Result ipc_read(const ipc_channel& channel, std::span<std::uint8_t> buffer, std::size_t& count);

}  // namespace qz
