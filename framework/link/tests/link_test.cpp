#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <future>

#include "framework/link/mcc.h"
#include "framework/link/tcp.h"
#include "tests/support/serial_line.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

constexpr MavlinkMessageInfo kDialect[] = {{233, 35, 182, 182}};

std::string bsp(const Bsp_Frame& frame) {
  Bytes out;
  EXPECT_TRUE(bsp_frame_encode(frame, out));
  return std::string(chars_of(out));
}

class Link : public ::testing::Test {
 protected:
  // A started link, and the other end of its socket in `peer`.
  MccLink connect(MccProtocol protocol, UniqueFd& peer) {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    peer.reset(ends[1]);
    const MccLink link = mcc_link_init(
        instance_, {.protoType = protocol, .dialect = kDialect, .socket = UniqueFd(ends[0])});
    mcc_link_register_event_callback(link, [this](const MccLink&, MccEvent event, ByteView) {
      closes_ += event == MccEvent::kClosed;
    });
    mcc_link_start(link);
    return link;
  }

  std::atomic<int> closes_ = 0;
  MccInstance instance_ = mcc_instance_create();
};

TEST_F(Link, AnswersOnASerialLineAlsoWhenAFalseStartCameFirst) {
  const MccLink link =
      mcc_link_init(instance_, {.protoType = MccProtocol::kCommonLib, .node = "/dev/ttyS4"});
  EXPECT_EQ(mcc_link_start(link), kErrFailed);
  const test::SerialLine line("/dev/ttyS4");
  ASSERT_EQ(mcc_link_start(link), kOk);
  mcc_link_cmd_register(link, 4, [](const MccLink& self, ByteView payload) {
    mcc_link_send(self, {.type = BspFrameType::kAnswer}, payload);
  });

  EXPECT_EQ(mcc_link_send(link, {.command = 1}, {}), kOk);
  EXPECT_EQ(line.read(16), bsp({.sequence = 1, .command = 1}));

  line.write(bsp({.payload = Bytes(1000)}).substr(0, 14) + bsp({.command = 5}) +
             bsp({.sequence = 77, .command = 4, .payload = Bytes{9}}));
  EXPECT_EQ(
      line.read(17),
      bsp({.sequence = 77, .type = BspFrameType::kAnswer, .command = 4, .payload = Bytes{9}}));
}

TEST_F(Link, APeerThatDoesNotReadLosesWholeFramesAndBlocksNobody) {
  UniqueFd peer;
  const MccLink link = connect(MccProtocol::kMavlink, peer);
  std::size_t accepted = 0;
  while (mcc_link_send(link, 233, Bytes(182, 1)) == kOk) ++accepted;

  std::size_t received = 0;
  MavlinkDecoder({kDialect})
      .feed(bytes_of(test::read_bytes(peer.get(), accepted * 194)),
            [&](const MavlinkMessage&) { ++received; });
  EXPECT_EQ(received, accepted);
  EXPECT_EQ(mcc_link_send(link, 233, Bytes(182, 1)), kOk);
}

TEST_F(Link, AClosedLinkFreesItsSlotAndItsHandleStaysDead) {
  std::array<UniqueFd, kMccMaxLinks + 1> peers;
  std::vector<MccLink> links;
  for (UniqueFd& peer : peers) links.push_back(connect(MccProtocol::kRaw, peer));
  EXPECT_EQ(links.back(), nullptr);

  peers[0].reset();
  ::shutdown(peers[1].get(), SHUT_RD);
  EXPECT_EQ(mcc_link_send(links[1], bytes_of("x")), kErrFailed);
  ASSERT_TRUE(test::wait_until([&] { return closes_ == 2; }));
  EXPECT_EQ(mcc_link_deinit(links[2]), kOk);

  EXPECT_EQ(mcc_link_index(connect(MccProtocol::kRaw, peers[0])), 0u);
  for (const int index : {0, 1, 2}) {
    EXPECT_EQ(mcc_link_send(links[index], bytes_of("x")), kErrNoHandle);
    EXPECT_EQ(mcc_link_deinit(links[index]), kErrNoHandle);
  }
  instance_.reset();
  EXPECT_EQ(mcc_link_send(links[3], bytes_of("x")), kErrNoHandle);
  EXPECT_EQ(closes_, 2);
}

TEST_F(Link, EchoesToATcpClientUntilItHangsUp) {
  auto server = tcp_instance_create(
      {.port = 8983, .on_accept = [&](UniqueFd socket, auto& peer) {
         EXPECT_EQ(peer.address, "127.0.0.1");
         const MccLink link = mcc_link_init(instance_, {.socket = std::move(socket)});
         mcc_link_register_event_callback(
             link, [](const MccLink& self, MccEvent, ByteView data) { mcc_link_send(self, data); });
         mcc_link_start(link);
       }});
  TcpClient client;
  ASSERT_EQ(tcp_client_open("127.0.0.1", 8983, client), kOk);
  EXPECT_EQ(tcp_client_write(client, bytes_of("ping")), kOk);
  Bytes buffer(16);
  EXPECT_EQ(tcp_client_read(client, buffer), 4u);

  auto reader = std::async(std::launch::async, [&] { return tcp_client_read(client, buffer); });
  tcp_client_close(client);
  EXPECT_EQ(reader.get(), 0u);
  server.reset();
  EXPECT_EQ(tcp_client_open("127.0.0.1", 8983, client), kErrFailed);
}

}  // namespace
}  // namespace qz
