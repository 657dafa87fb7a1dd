/*
 * Checks the photo trigger by feeding it angles directly, and the encoder link end to end over a
 * serial line. The link test sends one frame that mixes good and bad samples, then looks at what
 * reaches the SLAM pipe and the project's file.
 */
#include <gmock/gmock.h>

#include "messages/events.h"
#include "services/qz_nav/encoder/encoder_link.h"
#include "tests/support/events.h"
#include "tests/support/files.h"
#include "tests/support/pipes.h"
#include "tests/support/serial_line.h"
#include "tests/support/wait.h"

namespace qz::nav {
namespace {

using testing::DoubleNear;
using testing::Pointwise;

// A sample takes 35 bytes: the kind, 14 zeros, the week, the second and two floats.
void append_sample(Bytes& message, double second, float degrees, std::uint8_t kind = 2) {
  LittleEndianWriter out(message);
  out.write<std::uint8_t>(kind).zeros(14).write<std::uint32_t>(2400).write<double>(second);
  out.write<float>(degrees).write<float>(0);
}

TEST(PhotoTrigger, FiresAtEverySecondPassAndThenThreeTimesByTheClock) {
  PhotoTrigger trigger;
  trigger.enc_take_photo_angle_set(100);  // passes at 10 and 190 degrees
  std::vector<double> photos;
  // At 64 degrees a second, half a second is 32 degrees. The pass at 10 is odd and gives nothing;
  // 190 gives a photo, and the clock adds 222, 254 and 286. 370 is odd again, and 550 starts the
  // next four.
  for (int step = 0; step < 4 * 700; ++step) {  // a quarter of a degree each, 64 degrees a second
    const double degrees = step / 4.0, time = degrees / 64;
    if (trigger.enc_angle_take_photo(formatAngle(degrees), time)) photos.push_back(degrees);
  }
  EXPECT_THAT(photos, Pointwise(DoubleNear(1e-9), {190, 222, 254, 286, 550, 582, 614, 646}));
}

TEST(PhotoTrigger, HasAWindowThatWrapsAtAFullTurn) {
  PhotoTrigger trigger;
  // The triggers are 179.8 and 359.8. 179.9 is the first pass, 200 only re-arms, and 0.2 lies 0.4
  // degrees past 359.8, so it is the second pass.
  trigger.enc_take_photo_angle_set(89.8);
  EXPECT_FALSE(trigger.enc_angle_take_photo(179.9, 0));
  EXPECT_FALSE(trigger.enc_angle_take_photo(200, 0));
  EXPECT_TRUE(trigger.enc_angle_take_photo(0.2, 0));
}

TEST(Encoder, RecordsTheValidSamplesOfItsOwnLink) {
  const test::SerialLine line("/dev/ttyS5");
  const std::string path = "/tfcard/a/GPS/Rover/20260630_121535_M.mot";
  std::filesystem::create_directories("/tfcard/a/GPS/Rover");
  test::Heard<> digests(MSG_ID_MD5_INFO);
  NavState state;
  EncoderLink link(state, nullptr);
  const MccInstance instance = mcc_instance_create();
  ASSERT_EQ(link.mcu_enc_link_thread_start(instance, std::nullopt), kOk);
  state.begin_project({.folder = "/tfcard/a", .start_time = "2026-06-30-121535"});
  ASSERT_TRUE(test::wait_until([&] { return link.mcu_enc_ready(); }));

  // Only the sample at second 3 should survive: the first has an angle beyond a full turn, the
  // second another kind, and the last lacks its final byte.
  Bytes message, frame;
  append_sample(message, 1, 361);
  append_sample(message, 2, 10, 1);
  append_sample(message, 3, 10);
  append_sample(message, 4, 10);
  message.pop_back();
  ASSERT_TRUE(bsp_frame_encode({.command = 0x40, .payload = message}, frame));
  std::string streamed;
  // The frame is sent again until something comes out of the pipe, so the file may hold the same
  // sample several times.
  ASSERT_TRUE(test::wait_until([&] {
    line.write(chars_of(frame));
    streamed = test::drain_pipe(kLidarEncoderPipe);
    return !streamed.empty();
  }));
  state.end_project();
  ASSERT_TRUE(test::wait_until([&] { return !digests.take().empty(); }));

  // GPS week and second become Unix time: 315964800 is the GPS epoch, less 18 leap seconds.
  EXPECT_EQ(record_from<LIDAR_ENC_FIFO_STRUCT>(bytes_of(streamed))->time,
            2400 * 604800.0 + 3 + 315964800 - 18);
  const std::string file = test::read_file(path);
  ASSERT_TRUE(!file.empty() && file.size() % 20 == 0);
  for (std::size_t at = 0; at < file.size(); at += 20) {
    EXPECT_EQ(load_le<double>(bytes_of(file).data() + at + 4), 3);
  }
}

}  // namespace
}  // namespace qz::nav
