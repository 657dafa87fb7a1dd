#include "services/qz_core/ftest/ft_file.h"

#include <gtest/gtest.h>

#include <numeric>

#include "framework/hal/security/security.h"
#include "framework/util/files.h"
#include "services/qz_core/ftest/ft_slam.h"

namespace qz::ftest {
namespace {

Bytes request_frame(std::uint8_t type, std::uint8_t item, ByteView data = {}, int sum_delta = 0) {
  Bytes frame = make_file_frame(type, item, data);
  const auto sum =
      static_cast<std::uint16_t>(frame[frame.size() - 2] | frame.back() << 8) + sum_delta;
  frame[frame.size() - 2] = static_cast<std::uint8_t>(sum);
  frame.back() = static_cast<std::uint8_t>(sum >> 8);
  return frame;
}

std::vector<FileRequest> parse(std::initializer_list<Bytes> parts) {
  FileFrameParser parser;
  std::vector<FileRequest> requests;
  for (const Bytes& part : parts) {
    for (const std::uint8_t byte : part) {
      if (auto request = parser.feed(byte)) requests.push_back(std::move(*request));
    }
  }
  return requests;
}

TEST(FileFrames, TheParserResynchronisesOnTheNextFrame) {
  const Bytes data = {1, 2, 3};
  EXPECT_EQ(parse({Bytes{'F'}, request_frame(2, 4, data)}).size(), 1U);
  EXPECT_EQ(parse({Bytes{'F', 'I', 'L', 'x', 'F', 'I'}, request_frame(4, 2)}).size(), 1U);
  EXPECT_EQ(parse({request_frame(4, 2, {}, 1), request_frame(4, 5)}).size(), 1U);
  EXPECT_EQ(parse({Bytes{'F', 'I', 'L', 'E', 4, 6, 0, 0}, request_frame(4, 5)}).size(), 1U);
  EXPECT_EQ(parse({Bytes{'F', 'I', 'L', 'E', 2, 2, 0x01, 0x80}, request_frame(4, 5)}).size(), 1U);
  const std::vector<FileRequest> got = parse({request_frame(2, 4, data)});
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].type, 2);
  EXPECT_EQ(got[0].item, 4);
  EXPECT_EQ(got[0].data, data);

  const Bytes empty_read = make_file_frame(4, 3, {});
  const Bytes head = {'F', 'I', 'L', 'E', 4, 3, 0, 0};
  const int sum = std::accumulate(head.begin(), head.end(), 0);
  EXPECT_EQ(empty_read, (Bytes{'F', 'I', 'L', 'E', 4, 3, 0, 0, static_cast<std::uint8_t>(sum),
                               static_cast<std::uint8_t>(sum >> 8)}));
}

TEST(CommCipher, PaddingRoundTripsAndRefusesWhatItDidNotMake) {
  for (const std::string& plain :
       {std::string(), std::string("{}"), std::string(15, '#'), std::string(16, '*'),
        std::string("a*#*"), std::string(31, 'j')}) {
    const std::optional<Bytes> cipher = encrypt_comm(bytes_of(plain));
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), (plain.size() / 16 + 1) * 16) << plain;
    EXPECT_EQ(decrypt_comm(*cipher), plain);
  }
  EXPECT_EQ(decrypt_comm({}), std::nullopt);
  EXPECT_EQ(decrypt_comm(Bytes(17, 1)), std::nullopt);
}

TEST(FileChannel, WritesOnlyWholeJsonAndReadsWholeFiles) {
  const std::filesystem::path config = "/userconfig/current_config.json";
  ASSERT_TRUE(replace_file(config, "{\"old\":1}"));
  FileChannel channel("");
  const auto write = [&](std::string_view plain) {
    return channel.ft_file_parse({FILE_WRITE, 4, *encrypt_comm(bytes_of(plain))});
  };
  EXPECT_EQ(write("{not json"), make_file_frame(FILE_WRITE_FAILED, 4, Bytes{0}));
  EXPECT_EQ(read_file(config), "{\"old\":1}");
  EXPECT_EQ(channel.ft_file_parse({FILE_WRITE, 4, Bytes(20, 0)}),
            make_file_frame(FILE_WRITE_FAILED, 4, Bytes{0}));
  EXPECT_EQ(write("{\"new\":2}"), make_file_frame(FILE_WRITE_DONE, 4, {}));
  EXPECT_EQ(read_file(config), "{\"new\":2}");
  EXPECT_EQ(channel.ft_file_parse({FILE_WRITE, 0, {}}),
            make_file_frame(FILE_WRITE_FAILED, 0, Bytes{0}));
  EXPECT_EQ(channel.ft_file_parse({FILE_WRITE, 3, {}}), make_file_frame(FILE_WRITE, 3, {}));

  EXPECT_EQ(channel.ft_file_parse({FILE_READ, 0, {}}), make_file_frame(FILE_READ, 0, {}));
  EXPECT_EQ(channel.ft_file_parse({FILE_CHALLENGE, 0, {}}),
            make_file_frame(FILE_AUTH_REFUSED, 0, {}));
  ASSERT_TRUE(replace_file("/userconfig/work_info.json", std::string(kCommMaxPlainBytes, ' ')));
  const std::optional<Bytes> full = channel.ft_file_parse({FILE_READ, 5, {}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), kCommMaxCipherBytes + 10);
  ASSERT_TRUE(replace_file("/userconfig/work_info.json", std::string(kCommMaxPlainBytes + 1, ' ')));
  EXPECT_EQ(channel.ft_file_parse({FILE_READ, 5, {}}), make_file_frame(FILE_READ, 5, {}));
  std::filesystem::remove("/userconfig/work_info.json");
  EXPECT_EQ(channel.ft_file_parse({FILE_READ, 5, {}}), make_file_frame(FILE_READ, 5, {}));
}

TEST(SlamLink, AnswersReleaseOnlyTheirOwnWaitAndShortOnesNone) {
  SftpView sftp;
  SlamLink slam(sftp);
  slam_data_obj& data = slam.slam_get_slam_data_obj();
  slam.expect(kAckUx);
  slam.slam_msg_ft_cam_cmd_ack(Bytes{2, 0});
  slam.slam_msg_ft_ux_cmd_ack(Bytes{0, 0, 0, 0});
  EXPECT_EQ(data.ack_wait.load(), 1);
  slam.slam_msg_ft_ux_cmd_ack(Bytes{0, 0, 0, 0, 0x09, 0x01, 0, 0});
  EXPECT_EQ(data.ack_wait.load(), 0);
  EXPECT_EQ(data.ack_result.load(), 9);
  slam.expect(kAckUx);
  slam.slam_msg_ft_ux_cmd_ack(Bytes{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(data.ack_result.load(), -1);

  slam.slam_msg_pwr_notify(Bytes(63, 7));
  EXPECT_EQ(slam.slam_get_pwr_info().full_capacity, 0);
  Bytes power(84, 0);
  power[60] = 0x88;
  power[61] = 0x13;
  slam.slam_msg_pwr_notify(power);
  EXPECT_EQ(slam.slam_get_pwr_info().full_capacity, 5000);
  slam.slam_msg_nav_notify(Bytes(80, 3));
  EXPECT_EQ(slam.cache().imu_model, 0);
  slam.slam_msg_nav_notify(Bytes(84, 3));
  EXPECT_EQ(slam.cache().imu_model, 3);

  EXPECT_EQ(slam.slam_tfcard_speed_test_start(513, 1), kErrBadArgument);
  EXPECT_EQ(slam.slam_tfcard_speed_test_start(8, 1281), kErrBadArgument);
  EXPECT_EQ(slam.slam_tfcard_speed_test_start(1, 0), kErrBadArgument);
  EXPECT_EQ(slam.slam_tfcard_speed_test_get_status().status, SpeedTestStatus::kUnstarted);
  std::filesystem::path path;
  EXPECT_EQ(SlamLink::slam_get_sig_file_path_by_index(0, path), kOk);
  EXPECT_EQ(path, "/config/hw/part");
  EXPECT_EQ(SlamLink::slam_get_sig_file_path_by_index(1, path), kErrBadArgument);
  EXPECT_EQ(SlamLink::slam_get_sig_file_path_by_index(-1, path), kErrBadArgument);
}

}  // namespace
}  // namespace qz::ftest
