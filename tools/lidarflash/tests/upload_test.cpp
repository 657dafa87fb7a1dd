/*
 * Runs the upload, log and reboot calls against a fake lidar over real TCP on the loopback, and
 * checks result codes and the bytes that arrive. Each FakeLidar accepts one client on its own
 * thread and hands it to the behaviour given by the test, which answers with read_frame and
 * send_bytes. The log parser, result names and checksums are tested without a connection. Upload
 * tests share /tmp/firmware.bin, so they must not run at the same time.
 */
#include "tools/lidarflash/upload.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <thread>

#include "framework/util/checksum.h"
#include "tests/support/files.h"

namespace qz::lidarflash {
namespace {

using namespace std::chrono_literals;

// A lidar on the loopback that serves one connection with the given behaviour.
class FakeLidar {
 public:
  // Port 0 lets the kernel pick a free port, which getsockname reads back. The socket listens
  // before the thread starts, so a client can connect before accept is reached.
  explicit FakeLidar(std::function<void(int client)> serve) {
    const sockaddr_in any{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any);
    ::listen(listener_.get(), 1);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    thread_ = std::jthread([this, serve = std::move(serve)] {
      const UniqueFd client(::accept(listener_.get(), nullptr, nullptr));
      if (client) serve(client.get());
    });
  }

  // The default settings, pointed at this fake's address and port; tests change single fields
  // afterwards.
  lidar_upgrade_config config(const std::string& path = "") const {
    lidar_upgrade_config config = lidarflash_config_init();
    config.lidar_ip = "127.0.0.1";
    config.interface = "";
    config.port = port_;
    config.path = path;
    return config;
  }

 private:
  UniqueFd listener_{::socket(AF_INET, SOCK_STREAM, 0)};
  std::uint16_t port_ = 0;
  // Declared last, so it is destroyed first: its join ends before the listener closes. The join
  // waits for accept and the behaviour, so a test has to connect and let the behaviour return.
  std::jthread thread_;
};

// One request frame, or nothing when the connection ends.
std::optional<Bytes> read_frame(int client) {
  // TCP may deliver a frame in pieces, so MSG_WAITALL waits for the eight header bytes and then
  // for as many as the big-endian length in bytes 4 to 7 announces.
  Bytes frame(lidar::kHeaderBytes);
  if (::recv(client, frame.data(), frame.size(), MSG_WAITALL) != std::ssize(frame)) {
    return std::nullopt;
  }
  frame.resize(lidar::kHeaderBytes + load_be<std::uint32_t>(&frame[4]));
  const std::size_t rest = frame.size() - lidar::kHeaderBytes;
  // A frame without payload ends at the header; there is no byte 8 to point at.
  if (rest > 0 && ::recv(client, &frame[8], rest, MSG_WAITALL) != static_cast<ssize_t>(rest)) {
    return std::nullopt;
  }
  return frame;
}

void send_bytes(int client, ByteView bytes) { ::send(client, bytes.data(), bytes.size(), 0); }

const Bytes kAckFrame = lidar::encode_frame(lidar::Command::kFirmwareChunk);

// Byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. The pattern repeats every 256 bytes, so
// full chunks look alike and only their numbers show the order.
std::string firmware_file(std::size_t size) {
  std::string image(size, '\0');
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>(i * 7);
  test::write_file("/tmp/firmware.bin", image);
  return image;
}

TEST(Upload, CutsTheFileIntoNumberedChunksAndReportsEach) {
  // 1025 leaves a single byte for the second chunk; 2048 fills two exactly and must not produce an
  // empty third.
  for (const std::size_t size : {1025u, 2048u}) {
    const std::string image = firmware_file(size);
    std::vector<Bytes> frames;
    {
      // The inner scope ends the fake and joins its thread, so `frames` is complete and no longer
      // written when it is checked below.
      FakeLidar lidar([&](int client) {
        while (const auto frame = read_frame(client)) {
          frames.push_back(*frame);
          send_bytes(client, kAckFrame);
        }
      });
      std::vector<lidar_upgrade_progress> progress;
      ASSERT_EQ(lidarflash_run(lidar.config("/tmp/firmware.bin"),
                               [&](const lidar_upgrade_progress& p) { progress.push_back(p); }),
                kOk);
      ASSERT_EQ(progress.size(), 2u);
      EXPECT_EQ(progress[1].sent_bytes, size);
      EXPECT_EQ(progress[1].block_index, 2u);
      EXPECT_EQ(progress[0].chunk_bytes, 1024u);
    }
    ASSERT_EQ(frames.size(), 2u) << size;
    std::string received;
    for (std::uint32_t i = 0; i < frames.size(); ++i) {
      const Bytes& frame = frames[i];
      EXPECT_EQ(frame[2], 0x83);
      // The payload starts at byte 8: the block number, counted from 1, at offset 4, the number of
      // blocks at 8, and the data from 16.
      EXPECT_EQ(load_be<std::uint32_t>(&frame[8 + 4]), i + 1);
      EXPECT_EQ(load_be<std::uint32_t>(&frame[8 + 8]), 2u);
      received += chars_of(ByteView(frame).subspan(8 + 16));
    }
    // The length includes the 16 bytes before the data: 16 + 1 = 17 and 16 + 1024 = 1040.
    EXPECT_EQ(load_be<std::uint32_t>(&frames[1][4]), size == 1025 ? 17u : 1040u);
    EXPECT_EQ(received, image);
  }
}

TEST(Upload, AnAckThatIsNotExactEndsTheUpload) {
  firmware_file(3000);
  FakeLidar lidar([](int client) {
    read_frame(client);
    // The right start and command, but 1 in the fourth byte, which holds the status.
    send_bytes(client, std::array<std::uint8_t, 8>{0x47, 0x74, 0x83, 0x01, 0, 0, 0, 0});
    // Keeps the connection open until the uploader leaves, so the result comes from the ack and
    // not from a closed connection.
    read_frame(client);
  });
  EXPECT_EQ(lidarflash_run(lidar.config("/tmp/firmware.bin")), kAck);
}

TEST(Upload, ALateAckIsWaitedForWithoutResendingButTheLastGetsOneWait) {
  firmware_file(2000);
  std::atomic<int> frames = 0;
  FakeLidar lidar([&](int client) {
    read_frame(client);
    ++frames;
    // With waits of 100 ms the ack arrives during the third. The last block then gets its single
    // wait of 300 ms, about 550 ms in all, and two frames in total show that nothing was sent
    // again.
    std::this_thread::sleep_for(250ms);
    send_bytes(client, kAckFrame);
    while (read_frame(client)) ++frames;  // the last block is never acknowledged
  });
  lidar_upgrade_config config = lidar.config("/tmp/firmware.bin");
  config.ack_timeout = 100;
  config.retry = 3;
  config.last_ack_timeout = 300;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lidarflash_run(config), kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(frames.load(), 2);
}

TEST(Upload, APeerThatGoesAwayIsAFailureNotASignal) {
  // Large enough that the upload is still under way when the peer shuts down. Writing to such a
  // connection raises SIGPIPE by default, which would end the test process; whether sending or
  // receiving notices first is open.
  firmware_file(8 << 20);
  FakeLidar lidar([](int client) {
    read_frame(client);
    ::shutdown(client, SHUT_RDWR);
  });
  const int result = lidarflash_run(lidar.config("/tmp/firmware.bin"));
  EXPECT_THAT(result, testing::AnyOf(kSend, kReceive));
}

TEST(Upload, ASendThatKeepsTimingOutGivesUp) {
  firmware_file(16 << 20);
  std::atomic<bool> done = false;
  FakeLidar lidar([&](int) {
    while (!done) std::this_thread::sleep_for(10ms);  // reads nothing
  });
  lidar_upgrade_config config = lidar.config("/tmp/firmware.bin");
  // The whole file as one chunk, more than the socket buffers are expected to take while the peer
  // reads nothing, so sending stalls.
  config.chunk_data_size = 16 << 20;
  config.send_timeout = 50;
  EXPECT_EQ(lidarflash_run(config), kSend);
  // Lets the fake's thread finish; without it the destructor would wait forever.
  done = true;
}

TEST(Upload, RefusesWhatItCannotSend) {
  lidar_upgrade_config config = lidarflash_config_init();
  EXPECT_EQ(lidarflash_run(config), kInvalidArg);
  config.path = "/tmp/missing.bin";
  EXPECT_EQ(lidarflash_run(config), kFileStat);
  test::write_file("/tmp/empty.bin", "");
  config.path = "/tmp/empty.bin";
  EXPECT_EQ(lidarflash_run(config), kFileStat);
  // The path still names the empty file, so kInvalidArg shows that the chunk size is checked
  // before the file.
  config.chunk_data_size = 0;
  EXPECT_EQ(lidarflash_run(config), kInvalidArg);
}

// Only the header is sent, announcing one byte more than allowed. The answer must be kProtocol
// from the length alone, not a wait for the payload.
TEST(Upload, AHugeAnnouncedPayloadIsRefusedUnread) {
  FakeLidar lidar([](int client) {
    read_frame(client);
    Bytes header;
    BigEndianWriter(header)
        .bytes(bytes_of("Gt"))
        .write<std::uint8_t>(0x87)
        .write<std::uint8_t>(0)
        .write<std::uint32_t>(kMaxPayloadBytes + 1);
    send_bytes(client, header);
  });
  lidar_upgrade_log log;
  EXPECT_EQ(lidarflash_get_log(lidar.config(), log), kProtocol);
}

TEST(Upload, RebootWantsABareAck) {
  for (const std::uint8_t status : {0, 1}) {
    FakeLidar lidar([status](int client) {
      read_frame(client);
      send_bytes(client, lidar::encode_frame(lidar::Command::kReboot, {}, status));
    });
    EXPECT_EQ(lidarflash_reboot(lidar.config()), status == 0 ? kOk : kProtocol);
  }
}

// `count` and `length` are what the header announces, `entries` how many really follow, so tests
// can make them disagree. The header takes 51 bytes and the checksum 4. Header numbers are
// big-endian, those in the entries little-endian.
Bytes log_payload(std::uint32_t count, std::uint32_t length, std::size_t entries) {
  Bytes payload;
  BigEndianWriter(payload)
      .text("LOGO", 4)
      .text("SN-1", 18)
      .text("2.0.1", 16)
      .write<std::uint8_t>(1)
      .write<std::uint8_t>(0)
      .zeros(2)
      .write<std::uint8_t>(3)
      .write<std::uint32_t>(count)
      .write<std::uint32_t>(length);
  for (std::size_t i = 0; i < entries; ++i) {
    Bytes entry;
    LittleEndianWriter(entry)
        .write<std::uint32_t>(10 + i)
        .write<std::uint32_t>(1700000000)
        .text("sw", 16)
        .text("down", 16)
        .text("up", 16);
    // An entry's fields take 4 + 4 + 3 * 16 = 56 bytes; a length of 60 pads it with four zeros, 55
    // cuts off the last byte.
    entry.resize(length);
    payload.insert(payload.end(), entry.begin(), entry.end());
  }
  BigEndianWriter(payload).write<std::uint32_t>(crc32_zip(payload));
  return payload;
}

TEST(UpgradeLog, ParsesEntriesAndChecksSizesInSixtyFourBits) {
  lidar_upgrade_log log;
  ASSERT_EQ(parse_upgrade_log(log_payload(2, 60, 2), log), 0);
  EXPECT_EQ(log.logo, "LOGO");
  EXPECT_EQ(log.sw, "2.0.1");
  EXPECT_EQ(log.type, 3);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[1].upgrade_count, 11u);
  EXPECT_EQ(log.entries[1].down_fm, "down");
  EXPECT_TRUE(log.crc_valid);

  // One byte short of the 56 that an entry's fields need; the next line announces three entries
  // where two follow.
  EXPECT_EQ(parse_upgrade_log(log_payload(2, 55, 2), log), -14);
  EXPECT_EQ(parse_upgrade_log(log_payload(3, 60, 2), log), -14);
  // 0x40000000 * 64 is 2^36, whose low 32 bits are zero and would match the absent entries.
  EXPECT_EQ(parse_upgrade_log(log_payload(0x40000000, 64, 0), log), -14);  // wraps in 32 bits
  // One byte less than a log without entries, 51 + 4 = 55.
  EXPECT_EQ(parse_upgrade_log(Bytes(54), log), -14);
  EXPECT_TRUE(log.entries.empty());

  Bytes damaged = log_payload(1, 56, 1);
  // Byte 60 lies in the first entry's "sw" text, so the sizes still fit and only the checksum
  // fails; the entry is delivered all the same.
  damaged[60] ^= 1;
  EXPECT_EQ(parse_upgrade_log(damaged, log), -15);
  EXPECT_EQ(log.entries.size(), 1u);
  EXPECT_FALSE(log.crc_valid);
}

TEST(Upload, NamesResultsAndComputesBothCrcs) {
  EXPECT_STREQ(lidarflash_result_string(0), "ok");
  EXPECT_STREQ(lidarflash_result_string(-11), "ack");
  EXPECT_STREQ(lidarflash_result_string(-15), "log_crc");
  EXPECT_STREQ(lidarflash_result_string(-16), "unknown");
  EXPECT_STREQ(lidarflash_result_string(3), "unknown");
  // The published check values of both checksums for these nine digits. They share a polynomial
  // but differ in bit order and final inversion, so mixing them up would show here.
  EXPECT_EQ(lidarflash_crc32_ieee(bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(lidarflash_crc32_mpeg2(bytes_of("123456789")), 0x0376E6E7u);
}

}  // namespace
}  // namespace qz::lidarflash
