/*
 * Keeps a container as a 512-byte header followed by photo records, with size_, count_ and digest_
 * describing the whole records. Opening an existing container passes its records through
 * account_for, the same step that follows an append, so a continued container ends up with the
 * same count and digest as one written in a single run. While photos are being added the header
 * holds kUnfinishedCount, which finish replaces with the true count.
 */
#include "services/qz_camera/storage/container_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "framework/util/files.h"
#include "framework/util/text.h"
#include "services/qz_camera/image.h"

namespace qz::camera {
namespace {

constexpr std::string_view kMagicAndVersion = "$CAM\x01";
constexpr std::size_t kHeaderBytes = 512;
constexpr std::uint32_t kUnfinishedCount = 0xffffffff;

constexpr std::uint32_t kSyncWord = 0xaaaaaaaa;
constexpr std::uint32_t kEndWord = 0x55555555;
constexpr std::size_t kNameBytes = 40;
constexpr std::size_t kWordBytes = sizeof(std::uint32_t);
// The head takes 4 + 40 + 8 + 4 = 56 bytes, so a JPEG of 1000 bytes makes a record of 1060 with
// the end word.
constexpr std::size_t kRecordHeadBytes = kWordBytes + kNameBytes + sizeof(double) + kWordBytes;

Bytes header_with(std::uint32_t count) {
  Bytes header;
  LittleEndianWriter(header).bytes(bytes_of(kMagicAndVersion)).write<std::uint32_t>(count);
  header.resize(kHeaderBytes);
  return header;
}

bool read_more(std::istream& file, Bytes& bytes, std::size_t count) {
  bytes.resize(bytes.size() + count);
  return file.read(reinterpret_cast<char*>(&bytes[bytes.size() - count]), count).good();
}

bool read_record(std::istream& file, Bytes& record) {
  const auto last_word = [&] {
    return load_le<std::uint32_t>(&record[record.size() - kWordBytes]);
  };
  record.clear();
  // last_word changes its meaning as the record grows: after the head it is the length of the
  // JPEG, after the second read it is the end word. The length is checked before that read, so a
  // damaged one cannot make read_more allocate gigabytes.
  return read_more(file, record, kRecordHeadBytes) &&
         load_le<std::uint32_t>(record.data()) == kSyncWord && last_word() <= kMaxImageBytes &&
         read_more(file, record, last_word() + kWordBytes) && last_word() == kEndWord;
}

}  // namespace

std::string photo_name(double utc_time) { return format("%.6lf.jpg", utc_time); }

std::optional<ContainerWriter> ContainerWriter::open(const std::filesystem::path& path) {
  ContainerWriter writer(path);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  const bool opened = error || size < kHeaderBytes ? writer.create() : writer.take_over();
  return opened ? std::optional(std::move(writer)) : std::nullopt;
}

bool ContainerWriter::create() {
  file_ = AppendFile::open(path_);
  if (!file_) return false;
  size_ = kHeaderBytes;
  if (file_->append(header_with(kUnfinishedCount))) return true;
  ::unlink(path_.c_str());
  return false;
}

bool ContainerWriter::take_over() {
  std::ifstream file(path_, std::ios::binary);
  Bytes bytes;
  if (!read_more(file, bytes, kHeaderBytes) || !chars_of(bytes).starts_with(kMagicAndVersion)) {
    return false;
  }
  size_ = kHeaderBytes;
  while (read_record(file, bytes)) account_for(bytes);
  // A torn last record merely ends the loop, as running into the end of the file does not set
  // bad(). A real read error does, and the container is then refused, since going on at size_
  // would give up the records behind the error.
  return !file.bad() && write_count(kUnfinishedCount) && reopen();
}

bool ContainerWriter::append(double utc_time, ByteView jpeg) {
  Bytes record;
  record.reserve(kRecordHeadBytes + jpeg.size() + kWordBytes);
  LittleEndianWriter(record)
      .write<std::uint32_t>(kSyncWord)
      .text(photo_name(utc_time), kNameBytes)
      .write<double>(utc_time)
      .write<std::uint32_t>(jpeg.size())
      .bytes(jpeg)
      .write<std::uint32_t>(kEndWord);
  // A photo that the card does not take is cut off and ends the run: a later, smaller one that fits
  // would leave a hole.
  if (!unbroken_ || !file_->append(record)) {
    unbroken_ = false;
    return false;
  }
  account_for(record);
  return true;
}

void ContainerWriter::account_for(ByteView record) {
  size_ += record.size();
  ++count_;
  md5_update(digest_, record);
}

// What the card holds of the photos since the last sync is not known after a failed one: none
// goes in after them.
bool ContainerWriter::close() {
  const bool closed = file_->close();
  file_.reset();
  unbroken_ = unbroken_ && closed;
  return closed;
}

bool ContainerWriter::reopen() {
  file_ = AppendFile::open(path_, size_);
  return is_open();
}

bool ContainerWriter::write_count(std::uint32_t count) const {
  // Without O_TRUNC the header replaces the first 512 bytes and the records behind it stay.
  UniqueFd file = open_file(path_, O_WRONLY);
  return file && write_all(file.get(), header_with(count)) && ::fsync(file.get()) == 0 &&
         file.close();
}

std::optional<Md5Digest> ContainerWriter::finish() {
  if (!write_count(count_)) return std::nullopt;
  // The header goes in last because the count is known only now, so this is not the digest of the
  // file's bytes in their order.
  md5_update(digest_, header_with(count_));
  return md5_finish(digest_);
}

}  // namespace qz::camera
