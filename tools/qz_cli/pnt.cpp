#include "tools/qz_cli/pnt.h"

#include <sys/mman.h>

#include <cstring>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/text.h"
#include "tools/qz_cli/output.h"

namespace qz::cli {
namespace {

// Offsets within the headers.
constexpr std::size_t kCountAt = 4, kSizeAt = 8, kHeadAt = 12, kTailAt = 16;
constexpr std::size_t kWriteAt = 4, kReadAt = 8, kPageSizeAt = 12, kFullAt = 16;

struct Layout {
  std::uint64_t offset = 0;  // of the partition header
  std::uint32_t page_count = 0;
  std::uint32_t page_size = 0;
  bool usable = false;
};

struct Pnt {
  std::optional<TraceMemoryDevice> device;
  std::uint8_t* block = nullptr;
  std::array<Layout, kTracePartitions> layout{};
};
Pnt g_pnt;

std::uint32_t get32(std::uint64_t offset) { return load_le<std::uint32_t>(g_pnt.block + offset); }
void set32(std::uint64_t offset, std::uint32_t value) {
  store_le<std::uint32_t>(g_pnt.block + offset, value);
}

std::uint64_t page_offset(const Layout& layout, std::uint32_t page) {
  return layout.offset + kPartitionHeaderBytes +
         std::uint64_t(page) * (kPageHeaderBytes + layout.page_size);
}

void compute_layout() {
  std::uint64_t offset = 0;
  bool usable = true;
  for (int n = 0; n < kTracePartitions; ++n) {
    Layout& layout = g_pnt.layout[n];
    layout = {.offset = offset};
    if (!usable || offset + kPartitionHeaderBytes > kTraceMemoryBytes) {
      usable = false;
      continue;
    }
    const auto index = static_cast<std::int32_t>(get32(offset));
    const auto count = static_cast<std::int32_t>(get32(offset + kCountAt));
    const auto size = static_cast<std::int32_t>(get32(offset + kSizeAt));
    const std::uint64_t end =
        offset + kPartitionHeaderBytes +
        std::uint64_t(std::max(count, 0)) * (kPageHeaderBytes + std::uint64_t(std::max(size, 0)));
    usable = index == n && count >= 0 && std::uint32_t(count) <= kTraceMaxPages && size >= 0 &&
             end <= kTraceMemoryBytes;
    layout.page_count = usable ? count : 0;
    layout.page_size = usable ? size : 0;
    layout.usable = usable;
    offset = end;
  }
}

// The partition, when it is usable now and has pages with bytes.
const Layout* usable(int n) {
  if (!g_pnt.block || n < 0 || n >= kTracePartitions) return nullptr;
  const Layout& layout = g_pnt.layout[n];
  if (!layout.usable || layout.page_count == 0 || layout.page_size == 0) return nullptr;
  const std::uint64_t at = layout.offset;
  if (get32(at + kCountAt) != layout.page_count || get32(at + kSizeAt) != layout.page_size ||
      get32(at + kHeadAt) >= layout.page_count || get32(at + kTailAt) >= layout.page_count) {
    return nullptr;
  }
  return &layout;
}

std::optional<PageState> page_state(const Layout& layout, std::uint32_t page) {
  if (page >= layout.page_count) return std::nullopt;
  const std::uint64_t at = page_offset(layout, page);
  const PageState state{get32(at + kWriteAt), get32(at + kReadAt), get32(at + kPageSizeAt),
                        g_pnt.block[at + kFullAt] != 0};
  if (state.size != layout.page_size || state.write >= state.size || state.read >= state.size) {
    return std::nullopt;
  }
  return state;
}

struct PageLock {
  explicit PageLock(std::uint32_t page) : page_(page) { g_pnt.device->lock(page_); }
  ~PageLock() { g_pnt.device->unlock(page_); }
  std::uint32_t page_;
};

std::uint32_t page_read(const Layout& layout, std::uint32_t page, std::span<std::uint8_t> out) {
  const PageLock lock(page);
  const auto state = page_state(layout, page);
  if (!state) return 0;
  const std::uint32_t count = std::min<std::uint64_t>(out.size(), state->size - state->read);
  const std::uint64_t at = page_offset(layout, page);
  std::memcpy(out.data(), g_pnt.block + at + kPageHeaderBytes + state->read, count);
  g_pnt.block[at + kFullAt] = 0;
  set32(at + kReadAt, (state->read + count) % state->size);
  return count;
}

// `reached_end`: the write went up to the end of the page's area.
std::uint32_t page_write(const Layout& layout, std::uint32_t page,
                         std::span<const std::uint8_t> data, bool& reached_end) {
  const PageLock lock(page);
  reached_end = false;
  const auto state = page_state(layout, page);
  if (!state) return 0;
  const std::uint32_t count = std::min<std::uint64_t>(data.size(), state->size - state->write);
  const std::uint64_t at = page_offset(layout, page);
  std::memcpy(g_pnt.block + at + kPageHeaderBytes + state->write, data.data(), count);
  const std::uint32_t write = (state->write + count) % state->size;
  set32(at + kWriteAt, write);
  g_pnt.block[at + kFullAt] = write == state->read;
  reached_end = count > 0 && write == 0;
  return count;
}

}  // namespace

int qz_platform_pnt_shm_init() {
  qz_platform_pnt_shm_deinit();
  g_pnt.device = TraceMemoryDevice::open();
  if (!g_pnt.device) {
    cli_print("Failed to open device, %s\n", kTraceMemoryPath);
    return -1;
  }
  void* mapped =
      ::mmap(nullptr, kTraceMemoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED, g_pnt.device->fd(), 0);
  if (mapped == MAP_FAILED) {
    cli_print("mmap failed\n");
    g_pnt.device.reset();
    return -1;
  }
  g_pnt.block = static_cast<std::uint8_t*>(mapped);
  compute_layout();
  return 0;
}

void qz_platform_pnt_shm_deinit() {
  if (g_pnt.block) ::munmap(g_pnt.block, kTraceMemoryBytes);
  g_pnt = {};
}

bool qz_platform_pnt_mapped() { return g_pnt.block != nullptr; }

std::optional<PartitionState> qz_platform_pnt_get_partition_header(int n) {
  const Layout* layout = usable(n);
  if (!layout) return std::nullopt;
  return PartitionState{layout->page_count, layout->page_size, get32(layout->offset + kHeadAt),
                        get32(layout->offset + kTailAt)};
}

std::optional<PageState> qz_platform_pnt_get_page_header(int n, std::uint32_t page) {
  const Layout* layout = usable(n);
  return layout ? page_state(*layout, page) : std::nullopt;
}

bool qz_platform_pnt_page_empty(const PageState& page) {
  return !page.full && page.write == page.read;
}

std::uint32_t qz_platform_pnt_get_page_buf_size(const PageState& page) {
  if (page.size == 0) return 0;
  return page.full ? page.size : (page.write + page.size - page.read) % page.size;
}

std::uint32_t qz_platform_pnt_get_partition_buf_size(int n) {
  const Layout* layout = usable(n);
  if (!layout) return 0;
  std::uint32_t total = 0;
  for (std::uint32_t page = 0; page < layout->page_count; ++page) {
    if (const auto state = page_state(*layout, page))
      total += qz_platform_pnt_get_page_buf_size(*state);
  }
  return total;
}

std::uint32_t qz_platform_pnt_get_readable_buf_size(int n) {
  const auto partition = qz_platform_pnt_get_partition_header(n);
  if (!partition) return 0;
  const auto tail = qz_platform_pnt_get_page_header(n, partition->tail);
  const auto head = qz_platform_pnt_get_page_header(n, partition->head);
  if (!tail || !head) return 0;
  if (partition->tail == partition->head) {
    return tail->read < tail->write ? tail->write - tail->read
                                    : qz_platform_pnt_get_partition_buf_size(n);
  }
  const std::uint32_t count = partition->page_count;
  const std::uint64_t between = (count + partition->head - partition->tail - 1) % count;
  const std::uint64_t readable = (qz_platform_pnt_page_empty(*tail) ? 0 : tail->size - tail->read) +
                                 between * partition->page_size +
                                 qz_platform_pnt_get_page_buf_size(*head);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(readable, UINT32_MAX));
}

std::optional<PartitionTable> qz_platform_pnt_get_config() {
  return g_pnt.device ? g_pnt.device->get_config() : std::nullopt;
}

bool qz_platform_pnt_set_config(const PartitionTable& table) {
  return g_pnt.device && g_pnt.device->set_config(table);
}

std::uint32_t qz_platform_pnt_shm_read(int n, std::span<std::uint8_t> buffer) {
  if (n < 0 || n >= kTracePartitions) {
    cli_print("pnt memory type out of range!\n");
    return 0;
  }
  const Layout* layout = usable(n);
  if (!layout) return 0;
  const std::uint32_t count = layout->page_count;
  const std::uint64_t tail_at = layout->offset + kTailAt;
  std::uint32_t remaining =
      std::min<std::uint64_t>(buffer.size(), qz_platform_pnt_get_readable_buf_size(n));
  std::uint32_t done = 0;
  // Nothing to read still shows an empty tail page. A page that gives nothing is passed over at
  // most once per page before the read stops.
  for (std::uint32_t idle = 0, round = 0; (remaining > 0 || round++ == 0) && idle <= count;) {
    std::uint32_t tail = get32(tail_at);
    const auto state = page_state(*layout, tail);
    if (!state) break;
    if (qz_platform_pnt_page_empty(*state)) {
      cli_print("WARN: PARTITION (%d), PAGE(%u) EMPTY!!", n, tail);
      if (count == 1) {
        cli_print("\r\n");
        break;
      }
      tail = (tail + 1) % count;
      set32(tail_at, tail);
      cli_print("TURN TO PAGE(%u)...\n", tail);
    }
    if (remaining == 0) break;
    const std::uint32_t got = page_read(*layout, tail, buffer.subspan(done, remaining));
    idle = got == 0 ? idle + 1 : 0;
    if (got < remaining) set32(tail_at, (tail + 1) % count);
    done += got;
    remaining -= got;
  }
  return done;
}

std::uint32_t qz_platform_pnt_shm_write(int n, std::span<const std::uint8_t> data) {
  const Layout* layout = n >= 0 && n < kTracePartitions ? usable(n) : nullptr;
  if (!layout) return 0;
  const std::uint32_t count = layout->page_count;
  const std::uint64_t head_at = layout->offset + kHeadAt;
  const std::uint64_t room =
      std::uint64_t(layout->page_size) * count - qz_platform_pnt_get_partition_buf_size(n);
  if (data.size() > room) {
    cli_print(
        "WARNING: PNT Write OVERLAP HAPPEN! PARTITON(%d), PAGE(%u), bytes_to_write(%zu), "
        "bytes_can_write(%llu)\n",
        n, get32(head_at), data.size(), static_cast<unsigned long long>(room));
  }
  std::uint32_t done = 0;
  while (done < data.size()) {
    const std::uint32_t head = get32(head_at);
    bool reached_end = false;
    const std::uint32_t wrote = page_write(*layout, head, data.subspan(done), reached_end);
    if (wrote == 0) break;
    done += wrote;
    if (reached_end) set32(head_at, (head + 1) % count);
  }
  return done;
}

void qz_platform_pnt_shm_return(int n, std::uint32_t page, std::uint32_t bytes) {
  const Layout* layout = usable(n);
  if (bytes == 0 || !layout || page >= layout->page_count) return;
  const PageLock lock(page);
  const auto state = page_state(*layout, page);
  if (!state) return;
  const std::uint64_t at = page_offset(*layout, page);
  g_pnt.block[at + kFullAt] = 0;
  set32(at + kReadAt, (state->read + state->size - bytes % state->size) % state->size);
}

std::uint32_t qz_platform_pnt_shm_read_ex(int n, std::span<std::uint8_t> buffer,
                                          std::uint32_t page) {
  const Layout* layout = usable(n);
  if (!layout || page >= layout->page_count) return 0;
  std::uint32_t done = 0;
  while (done < buffer.size()) {
    const auto state = page_state(*layout, page);
    if (!state || qz_platform_pnt_page_empty(*state)) {
      cli_print("WARN: PARTITION (%d), PAGE(%u) EMPTY!!\n", n, page);
      break;
    }
    const std::uint32_t got = page_read(*layout, page, buffer.subspan(done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::uint32_t qz_platform_pnt_shm_write_ex(int n, std::span<const std::uint8_t> data,
                                           std::uint32_t page) {
  const Layout* layout = usable(n);
  const auto state = layout ? page_state(*layout, page) : std::nullopt;
  if (!state) return 0;
  const std::uint32_t room = state->size - qz_platform_pnt_get_page_buf_size(*state);
  if (data.size() > room) {
    cli_print(
        "WARNING: PNT Write OVERLAP HAPPEN! PARTITON(%d), PAGE(%u), bytes_to_write(%zu), "
        "bytes_can_write(%u)\n",
        n, page, data.size(), room);
  }
  std::uint32_t done = 0;
  bool reached_end = false;
  while (done < data.size()) {
    const std::uint32_t wrote = page_write(*layout, page, data.subspan(done), reached_end);
    if (wrote == 0) break;
    done += wrote;
  }
  return done;
}

std::string pnt_size_text(std::uint64_t bytes) {
  if (bytes > 0xFFFFF) return format("%llu MB", static_cast<unsigned long long>(bytes >> 20));
  if (bytes < 1024) return format("%llu Bytes", static_cast<unsigned long long>(bytes));
  return format("%llu KB", static_cast<unsigned long long>(bytes >> 10));
}

std::string pnt_fill_graphic(int n) {
  const auto partition = qz_platform_pnt_get_partition_header(n);
  if (!partition) return "";
  const int pages = static_cast<int>(partition->page_count);
  const int c = (222 - 2 * pages) / pages;
  constexpr int kRows = 50;
  std::vector<PageState> states;
  for (int page = 0; page < pages; ++page) {
    states.push_back(qz_platform_pnt_get_page_header(n, page).value_or(PageState{}));
  }
  const auto scaled = [](std::uint64_t value, std::uint32_t size) {
    return size == 0 ? 0 : static_cast<int>(value * kRows / size);
  };
  std::string text;
  for (int row = -2; row < kRows; ++row) {
    for (int page = 0; page < pages; ++page) {
      const PageState& state = states[page];
      const int r = scaled(state.read, state.size), w = scaled(state.write, state.size);
      const int e = scaled(qz_platform_pnt_get_page_buf_size(state), state.size);
      for (int column = 0; column < c + 2; ++column) {
        char mark = ' ';
        const bool inner = column >= 1 && column <= c - 2;
        if (row == -1) {
          if (column == c / 2 + 1) {
            const std::string number = std::to_string(page + 1);
            text += number;
            column += static_cast<int>(number.size()) - 1;
            continue;
          }
        } else if (column == 0 || column == c - 1) {
          mark = '|';
        } else if (inner && (row == -2 || row == 0 || row == kRows - 1)) {
          mark = '-';
        } else if (inner) {
          mark = row <= r ? '.' : (row <= w || row <= r + e) ? '*' : ' ';
        }
        text += mark;
      }
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace qz::cli
