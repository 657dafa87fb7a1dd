// The console's trace-memory commands.
#include <vector>

#include "framework/log/log.h"
#include "tools/qz_cli/commands.h"
#include "tools/qz_cli/output.h"
#include "tools/qz_cli/pnt.h"

namespace qz::cli {
namespace {

constexpr int kMaxPnt = kTracePartitions;

void print_rule() { cli_print("%s\r\n", std::string(94, '=').c_str()); }

void print_bytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) text += std::to_string(byte) + ' ';
  cli_write(text + "\r\n");
}

void print_partition_line(int n, const PartitionState& partition) {
  cli_print(
      "\nPARTITION(%d), PAGE_NUM(%u), PAGE_SIZE(%s), Head(%u), Tail(%u), TOTAL ELEMENTS(%u)\r\n", n,
      partition.page_count, pnt_size_text(partition.page_size).c_str(), partition.head,
      partition.tail, qz_platform_pnt_get_partition_buf_size(n));
}

void print_page_line(int n, std::uint32_t page) {
  const PageState state = qz_platform_pnt_get_page_header(n, page).value_or(PageState{});
  cli_print("\nPAGE(%u), ELEMENTS(%u), ReadPos(%u), WritePos(%u)\r\n", page,
            qz_platform_pnt_get_page_buf_size(state), state.read, state.write);
}

// The partition argument of read and write; nothing (printed) when it is not one.
std::optional<int> partition_argument(const char* text, bool log_not_a_number) {
  int n = 0;
  if (!qz_atoi(text, &n)) {
    if (log_not_a_number) {
      QZ_LOG_ERROR("partition must be a number\r\n");
    } else {
      cli_print("partition must be a number\r\n");
    }
    return std::nullopt;
  }
  if (n < 0 || n >= kMaxPnt) {
    cli_print("partition must be less than %d!\r\n", kMaxPnt);
    return std::nullopt;
  }
  return n;
}

std::optional<int> byte_count_argument(const char* text) {
  int bytes = 0;
  if (!qz_atoi(text, &bytes)) {
    cli_print("bytes must be a number\r\n");
    return std::nullopt;
  }
  if (bytes <= 0) {
    cli_print("bytes must be a positive number\r\n");
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

void Platform_Pnt_Config_Get(QzPlatformCli*, int, char**) {
  cli_print("PNT SHM TOTAL SIZE %d %s, partition header(%u bytes), page header(%u bytes)\r\n",
            static_cast<int>(kTraceMemoryBytes >> 20), "MB",
            static_cast<unsigned>(kPartitionHeaderBytes), static_cast<unsigned>(kPageHeaderBytes));
  print_rule();
  const auto table = qz_platform_pnt_get_config();
  if (!table) {
    cli_print("pnt config get failed!\r\n");
    return;
  }
  for (const PartitionRow& row : *table) {
    cli_print("PARTITION(%d), PAGE_NUM(%d), PAGE_SIZE(%s)\r\n", row.index, row.page_count,
              pnt_size_text(static_cast<std::uint32_t>(row.page_size)).c_str());
    print_rule();
  }
}

void Platform_Pnt_Config_Set(QzPlatformCli*, int, char** argv) {
  PartitionTable table;
  for (int n = 0; n < kMaxPnt; ++n) {
    int count = 0, size = 0;
    if (!qz_atoi(argv[2 * n], &count)) {
      cli_print("page num of partition %d must be a number!\r\n", n);
      return;
    }
    if (count == 0) {
      cli_print("page num of partition %d must be no less than 0!\r\n", n);
      return;
    }
    if (count < 0 || count > static_cast<int>(kTraceMaxPages)) {
      cli_print("page num of partition %d must not be greater than %d!\r\n", n, kTraceMaxPages);
      return;
    }
    if (!qz_atoi(argv[2 * n + 1], &size)) {
      cli_print("page size of partition %d must be a number!\r\n", n);
      return;
    }
    if (size <= 0) {
      cli_print("page size of partition %d must be no less than 0!\r\n", n);
      return;
    }
    table[n] = {.index = n, .page_count = count, .page_size = size};
  }
  const auto bytes = trace_layout_bytes(table);
  if (!bytes || *bytes > kTraceMemoryBytes) {
    cli_print("the layout takes %llu bytes, more than the %d MB of the block!\r\n",
              static_cast<unsigned long long>(bytes.value_or(0)),
              static_cast<int>(kTraceMemoryBytes >> 20));
    return;
  }
  if (!qz_platform_pnt_set_config(table)) {
    cli_print("pnt config set failed!\r\n");
    return;
  }
  qz_platform_pnt_shm_deinit();
  qz_platform_pnt_shm_init();
}

void Platform_Pnt_Mem_Query(QzPlatformCli*, int, char** argv) {
  if (std::string_view(argv[0]) == "*") {
    for (int n = 0; n < kMaxPnt; ++n) {
      const auto partition = qz_platform_pnt_get_partition_header(n);
      print_partition_line(n, partition.value_or(PartitionState{}));
      for (std::uint32_t page = 0; partition && page < partition->page_count; ++page) {
        print_page_line(n, page);
      }
      print_rule();
    }
    return;
  }
  int n = 0;
  if (!qz_atoi(argv[0], &n)) {
    cli_print("partition must be a number\r\n");
    return;
  }
  if (n < 0 || n >= kMaxPnt) {
    cli_print("partition must be less than %d!, use \\* to query all partitions\r\n", kMaxPnt);
    return;
  }
  const auto partition = qz_platform_pnt_get_partition_header(n);
  if (!partition) return;
  print_partition_line(n, *partition);
  for (std::uint32_t page = 0; page < partition->page_count; ++page) {
    print_page_line(n, page);
    print_rule();
  }
  cli_write(pnt_fill_graphic(n));
}

void Platform_Pnt_Mem_Read(QzPlatformCli*, int, char** argv) {
  const auto n = partition_argument(argv[0], false);
  const auto bytes = n ? byte_count_argument(argv[1]) : std::nullopt;
  if (!bytes) return;
  std::vector<std::uint8_t> buffer(*bytes);
  const std::uint32_t read = qz_platform_pnt_shm_read(*n, buffer);
  cli_print("READ (%u) BYTES FROM PARTITON(%d):\r\n", read, *n);
  print_bytes(std::span(buffer).first(read));
}

void Platform_Pnt_Mem_Write(QzPlatformCli*, int, char** argv) {
  const auto n = partition_argument(argv[0], true);
  const auto bytes = n ? byte_count_argument(argv[1]) : std::nullopt;
  if (!bytes) return;
  std::vector<std::uint8_t> buffer(*bytes);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i);
  const std::uint32_t written = qz_platform_pnt_shm_write(*n, buffer);
  cli_print("WRITE (%u) BYTES TO PARTITON(%d):\r\n", written, *n);
  print_bytes(std::span(buffer).first(written));
}

void Platform_Pnt_Mem_Return(QzPlatformCli*, int, char** argv) {
  int n = 0, page = 0, bytes = 0;
  qz_atoi(argv[0], &n);
  qz_atoi(argv[1], &page);
  qz_atoi(argv[2], &bytes);
  if (bytes > 0) qz_platform_pnt_shm_return(n, page, bytes);
}

}  // namespace qz::cli
