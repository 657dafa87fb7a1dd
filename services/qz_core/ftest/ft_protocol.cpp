#include "services/qz_core/ftest/ft_protocol.h"

#include "framework/log/log.h"
#include "framework/util/checksum.h"
#include "framework/util/text.h"

namespace qz::ftest {
namespace {

constexpr std::array<std::uint8_t, 4> g_flagHead = {'Q', 'Z', 'F', 'T'};
constexpr std::array<const char*, 2> g_strDevType = {"pb", "ts"};
constexpr std::array<const char*, 2> g_strResponseType = {"ok", "error"};
constexpr std::string_view g_flagCmdType = "=?#";
constexpr std::size_t kMaxDevChars = 15;

enum RxState : std::uint32_t { kMagic = 0, kLength = 1, kText = 2, kCrc = 3 };

void restart(ft_frame_rx& rx) {
  rx.state = kMagic;
  rx.index = 0;
}

std::uint16_t text_crc(std::string_view text) {
  return qz_platform_calculate_crc16(bytes_of(text));
}

}  // namespace

void ft_frame_recv_init(ft_frame_rx& rx) { rx = ft_frame_rx{}; }

bool ft_frame_recv(ft_frame_rx& rx, std::uint8_t byte) {
  switch (rx.state) {
    case kMagic:
      if (byte == g_flagHead[rx.index]) {
        if (++rx.index == g_flagHead.size()) {
          rx.state = kLength;
          rx.index = 0;
        }
      } else {
        rx.index = byte == g_flagHead[0] ? 1 : 0;
      }
      return false;
    case kLength:
      if (rx.index == 0) {
        rx.length = byte;
        rx.index = 1;
        return false;
      }
      rx.length = static_cast<std::uint16_t>(rx.length | byte << 8);
      rx.index = 0;
      if (rx.length > kFtMaxText) {
        QZ_LOG_ERROR("data length out of range!");
        restart(rx);
        return false;
      }
      rx.state = kText;
      return false;
    case kText:
      if (rx.index >= rx.length) {
        QZ_LOG_ERROR("recv data index error!");
        restart(rx);
        return false;
      }
      rx.text[rx.index++] = static_cast<char>(byte);
      if (rx.index == rx.length) {
        rx.text[rx.index] = '\0';
        rx.state = kCrc;
        rx.index = 0;
      }
      return false;
    case kCrc:
      if (rx.index == 0) {
        rx.crc = byte;
        rx.index = 1;
        return false;
      }
      rx.crc = static_cast<std::uint16_t>(rx.crc | byte << 8);
      restart(rx);
      if (text_crc(rx.received()) != rx.crc) {
        QZ_LOG_WARN("crc check not match!");
        return false;
      }
      return true;
    default:
      restart(rx);
      return false;
  }
}

bool ft_make_frame_stream(ft_frame_stream& out, std::string_view text) {
  if (text.empty() || text.size() > kFtMaxText) return false;
  out.length = static_cast<std::uint16_t>(text.size());
  out.total = static_cast<std::uint16_t>(text.size() + kFtFrameOverhead);
  std::uint8_t* at = std::copy(g_flagHead.begin(), g_flagHead.end(), out.bytes.begin());
  store_le<std::uint16_t>(at, out.length);
  at = std::copy(text.begin(), text.end(), at + 2);
  store_le<std::uint16_t>(at, text_crc(text));
  return true;
}

namespace {

bool finish_text(ft_frame_stream& out, const std::string& text) {
  if (text.size() > kFtMaxText) {
    QZ_LOG_ERROR("str size  exceeded!");
    return false;
  }
  QZ_LOG_INFO("payload:%s", ft_log_text(text).c_str());
  return ft_make_frame_stream(out, text);
}

}  // namespace

bool ft_make_response_frame(ft_frame_stream& out, std::string_view request, FtResponseType type,
                            FtReturnCode code, std::optional<std::string_view> data) {
  if (type > FT_RESPONSE_ERROR || code >= g_strReturnCode.size()) return false;
  std::string text(request);
  text += "\r\n";
  text += g_strResponseType[type];
  if (type == FT_RESPONSE_ERROR) {
    text += ',';
    text += g_strReturnCode[code];
  }
  if (data) {
    text += ',';
    text += *data;
  }
  return finish_text(out, text);
}

bool ft_make_notify_frame(ft_frame_stream& out, FtDevType dev_type, std::string_view name,
                          std::string_view text) {
  if (dev_type > FT_DEV_TS) return false;
  return finish_text(out,
                     format("%s,%.*s#%.*s", g_strDevType[dev_type], static_cast<int>(name.size()),
                            name.data(), static_cast<int>(text.size()), text.data()));
}

std::optional<ft_cmd_req> ft_frame_parse(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view dev = text.substr(0, comma);
  if (dev.size() > kMaxDevChars) {
    QZ_LOG_ERROR("dev type length out of range!");
    return std::nullopt;
  }
  ft_cmd_req request;
  if (dev == g_strDevType[FT_DEV_PB]) {
    request.dev_type = FT_DEV_PB;
  } else if (dev == g_strDevType[FT_DEV_TS]) {
    request.dev_type = FT_DEV_TS;
  } else {
    QZ_LOG_ERROR("dev type match fault!");
    return std::nullopt;
  }
  QZ_LOG_INFO("dev type str:%.*s", static_cast<int>(dev.size()), dev.data());

  const std::string_view rest = text.substr(comma + 1);
  const std::size_t type_at = rest.find_first_of(g_flagCmdType);
  const std::string_view name = rest.substr(0, type_at);
  if (name.empty()) {
    QZ_LOG_ERROR("unknown cmd type!");
    return std::nullopt;
  }
  if (name.size() > kFtMaxNameChars) {
    QZ_LOG_ERROR("cmd name too long");
    return std::nullopt;
  }
  request.name = name;
  QZ_LOG_INFO("cmd name:%s", request.name.c_str());
  if (type_at == std::string_view::npos) {
    QZ_LOG_ERROR("unknown cmd type");
    return std::nullopt;
  }
  static constexpr std::array<const char*, 3> kTypeNames = {"set", "get", "notify"};
  request.cmd_type = static_cast<FtCmdType>(g_flagCmdType.find(rest[type_at]));
  QZ_LOG_INFO("cmd type:%s", kTypeNames[request.cmd_type]);
  request.param = rest.substr(type_at + 1, kFtMaxText);
  if (request.param.empty() && request.cmd_type == FT_CMD_SET) {
    QZ_LOG_INFO("no parm str");
  } else {
    QZ_LOG_INFO("parm:%s",
                ft_log_text(request.name + "=" + request.param).c_str() + request.name.size() + 1);
  }
  return request;
}

std::string ft_log_text(std::string_view text) {
  static constexpr std::string_view kSecret = "root_pwd=";
  const std::size_t at = text.find(kSecret);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, at + kSecret.size())) + "<hidden>";
}

}  // namespace qz::ftest
