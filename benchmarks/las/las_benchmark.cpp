// The LAS writer against plain writes of the bytes that it wrote, to the same card. Both end with
// the file forced to the disk, and each round times one of each, so the ratio is of one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "libs/las/writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// On the sandbox's card; elsewhere in the temporary folder.
std::filesystem::path folder() {
  const std::filesystem::path card = "/tfcard";
  return std::filesystem::is_directory(card) ? card : std::filesystem::temp_directory_path();
}

// A walk's points: a few hundred metres from the offset, with time, intensity and colour.
std::vector<las::Point> make_points(std::size_t count) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> metres(-300, 300);
  std::vector<las::Point> points(count);
  for (std::size_t i = 0; i < count; ++i) {
    points[i] = {.position = {metres(random), metres(random), metres(random) / 10},
                 .time = 1.0e9 + static_cast<double>(i) * 1e-6,
                 .intensity = static_cast<std::uint16_t>(random()),
                 .source_id = 1,
                 .rgb = {static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                         static_cast<std::uint16_t>(random())}};
  }
  return points;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// As a program that already holds the file's bytes would store them: large writes, then fsync.
bool write_plainly(const std::filesystem::path& path, const std::vector<char>& bytes) {
  constexpr std::size_t kChunk = 1 << 20;
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  bool good = true;
  for (std::size_t at = 0; good && at < bytes.size(); at += kChunk) {
    const std::size_t size = std::min(kChunk, bytes.size() - at);
    good = ::write(file, bytes.data() + at, size) == static_cast<ssize_t>(size);
  }
  good = good && ::fsync(file) == 0;
  return ::close(file) == 0 && good;
}

void WriterAgainstPlainWrites(benchmark::State& state) {
  const las::Format format{.has_time = true, .has_color = true};  // format 3, as the map's
  const std::vector<las::Point> points = make_points(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path ours = folder() / "benchmark.las", plain = folder() / "plain.las";

  std::vector<char> bytes;
  double writer_seconds = 0, plain_seconds = 0, best_writer = 1e9, best_plain = 1e9;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto writer = las::Writer::create(ours, format, {100, 200, 0});
    if (!writer) return state.SkipWithError("cannot create the file");
    for (const las::Point& point : points) writer->write(point);
    if (!writer->finish()) return state.SkipWithError("cannot write the file");
    const double writer_round = seconds_since(start);
    state.SetIterationTime(writer_round);

    state.PauseTiming();
    std::ifstream stored(ours, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(stored), {});
    state.ResumeTiming();

    const Clock::time_point plain_start = Clock::now();
    if (!write_plainly(plain, bytes)) return state.SkipWithError("cannot write plainly");
    const double plain_round = seconds_since(plain_start);

    writer_seconds += writer_round;
    plain_seconds += plain_round;
    best_writer = std::min(best_writer, writer_round);
    best_plain = std::min(best_plain, plain_round);
  }
  const double megabytes = static_cast<double>(bytes.size()) / 1e6;
  state.counters["MB"] = megabytes;
  state.counters["writer_MBps"] = megabytes / best_writer;
  state.counters["plain_MBps"] = megabytes / best_plain;
  state.counters["share_of_plain"] = best_plain / best_writer;
  state.counters["mean_share"] = plain_seconds / writer_seconds;
  std::filesystem::remove(ours);
  std::filesystem::remove(plain);
}
BENCHMARK(WriterAgainstPlainWrites)
    ->Arg(10'000'000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
