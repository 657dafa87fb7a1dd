/*
 * Turns the bytes of a serial line into board-support frames and back, for both ports of the
 * microcontroller. Incoming bytes go through receive to the decoder, which hands requests to the
 * caller's handler; answer and tell encode what goes out.
 */
#pragma once

#include "framework/protocol/bsp_frame.h"
#include "sim/devices/common/faulty_line.h"

namespace sim {

// One of the microcontroller's lines, in board-support frames.
class FrameLine {
 public:
  // With the switch "record_lines" on, what the line hears is appended to mcu.<record_as>.
  FrameLine(const std::string& node, Switches& switches, std::string record_as)
      : line_(node, switches), switches_(switches), record_as_("mcu." + std::move(record_as)) {}

  template <typename Handler>
  void receive(std::chrono::milliseconds timeout, Handler on_request) {
    const qz::Bytes heard = line_.read(timeout);
    if (!heard.empty() && switches_.flag("record_lines")) record(record_as_, qz::chars_of(heard));
    decoder_.feed(heard, on_request);
  }

  void answer(const qz::Bsp_Frame& request, qz::ByteView payload) {
    // The answer repeats the request's sequence number and sets the answer bit in its command,
    // which ties the two together. It uses up no number of sequence_.
    line_.reply(encode({.sequence = request.sequence,
                        .type = qz::BspFrameType::kAnswer,
                        .command = request.command | qz::kBspAnswerBit,
                        .payload = payload}));
  }

  // False when the message was lost.
  bool tell(std::uint32_t command, qz::ByteView payload) {
    // The number advances even when the message is then lost, so a loss leaves a gap. After 255 it
    // starts again at 0.
    const qz::Bsp_Frame frame{.sequence = sequence_++,
                              .type = qz::BspFrameType::kNoAnswer,
                              .command = command,
                              .payload = payload};
    return !line_.send(encode(frame)).empty();
  }

 private:
  static qz::Bytes encode(const qz::Bsp_Frame& frame) {
    qz::Bytes bytes;
    if (!qz::bsp_frame_encode(frame, bytes)) throw std::length_error("payload too long");
    return bytes;
  }

  FaultyLine line_;
  Switches& switches_;
  const std::string record_as_;
  qz::BspDecoder decoder_;
  std::uint8_t sequence_ = 0;
};

}  // namespace sim
