#pragma once

// The frames of the factory-test command channel (docs/factory_test.md): "QZFT", a 16-bit length,
// one line of text and its CRC-16/XMODEM, all little-endian. Formatting and parsing only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/util/bytes.h"

namespace qz::ftest {

inline constexpr std::size_t kFtMaxText = 1024;
inline constexpr std::size_t kFtFrameOverhead = 8;
inline constexpr std::size_t kFtMaxNameChars = 31;

enum FtDevType : std::int32_t { FT_DEV_PB = 0, FT_DEV_TS = 1 };
enum FtCmdType : std::int32_t { FT_CMD_SET = 0, FT_CMD_GET = 1, FT_CMD_NOTIFY = 2 };
enum FtResponseType : std::uint8_t { FT_RESPONSE_OK = 0, FT_RESPONSE_ERROR = 1 };

// Indices of g_strReturnCode; the services' FtResult values are the same numbers.
enum FtReturnCode : std::uint8_t {
  FT_RC_SUCCESS = 0,
  FT_RC_FAILED = 1,
  FT_RC_TIMEOUT = 2,
  FT_RC_REJECTED = 3,
  FT_RC_BUSY = 4,
  FT_RC_FAULT = 5,
  FT_RC_UNAUTH = 6,
  FT_RC_UNSUPPORTED = 7,
  FT_RC_UNKNOWN = 8,
  FT_RC_INVALID_PARAM = 9,
};

inline constexpr std::array<const char*, 10> g_strReturnCode = {
    "success", "failed", "timeout",     "rejected", "busy",
    "fault",   "unauth", "unsupported", "unknown",  "invalid_param"};

// The receive state of one connection.
struct ft_frame_rx {
  std::uint32_t state = 0;  // 0 magic, 1 length, 2 text, 3 CRC
  std::uint16_t index = 0;
  std::uint16_t length = 0;
  std::array<char, kFtMaxText + 2> text{};  // NUL after the last text byte
  std::uint16_t crc = 0;

  std::string_view received() const { return {text.data(), length}; }
};

void ft_frame_recv_init(ft_frame_rx& rx);

// True exactly when the byte completes a frame whose CRC matches; its text is then `received()`,
// valid until the next byte. A byte that breaks the magic is tried again as its first byte.
bool ft_frame_recv(ft_frame_rx& rx, std::uint8_t byte);

// A frame ready to send.
struct ft_frame_stream {
  std::uint16_t length = 0;  // of the text
  std::uint16_t total = 0;   // bytes to send: length + 8
  std::array<std::uint8_t, kFtMaxText + kFtFrameOverhead> bytes{};

  ByteView wire() const { return ByteView(bytes).first(total); }
};

// False when the text is empty or longer than 1024 bytes.
bool ft_make_frame_stream(ft_frame_stream& out, std::string_view text);

// The request, CR LF, "ok" or "error", then for an error ",<code text>", then ",<data>" if any.
// An "ok" carries no code. False (logged) when the text does not fit into 1024 bytes.
bool ft_make_response_frame(ft_frame_stream& out, std::string_view request, FtResponseType type,
                            FtReturnCode code, std::optional<std::string_view> data = {});

// "<dev>,<name>#<text>".
bool ft_make_notify_frame(ft_frame_stream& out, FtDevType dev_type, std::string_view name,
                          std::string_view text);

// A parsed request: "<dev>,<name><type character><parameter>".
struct ft_cmd_req {
  FtDevType dev_type = FT_DEV_PB;
  FtCmdType cmd_type = FT_CMD_SET;
  std::string name;   // at most 31 characters, none of "=?#"
  std::string param;  // possibly empty
};

std::optional<ft_cmd_req> ft_frame_parse(std::string_view text);

// The text for a log line: the parameter of a root password, and what follows it, is left out.
std::string ft_log_text(std::string_view text);

}  // namespace qz::ftest
