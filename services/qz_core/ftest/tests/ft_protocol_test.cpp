#include "services/qz_core/ftest/ft_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/util/checksum.h"
#include "services/qz_core/ftest/commands.h"
#include "services/qz_core/ftest/ft_fun.h"

namespace qz::ftest {
namespace {

Bytes frame(std::string_view text, int crc_delta = 0) {
  Bytes bytes = {'Q',
                 'Z',
                 'F',
                 'T',
                 static_cast<std::uint8_t>(text.size()),
                 static_cast<std::uint8_t>(text.size() >> 8)};
  bytes.insert(bytes.end(), text.begin(), text.end());
  const auto crc =
      static_cast<std::uint16_t>(qz_platform_calculate_crc16(bytes_of(text)) + crc_delta);
  bytes.push_back(static_cast<std::uint8_t>(crc));
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  return bytes;
}

// The texts of the frames that the bytes complete.
std::vector<std::string> receive(const Bytes& bytes) {
  ft_frame_rx rx;
  std::vector<std::string> texts;
  for (const std::uint8_t byte : bytes) {
    if (ft_frame_recv(rx, byte)) texts.emplace_back(rx.received());
  }
  return texts;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(FrameReceiver, FindsFramesBehindNoiseAndBrokenFrames) {
  const std::string longest(1024, 'x');
  Bytes too_long = frame(std::string(1025, 'y'));
  EXPECT_EQ(receive(join({Bytes{'Q'}, frame("pb,sn?")})), std::vector<std::string>{"pb,sn?"});
  EXPECT_EQ(receive(join({Bytes{'Q', 'Z', 'Q'}, frame("a")})), std::vector<std::string>{"a"});
  EXPECT_EQ(receive(frame(longest)), std::vector<std::string>{longest});
  EXPECT_EQ(receive(join({too_long, frame("b")})), std::vector<std::string>{"b"});
  EXPECT_EQ(receive(join({frame("c", 1), frame("d")})), std::vector<std::string>{"d"});
  // A length of 0: its first CRC byte is dropped, the hunt goes on from the second.
  EXPECT_EQ(receive(join({Bytes{'Q', 'Z', 'F', 'T', 0, 0, 0, 0}, frame("e")})),
            std::vector<std::string>{"e"});
}

TEST(FrameParser, SplitsDeviceNameTypeAndParameter) {
  struct Case {
    const char* text;
    bool parses;
    FtDevType dev;
    FtCmdType type;
    const char* name;
    const char* param;
  };
  const Case cases[] = {
      {"ts,tfcard_speed?", true, FT_DEV_TS, FT_CMD_GET, "tfcard_speed", ""},
      {"ts,a,b=1", true, FT_DEV_TS, FT_CMD_SET, "a,b", "1"},
      {"pb,factory=1", true, FT_DEV_PB, FT_CMD_SET, "factory", "1"},
      {"ts,x#note=1?", true, FT_DEV_TS, FT_CMD_NOTIFY, "x", "note=1?"},
      {"pb,", false},
      {"xx,name=1", false},
      {"ts,name", false},
      {"ts=1", false},
      {"ts,=1", false},
      {"ts,0123456789012345678901234567890=1", true, FT_DEV_TS, FT_CMD_SET,
       "0123456789012345678901234567890", "1"},
      {"ts,01234567890123456789012345678901=1", false},
      {"ts0123456789abcdef,x=1", false},
  };
  for (const Case& c : cases) {
    const std::optional<ft_cmd_req> request = ft_frame_parse(c.text);
    ASSERT_EQ(request.has_value(), c.parses) << c.text;
    if (!request) continue;
    EXPECT_EQ(request->dev_type, c.dev) << c.text;
    EXPECT_EQ(request->cmd_type, c.type) << c.text;
    EXPECT_EQ(request->name, c.name) << c.text;
    EXPECT_EQ(request->param, c.param) << c.text;
  }
}

TEST(FrameBuilder, AnswersRepeatTheRequestAndStayWithinOneFrame) {
  ft_frame_stream out;
  ASSERT_TRUE(ft_make_response_frame(out, "ts,x?", FT_RESPONSE_ERROR, FT_RC_BUSY));
  EXPECT_EQ(receive(Bytes(out.wire().begin(), out.wire().end())),
            std::vector<std::string>{"ts,x?\r\nerror,busy"});
  ASSERT_TRUE(ft_make_response_frame(out, "ts,y?", FT_RESPONSE_OK, FT_RC_TIMEOUT, "1,2"));
  EXPECT_EQ(receive(Bytes(out.wire().begin(), out.wire().end())),
            std::vector<std::string>{"ts,y?\r\nok,1,2"});
  ASSERT_TRUE(ft_make_response_frame(out, std::string(1020, 'r'), FT_RESPONSE_OK, FT_RC_SUCCESS));
  EXPECT_EQ(out.total, 1024 + 8);
  EXPECT_FALSE(ft_make_response_frame(out, std::string(1021, 'r'), FT_RESPONSE_OK, FT_RC_SUCCESS));
  EXPECT_FALSE(ft_make_response_frame(out, "x", FT_RESPONSE_ERROR, static_cast<FtReturnCode>(10)));
  ASSERT_TRUE(ft_make_notify_frame(out, FT_DEV_TS, "state", "1"));
  EXPECT_EQ(receive(Bytes(out.wire().begin(), out.wire().end())),
            std::vector<std::string>{"ts,state#1"});
}

TEST(FrameLog, LeavesTheRootPasswordOut) {
  EXPECT_EQ(ft_log_text("ts,root_pwd=c2VjcmV0"), "ts,root_pwd=<hidden>");
  EXPECT_EQ(ft_log_text("ts,ssid=a"), "ts,ssid=a");
}

TEST(Helpers, MatchWaitAndRead) {
  int called = 0;
  const std::string shared(32, 'n');
  const std::vector<ft_cmd_entry> table = {
      {"sn", [&](auto, auto, auto&) { return called = 1; }},
      {shared + "a", [&](auto, auto, auto&) { return called = 2; }},
      {shared + "b", [&](auto, auto, auto&) { return called = 3; }},
  };
  ft_frame_stream out;
  ASSERT_NE(cmd_api_match(shared + "b", table), nullptr);
  (*cmd_api_match(shared + "b", table))("", "", out);
  EXPECT_EQ(called, 2);
  EXPECT_EQ(cmd_api_match("pn", table), nullptr);

  std::atomic<std::uint8_t> flag{0};
  EXPECT_EQ(wait_flag_clear(flag, std::chrono::milliseconds(0)), 0);
  EXPECT_EQ(wait_flag_set(flag, std::chrono::milliseconds(30)), -1);

  EXPECT_EQ(get_month_number_from_str("Jan"), 1);
  EXPECT_EQ(get_month_number_from_str("Dec"), 12);
  EXPECT_EQ(get_month_number_from_str("jun"), 0);
  EXPECT_EQ(build_date_digits("Jun 30 2026"), "20260630");
  EXPECT_EQ(build_date_digits("Dec  8 2026"), "20261208");
  EXPECT_EQ(build_date_digits("Foo 30 2026"), std::nullopt);

  for (const std::string& name :
       {std::string("T1"), std::string("a.b"), std::string("..."), std::string(100, 'n')}) {
    EXPECT_TRUE(is_station_folder_name(name)) << name;
  }
  for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                  std::string("../x"), std::string("a/b"), std::string(101, 'n')}) {
    EXPECT_FALSE(is_station_folder_name(name)) << name;
  }
}

}  // namespace
}  // namespace qz::ftest
