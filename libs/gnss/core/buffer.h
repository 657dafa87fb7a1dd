// A receive buffer: receiver bytes between their arrival and their decoding.
//
// Three cursors: a pass starts at the committed cursor, frame readers take bytes at the read
// cursor, new bytes go to the end. Only committed progress survives from one pass to the next.
#pragma once

#include <cstdint>
#include <memory>

namespace qz::gnss {

class ReceiveBuffer {
 public:
  static constexpr std::uint32_t kCapacity = 409600;

  ReceiveBuffer();

  // Appends. When the bytes do not fit even after compaction, everything undecoded is dropped
  // first. -1 for no bytes, or for more than the whole capacity at once.
  int receive(const std::uint8_t* bytes, std::uint32_t count);

  // Commits `count` more bytes when that many lie after the committed cursor.
  void move_offset(std::uint32_t count);
  // Takes `count` bytes at the read cursor; false, with nothing taken, when fewer are there.
  bool get(std::uint8_t* destination, std::uint32_t count);
  // Looks at `count` bytes at the read cursor without taking them.
  bool content(std::uint8_t* destination, std::uint32_t count) const;

  // Moves the uncommitted bytes to the front.
  void rearrange();
  void clear();
  void record_to_buffer() { committed_ = read_; }  // commit what was taken
  void record_to_offset() { read_ = committed_; }  // rewind to the committed cursor

  std::uint32_t end() const { return end_; }
  std::uint32_t start() const { return read_; }
  std::uint32_t committed() const { return committed_; }
  std::uint32_t size() const { return end_ - read_; }  // from the read cursor

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t read_ = 0;
  std::uint32_t end_ = 0;
  std::uint32_t committed_ = 0;
};

}  // namespace qz::gnss
