/*
 * Tests the path from captured bytes to delivered frames, with packets made by the module's own
 * encoder. firing(index) is the common source: the index fixes both azimuth and time, so the
 * expected frames follow from the indices added. The assembler tests feed packets directly, the
 * damage test goes through udp_payload and decode_packet, and the replay test writes a PCAP file
 * and runs the whole parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/lidar_decoder/frame_assembler.h"
#include "platform/lidar_decoder/lidar_pcap_parser.h"
#include "platform/lidar_decoder/packet_source.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace hld {
namespace {

using namespace std::chrono_literals;

constexpr int kFirings = 100;
constexpr auto kStart = 1'700'000'000s;
// The carriage returns and the spaces in the last line check that fields are trimmed.
constexpr const char* kAngles = "channel,elevation,azimuth\r\n1,0,0\r\n2, 30, 90\r\n";

// Two channels at 10 m and 2 m, a hundred firings to the revolution.
DataPacket firing(int index) {
  // Firings are 3.6 degrees and 1 ms apart, so index 100 is back at azimuth 0 after 0.1 s.
  return {.channel_count = 2,
          .sequence = static_cast<std::uint32_t>(index),
          .azimuth = index % kFirings * (kAzimuthUnitsPerTurn / kFirings),
          .time = kStart + index * 1ms,
          .synchronised = true,
          .returns = {Return{5000, 7}, Return{1000, 9}}};
}

qz::Bytes ethernet_frame(const Payload& payload) {
  qz::Bytes frame;
  qz::BigEndianWriter out(frame);
  out.zeros(12).write<std::uint16_t>(0x0800);
  // The protocol, 17 for UDP, has to land at offset 9 of the 20-byte IP header: 1 + 8 bytes
  // precede it and 10 follow.
  out.write<std::uint8_t>(0x45).zeros(8).write<std::uint8_t>(17).zeros(10);
  out.write<std::uint16_t>(10000).write<std::uint16_t>(2368);
  out.write<std::uint16_t>(8 + payload.size()).zeros(2).bytes(payload);
  return frame;
}

class Assembly : public testing::Test {
 protected:
  void add(int first, int end) {
    for (int index = first; index < end; ++index) assembler_.add(firing(index));
  }

  std::vector<Frame> frames_;
  FrameAssembler assembler_{*parse_angle_correction(kAngles),
                            [this](const Frame& frame) { frames_.push_back(frame); }};
};

TEST_F(Assembly, DeliversWholeRevolutionsOnly) {
  // Firings 50 to 99 start half a turn in and are dropped; 100 to 199 give the first frame, with
  // 200 points.
  add(50, 230);
  add(229, 230);  // a repeated packet
  // The gap of 6 ms is short enough to go on, so the second frame has 95 firings, or 190 points.
  add(235, 350);  // a few lost ones
  // 349 and 460 are 111 ms apart, though the azimuth still rises. Both halves are dropped, and
  // firing 600 releases the third frame, 500 to 599.
  add(460, 601);  // a gap that would join the halves of two revolutions
  ASSERT_EQ(frames_.size(), 3u);
  EXPECT_EQ(frames_[0].points.size(), 200u);
  EXPECT_EQ(frames_[1].points.size(), 190u);
  EXPECT_NEAR(frames_[2].start_time - kStart.count(), 0.5, 1e-6);
  EXPECT_NEAR(frames_[2].end_time - kStart.count(), 0.599, 1e-6);
}

TEST_F(Assembly, BlockedBeamsGiveNoPointsAndCountAsDirt) {
  EXPECT_TRUE(std::isnan(assembler_.dirt_ratio()));
  for (int index = 0; index < kFirings; ++index) {
    DataPacket packet = firing(index);
    // Channel 1 is blocked in 50 of 200 fired beams, hence 0.25. Channel 2 has no returns but
    // still counts as fired.
    packet.returns[0].blocked = index < 50;
    packet.returns[1].range = 0;
    assembler_.add(packet);
  }
  add(100, 101);
  EXPECT_EQ(frames_.at(0).points.size(), 50u);
  EXPECT_EQ(assembler_.dirt_ratio(), 0.25);
  // Firings 100 to 1099 make ten clean revolutions, which push the dirty one out of the counts.
  add(101, 1101);
  EXPECT_EQ(assembler_.dirt_ratio(), 0);
}

TEST(Corrections, MalformedFilesAreRefused) {
  for (const char* text :
       {"", "h\n", "h\n2,0,0", "h\n1,0", "h\n1,0,x", "h\n1,nan,0", "h\n1,0,0\n1,0,0"}) {
    EXPECT_FALSE(parse_angle_correction(text)) << text;
  }
  Corrections corrections = *parse_angle_correction(kAngles);
  // The table is well formed but lists one channel, while the angles have two.
  EXPECT_FALSE(parse_firetime_correction("h\n1,5", corrections));
}

TEST(DataPacket, DamagedFramesAreRefusedWithoutReadingPastThem) {
  const qz::Bytes good = ethernet_frame(encode_packet(firing(3)));
  ASSERT_EQ(good.size(), kFrameBytes);
  EXPECT_GE(good[589], 112);
  std::mt19937 random(1);
  for (int round = 0; round < 20'000; ++round) {
    // Odd rounds cut off up to 629 of the 630 bytes, so at least one remains to be damaged.
    qz::Bytes frame(good.begin(), good.end() - (round % 2 ? random() % good.size() : 0));
    const std::size_t position = random() % frame.size();
    // The mask runs from 1 to 255 and is never 0, so the byte really changes.
    frame[position] ^= 1 + random() % 255;
    const auto payload = udp_payload(frame);
    if (payload && decode_packet(*payload)) {
      // Damage may go unnoticed in the 42 header bytes, which the payload's checksum does not
      // cover.
      EXPECT_LT(position, kFrameBytes - kPayloadBytes);
    }
  }
}

TEST(LidarPcapParser, ReplaysAFileWithItsCorrections) {
  qz::Bytes file;
  qz::LittleEndianWriter out(file);
  for (const std::uint32_t word : {0xa1b2c3d4u, 0x00040002u, 0u, 0u, 65535u, 1u}) {
    out.write<std::uint32_t>(word);
  }
  for (int index = 0; index < 4 * kFirings; ++index) {
    DataPacket packet = firing(index);
    // The first revolution is unsynchronised and dropped. Of the other three, frames_to_skip
    // withholds number 0, so two arrive, the last through the flush at the end of the file.
    packet.synchronised = index >= kFirings;
    // The capture times can stay 0, as points take their time from the payload.
    out.zeros(8).write<std::uint32_t>(kFrameBytes).write<std::uint32_t>(kFrameBytes);
    out.bytes(ethernet_frame(encode_packet(packet)));
  }
  test::write_file("/tmp/scan.pcap", qz::chars_of(file));
  const hesaiIO::LidarDriverParam param{
      .pcap_path = "/tmp/scan.pcap", .correction_folder = "/tmp/INFO", .frames_to_skip = 1};
  hesaiIO::LidarPcapParser parser(param);
  EXPECT_FALSE(parser.start()) << "there is no angle correction yet";

  test::write_file("/tmp/INFO/angle_correction.csv", kAngles);
  // The delays reverse the firing order: channel 2 after 10 us, channel 1 after 40 us.
  test::write_file("/tmp/INFO/firetime_correction.csv", "channel,delay\n1,40\n2,10\n");
  int calls = 0;
  std::vector<std::shared_ptr<hesaiIO::LidarFrame>> frames;
  parser.setFrameCallback([&](const hesaiIO::LidarFrame&) { ++calls; });
  parser.setFrameSink([&](auto frame) { frames.push_back(frame); });
  ASSERT_TRUE(parser.start());
  ASSERT_TRUE(test::wait_until([&] { return parser.IsPlayEnded(); }));
  // Joins the decoder's thread, so calls and frames can be read without a lock.
  parser.stop();
  EXPECT_FALSE(parser.isRunning());
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(frames.size(), 2u);

  // A quarter turn in. Channel 2 fires first and looks another quarter turn ahead.
  const PointXYZIRT& first = frames[0]->points.at(50);
  const PointXYZIRT& second = frames[0]->points.at(51);
  EXPECT_EQ(first.ring, 1);
  // Range 2 m, elevation 30 and azimuth 90 + 90 degrees: x = -2 cos 30 = -sqrt(3), y = 0, z = 2
  // sin 30 = 1.
  EXPECT_NEAR(std::hypot(first.x + std::sqrt(3), first.y, first.z - 1), 0, 1e-5);
  // Firing 225 of the input plus the delay of 10 us.
  EXPECT_NEAR(first.time - kStart.count(), 0.225010, 1e-6);
  EXPECT_NEAR(std::hypot(second.x, second.y - 10, second.z), 0, 1e-5);
  EXPECT_EQ(second.intensity, 7);
}

}  // namespace
}  // namespace hld
