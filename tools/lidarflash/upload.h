#pragma once

// The lidar's firmware upload over its command channel: numbered chunks, each sent once and
// acknowledged exactly. Every operation opens its own connection and closes it before it returns;
// none keeps state. Messages go to standard error.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"
#include "platform/lidar_command/command_frame.h"
#include "tools/lidarflash/upgrade_log.h"

namespace qz::lidarflash {

// The results of every operation; lidarflash_result_string names them.
enum Code : int {
  kOk = 0,
  kInvalidArg = -1,
  kFileStat = -2,
  kFileOpen = -3,
  kFileRead = -4,
  kSocketError = -5,
  kBindInterface = -6,
  kTimeout = -7,
  kConnect = -8,
  kSend = -9,
  kReceive = -10,
  kAck = -11,
  kProtocol = -12,
  kAlloc = -13,
  kLogFormat = -14,
  kLogCrc = -15,
};

// A payload above this is refused as a protocol error before anything is allocated for it.
inline constexpr std::uint32_t kMaxPayloadBytes = 16 << 20;
// A send that times out this often in a row gives kSend.
inline constexpr int kMaxSendTimeouts = 5;

struct lidar_upgrade_config {
  std::string lidar_ip;
  std::string interface;  // empty: the socket is not bound to one
  std::string path;
  std::uint16_t port = 0;
  std::uint32_t chunk_data_size = 0;
  std::uint32_t ack_timeout = 0;       // ms
  std::uint32_t retry = 0;             // further waits for one acknowledgement
  std::uint32_t last_ack_timeout = 0;  // ms; 0: ack_timeout
  std::uint32_t send_timeout = 0;      // ms
};

struct lidar_upgrade_progress {
  std::uint32_t file_size = 0;
  std::uint32_t block_count = 0;
  std::uint32_t block_index = 0;
  std::uint32_t chunk_bytes = 0;
  std::uint32_t sent_bytes = 0;
};

using ProgressCallback = std::function<void(const lidar_upgrade_progress&)>;

lidar_upgrade_config lidarflash_config_init();

// The whole upload; the callback, if any, is called after each acknowledged chunk.
int lidarflash_run(const lidar_upgrade_config& config, const ProgressCallback& progress = {});
int lidarflash_reboot(const lidar_upgrade_config& config);
// The record is filled also when only its CRC is wrong (kLogCrc).
int lidarflash_get_log(const lidar_upgrade_config& config, lidar_upgrade_log& log);
const char* lidarflash_result_string(int code);

// The header of a log that lidarflash_get_log returned, and its entries with the notes on them.
void lidarflash_print_log(const lidar_upgrade_log& log);

// The building blocks.
int lidarflash_open_socket(const lidar_upgrade_config& config, UniqueFd& socket);
int lidarflash_send_frame(const UniqueFd& socket, lidar::Command command, std::uint8_t status,
                          ByteView payload);
int lidarflash_recv_frame(const UniqueFd& socket, lidar::Command expected, std::uint8_t& status,
                          Bytes& payload);
Bytes lidarflash_build_chunk_payload(std::uint32_t index, std::uint32_t count, ByteView data);
int lidarflash_wait_chunk_ack(const UniqueFd& socket);
int lidarflash_get_file_size(const std::string& path, std::uint32_t& size);

// IEEE 802.3, and the MSB-first variant with no final inversion.
std::uint32_t lidarflash_crc32_ieee(ByteView bytes);
std::uint32_t lidarflash_crc32_mpeg2(ByteView bytes);

// "[LASER][UPGRADE] " and the text, on standard error.
[[gnu::format(printf, 1, 2)]] void report(const char* format, ...);

}  // namespace qz::lidarflash
