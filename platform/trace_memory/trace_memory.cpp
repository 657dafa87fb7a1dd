#include "platform/trace_memory/trace_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/util/bytes.h"
#include "framework/util/files.h"

namespace qz {
namespace {

// A page's header: reserved, write position, read position, size, full mark and three spare bytes.
constexpr std::uint64_t kPageSizeOffset = 12;
// The locks lie past the block, so that they are not mistaken for locks on its data.
constexpr off_t kLockBase = static_cast<off_t>(kTraceMemoryBytes);

Bytes encode_row(const PartitionRow& row) {
  Bytes bytes;
  LittleEndianWriter(bytes)
      .write<std::int32_t>(row.index)
      .write<std::int32_t>(row.page_count)
      .write<std::int32_t>(row.page_size)
      .write<std::int32_t>(row.head)
      .write<std::int32_t>(row.tail)
      .write<std::int32_t>(row.reserved);
  return bytes;
}

bool write_at(int fd, ByteView bytes, std::uint64_t offset) {
  return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace

std::optional<std::uint64_t> trace_layout_bytes(const PartitionTable& table) {
  std::uint64_t total = 0;
  for (const PartitionRow& row : table) {
    if (row.page_count < 0 || row.page_size < 0 ||
        static_cast<std::uint32_t>(row.page_count) > kTraceMaxPages) {
      return std::nullopt;
    }
    total += kPartitionHeaderBytes +
             std::uint64_t(row.page_count) * (kPageHeaderBytes + std::uint64_t(row.page_size));
  }
  return total;
}

std::optional<TraceMemoryDevice> TraceMemoryDevice::open(const std::filesystem::path& path) {
  UniqueFd fd = open_file(path, O_RDWR);
  struct stat status {};
  if (!fd || ::fstat(fd.get(), &status) != 0 ||
      static_cast<std::uint64_t>(status.st_size) < kTraceMemoryBytes) {
    return std::nullopt;
  }
  return TraceMemoryDevice(std::move(fd));
}

bool TraceMemoryDevice::set_lock(std::uint32_t page, short type) const {
  struct flock lock {
    .l_type = type, .l_whence = SEEK_SET, .l_start = kLockBase + page, .l_len = 1
  };
  return ::fcntl(fd_.get(), F_OFD_SETLKW, &lock) == 0;
}

bool TraceMemoryDevice::lock(std::uint32_t page) const { return set_lock(page, F_WRLCK); }
bool TraceMemoryDevice::unlock(std::uint32_t page) const { return set_lock(page, F_UNLCK); }

std::optional<PartitionTable> TraceMemoryDevice::get_config() const {
  PartitionTable table;
  std::uint64_t offset = 0;
  for (PartitionRow& row : table) {
    std::uint8_t bytes[kPartitionHeaderBytes];
    if (offset + kPartitionHeaderBytes > kTraceMemoryBytes ||
        ::pread(fd_.get(), bytes, sizeof bytes, static_cast<off_t>(offset)) != sizeof bytes) {
      return std::nullopt;
    }
    LittleEndianReader reader(bytes);
    row = {reader.read<std::int32_t>(), reader.read<std::int32_t>(), reader.read<std::int32_t>(),
           reader.read<std::int32_t>(), reader.read<std::int32_t>(), reader.read<std::int32_t>()};
    if (row.page_count < 0 || row.page_size < 0) return std::nullopt;
    offset += kPartitionHeaderBytes +
              std::uint64_t(row.page_count) * (kPageHeaderBytes + std::uint64_t(row.page_size));
  }
  return table;
}

bool TraceMemoryDevice::set_config(const PartitionTable& table) const {
  const auto bytes = trace_layout_bytes(table);
  if (!bytes || *bytes > kTraceMemoryBytes) return false;
  for (int n = 0; n < kTracePartitions; ++n) {
    if (table[n].index != n) return false;
  }
  std::uint64_t offset = 0;
  for (const PartitionRow& row : table) {
    const PartitionRow header{row.index, row.page_count, row.page_size};
    if (!write_at(fd_.get(), encode_row(header), offset)) return false;
    offset += kPartitionHeaderBytes;
    for (int page = 0; page < row.page_count; ++page) {
      Bytes page_header(kPageHeaderBytes);
      store_le<std::uint32_t>(&page_header[kPageSizeOffset], row.page_size);
      if (!write_at(fd_.get(), page_header, offset)) return false;
      offset += kPageHeaderBytes + std::uint64_t(row.page_size);
    }
  }
  return ::fsync(fd_.get()) == 0;
}

}  // namespace qz
