/*
 * Derives the names by which processes find each other and maps the shared subscription table.
 * Both the channel path and the table's name depend on QZ_SAL_INSTANCE_NAME, so processes that are
 * to meet need the same value there. A writer creates and sizes the memory, while a reader accepts
 * only a table that already has its full size.
 */
#include "framework/bus/name_service.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "framework/util/checksum.h"
#include "framework/util/text.h"
#include "framework/util/unique_fd.h"

namespace qz {
namespace {

std::string instance_name() {
  const char* name = std::getenv("QZ_SAL_INSTANCE_NAME");
  return name ? name : "";
}

}  // namespace

std::string channel_path(int app_id, int port) {
  return format("/tmp/sal_%d_%d_%d", qz_platform_calculate_crc16(bytes_of(instance_name())), app_id,
                port);
}

std::optional<SubscriptionTable> SubscriptionTable::open_for_reading() { return open(false); }
std::optional<SubscriptionTable> SubscriptionTable::open_for_writing() { return open(true); }

std::optional<SubscriptionTable> SubscriptionTable::open(bool writable) {
  constexpr mode_t kReadableByAll = 0644;
  const std::string name = "/QZ_SAL_Shm_" + instance_name();
  const UniqueFd memory(
      ::shm_open(name.c_str(), writable ? O_RDWR | O_CREAT : O_RDONLY, kReadableByAll));
  if (!memory) return std::nullopt;
  // The umask can strip bits from the mode given to shm_open, so fchmod sets them again. ftruncate
  // keeps the masks of an existing table of this size and fills a new one with zeros.
  if (writable && (::fchmod(memory.get(), kReadableByAll) != 0 ||
                   ::ftruncate(memory.get(), sizeof(Masks)) != 0)) {
    return std::nullopt;
  }
  struct stat status {};
  // A reader may arrive before the writer has sized the memory; touching a mapping beyond the
  // object's end would raise SIGBUS.
  if (::fstat(memory.get(), &status) != 0 || status.st_size != sizeof(Masks)) return std::nullopt;

  void* address = ::mmap(nullptr, sizeof(Masks), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                         MAP_SHARED, memory.get(), 0);
  if (address == MAP_FAILED) return std::nullopt;
  return SubscriptionTable(static_cast<Masks*>(address));
}

void SubscriptionTable::Unmap::operator()(Masks* masks) const { ::munmap(masks, sizeof *masks); }

void SubscriptionTable::assign(int app_id, const std::bitset<kMaxEventId + 1>& events) {
  // Each mask changes in one atomic store: when application 3 joins application 0, 0b0001 becomes
  // 0b1001 and bit 0 never drops out. Event id 0 is left alone, and set throws for an app_id
  // outside 0 to 15.
  for (std::int32_t event_id = 1; event_id <= kMaxEventId; ++event_id) {
    (*masks_)[event_id] = subscribers(event_id).set(app_id, events[event_id]).to_ulong();
  }
}

}  // namespace qz
