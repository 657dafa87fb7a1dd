#pragma once

// The kernel's trace-memory device: one shared block of 112 MiB in six partitions, each a ring of
// pages, with a lock per page number and requests that read and replace the layout.
//
// This is our own layer in place of the device. The node is a file of the block's size, which
// mmap(2) maps as the device would; the layout lives in the block's own headers,
// and the locks are open-file-description locks on the node, one byte per page number.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "framework/util/unique_fd.h"

namespace qz {

inline constexpr const char* kTraceMemoryPath = "/dev/qz_mem";
inline constexpr std::uint64_t kTraceMemoryBytes = 0x7000000;
inline constexpr int kTracePartitions = 6;
inline constexpr std::uint32_t kTraceMaxPages = 3;
inline constexpr std::uint64_t kPartitionHeaderBytes = 24;
inline constexpr std::uint64_t kPageHeaderBytes = 20;

// A partition header, which is also a row of the layout table. Little-endian on the wire.
struct PartitionRow {
  std::int32_t index = 0;
  std::int32_t page_count = 0;
  std::int32_t page_size = 0;
  std::int32_t head = 0;
  std::int32_t tail = 0;
  std::int32_t reserved = 0;
};
using PartitionTable = std::array<PartitionRow, kTracePartitions>;

// The bytes that a layout takes, computed in 64 bits; nothing when a count or size is negative or
// a count is above kTraceMaxPages.
std::optional<std::uint64_t> trace_layout_bytes(const PartitionTable& table);

class TraceMemoryDevice {
 public:
  // Nothing when the node is missing or smaller than the block.
  static std::optional<TraceMemoryDevice> open(
      const std::filesystem::path& path = kTraceMemoryPath);

  int fd() const { return fd_.get(); }

  // Waits for the page number's lock.
  bool lock(std::uint32_t page) const;
  bool unlock(std::uint32_t page) const;

  // The headers as they stand in the block.
  std::optional<PartitionTable> get_config() const;

  // Lays the block out anew from the index, page count and page size of each row, with empty
  // pages. Refuses a table that names partitions out of order or does not fit in the block.
  bool set_config(const PartitionTable& table) const;

 private:
  explicit TraceMemoryDevice(UniqueFd fd) : fd_(std::move(fd)) {}
  bool set_lock(std::uint32_t page, short type) const;

  UniqueFd fd_;
};

}  // namespace qz
