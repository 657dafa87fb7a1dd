#include "services/qz_ux/qzp/answer.h"

#include "framework/log/log.h"
#include "framework/protocol/qzp.h"
#include "services/qz_ux/qzp/blocks.h"

namespace qz::ux::qzp {

qz_cmd_one result_answer(std::uint16_t group, std::uint32_t serial, std::uint16_t result) {
  qz_cmd_one answer{.serial = serial, .group = group};
  Bytes code;
  BigEndianWriter(code).write<std::uint16_t>(result);
  return answer.add(kResultItem, std::move(code));
}

Bytes packet_body(const qz_cmd_one& answer) {
  Bytes body;
  Bytes group;
  BigEndianWriter(group).write<std::uint16_t>(answer.group);
  write_block(body, kHeaderBlockId, group);
  for (const Item& item : answer.items) write_block(body, item.id, item.data);
  return body;
}

std::optional<Bytes> qz_cmd_packet_by_transfer(std::span<const qz_cmd_one> answers,
                                               std::uint8_t channel, std::size_t room) {
  if (answers.empty()) {
    QZ_LOG_ERROR("qz_cmd_packet_by_transfer : len is 0 ! > err");
    return std::nullopt;
  }
  Bytes frames;
  std::uint8_t sequence = 0;
  for (const qz_cmd_one& answer : answers) {
    const Bytes body = packet_body(answer);
    Bytes packet;
    if (!qz_business_protocol_data_packet(
            {.type = answer.type, .serial = answer.serial, .payload = body}, packet) ||
        !qz_transfer_protocol_data_packet(packet, channel, sequence, frames)) {
      return std::nullopt;
    }
  }
  if (frames.size() > room) {
    QZ_LOG_ERROR("qz_cmd_packet_by_transfer : buffer space is not enough ! > err");
    return std::nullopt;
  }
  return frames;
}

}  // namespace qz::ux::qzp
