/*
 * Checks how points are packed for the live stream and how a stored cloud is replayed through it.
 * The preview tests write LAS files, start a preview and read the packets back as a UDP client,
 * then poll for the status. A status can be taken only once, so each outcome is collected a single
 * time.
 */
#include <gtest/gtest.h>

#include "libs/las/writer.h"
#include "services/qz_slam/stream/cloud_preview.h"
#include "services/qz_slam/stream/packets.h"
#include "tests/support/udp_peer.h"
#include "tests/support/wait.h"

namespace qz::laser {
namespace {

using enum CloudPreviewStatus;
using enum CloudPreviewAction;

TEST(PointPacket, HoldsOffsetsFromTheFirstPointTruncatedTowardsZero) {
  std::array<laserSlamLasData, kPointsPerPacket> points{
      {{100.25, -3.25, 7.5, 1}, {100.5, -3.5, 6.5, -2.0005, 300, 1, 2, 3}, {100, 1e300, 0, 0}}};
  const Bytes packet = laserSlamLasPacket(points, 0x1234);
  ASSERT_EQ(packet.size(), 1079u);
  // Bytes 2 and 3 hold the packet's length, 0x0437 = 1079, and bytes 8 and 9 the sequence number,
  // low byte first.
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 11),
            (Bytes{0xaa, 0x55, 0x37, 0x04, 0, 0, 0xe0, 0, 0x34, 0x12, 0}));
  // The origin is the first point cut to whole numbers, so -3.25 gives -3 and the second point's
  // -3.5 becomes -0.5, sent as -500. The fourth value has no origin taken off: -2.0005 gives
  // -2000. A value too large for 32 bits, like 1e300, is held at INT32_MAX.
  const std::pair<int, std::int32_t> words[] = {{11, -3},      {15, 7},        {23, 100},
                                                {48, 500'000}, {52, -500},     {56, -500},
                                                {60, -2000},   {73, INT32_MAX}};
  for (const auto& [offset, value] : words) {
    EXPECT_EQ(load_le<std::int32_t>(&packet[offset]), value) << offset;
  }
  EXPECT_EQ(Bytes(&packet[64], &packet[69]), (Bytes{44, 1, 1, 2, 3}));
}

class Preview : public testing::Test {
 protected:
  Preview() {
    // The stream learns of its client from this datagram; without it the preview would have nobody
    // to send to.
    client_.send("hello");
    EXPECT_TRUE(test::wait_until([&] { return stream_.has_client(); }));
  }

  // All points have the given x.
  static void write_cloud(const char* path, int points, double x) {
    auto writer = las::Writer::create(path, {}, {});
    while (points-- > 0) writer->write({.position = {x, 0, 0}, .rgb = {0x1ff, 2, 3}});
    ASSERT_TRUE(writer->finish());
  }

  CloudPreviewStatus final_status() {
    CloudPreviewStatus status = kRunning;
    EXPECT_TRUE(test::wait_until([&] { return (status = preview_.take_status()) != kRunning; }));
    EXPECT_EQ(preview_.take_status(), kNone);
    return status;
  }

  const test::UdpPeer client_{8997};
  LiveStream stream_{{}};
  CloudPreview preview_{stream_};
};

TEST_F(Preview, SendsWholePacketsOfTheFile) {
  // At 50 points a packet, 1049 points fill 20 packets, and the last 49 points are not sent.
  write_cloud("/tmp/a.las", 1049, 5);
  ASSERT_TRUE(preview_.laser_slam_check_cloud_preview("/tmp/a.las", kStart));
  for (int sequence = 0; sequence < 20; ++sequence) {
    const std::string packet = client_.receive();
    ASSERT_EQ(packet.size(), 1079u);
    EXPECT_EQ(packet[8], sequence);
    // Red was written as 0x1ff, more than a byte holds, and arrives as 0xff.
    EXPECT_EQ(packet.substr(45, 3), "\xff\x02\x03");
  }
  EXPECT_EQ(final_status(), kFinished);
  EXPECT_FALSE(client_.has_waiting());
}

TEST_F(Preview, ANewOneEndsTheOldOneFirst) {
  write_cloud("/tmp/long.las", 400'000, 1);
  write_cloud("/tmp/short.las", 100, 2);
  ASSERT_TRUE(preview_.laser_slam_check_cloud_preview("/tmp/long.las", kStart));
  client_.receive();
  // A missing file is no refusal: the start is accepted and the failure comes later as the status.
  ASSERT_TRUE(preview_.laser_slam_check_cloud_preview("/tmp/missing.las", kStart));
  EXPECT_EQ(final_status(), kFailed);
  while (client_.has_waiting()) client_.receive();

  ASSERT_TRUE(preview_.laser_slam_check_cloud_preview("/tmp/short.las", kStart));
  // Skips what is left of the long cloud, whose x is 1. The loop takes packet 0 of the short one,
  // so the next must be number 1.
  while (client_.receive()[11] != 2) {
  }
  EXPECT_EQ(client_.receive()[8], 1);
  EXPECT_EQ(final_status(), kFinished);
}

TEST_F(Preview, IsRefusedDuringAProject) {
  preview_.begin_project();
  EXPECT_FALSE(preview_.laser_slam_check_cloud_preview("/tmp/a.las", kStart));
  EXPECT_EQ(final_status(), kFailed);
  EXPECT_TRUE(preview_.laser_slam_check_cloud_preview("", kAbort));
  EXPECT_EQ(preview_.take_status(), kNone);

  stream_.add_points(std::vector<laserSlamLasData>(700'000));
  EXPECT_LE(stream_.waiting_points(), 600'000u);
}

}  // namespace
}  // namespace qz::laser
