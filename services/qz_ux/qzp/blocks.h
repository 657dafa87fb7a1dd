#pragma once

// The command blocks of a business payload: a header block (id 1, length 2, the group id), then
// the group's blocks, each a big-endian uint16 id, uint16 length and that many bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/util/bytes.h"

namespace qz::ux::qzp {

inline constexpr std::uint16_t kHeaderBlockId = 1;
inline constexpr std::size_t kBlockHeaderBytes = 4;
inline constexpr std::size_t kCommandHeaderBytes = kBlockHeaderBytes + 2;

struct Block {
  std::uint16_t id = 0;
  ByteView data;
};

// What a group accepts of one block id. A block outside the rule fails the whole command.
struct BlockRule {
  std::uint16_t id = 0;
  const char* name = "";  // for the log line of a wrong length
  std::size_t min_length = 0;
  std::size_t max_length = 0;  // kAnyLength: no bound
  // A further test of the contents, for blocks that count their own parts.
  bool (*fits)(ByteView data) = nullptr;
};

inline constexpr std::size_t kAnyLength = SIZE_MAX;

constexpr BlockRule exactly(std::uint16_t id, std::size_t length, const char* name = "") {
  return {id, name, length, length, nullptr};
}
constexpr BlockRule at_least(std::uint16_t id, std::size_t length, const char* name = "",
                             bool (*fits)(ByteView) = nullptr) {
  return {id, name, length, kAnyLength, fits};
}

// The known blocks of one command, in the order they came.
struct CommandBlocks {
  std::vector<Block> blocks;
  std::size_t consumed = 0;  // from the header to the next command's header or the payload end

  bool has(std::uint16_t id) const { return last(id) != nullptr; }
  // The later of two blocks with one id wins.
  const Block* last(std::uint16_t id) const;
};

// Walks the blocks of the command that starts at `command` (its header block) and runs to the
// end of the payload. Blocks without a rule are skipped. Nothing, logged, when a block does not fit
// into what is left or breaks its rule.
std::optional<CommandBlocks> walk_command(ByteView command, std::span<const BlockRule> rules);

// An answer block: id, length and data.
void write_block(Bytes& out, std::uint16_t id, ByteView data);

}  // namespace qz::ux::qzp
