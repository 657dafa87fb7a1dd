#pragma once

// The trace memory as the console sees it: six partitions, each a ring of pages, each page a ring
// of bytes, in the block that the device maps. Every header is checked before it is used; a
// partition whose headers do not hold together, or that has no pages or no bytes, reads and writes
// nothing.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/trace_memory/trace_memory.h"

namespace qz::cli {

// 0, or -1 (printed) when the device cannot be opened or mapped. Replaces an earlier mapping.
int qz_platform_pnt_shm_init();
void qz_platform_pnt_shm_deinit();
bool qz_platform_pnt_mapped();

struct PageState {
  std::uint32_t write = 0;
  std::uint32_t read = 0;
  std::uint32_t size = 0;
  bool full = false;
};

struct PartitionState {
  std::uint32_t page_count = 0;
  std::uint32_t page_size = 0;
  std::uint32_t head = 0;
  std::uint32_t tail = 0;
};

// Nothing for a partition that is not usable; a page must lie below its page count.
std::optional<PartitionState> qz_platform_pnt_get_partition_header(int n);
std::optional<PageState> qz_platform_pnt_get_page_header(int n, std::uint32_t page);

bool qz_platform_pnt_page_empty(const PageState& page);
std::uint32_t qz_platform_pnt_get_page_buf_size(const PageState& page);  // elements
std::uint32_t qz_platform_pnt_get_partition_buf_size(int n);
std::uint32_t qz_platform_pnt_get_readable_buf_size(int n);

std::optional<PartitionTable> qz_platform_pnt_get_config();
bool qz_platform_pnt_set_config(const PartitionTable& table);

std::uint32_t qz_platform_pnt_shm_read(int n, std::span<std::uint8_t> buffer);
std::uint32_t qz_platform_pnt_shm_write(int n, std::span<const std::uint8_t> data);
void qz_platform_pnt_shm_return(int n, std::uint32_t page, std::uint32_t bytes);
std::uint32_t qz_platform_pnt_shm_read_ex(int n, std::span<std::uint8_t> buffer,
                                          std::uint32_t page);
std::uint32_t qz_platform_pnt_shm_write_ex(int n, std::span<const std::uint8_t> data,
                                           std::uint32_t page);

// "12 MB", "1 KB", "512 Bytes".
std::string pnt_size_text(std::uint64_t bytes);

// The fill graphic of one partition, rows ended by "\r\n".
std::string pnt_fill_graphic(int n);

}  // namespace qz::cli
