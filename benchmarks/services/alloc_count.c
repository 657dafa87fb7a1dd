// Counts a process's heap allocations into a shared page, so that a benchmark can read the count
// from outside while the process runs. Loaded with LD_PRELOAD; ALLOC_COUNT_FILE names the page.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

// Wraps the allocation functions so that each call adds one to a counter and then goes to glibc's
// own entry point, with no symbol lookup that might itself allocate. Frees are not followed, so
// the figure is of calls made, not of memory held.
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static atomic_long own_count;
// Valid from the start, as malloc may be called before the constructor runs. Those calls stay in
// the private counter, as do all if the page cannot be mapped.
static atomic_long* count = &own_count;

__attribute__((constructor)) static void map_count(void) {
  const char* path = getenv("ALLOC_COUNT_FILE");
  if (!path) return;
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, sizeof(atomic_long)) != 0) return;
  void* page = mmap(NULL, sizeof(atomic_long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (page != MAP_FAILED) count = page;
}

void* malloc(size_t size) {
  // Relaxed order is enough: the total alone matters, and it orders no other data.
  atomic_fetch_add_explicit(count, 1, memory_order_relaxed);
  return __libc_malloc(size);
}

void* calloc(size_t number, size_t size) {
  atomic_fetch_add_explicit(count, 1, memory_order_relaxed);
  return __libc_calloc(number, size);
}

void* realloc(void* pointer, size_t size) {
  atomic_fetch_add_explicit(count, 1, memory_order_relaxed);
  return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
  atomic_fetch_add_explicit(count, 1, memory_order_relaxed);
  return __libc_memalign(alignment, size);
}

// Counted once, inside memalign.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* pointer = memalign(alignment, size);
  if (!pointer) return 12;  // ENOMEM
  *out = pointer;
  return 0;
}
