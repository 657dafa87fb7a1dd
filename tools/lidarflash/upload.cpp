#include "tools/lidarflash/upload.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/util/checksum.h"
#include "framework/util/files.h"

namespace qz::lidarflash {
namespace {

using lidar::Command;

constexpr std::uint8_t kChunkAck[lidar::kHeaderBytes] = {0x47, 0x74, 0x83, 0, 0, 0, 0, 0};
constexpr std::size_t kChunkHeaderBytes = 16;
constexpr std::uint32_t kVerifiedChunkBytes = 1024;
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 32;

timeval to_timeval(std::uint32_t ms) {
  return {.tv_sec = static_cast<time_t>(ms / 1000),
          .tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000)};
}

bool set_timeout(const UniqueFd& socket, int option, std::uint32_t ms) {
  const timeval timeout = to_timeval(ms);
  return ::setsockopt(socket.get(), SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

bool timed_out(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int send_all(const UniqueFd& socket, ByteView bytes, int flags) {
  int timeouts = 0;
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket.get(), bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(sent);
      timeouts = 0;
    } else if (sent == 0) {
      report("send returned 0");
      return kSend;
    } else if (errno == EINTR) {
      continue;
    } else if (!timed_out(errno)) {
      report("send failed, errno = %d", errno);
      return kSend;
    } else if (++timeouts >= kMaxSendTimeouts) {
      report("send timed out %d times in a row", timeouts);
      return kSend;
    }
  }
  return kOk;
}

int recv_exact(const UniqueFd& socket, std::span<std::uint8_t> bytes) {
  const std::size_t expected = bytes.size();
  while (!bytes.empty()) {
    const ssize_t received = ::recv(socket.get(), bytes.data(), bytes.size(), 0);
    if (received > 0) {
      bytes = bytes.subspan(received);
    } else if (received == 0) {
      report("peer closed connection");
      return kReceive;
    } else if (errno == EINTR) {
      continue;
    } else if (timed_out(errno)) {
      report("recv timeout, expect = %zu", expected);
      return kTimeout;
    } else {
      report("recv failed, errno = %d", errno);
      return kReceive;
    }
  }
  return kOk;
}

// The state of one upload.
struct Upload {
  const lidar_upgrade_config& config;
  UniqueFd socket;
  std::uint32_t block_count = 0;
  std::uint32_t receive_timeout = 0;  // as set last on the socket
};

int lidarflash_send_chunk_with_retry(Upload& upload, std::uint32_t index, ByteView payload) {
  const bool last = index == upload.block_count;
  const lidar_upgrade_config& config = upload.config;
  const std::uint32_t timeout =
      last && config.last_ack_timeout != 0 ? config.last_ack_timeout : config.ack_timeout;
  const std::uint32_t waits = last ? 1 : config.retry + 1;
  if (last) report("send finish, waiting last 0x83 ack, timeout = %u ms", timeout);
  if (timeout != upload.receive_timeout) {
    if (!set_timeout(upload.socket, SO_RCVTIMEO, timeout)) {
      report("set recv timeout failed, timeout = %u errno = %d", timeout, errno);
      return kSocketError;
    }
    upload.receive_timeout = timeout;
  }
  if (const int sent = lidarflash_send_frame(upload.socket, Command::kFirmwareChunk, 0, payload);
      sent != kOk) {
    return sent;
  }
  for (std::uint32_t wait = 1;; ++wait) {
    const int result = lidarflash_wait_chunk_ack(upload.socket);
    if (result != kTimeout || wait >= waits) return result;
    report("block=%u/%u ack timeout, wait retry %u/%u, timeout = %u ms", index, upload.block_count,
           wait, waits - 1, timeout);
  }
}

int upload_blocks(Upload& upload, std::FILE* file, std::uint32_t size,
                  const ProgressCallback& progress) {
  const std::uint32_t chunk = upload.config.chunk_data_size;
  Bytes data(chunk);
  std::uint32_t total = 0;
  int shown_percent = -1;
  for (std::uint32_t index = 1; index <= upload.block_count; ++index) {
    const std::size_t read = std::fread(data.data(), 1, chunk, file);
    if (std::ferror(file)) {
      report("fread failed, block = %u", index);
      return kFileRead;
    }
    if (read == 0 || (read < chunk && index < upload.block_count)) {
      report("unexpected eof, block = %u total = %u", index, upload.block_count);
      return kFileRead;
    }
    const Bytes payload =
        lidarflash_build_chunk_payload(index, upload.block_count, ByteView(data).first(read));
    if (const int result = lidarflash_send_chunk_with_retry(upload, index, payload);
        result != kOk) {
      return result;
    }
    total += static_cast<std::uint32_t>(read);
    const std::uint64_t hundredths = std::uint64_t{total} * 10000 / size;
    if (static_cast<int>(hundredths / 100) != shown_percent || index == upload.block_count) {
      shown_percent = static_cast<int>(hundredths / 100);
      report("transfer progress: %u/%u bytes (%u.%02u%%), block=%u/%u", total, size,
             static_cast<unsigned>(hundredths / 100), static_cast<unsigned>(hundredths % 100),
             index, upload.block_count);
    }
    if (progress) {
      progress({size, upload.block_count, index, static_cast<std::uint32_t>(read), total});
    }
  }
  report("upload flow finished, last 0x83 ack received");
  return kOk;
}

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void report(const char* format, ...) {
  std::array<char, 1024> line{};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line.data(), line.size(), format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "[LASER][UPGRADE] %s\n", line.data());
}

lidar_upgrade_config lidarflash_config_init() {
  return {.lidar_ip = lidar::kWorkingAddress,
          .interface = lidar::kInterface,
          .port = lidar::kCommandPort,
          .chunk_data_size = kVerifiedChunkBytes,
          .ack_timeout = 2000,
          .retry = 15,
          .last_ack_timeout = 20000,
          .send_timeout = 3000};
}

const char* lidarflash_result_string(int code) {
  static constexpr const char* kTexts[] = {"ok",        "invalid_arg", "file_stat",  "file_open",
                                           "file_read", "socket",      "bind_if",    "timeout",
                                           "connect",   "send",        "recv",       "ack",
                                           "protocol",  "alloc",       "log_format", "log_crc"};
  return code <= 0 && -code < static_cast<int>(std::size(kTexts)) ? kTexts[-code] : "unknown";
}

int lidarflash_open_socket(const lidar_upgrade_config& config, UniqueFd& socket) {
  UniqueFd opened(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!opened) {
    report("socket create failed, errno = %d", errno);
    return kSocketError;
  }
  constexpr int kOn = 1;
  if (::setsockopt(opened.get(), IPPROTO_TCP, TCP_NODELAY, &kOn, sizeof kOn) != 0) {
    report("set TCP_NODELAY failed, errno = %d", errno);
  }
  if (!config.interface.empty()) {
    const std::string name = config.interface.substr(0, IFNAMSIZ - 1);
    if (::setsockopt(opened.get(), SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), name.size()) != 0) {
      report("bind device failed, if = %s errno = %d", name.c_str(), errno);
      return kBindInterface;
    }
  }
  if (!set_timeout(opened, SO_RCVTIMEO, config.ack_timeout)) {
    report("set recv timeout failed, timeout = %u errno = %d", config.ack_timeout, errno);
    return kSocketError;
  }
  if (!set_timeout(opened, SO_SNDTIMEO, config.send_timeout)) {
    report("set send timeout failed, timeout = %u errno = %d", config.send_timeout, errno);
    return kSocketError;
  }
  sockaddr_in peer{.sin_family = AF_INET, .sin_port = htons(config.port)};
  if (::inet_pton(AF_INET, config.lidar_ip.c_str(), &peer.sin_addr) != 1) {
    report("invalid lidar ip = %s", config.lidar_ip.c_str());
    return kInvalidArg;
  }
  if (::connect(opened.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    report("connect failed, ip = %s port = %u errno = %d", config.lidar_ip.c_str(), config.port,
           errno);
    return kConnect;
  }
  socket = std::move(opened);
  return kOk;
}

int lidarflash_send_frame(const UniqueFd& socket, Command command, std::uint8_t status,
                          ByteView payload) {
  const Bytes frame = lidar::encode_frame(command, payload, status);
  const ByteView header = ByteView(frame).first(lidar::kHeaderBytes);
  if (payload.empty()) return send_all(socket, header, 0);
  const int sent = send_all(socket, header, MSG_MORE);
  return sent != kOk ? sent : send_all(socket, ByteView(frame).subspan(lidar::kHeaderBytes), 0);
}

int lidarflash_recv_frame(const UniqueFd& socket, Command expected, std::uint8_t& status,
                          Bytes& payload) {
  std::array<std::uint8_t, lidar::kHeaderBytes> head{};
  if (const int result = recv_exact(socket, head); result != kOk) return result;
  const auto header = lidar::decode_header(head);
  if (!header || header->command != expected) {
    report("invalid frame header, expect cmd = 0x%02X got = 0x%02X",
           static_cast<unsigned>(expected), head[2]);
    return kProtocol;
  }
  if (header->payload_length > kMaxPayloadBytes) {
    report("payload too long, length = %u limit = %u", header->payload_length, kMaxPayloadBytes);
    return kProtocol;
  }
  status = header->status;
  payload.assign(header->payload_length, 0);
  return recv_exact(socket, payload);
}

Bytes lidarflash_build_chunk_payload(std::uint32_t index, std::uint32_t count, ByteView data) {
  Bytes payload;
  payload.reserve(kChunkHeaderBytes + data.size());
  BigEndianWriter(payload)
      .write<std::uint32_t>(0)
      .write<std::uint32_t>(index)
      .write<std::uint32_t>(count)
      .write<std::uint32_t>(0)
      .bytes(data);
  return payload;
}

int lidarflash_wait_chunk_ack(const UniqueFd& socket) {
  std::array<std::uint8_t, lidar::kHeaderBytes> ack{};
  if (const int result = recv_exact(socket, ack); result != kOk) return result;
  if (std::ranges::equal(ack, kChunkAck)) return kOk;
  const auto& a = ack;
  const auto& e = kChunkAck;
  report(
      "invalid %s, actual=%02X %02X %02X %02X %02X %02X %02X %02X expected=%02X %02X %02X %02X "
      "%02X %02X %02X %02X",
      "0x83 ack", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], e[0], e[1], e[2], e[3], e[4],
      e[5], e[6], e[7]);
  return kAck;
}

int lidarflash_get_file_size(const std::string& path, std::uint32_t& size) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    report("stat failed, path = %s errno = %d", path.c_str(), errno);
    return kFileStat;
  }
  const auto bytes = static_cast<std::uint64_t>(status.st_size);
  if (status.st_size <= 0 || bytes >= kMaxFileBytes) {
    report("invalid file size = %lld", static_cast<long long>(status.st_size));
    return kFileStat;
  }
  size = static_cast<std::uint32_t>(bytes);
  return kOk;
}

int lidarflash_run(const lidar_upgrade_config& config, const ProgressCallback& progress) {
  if (config.path.empty() || config.lidar_ip.empty() || config.chunk_data_size == 0) {
    return kInvalidArg;
  }
  std::uint32_t size = 0;
  if (const int result = lidarflash_get_file_size(config.path, size); result != kOk) return result;
  const std::uint32_t chunk = config.chunk_data_size;
  if (chunk != kVerifiedChunkBytes) {
    report("chunk_data_size = %u, only 1024 is verified by current capture", chunk);
  }
  const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(config.path.c_str(), "rbe"));
  if (!file) {
    report("fopen failed, path = %s errno = %d", config.path.c_str(), errno);
    return kFileOpen;
  }
  Upload upload{.config = config,
                .block_count = size / chunk + (size % chunk != 0),
                .receive_timeout = config.ack_timeout};
  if (const int result = lidarflash_open_socket(config, upload.socket); result != kOk) {
    return result;
  }
  report(
      "start, path = %s ip = %s port = %u size = %u blocks = %u crc_valid = %u ack_timeout = %u "
      "retry = %u",
      config.path.c_str(), config.lidar_ip.c_str(), config.port, size, upload.block_count, 0u,
      config.ack_timeout, config.retry);
  return upload_blocks(upload, file.get(), size, progress);
}

int lidarflash_reboot(const lidar_upgrade_config& config) {
  UniqueFd socket;
  if (const int result = lidarflash_open_socket(config, socket); result != kOk) return result;
  if (const int result = lidarflash_send_frame(socket, Command::kReboot, 0, {}); result != kOk) {
    return result;
  }
  std::uint8_t status = 0;
  Bytes payload;
  if (const int result = lidarflash_recv_frame(socket, Command::kReboot, status, payload);
      result != kOk) {
    return result;
  }
  if (status != 0 || !payload.empty()) {
    report("invalid reboot ack, flag = 0x%02X payload_len = %zu", status, payload.size());
    return kProtocol;
  }
  report("reboot command acknowledged");
  return kOk;
}

int lidarflash_get_log(const lidar_upgrade_config& config, lidar_upgrade_log& log) {
  UniqueFd socket;
  if (const int result = lidarflash_open_socket(config, socket); result != kOk) return result;
  if (const int result = lidarflash_send_frame(socket, Command::kGetUpgradeLog, 0, {});
      result != kOk) {
    return result;
  }
  std::uint8_t status = 0;
  Bytes payload;
  if (const int result = lidarflash_recv_frame(socket, Command::kGetUpgradeLog, status, payload);
      result != kOk) {
    return result;
  }
  if (status != 0) report("unexpected 0x87 response flag = 0x%02X", status);
  return parse_upgrade_log(payload, log);
}

void lidarflash_print_log(const lidar_upgrade_log& log) {
  report(
      "log header: logo=%s sn=%s sw=%s log_version=%u encr_flag=%u type=%u log_count=%u "
      "length=%u payload_crc=0x%08X calc_crc=0x%08X crc_valid=%u",
      log.logo.c_str(), log.sn.c_str(), log.sw.c_str(), log.log_version, log.encr_flag, log.type,
      log.log_count, log.length, log.payload_crc, log.calc_crc, log.crc_valid);
  if (log.entries.empty()) return;
  report(
      "note: after an upgrade and immediate reboot, the newest returned entry can still be the "
      "previous upgrade record.");
  report("log window: newest_upgrade_count=%u oldest_upgrade_count=%u returned_entries=%zu",
         log.entries.front().upgrade_count, log.entries.back().upgrade_count, log.entries.size());
  for (std::size_t i = 0; i < log.entries.size(); ++i) {
    const lidar_upgrade_log_entry& entry = log.entries[i];
    report(
        "note: the following upgrade log does not include the latest update, and the result is "
        "subject to subsequent reads");
    report("log[%zu/%zu]: upgrade_count=%u utc=%u sw=%s down_fm=%s up_fm=%s", i + 1,
           log.entries.size(), entry.upgrade_count, entry.utc, entry.sw.c_str(),
           entry.down_fm.c_str(), entry.up_fm.c_str());
  }
}

std::uint32_t lidarflash_crc32_ieee(ByteView bytes) { return crc32_zip(bytes); }

std::uint32_t lidarflash_crc32_mpeg2(ByteView bytes) {
  constexpr std::uint32_t kPolynomial = 0x04C11DB7;
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= std::uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? crc << 1 ^ kPolynomial : crc << 1;
  }
  return crc;
}

}  // namespace qz::lidarflash
