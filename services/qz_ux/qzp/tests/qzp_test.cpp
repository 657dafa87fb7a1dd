#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "services/qz_ux/qzp/answer.h"
#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp/data_maps.h"
#include "services/qz_ux/qzp/dispatcher.h"

namespace qz::ux::qzp {
namespace {

using ::testing::ElementsAre;

Bytes block(std::uint16_t id, Bytes data = {}) {
  Bytes out;
  write_block(out, id, data);
  return out;
}

Bytes command(std::uint16_t group, std::initializer_list<Bytes> blocks) {
  Bytes out = block(kHeaderBlockId,
                    {static_cast<std::uint8_t>(group >> 8), static_cast<std::uint8_t>(group)});
  for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A dispatcher whose groups note what they were given.
struct Recorder {
  Recorder() {
    for (const std::uint16_t group : {19, 51}) {
      dispatcher.add(group, [this](ByteView command, const Request& request) {
        const auto blocks = walk_command(command, rules);
        if (!blocks) return std::optional<std::size_t>{};
        for (const Block& b : blocks->blocks) seen.push_back({request.group, b.id});
        return std::optional<std::size_t>{blocks->consumed};
      });
    }
    dispatcher.pass_over(22);
  }
  bool parse(const Bytes& payload) {
    return dispatcher.qzp_cmd_parse({.type = 0, .serial = 5, .payload = payload}, 17, 170);
  }

  const BlockRule rules[2] = {at_least(0x0801, 4, "device info"), exactly(0x1503, 0, "mode")};
  Dispatcher dispatcher;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> seen;
};

TEST(Dispatch, CommandsRunInOrderAndUnknownGroupsAreWalkedPast) {
  Recorder recorder;
  EXPECT_TRUE(recorder.parse(join({command(19, {block(0x0801, Bytes(4)), block(0x7777, Bytes(3))}),
                                   command(9, {block(0x1503)}), command(51, {block(0x1503)})})));
  EXPECT_THAT(recorder.seen, ElementsAre(std::pair{19, 0x0801}, std::pair{51, 0x1503}));
}

TEST(Dispatch, AMalformedCommandEndsThePacketAfterThoseBeforeIt) {
  // Items that follow a command belong to it, so broken ones fail the command itself.
  const std::vector<std::tuple<const char*, Bytes, std::size_t>> cases = {
      {"a wrong length", command(51, {block(0x1503, Bytes(1))}), 1},
      {"a block past the end", Bytes{0, 1, 0, 2, 0, 51, 0x15, 0x03, 0, 9}, 1},
      {"a header of three bytes", Bytes{0, 1, 0, 3, 0, 51, 0}, 1},
      {"an item past the end", Bytes{0, 7, 0, 9, 1}, 0},
      {"three bytes left", Bytes{0, 7, 0}, 0},
  };
  for (const auto& [what, bad, carried_out] : cases) {
    Recorder recorder;
    EXPECT_FALSE(recorder.parse(join({command(19, {block(0x0801, Bytes(4))}), bad}))) << what;
    EXPECT_EQ(recorder.seen.size(), carried_out) << what;
  }
}

TEST(Dispatch, TakesTenCommandsAlsoWhenGroupsArePassedOver) {
  Recorder recorder;
  Bytes ten;
  for (int i = 0; i < 10; ++i) ten = join({ten, command(51, {block(0x1503)})});
  EXPECT_TRUE(recorder.parse(ten));
  EXPECT_FALSE(recorder.parse(join({ten, command(51, {block(0x1503)})})));
  EXPECT_FALSE(recorder.parse(join({ten, command(22, {block(0x0703, Bytes(4))})})));
  EXPECT_EQ(recorder.seen.size(), 30U);

  Recorder passed;
  EXPECT_TRUE(passed.parse(join({command(22, {}), command(51, {block(0x1503)})})));
  EXPECT_TRUE(passed.seen.empty());
}

TEST(Answer, ResultBlockAndFramesAsOnTheWire) {
  const auto result = qz_cmd_packet_by_transfer(std::vector{result_answer(34, 7, 0)}, 0, 1024);
  ASSERT_TRUE(result);
  const Bytes body = {0, 1, 0, 2, 0, 0x22, 0, 2, 0, 2, 0, 0};
  EXPECT_EQ(Bytes(result->begin() + 5 + 13, result->begin() + 5 + 13 + 12), body);

  // 600 business bytes are three frames numbered 0 to 2.
  qz_cmd_one big{.serial = 1, .group = 15};
  big.add(0x045A, Bytes(600 - 19 - 6 - 4));
  const auto frames = qz_cmd_packet_by_transfer(std::vector{big}, 3, kAnswerRoom);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 600U + 21);
  EXPECT_EQ((*frames)[3], 0);
  EXPECT_EQ((*frames)[257 + 3], 1);
  EXPECT_EQ((*frames)[514 + 3], 2);
  EXPECT_EQ((*frames)[514 + 4], 100);
  EXPECT_EQ((*frames)[2], 3);
  EXPECT_FALSE(qz_cmd_packet_by_transfer(std::vector{big}, 3, 600));
}

TEST(Maps, RatesAndIds) {
  EXPECT_EQ(qzp_frq_to_interval_frq(9), gnss::DAT_FRQ_1HZ);
  EXPECT_EQ(qzp_frq_to_interval_frq(16), gnss::DAT_FRQ_5M);
  EXPECT_EQ(qzp_frq_to_interval_frq(18), gnss::DAT_FRQ_END);
  EXPECT_EQ(qzpdataid2intervalid(8), gnss::DAT_ID_RTD);
  EXPECT_EQ(qzpdataid2intervalid(43), gnss::DAT_ID_ROT);
  EXPECT_EQ(qzpdataid2intervalid(44), gnss::DAT_ID_START);
  EXPECT_EQ(qzpdataid2intervalid_ex(1025), gnss::DAT_ID_GPPOS);
  EXPECT_EQ(qzpdataid2intervalid_ex(1021), gnss::DAT_ID_START);
  EXPECT_EQ(qzp_data_types().size(), 42U);
  for (const std::uint32_t id : {0, 2, 7, 8, 9, 10, 12, 1, 11, 99}) {
    const auto dat = qzp_diff_data_id_to_interval_id(id);
    EXPECT_EQ(interval_id__to_qzp_diff_data_id(dat), id == 11 || id == 99 ? 1 : id) << id;
  }
}

TEST(Blocks, MutatedCommandsAreWalkedWithinTheirBounds) {
  const BlockRule rules[] = {at_least(0x0801, 4, "info"), exactly(0x1503, 2, "mode")};
  const Bytes good =
      command(19, {block(0x0801, Bytes(9, 1)), block(0x1503, Bytes(2)), block(0x0999, Bytes(5))});
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    Bytes bytes = good;
    for (int flips = 0; flips < 3; ++flips) bytes[random() % bytes.size()] = random();
    bytes.resize(random() % (bytes.size() + 1));
    if (const auto found = walk_command(bytes, rules)) {
      EXPECT_LE(found->consumed, bytes.size());
      for (const Block& b : found->blocks) {
        EXPECT_GE(b.data.data(), bytes.data());
        EXPECT_LE(b.data.data() + b.data.size(), bytes.data() + bytes.size());
      }
    }
  }
}

}  // namespace
}  // namespace qz::ux::qzp
