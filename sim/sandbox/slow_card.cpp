// A card that writes slowly, for the sandbox, whose card is a tmpfs that takes any amount at once.
// Preloaded into the processes of a test (LD_PRELOAD), it puts a page cache and a slow card in
// front of the files on /tfcard:
//
//   QZ_SLOW_CARD_RATE   bytes per second that the card writes
//   QZ_SLOW_CARD_CACHE  bytes the cache holds before it writes back on its own, as the kernel does
//                       past its background threshold
//   QZ_SLOW_CARD_LIMIT  bytes beyond which a writer waits for the card, as the kernel makes it do
//
// The data reaches the tmpfs at once; only time is spent. An fsync, fdatasync or waiting
// sync_file_range takes as long as the card needs for what the file holds unwritten, syncfs and
// sync for all that the card holds unwritten. Every process that writes to the card shares one
// account of it, kept in /run/slow_card. Writes through stdio go past the account, since the C
// library calls its own write.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

constexpr const char* kCard = "/tfcard";
constexpr const char* kAccount = "/run/slow_card";
constexpr std::size_t kMostFiles = 256;

struct FileAccount {
  dev_t device;
  ino_t inode;
  double unwritten;  // bytes
};

// In shared memory, zero when new.
struct CardAccount {
  double updated;    // monotonic seconds
  double unwritten;  // bytes, of all files
  std::array<FileAccount, kMostFiles> files;
};

struct Settings {
  double rate = 0;
  double cache = 0;
  double limit = 0;
  dev_t card = 0;
  int account_fd = -1;
  CardAccount* account = nullptr;
};

// The C library's own, looked up at first use: constructors of other libraries may write before
// this library's static objects exist.
template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

double number_from(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::strtod(text, nullptr) : 0;
}

Settings load() {
  Settings settings{.rate = number_from("QZ_SLOW_CARD_RATE"),
                    .cache = number_from("QZ_SLOW_CARD_CACHE"),
                    .limit = number_from("QZ_SLOW_CARD_LIMIT")};
  struct stat card {};
  if (settings.rate <= 0 || ::stat(kCard, &card) != 0) return {};
  settings.card = card.st_dev;
  settings.limit = std::max(settings.limit, settings.cache);
  const int fd = ::open(kAccount, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, sizeof(CardAccount)) != 0) return {};
  void* memory = ::mmap(nullptr, sizeof(CardAccount), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return {};
  settings.account_fd = fd;
  settings.account = static_cast<CardAccount*>(memory);
  return settings;
}

const Settings& settings() {
  static const Settings loaded = load();
  return loaded;
}

double now_s() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleep_s(double seconds) {
  if (seconds <= 0) return;
  timespec time{.tv_sec = static_cast<time_t>(seconds),
                .tv_nsec = static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
  while (::nanosleep(&time, &time) != 0 && errno == EINTR) {
  }
}

// Whether the descriptor is a file on the card; then `file` holds its identity.
bool on_card(int fd, struct stat& file) {
  const Settings& card = settings();
  return card.account && ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) &&
         file.st_dev == card.card;
}

// Holds the account across processes, and across the threads of this one.
class Locked {
 public:
  Locked() : guard_(threads()) {
    while (::flock(settings().account_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    write_back();
  }
  ~Locked() { ::flock(settings().account_fd, LOCK_UN); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  CardAccount& card() { return *settings().account; }

  FileAccount* file(const struct stat& file) {
    FileAccount* free = nullptr;
    for (FileAccount& entry : card().files) {
      if (entry.device == file.st_dev && entry.inode == file.st_ino) return &entry;
      if (!free && entry.unwritten <= 0) free = &entry;
    }
    if (free) *free = {.device = file.st_dev, .inode = file.st_ino, .unwritten = 0};
    return free;
  }

  // Takes a file's unwritten bytes off the account, as the card writes them.
  void take(double bytes, FileAccount* file) {
    card().unwritten = std::max(0.0, card().unwritten - bytes);
    if (file) file->unwritten = std::max(0.0, file->unwritten - bytes);
  }

 private:
  static std::mutex& threads() {
    static std::mutex mutex;
    return mutex;
  }

  // What the cache wrote back on its own since the last look: its excess, at the card's rate,
  // shared out among the files by what they hold.
  void write_back() {
    CardAccount& account = card();
    const double now = now_s();
    const double elapsed = account.updated > 0 ? now - account.updated : 0;
    account.updated = now;
    const double excess = account.unwritten - settings().cache;
    if (excess <= 0 || elapsed <= 0) return;
    const double share = std::min(excess, settings().rate * elapsed) / account.unwritten;
    for (FileAccount& entry : account.files) entry.unwritten -= entry.unwritten * share;
    account.unwritten -= account.unwritten * share;
  }

  std::lock_guard<std::mutex> guard_;
};

// After a write to the card: its bytes wait in the cache, and a full cache holds up the writer.
ssize_t wrote(int fd, ssize_t count) {
  struct stat file {};
  if (count <= 0 || !on_card(fd, file)) return count;
  double over = 0;
  {
    Locked account;
    if (FileAccount* entry = account.file(file)) entry->unwritten += static_cast<double>(count);
    account.card().unwritten += static_cast<double>(count);
    over = account.card().unwritten - settings().limit;
  }
  sleep_s(over / settings().rate);
  return count;
}

// Before a sync of one file: the card writes what that file holds unwritten.
void write_out(int fd) {
  struct stat file {};
  if (!on_card(fd, file)) return;
  double bytes = 0;
  {
    Locked account;
    FileAccount* entry = account.file(file);
    bytes = entry ? entry->unwritten : 0;
    account.take(bytes, entry);
  }
  sleep_s(bytes / settings().rate);
}

void write_out_all() {
  if (!settings().account) return;
  double bytes = 0;
  {
    Locked account;
    bytes = account.card().unwritten;
    account.card().unwritten = 0;
    for (FileAccount& entry : account.card().files) entry.unwritten = 0;
  }
  sleep_s(bytes / settings().rate);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size) {
  static const auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  return wrote(fd, real_write(fd, data, size));
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* data, size_t size,
                                                      off_t offset) {
  static const auto real_pwrite = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return wrote(fd, real_pwrite(fd, data, size, offset));
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* data, size_t size,
                                                        off64_t offset) {
  static const auto real_pwrite64 =
      real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  return wrote(fd, real_pwrite64(fd, data, size, offset));
}

__attribute__((visibility("default"))) ssize_t writev(int fd, const iovec* parts, int count) {
  static const auto real_writev = real<ssize_t (*)(int, const iovec*, int)>("writev");
  return wrote(fd, real_writev(fd, parts, count));
}

__attribute__((visibility("default"))) int fsync(int fd) {
  static const auto real_fsync = real<int (*)(int)>("fsync");
  write_out(fd);
  return real_fsync(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd) {
  static const auto real_fdatasync = real<int (*)(int)>("fdatasync");
  write_out(fd);
  return real_fdatasync(fd);
}

__attribute__((visibility("default"))) int sync_file_range(int fd, off64_t offset, off64_t size,
                                                           unsigned int flags) {
  static const auto real_sync_file_range =
      real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  if (flags & SYNC_FILE_RANGE_WAIT_AFTER) write_out(fd);
  return real_sync_file_range(fd, offset, size, flags);
}

__attribute__((visibility("default"))) int syncfs(int fd) {
  static const auto real_syncfs = real<int (*)(int)>("syncfs");
  struct stat folder {};
  if (settings().account && ::fstat(fd, &folder) == 0 && folder.st_dev == settings().card) {
    write_out_all();
  }
  return real_syncfs(fd);
}

__attribute__((visibility("default"))) void sync() {
  static const auto real_sync = real<void (*)()>("sync");
  write_out_all();
  real_sync();
}
}
