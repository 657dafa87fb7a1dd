#pragma once

// The factory file channel, TCP port 7268 (docs/factory_test.md): the station reads and writes
// three configuration files, encrypted with the communication key, which it may read itself once
// it has answered a challenge with the HMAC of the provisioned secret.

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "services/qz_core/ftest/single_client_server.h"

namespace qz::ftest {

inline constexpr std::uint16_t kFtFilePort = 7268;
inline constexpr std::size_t kFileRingBytes = 65536;
inline constexpr std::size_t kFileMaxData = 32768;

enum FileFrameType : std::uint8_t {
  FILE_WRITE = 2,
  FILE_READ = 4,
  FILE_CHALLENGE = 6,     // asks for a challenge
  FILE_AUTHENTICATE = 8,  // data: HMAC-SHA256 of the challenge under the secret
  FILE_WRITE_DONE = 130,
  FILE_READ_DATA = 132,
  FILE_CHALLENGE_DATA = 134,
  FILE_AUTHENTICATED = 136,
  FILE_WRITE_FAILED = 146,
  FILE_AUTH_REFUSED = 152,
};

// One accepted request frame.
struct FileRequest {
  std::uint8_t type = 0;
  std::uint8_t item = 0;
  Bytes data;
};

// The byte-wise parser of request frames: "FILE", type, item, length, data, 16-bit sum.
class FileFrameParser {
 public:
  // The request that this byte completes.
  std::optional<FileRequest> feed(std::uint8_t byte);
  void reset() { *this = FileFrameParser{}; }

 private:
  void restart(std::uint8_t byte);

  int state_ = 0;
  std::uint16_t sum_ = 0;
  std::uint8_t type_ = 0;
  std::uint8_t item_ = 0;
  std::uint16_t length_ = 0;
  std::size_t index_ = 0;
  Bytes data_;
};

// An answer frame.
Bytes make_file_frame(std::uint8_t type, std::uint8_t item, ByteView data);

class FileChannel {
 public:
  explicit FileChannel(std::string secret) : secret_(std::move(secret)) {}
  ~FileChannel();
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;

  int ft_file_init(std::uint16_t port = kFtFilePort);

  // Carries out one request; the answer, if any.
  std::optional<Bytes> ft_file_parse(const FileRequest& request);

 private:
  void ft_file_data_come(ByteView chunk);
  void ft_file_connect();
  std::size_t room() const;
  void ft_file_protocol_process_task(const std::stop_token& stop);
  Bytes authenticate(const FileRequest& request);

  const std::string secret_;

  // The ring between the receive thread and the processing thread; a new client empties it and
  // makes the parser start over.
  mutable std::mutex ring_mutex_;
  std::condition_variable_any ring_filled_;
  std::array<std::uint8_t, kFileRingBytes> ring_{};
  std::size_t read_ = 0;
  std::size_t count_ = 0;
  bool restart_parser_ = false;
  FileFrameParser parser_;

  // Of the current connection only.
  std::mutex auth_mutex_;
  std::optional<Bytes> challenge_;
  bool authenticated_ = false;

  std::jthread process_;
  std::unique_ptr<SingleClientServer> server_;
  std::atomic<SingleClientServer*> link_{nullptr};  // the server, once it is open
};

}  // namespace qz::ftest
