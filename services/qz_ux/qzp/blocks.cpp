#include "services/qz_ux/qzp/blocks.h"

#include <algorithm>

#include "framework/log/log.h"

namespace qz::ux::qzp {

const Block* CommandBlocks::last(std::uint16_t id) const {
  const auto found = std::ranges::find(blocks.rbegin(), blocks.rend(), id, &Block::id);
  return found == blocks.rend() ? nullptr : &*found;
}

namespace {

bool obeys(const BlockRule& rule, ByteView data) {
  if (data.size() < rule.min_length || data.size() > rule.max_length) return false;
  return rule.fits == nullptr || rule.fits(data);
}

}  // namespace

std::optional<CommandBlocks> walk_command(ByteView command, std::span<const BlockRule> rules) {
  CommandBlocks found;
  std::size_t at = kCommandHeaderBytes;
  while (at < command.size()) {
    const std::size_t left = command.size() - at;
    if (left < kBlockHeaderBytes) {
      QZ_LOG_ERROR("this is not block ! > err");
      return std::nullopt;
    }
    const auto id = load_be<std::uint16_t>(&command[at]);
    const std::size_t length = load_be<std::uint16_t>(&command[at + 2]);
    if (length > left - kBlockHeaderBytes) {
      QZ_LOG_ERROR("this block len is biger than packet len ! > err");
      return std::nullopt;
    }
    if (id == kHeaderBlockId) break;
    const ByteView data = command.subspan(at + kBlockHeaderBytes, length);
    const auto rule = std::ranges::find(rules, id, &BlockRule::id);
    if (rule != rules.end()) {
      if (!obeys(*rule, data)) {
        QZ_LOG_ERROR("length of %s block 0x%04X is wrong ! > err", rule->name, id);
        return std::nullopt;
      }
      found.blocks.push_back({id, data});
    }
    at += kBlockHeaderBytes + length;
  }
  found.consumed = std::min(at, command.size());
  return found;
}

void write_block(Bytes& out, std::uint16_t id, ByteView data) {
  BigEndianWriter(out).write<std::uint16_t>(id).write<std::uint16_t>(data.size()).bytes(data);
}

}  // namespace qz::ux::qzp
