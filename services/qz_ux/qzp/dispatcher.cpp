#include "services/qz_ux/qzp/dispatcher.h"

#include "framework/log/log.h"
#include "services/qz_ux/qzp/blocks.h"

namespace qz::ux::qzp {

bool Dispatcher::qzp_cmd_parse(const qzp_business_packet& packet, int io, int channel) const {
  const ByteView payload = packet.payload;
  std::size_t commands = 0;
  std::size_t at = 0;
  while (at < payload.size()) {
    const std::size_t left = payload.size() - at;
    if (left < kBlockHeaderBytes) {
      QZ_LOG_ERROR("qzp_cmd_one_parse : this is not one block [%zu]! > err", at);
      return false;
    }
    const auto type = load_be<std::uint16_t>(&payload[at]);
    const std::size_t length = load_be<std::uint16_t>(&payload[at + 2]);
    if (type != kHeaderBlockId) {
      if (length > left - kBlockHeaderBytes) {
        QZ_LOG_ERROR("qzp_cmd_one_parse : this block length is biger than packet length ! > err");
        return false;
      }
      at += kBlockHeaderBytes + length;
      continue;
    }
    if (length != 2 || left < kCommandHeaderBytes) {
      QZ_LOG_ERROR("qzp_cmd_one_parse : cmd block length is wrong ! > err");
      return false;
    }
    const auto group = load_be<std::uint16_t>(&payload[at + kBlockHeaderBytes]);
    const auto parser = parsers_.find(group);
    const bool passed_over = passed_over_.contains(group);
    if (parser == parsers_.end() && !passed_over) {
      QZ_LOG_ERROR("qzp_cmd_one_parse : cmd id value is unknow[%d] ! > err", group);
      at += kCommandHeaderBytes;
      continue;
    }
    if (commands == kMaxCommands) {
      QZ_LOG_ERROR("qzp_cmd_one_parse : cmd struct space is not enough.");
      QZ_LOG_ERROR("qzp_cmd_one_parse : some data has not parse in cmd ! > err");
      return false;
    }
    ++commands;
    if (passed_over) break;
    const Request request{
        .io = io, .channel = channel, .type = packet.type, .serial = packet.serial, .group = group};
    const auto consumed = parser->second(payload.subspan(at), request);
    if (!consumed) {
      QZ_LOG_ERROR("qzp_cmd_one_parse blosk list decode err group=%d in_lens=%zu", group, left);
      return false;
    }
    at += std::max(*consumed, kCommandHeaderBytes);
  }
  return true;
}

}  // namespace qz::ux::qzp
