/*
 * Tests the four framings, first together and then one by one. Small adapters give each protocol
 * the same three operations: choose a payload size, encode a payload, and feed bytes to a decoder
 * that collects payloads. The typed suite runs them over random streams with noise, cut-off frames
 * and damaged bytes, delivered in pieces of varying size. The single tests after it pin exact
 * bytes, limits and the handling of false starts, which a mere round trip would not reveal.
 */
#include <gmock/gmock.h>

#include <random>

#include "framework/protocol/bsp_frame.h"
#include "framework/protocol/mavlink.h"
#include "framework/protocol/qzp.h"
#include "framework/protocol/typed_frame.h"

namespace qz {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Payloads = std::vector<Bytes>;

// Decoded payloads are views, so the sinks copy them before the decoder moves on.
Bytes copy_of(ByteView bytes) { return {bytes.begin(), bytes.end()}; }
void append(Bytes& to, ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// HEARTBEAT and GPS_RTCM_DATA of the common message set.
constexpr MavlinkMessageInfo kDialect[] = {{233, 35, 182, 182}, {0, 50, 9, 9}};

// Each protocol as "payloads in, payloads out", for the checks that all of them must pass.
struct Bsp {
  // Sizes from 0 to 1024, the longest payload that the encoder takes; 1025 is refused in a test
  // below.
  static std::size_t payload_size(std::uint32_t random) { return random % 1025; }
  static Bytes encode(ByteView payload) {
    Bytes out;
    EXPECT_TRUE(bsp_frame_encode({.command = 0x31, .payload = payload}, out));
    return out;
  }
  void feed(ByteView bytes, Payloads& out) {
    decoder.feed(bytes, [&](const Bsp_Frame& frame) { out.push_back(copy_of(frame.payload)); });
  }
  BspDecoder decoder;
};

struct Typed {
  // Sizes from 0 to 4064, both limits included.
  static std::size_t payload_size(std::uint32_t random) { return random % 4065; }
  static Bytes encode(ByteView payload) {
    Bytes out;
    EXPECT_TRUE(custom_proto__encode_data(20, payload, out));
    return out;
  }
  void feed(ByteView bytes, Payloads& out) {
    decoder.feed(bytes, [&](const auto& frame) { out.push_back(copy_of(frame.payload)); });
  }
  FrameScanner<TypedFormat> decoder;
};

struct Mavlink {
  // Always the full length of message 233: decoding restores that length, so a shorter payload
  // would come back with zeros added and not compare equal.
  static std::size_t payload_size(std::uint32_t) { return 182; }
  static Bytes encode(ByteView payload) {
    MavlinkChannel channel{kDialect};
    Bytes out;
    EXPECT_TRUE(mavlink_finalize_message_chan(channel, 233, payload, out));
    return out;
  }
  void feed(ByteView bytes, Payloads& out) {
    decoder.feed(bytes, [&](const auto& message) { out.push_back(copy_of(message.payload())); });
  }
  MavlinkDecoder decoder{{kDialect}};
};

struct Qzp {
  // Six bytes make a packet of 25, the least that the business layer searches for. The longest,
  // 705 bytes, needs three transfer frames, so joining is covered too.
  static std::size_t payload_size(std::uint32_t random) { return 6 + random % 700; }
  static Bytes encode(ByteView payload) {
    Bytes packet, out;
    std::uint8_t sequence = 0;
    EXPECT_TRUE(qz_business_protocol_data_packet({.payload = payload}, packet));
    EXPECT_TRUE(qz_transfer_protocol_data_packet(packet, 170, sequence, out));
    return out;
  }
  void feed(ByteView bytes, Payloads& out) {
    decoder.qzp_parser_decode(bytes,
                              [&](const auto& packet) { out.push_back(copy_of(packet.payload)); });
  }
  QzpDecoder decoder;
};

template <typename Protocol>
class Decoder : public ::testing::Test {
 protected:
  Bytes noise(std::size_t size) {
    Bytes bytes(size);
    for (auto& byte : bytes) byte = random_();
    return bytes;
  }
  Bytes payload() { return noise(Protocol::payload_size(random_())); }

  Payloads decode(ByteView stream, std::size_t longest_piece) {
    Protocol protocol;
    Payloads payloads;
    while (!stream.empty()) {
      // Each piece has 1 to longest_piece bytes, so a limit of 1 delivers the stream byte by byte.
      const std::size_t size = std::min<std::size_t>(stream.size(), 1 + random_() % longest_piece);
      protocol.feed(stream.first(size), payloads);
      stream = stream.subspan(size);
    }
    return payloads;
  }

  // The fixed seed makes every run see the same streams, so a failure can be repeated.
  std::mt19937 random_{7};
};

using Protocols = ::testing::Types<Bsp, Typed, Mavlink, Qzp>;
TYPED_TEST_SUITE(Decoder, Protocols);

TYPED_TEST(Decoder, FindsEveryFrameBetweenNoiseAndFalseStartsHoweverTheStreamIsCut) {
  Payloads sent;
  Bytes stream;
  for (int i = 0; i < 200; ++i) {
    append(stream, this->noise(this->random_() % 40));
    // A cut-off frame of 0 to 15 bytes. It often holds a valid start whose announced length
    // reaches over the real frame that follows, which the decoder must still find.
    append(stream, ByteView(TypeParam::encode(this->payload())).first(this->random_() % 16));
    sent.push_back(this->payload());
    append(stream, TypeParam::encode(sent.back()));
  }
  stream.resize(stream.size() + 4096);  // Outlasts a false start near the end.
  // The expected payloads are the same for each limit, so the result may not depend on where the
  // stream is cut.
  for (const std::size_t longest_piece : {1, 7, 300, 100000}) {
    EXPECT_EQ(this->decode(stream, longest_piece), sent) << longest_piece;
  }
}

// Damage can go unnoticed where a protocol has no checksum, so the exact list of payloads is not
// known. Two things are required instead: the last, undamaged frame is found, and another way of
// cutting the stream gives the same list.
TYPED_TEST(Decoder, SurvivesMegabytesOfMutatedFramesAndNoise) {
  Bytes stream = this->noise(1 << 20);
  while (stream.size() < 4 << 20) {
    Bytes frame = TypeParam::encode(this->payload());
    // Headers are hit as often as bodies.
    const std::size_t range = this->random_() % 2 ? 16 : frame.size();
    // Changes up to two bytes. A range of 16 fits even the shortest frame, a BSP frame without
    // payload.
    for (int n = this->random_() % 3; n > 0; --n) frame[this->random_() % range] = this->random_();
    append(stream, frame);
  }
  // The zeros complete the length that a damaged header may claim; the longest typed frame has
  // 4096 bytes. Without them the last frame could be swallowed by the wait.
  stream.resize(stream.size() + 4096);
  const Bytes last = this->payload();
  append(stream, TypeParam::encode(last));

  const Payloads found = this->decode(stream, 100000);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back(), last);
  EXPECT_EQ(this->decode(stream, 64), found);
}

TEST(FrameScanner, GivesUpAFalseStartOnlyForAWholeFrameBehindIt) {
  Payloads found;
  const auto sink = [&](const Bsp_Frame& frame) { found.push_back(copy_of(frame.payload)); };
  const Bytes slow = Bsp::encode(Bytes(1000, 9));
  BspDecoder decoder;
  decoder.feed(ByteView(slow).first(20), sink);
  // This frame is whole, but it lies where the payload of the slow one is expected, so it is held
  // back.
  decoder.feed(Bsp::encode(Bytes{1}), sink);
  decoder.feed(ByteView(slow).first(30), sink);
  EXPECT_THAT(found, IsEmpty());

  // Drops the first start and delivers the small frame behind it. The second start of the slow
  // frame stays open and is completed by the next feed.
  decoder.skip_false_start(sink);
  decoder.feed(ByteView(slow).subspan(30), sink);
  EXPECT_THAT(found, ElementsAre(Bytes{1}, Bytes(1000, 9)));
}

TEST(BspFrame, MatchesTheKnownResetRequestAndKeepsEveryField) {
  Bytes out;
  ASSERT_TRUE(bsp_frame_encode({.command = 0x10}, out));
  EXPECT_EQ(out, (Bytes{0xD5, 0xA5, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0x10, 0x9C, 0x60, 0x98, 0x04}));

  // The numbers all differ, so two fields swapped between encoding and decoding would show.
  ASSERT_TRUE(bsp_frame_encode({200, 3, 4, BspFrameType::kAnswer, 15, 0x800030}, out));
  const Bsp_Frame frame = BspFormat::decode(out);
  EXPECT_EQ(std::tuple(frame.sequence, frame.source, frame.destination, frame.type,
                       frame.answer_code, frame.command),
            std::tuple(200, 3, 4, BspFrameType::kAnswer, 15, 0x800030u));
  EXPECT_FALSE(bsp_frame_encode({.payload = Bytes(1025)}, out));
}

TEST(TypedFrame, ReachesOnlyTheHandlerOfItsTypeAndOnlyWhenIntact) {
  Payloads found;
  TypedDecoder decoder;
  const auto handler = [&](std::uint16_t, ByteView payload) { found.push_back(copy_of(payload)); };
  EXPECT_TRUE(custom_proto__register_handler(decoder, 20, handler));
  EXPECT_FALSE(custom_proto__register_handler(decoder, 20, handler));

  Bytes frame = Typed::encode(Bytes{7});
  // The fourth byte is the header size, 28. Type 20 and length 1 follow with the low byte first,
  // two zero bytes between them.
  EXPECT_EQ(copy_of(ByteView(frame).first(10)), (Bytes{0xAA, 0x44, 0x12, 28, 20, 0, 0, 0, 1, 0}));
  EXPECT_EQ(copy_of(ByteView(frame).last(5)), (Bytes{7, 0x5E, 0xA3, 0x6E, 0xCC}));
  custom_proto__decode_data(decoder, frame);
  // Byte 28 is the first of the payload. Changing it without a new checksum must keep the handler
  // from being called.
  frame[28] = 8;
  custom_proto__decode_data(decoder, frame);
  // An intact frame of a type without a handler, which is dropped silently.
  ASSERT_TRUE(custom_proto__encode_data(21, Bytes{9}, frame));
  custom_proto__decode_data(decoder, frame);
  EXPECT_THAT(found, ElementsAre(Bytes{7}));
  EXPECT_FALSE(custom_proto__encode_data(20, Bytes(4065), frame));
}

TEST(MavlinkFrame, TrimsTrailingZerosAndRestoresThem) {
  MavlinkChannel channel{kDialect, 1, 2, 5};
  const Bytes heartbeat = {0, 0, 7, 0, 0, 0, 0, 0, 0};
  Bytes out;
  ASSERT_TRUE(mavlink_finalize_message_chan(channel, 0, heartbeat, out));
  // The last nonzero byte is the third, so the length is 3 and six zeros are left out. Sequence 5,
  // system 1 and component 2 come from the channel.
  EXPECT_EQ(out, (Bytes{0xFD, 3, 0, 0, 5, 1, 2, 0, 0, 0, 0, 0, 7, 0x53, 0xBB}));
  EXPECT_EQ(copy_of(MavlinkFormat{kDialect}.decode(out).payload()), heartbeat);

  // Nine zeros still send one byte, and the sequence has moved on to 6.
  ASSERT_TRUE(mavlink_finalize_message_chan(channel, 0, Bytes(9), out));
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[4], 6);
  EXPECT_FALSE(mavlink_finalize_message_chan(channel, 0, Bytes(10), out));
  EXPECT_FALSE(mavlink_finalize_message_chan(channel, 1, heartbeat, out));
}

TEST(QzpFrame, WritesBothLayers) {
  Bytes packet, out;
  ASSERT_TRUE(qz_business_protocol_data_packet({1, 0x0A0B0C0D, Bytes{0xEE}}, packet));
  EXPECT_EQ(packet,
            (Bytes{4, 0x11, 1, 10, 11, 12, 13, 0, 0, 0, 1, 0, 1, 0xEE, 0, 0, 0, 0, 9, '$'}));
  EXPECT_FALSE(qz_business_protocol_data_packet({}, packet));

  // Starts at the last sequence value and has one byte more than a frame can carry, so both the
  // split and the wrap to 0 are seen. The first frame takes 250 + 7 = 257 bytes, which is where
  // the second begins.
  std::uint8_t sequence = 250;
  ASSERT_TRUE(qz_transfer_protocol_data_packet(Bytes(251, 5), 170, sequence, out));
  EXPECT_EQ(copy_of(ByteView(out).first(5)), (Bytes{'$', '$', 170, 250, 250}));
  EXPECT_EQ(copy_of(ByteView(out).subspan(257)), (Bytes{'$', '$', 170, 0, 1, 5, '\r', '\n'}));
}

TEST(QzpFrame, HearsTheNextPacketsAfterAnAbandonedOneAndDropsShortData) {
  Payloads found;
  const auto sink = [&](const auto& packet) { found.push_back(copy_of(packet.payload)); };
  Bytes abandoned, tiny, pair;
  ASSERT_TRUE(qz_business_protocol_data_packet({.payload = Bytes(60000)}, abandoned));
  ASSERT_TRUE(qz_business_protocol_data_packet({.payload = Bytes(5, 3)}, tiny));
  // The encoder appends, so both packets end up in one buffer and arrive as a single piece.
  ASSERT_TRUE(qz_business_protocol_data_packet({.payload = Bytes(6, 1)}, pair));
  ASSERT_TRUE(qz_business_protocol_data_packet({.payload = Bytes(6, 2)}, pair));

  QzpDecoder decoder;
  // Five payload bytes make a packet of 24, one short of the minimum, so it is dropped and not
  // buffered.
  decoder.qzp_parser_business(tiny, sink);
  // Only 250 of 60019 bytes arrive. The two packets after them must be heard without waiting for
  // the rest.
  decoder.qzp_parser_business(ByteView(abandoned).first(250), sink);
  decoder.qzp_parser_business(pair, sink);
  EXPECT_THAT(found, ElementsAre(Bytes(6, 1), Bytes(6, 2)));
}

}  // namespace
}  // namespace qz
