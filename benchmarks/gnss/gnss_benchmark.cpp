// Replacing the global allocator to count calls trips this warning on the matching delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/tests/frames.h"

namespace {

// Feeds the GNSS library streams of about 4 MB, one of receiver messages and one of random
// letters, and reports throughput and heap allocations. Both benchmarks build their stream first
// and share one loop, which saves a chunk and processes it before saving the next. The replaced
// operator new below counts into this variable, and the loop adds up the growth over each
// iteration.
std::atomic<long> g_allocations{0};

}  // namespace

// The default array form calls this one, so new[] is counted too; direct calls of malloc are not.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qz::gnss {
namespace {

using test::Bytes;

QZ_INT32 take_record(DAT_ID, const void* data, QZ_INT32 length) {
  benchmark::DoNotOptimize(data);
  benchmark::DoNotOptimize(length);
  return 0;
}

void init() {
  qz_gnss_set_debug_enable(0);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = GNSS_BOARD_TYPE__UM980;
  info.device_pub_dat = take_record;
  qz_gnss_init(&info);
}

// One second of output: a block of messages sent once, then ten rounds of a position log, stamped
// 0 to 900 ms, and a GGA sentence whose text stays the same.
Bytes receiver_second() {
  Bytes stream;
  const auto append = [&stream](const Bytes& bytes) {
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  };
  test::N4Log range{12, 2300, 0};
  // Room for 120 entries of 40 bytes after the first 28; the 120 written at offset 24 has to
  // change along with the size.
  range.size(28 + 40 * 120).at<std::uint32_t>(24, 120);
  append(range.bytes());
  append(test::station_1005());
  append(test::msm(1074, 1000, true));
  append(test::msm(1124, 1000, false));
  for (int i = 0; i < 10; ++i) {
    test::N4Log position{2118, 2300, static_cast<std::uint32_t>(100 * i)};
    append(position.size(168).at<std::uint32_t>(28, 50).bytes());
    append(test::bytes_of(
        test::nmea("GNGGA,102030.40,3000.0000,N,11400.0000,E,4,25,0.9,21.5,M,3.2,M,1.0,0001")));
  }
  return stream;
}

// Feeds the stream in chunks of 4096 bytes, as the navigation service does.
void run(benchmark::State& state, const Bytes& stream) {
  init();
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations;
    // Chunks ignore message boundaries, so a message can begin in one and end in the next. The
    // last chunk may be shorter.
    for (std::size_t at = 0; at < stream.size(); at += 4096) {
      const std::size_t n = std::min<std::size_t>(4096, stream.size() - at);
      qz_save_gnss_data_to_buf(stream.data() + at, static_cast<QZ_UINT32>(n));
      qz_gnss_process_data();
    }
    allocations += g_allocations - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  // The sum over all iterations, not a mean, so it depends on how many were run.
  state.counters["allocations"] = static_cast<double>(allocations);
}

void SplitReceiverStream(benchmark::State& state) {
  Bytes stream;
  const Bytes second = receiver_second();
  while (stream.size() < 4 * 1024 * 1024) stream.insert(stream.end(), second.begin(), second.end());
  run(state, stream);
}
BENCHMARK(SplitReceiverStream)->Unit(benchmark::kMillisecond);

void SplitUnknownBytes(benchmark::State& state) {
  std::mt19937 random(5);
  Bytes stream(4 * 1024 * 1024);
  // Lower-case letters hold neither the dollar sign that opens an NMEA sentence nor the 0xD3 byte
  // that opens an RTCM 3 frame. The fixed seed gives the same bytes in each run.
  for (auto& byte : stream) byte = static_cast<std::uint8_t>("qwertyuiop"[random() % 10]);
  run(state, stream);
}
BENCHMARK(SplitUnknownBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::gnss
