/*
 * Indexes a photo container by walking its records from front to back, skipping over the pictures
 * instead of loading them. The stream's position is the state the helpers share: after a whole
 * record it stands at the next one, and after a failed one the search moves it to the next
 * possible start. Photos are numbered in file order first and sorted by time last.
 */
#include "libs/trajmap/io/cam_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>

#include "libs/file_io/little_endian.h"

namespace SLAM {
namespace {

using file_io::load;

constexpr std::string_view kMagic = "$CAM";
constexpr std::size_t kHeaderSize = 512;
constexpr char kSyncByte = '\xaa';
constexpr std::uint32_t kSyncWord = 0xaaaaaaaa, kEndWord = 0x55555555, kMaxJpegSize = 0x400000;
constexpr std::size_t kNameAt = 4, kNameSize = 40, kTimeAt = 44, kJpegSizeAt = 52, kJpegAt = 56;

// Reads the record at the file's position and skips its picture.
std::optional<CAMDecode::CAMDecodeData> readRecord(std::istream& file) {
  char head[kJpegAt], end[sizeof kEndWord];
  if (!file.read(head, sizeof head) || load<std::uint32_t>(head, 0) != kSyncWord) {
    return std::nullopt;
  }
  const auto jpegSize = load<std::uint32_t>(head, kJpegSizeAt);
  const auto time = load<double>(head, kTimeAt);
  // The size limit stops a damaged length from causing a far jump, and a time that is not finite
  // would upset the sorting.
  if (jpegSize > kMaxJpegSize || !std::isfinite(time) ||
      !file.seekg(jpegSize, std::ios::cur).read(end, sizeof end) ||
      load<std::uint32_t>(end, 0) != kEndWord) {
    return std::nullopt;
  }
  // A name that fills all 40 bytes has no terminator; find() then gives npos and the whole field
  // is kept.
  const std::string_view name(head + kNameAt, kNameSize);
  return CAMDecode::CAMDecodeData{.time = time,
                                  .name = std::string(name.substr(0, name.find('\0')))};
}

// Stops in front of the next sync word, or at the end of the file.
void seekSyncWord(std::istream& file) {
  int run = 0;
  for (char byte; run < int{sizeof kSyncWord} && file.get(byte);) {
    run = byte == kSyncByte ? run + 1 : 0;
  }
  // Steps back over the sync bytes just read, so that readRecord sees them. At the end of the file
  // the stream stays failed, which ends the caller's loop.
  if (file) file.seekg(-run, std::ios::cur);
}

}  // namespace

bool CAMDecode::getImageData(const std::string& path, std::deque<CAMDecodeData>& index) {
  if (path.empty()) return false;
  index.clear();
  std::ifstream file(path, std::ios::binary);
  std::string header(kHeaderSize, '\0');
  if (!file.read(header.data(), kHeaderSize) || !header.starts_with(kMagic)) return true;

  while (file) {
    const std::streamoff start = file.tellg();
    if (std::optional<CAMDecodeData> photo = readRecord(file)) {
      photo->number = static_cast<int>(index.size());
      index.push_back(std::move(*photo));
    } else {
      file.clear();
      // The search resumes one byte after the failed start, not after the skipped picture, so a
      // whole record inside the damaged stretch is still found. Without the clear() before it, the
      // seek would fail.
      seekSyncWord(file.seekg(start + 1));
    }
  }
  std::ranges::stable_sort(index, {}, &CAMDecodeData::time);
  return true;
}

}  // namespace SLAM
