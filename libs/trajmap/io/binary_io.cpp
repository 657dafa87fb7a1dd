/*
 * Stores point cloud frames as files of fixed-size records and reads them back. A file is a header
 * with the frame count and first ordinal, then for each frame a point count and its points.
 * Writing encodes the whole file in memory before it replaces the one on disk; reading checks the
 * header and then takes frames off the front until one is cut. The object's counters carry over
 * between calls, so a run's files must be read in rising order with the same object. Finding the
 * files needs only their headers.
 */
#include "libs/trajmap/io/binary_io.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "libs/file_io/little_endian.h"
#include "libs/file_io/output_file.h"
#include "libs/trajmap/core/file_lookup.h"

namespace SLAM {
namespace {

using file_io::load;
using file_io::store;

constexpr std::string_view kNamePrefix = "TMP_";
constexpr std::string_view kMagic = "TMFR";
constexpr std::uint32_t kVersion = 1;
// More than four days of scanning: a header that claims more is damaged.
constexpr std::size_t kMaxFrames = 1 << 22;

constexpr std::size_t kVersionAt = 4, kFrameCountAt = 8, kFirstOrdinalAt = 12, kHeaderSize = 16;
constexpr std::size_t kCountSize = sizeof(std::uint32_t);
// The position fills bytes 0 to 11 and the time ends at byte 40. The gaps and the last eight bytes
// stay zero from extend().
constexpr std::size_t kColorAt = 16, kIntensityAt = 20, kRingAt = 24, kTimeAt = 32, kPointSize = 48;
using Position = std::array<float, 3>;

struct Header {
  std::size_t frameCount;
  std::size_t firstOrdinal;
};

std::optional<Header> parseHeader(std::string_view bytes) {
  // The size is tested first, so the loads below stay inside the bytes.
  if (bytes.size() < kHeaderSize || !bytes.starts_with(kMagic) ||
      load<std::uint32_t>(bytes.data(), kVersionAt) != kVersion) {
    return std::nullopt;
  }
  const Header header{load<std::uint32_t>(bytes.data(), kFrameCountAt),
                      load<std::uint32_t>(bytes.data(), kFirstOrdinalAt)};
  // The sum is limited, not just the count, because a high first ordinal would make the reader
  // append that many empty clouds. For example, 4194300 + 10 exceeds 4194304 and is refused.
  if (header.firstOrdinal + header.frameCount > kMaxFrames) return std::nullopt;
  return header;
}

// Grows the bytes by zeros and gives the first of them.
char* extend(std::string& bytes, std::size_t size) {
  // Growing may move the string's memory, which makes pointers from earlier calls stale. The
  // caller must finish with one piece before it extends again.
  bytes.append(size, '\0');
  return bytes.data() + bytes.size() - size;
}

std::string encode(const BinaryIO::Frames& frames, std::size_t firstOrdinal) {
  std::string bytes;
  char* header = extend(bytes, kHeaderSize);
  kMagic.copy(header, kMagic.size());
  store<std::uint32_t>(header, kVersionAt, kVersion);
  store<std::uint32_t>(header, kFrameCountAt, frames.size());
  store<std::uint32_t>(header, kFirstOrdinalAt, firstOrdinal);
  for (const ColorCloud::Ptr& frame : frames) {
    // A null frame is written as an empty one, so it still takes up its ordinal.
    const std::size_t count = frame ? frame->size() : 0;
    store<std::uint32_t>(extend(bytes, kCountSize), 0, count);
    char* record = extend(bytes, count * kPointSize);
    for (std::size_t i = 0; i < count; ++i, record += kPointSize) {
      const PointXYZIRTRGB& point = (*frame)[i];
      store<Position>(record, 0, {point.x, point.y, point.z});
      store<std::uint32_t>(record, kColorAt, point.rgba);
      store<float>(record, kIntensityAt, point.intensity);
      store<std::uint16_t>(record, kRingAt, point.ring);
      store<double>(record, kTimeAt, point.time);
    }
  }
  return bytes;
}

// Takes one frame off the front of the bytes; null when it is cut.
ColorCloud::Ptr takeFrame(std::string_view& bytes) {
  if (bytes.size() < kCountSize) return nullptr;
  const std::size_t count = load<std::uint32_t>(bytes.data(), 0);
  bytes.remove_prefix(kCountSize);
  // Dividing cannot overflow as count * kPointSize might, and testing before the resize keeps a
  // damaged count from claiming huge memory. With 100 bytes left, 100 / 48 = 2, so a count of 3 is
  // refused.
  if (bytes.size() / kPointSize < count) return nullptr;
  auto frame = std::make_shared<ColorCloud>();
  frame->resize(count);
  for (PointXYZIRTRGB& point : *frame) {
    const auto [x, y, z] = load<Position>(bytes.data(), 0);
    point.getVector3fMap() << x, y, z;
    point.rgba = load<std::uint32_t>(bytes.data(), kColorAt);
    point.intensity = load<float>(bytes.data(), kIntensityAt);
    point.ring = load<std::uint16_t>(bytes.data(), kRingAt);
    point.time = load<double>(bytes.data(), kTimeAt);
    bytes.remove_prefix(kPointSize);
  }
  return frame;
}

// The map orders by value, so file 10 follows file 9, which sorting by name would not give.
std::map<std::size_t, std::string> filesByNumber(const std::string& folder) {
  std::vector<std::string> paths;
  getAllFormatFiles(folder, paths, ".bin", false);
  std::map<std::size_t, std::string> files;
  for (const std::string& path : paths) {
    const std::string name = std::filesystem::path(path).stem();
    if (!name.starts_with(kNamePrefix)) continue;
    std::size_t number = 0;
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(name.data() + kNamePrefix.size(), last, number);
    // The rest of the name must be a number and nothing else: "TMP_12a" and "TMP_" are passed
    // over.
    if (error == std::errc() && end == last) files[number] = path;
  }
  return files;
}

}  // namespace

bool BinaryIO::writeBinaryXYZIRTRGB(const std::string& folder, const Frames& frames) {
  // Holds until a first file has been written, so a failed first attempt clears the folder again
  // on the next call.
  if (filesWritten_ == 0) {
    for (const auto& [number, stale] : filesByNumber(folder)) std::remove(stale.c_str());
  }
  const std::string path =
      folder + '/' + std::string(kNamePrefix) + std::to_string(filesWritten_) + ".bin";
  const bool written = file_io::replace_file(path, encode(frames, framesWritten_));
  // Ordinals advance even on failure, but file numbers do not. If the second of three writes of
  // 100 frames fails, the third becomes TMP_1.bin with first ordinal 200.
  framesWritten_ += frames.size();
  if (written) ++filesWritten_;
  return written;
}

bool BinaryIO::readBinaryXYZIRTRGB(const std::string& path, Frames& frames) {
  const std::string content = readWholeFile(path);
  const std::optional<Header> header = parseHeader(content);
  // An ordinal below the frames already read means a repeated or misplaced file; it is refused
  // before anything is appended.
  if (!header || header->firstOrdinal < framesRead_) return false;
  // The inserted pointers all share one empty cloud.
  frames.insert(frames.end(), header->firstOrdinal - framesRead_, std::make_shared<ColorCloud>());
  framesRead_ = header->firstOrdinal;

  std::string_view bytes = std::string_view(content).substr(kHeaderSize);
  // The counter advances only for appended frames. If the 8th of 10 is cut, it grows by 7, and the
  // next file's ordinal then brings in 3 empty clouds.
  for (std::size_t i = 0; i < header->frameCount; ++i, ++framesRead_) {
    ColorCloud::Ptr frame = takeFrame(bytes);
    if (!frame) return false;
    frames.push_back(std::move(frame));
  }
  return true;
}

int BinaryIO::FindBinaryFiles(const std::string& folder, std::vector<std::string>& paths) {
  std::size_t frameCount = 0;
  for (const auto& [number, path] : filesByNumber(folder)) {
    char bytes[kHeaderSize];
    // A short read gives parseHeader an empty view, so the unfilled buffer is not looked at.
    const bool whole = std::ifstream(path, std::ios::binary).read(bytes, kHeaderSize).good();
    const std::optional<Header> header = parseHeader({bytes, whole ? kHeaderSize : 0});
    if (!header) return -1;
    paths.push_back(path);
    frameCount += header->frameCount;
  }
  return static_cast<int>(std::min(frameCount, kMaxFrames));
}

}  // namespace SLAM
