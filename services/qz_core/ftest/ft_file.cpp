#include "services/qz_core/ftest/ft_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include "framework/hal/security/security.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/thread.h"

namespace qz::ftest {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'F', 'I', 'L', 'E'};
constexpr std::uint8_t kItemKey = 0;
constexpr std::uint8_t kItemVector = 1;
constexpr std::uint8_t kItemNone = 3;
constexpr std::uint8_t kMaxItem = 5;
constexpr std::size_t kChallengeBytes = 32;
constexpr std::size_t kMacBytes = 32;

const char* item_path(std::uint8_t item) {
  switch (item) {
    case 2:
      return "/userconfig/device_info.json";
    case 4:
      return "/userconfig/current_config.json";
    case 5:
      return "/userconfig/work_info.json";
    default:
      return nullptr;
  }
}

bool known_type(std::uint8_t type) {
  return type == FILE_WRITE || type == FILE_READ || type == FILE_CHALLENGE ||
         type == FILE_AUTHENTICATE;
}

}  // namespace

void FileFrameParser::restart(std::uint8_t byte) {
  if (byte == kMagic[0]) {
    sum_ = byte;
    state_ = 1;
  } else {
    sum_ = 0;
    state_ = 0;
  }
}

std::optional<FileRequest> FileFrameParser::feed(std::uint8_t byte) {
  switch (state_) {
    case 0:
    case 1:
    case 2:
    case 3:
      if (byte != kMagic[static_cast<std::size_t>(state_)]) {
        restart(byte);
        return std::nullopt;
      }
      break;
    case 4:
      if (!known_type(byte)) return restart(byte), std::nullopt;
      type_ = byte;
      break;
    case 5:
      if (byte > kMaxItem) return restart(byte), std::nullopt;
      item_ = byte;
      break;
    case 6:
      length_ = byte;
      break;
    case 7:
      length_ = static_cast<std::uint16_t>(length_ | byte << 8);
      if (length_ > kFileMaxData) return restart(byte), std::nullopt;
      sum_ = static_cast<std::uint16_t>(sum_ + byte);
      data_.clear();
      index_ = 0;
      state_ = length_ == 0 ? 9 : 8;
      return std::nullopt;
    case 8:
      data_.push_back(byte);
      sum_ = static_cast<std::uint16_t>(sum_ + byte);
      if (++index_ == length_) {
        index_ = 0;
        state_ = 9;
      }
      return std::nullopt;
    case 9:
      if (byte != (sum_ & 0xFF)) return restart(byte), std::nullopt;
      state_ = 10;
      return std::nullopt;
    case 10: {
      if (byte != sum_ >> 8) return restart(byte), std::nullopt;
      FileRequest request{type_, item_, std::move(data_)};
      reset();
      return request;
    }
    default:
      reset();
      return std::nullopt;
  }
  sum_ = static_cast<std::uint16_t>(sum_ + byte);
  ++state_;
  return std::nullopt;
}

Bytes make_file_frame(std::uint8_t type, std::uint8_t item, ByteView data) {
  Bytes frame(kMagic.begin(), kMagic.end());
  frame.push_back(type);
  frame.push_back(item);
  frame.push_back(static_cast<std::uint8_t>(data.size()));
  frame.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  frame.insert(frame.end(), data.begin(), data.end());
  std::uint16_t sum = 0;
  for (const std::uint8_t byte : frame) sum = static_cast<std::uint16_t>(sum + byte);
  frame.push_back(static_cast<std::uint8_t>(sum));
  frame.push_back(static_cast<std::uint8_t>(sum >> 8));
  return frame;
}

FileChannel::~FileChannel() {
  link_ = nullptr;
  server_.reset();
  process_ = {};
}

int FileChannel::ft_file_init(std::uint16_t port) {
  process_ = start_thread("ft_file_process", [this](const std::stop_token& stop) {
    ft_file_protocol_process_task(stop);
  });
  server_ = SingleClientServer::open({
      .port = port,
      .name = "file",
      .on_data = [this](ByteView chunk) { ft_file_data_come(chunk); },
      .on_connect = [this] { ft_file_connect(); },
      .room = [this] { return room(); },
  });
  if (!server_) {
    QZ_LOG_ERROR("file_server_init error!");
    return -1;
  }
  link_ = server_.get();
  return 0;
}

std::size_t FileChannel::room() const {
  const std::lock_guard lock(ring_mutex_);
  return ring_.size() - count_;
}

void FileChannel::ft_file_data_come(ByteView chunk) {
  {
    const std::lock_guard lock(ring_mutex_);
    // The server reads no more than room() gave.
    for (const std::uint8_t byte : chunk.first(std::min(chunk.size(), ring_.size() - count_))) {
      ring_[(read_ + count_++) % ring_.size()] = byte;
    }
  }
  ring_filled_.notify_one();
}

void FileChannel::ft_file_connect() {
  {
    const std::lock_guard lock(ring_mutex_);
    read_ = 0;
    count_ = 0;
    restart_parser_ = true;
  }
  const std::lock_guard lock(auth_mutex_);
  challenge_.reset();
  authenticated_ = false;
}

void FileChannel::ft_file_protocol_process_task(const std::stop_token& stop) {
  QZ_LOG_INFO("ft_file_protocol_process_task running...");
  for (;;) {
    std::uint8_t byte = 0;
    {
      std::unique_lock lock(ring_mutex_);
      if (!ring_filled_.wait(lock, stop, [this] { return count_ > 0 || restart_parser_; })) return;
      if (std::exchange(restart_parser_, false)) parser_.reset();
      if (count_ == 0) continue;
      byte = ring_[read_];
      read_ = (read_ + 1) % ring_.size();
      --count_;
    }
    const std::optional<FileRequest> request = parser_.feed(byte);
    if (!request) continue;
    const std::optional<Bytes> answer = ft_file_parse(*request);
    SingleClientServer* const link = link_.load();
    if (answer && link) link->send_data(*answer);
  }
}

std::optional<Bytes> FileChannel::ft_file_parse(const FileRequest& request) {
  const std::uint8_t item = request.item;
  const char* path = item_path(item);
  switch (request.type) {
    case FILE_WRITE: {
      if (item == kItemNone) return make_file_frame(FILE_WRITE, item, {});
      static constexpr std::array<std::uint8_t, 1> kFailed = {0};
      if (!path) return make_file_frame(FILE_WRITE_FAILED, item, kFailed);
      const std::optional<std::string> plain = decrypt_comm(request.data);
      bool stored = false;
      if (plain && nlohmann::json::accept(*plain)) stored = replace_file(path, *plain);
      if (!stored) {
        QZ_LOG_ERROR("%s write failed!", path);
        return make_file_frame(FILE_WRITE_FAILED, item, kFailed);
      }
      return make_file_frame(FILE_WRITE_DONE, item, {});
    }
    case FILE_READ: {
      Bytes data;
      if (path) {
        const int size = file_to_encrypt_comm(path, data);
        if (size < 0) {
          QZ_LOG_ERROR("%s read failed: %d", path, size);
          return make_file_frame(FILE_READ, item, {});
        }
        return make_file_frame(FILE_READ_DATA, item, data);
      }
      bool authenticated = false;
      {
        const std::lock_guard lock(auth_mutex_);
        authenticated = authenticated_;
      }
      if (!authenticated || (item != kItemKey && item != kItemVector)) {
        return make_file_frame(FILE_READ, item, {});
      }
      std::array<std::uint8_t, kCommKeyBytes> key{};
      std::array<std::uint8_t, kCommIvBytes> vector{};
      const int size = item == kItemKey ? get_comm_aes_key(key) : get_comm_aes_iv(vector);
      if (size < 0) {
        QZ_LOG_ERROR("no communication key");
        return make_file_frame(FILE_READ, item, {});
      }
      const ByteView material = item == kItemKey ? ByteView(key) : ByteView(vector);
      Bytes answer = make_file_frame(FILE_READ_DATA, item, material);
      OPENSSL_cleanse(key.data(), key.size());
      OPENSSL_cleanse(vector.data(), vector.size());
      return answer;
    }
    case FILE_CHALLENGE:
    case FILE_AUTHENTICATE:
      return authenticate(request);
    default:
      return std::nullopt;
  }
}

Bytes FileChannel::authenticate(const FileRequest& request) {
  const std::lock_guard lock(auth_mutex_);
  if (request.type == FILE_CHALLENGE) {
    Bytes challenge(kChallengeBytes);
    if (secret_.empty() || RAND_bytes(challenge.data(), challenge.size()) != 1) {
      return make_file_frame(FILE_AUTH_REFUSED, request.item, {});
    }
    challenge_ = challenge;
    authenticated_ = false;
    return make_file_frame(FILE_CHALLENGE_DATA, request.item, challenge);
  }
  // A challenge serves one answer.
  const std::optional<Bytes> challenge = std::exchange(challenge_, std::nullopt);
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> expected{};
  unsigned size = 0;
  authenticated_ = !secret_.empty() && challenge && request.data.size() == kMacBytes &&
                   HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
                        challenge->data(), challenge->size(), expected.data(), &size) != nullptr &&
                   size == kMacBytes &&
                   CRYPTO_memcmp(expected.data(), request.data.data(), kMacBytes) == 0;
  if (!authenticated_) QZ_LOG_WARN("file channel client not authenticated");
  return make_file_frame(authenticated_ ? FILE_AUTHENTICATED : FILE_AUTH_REFUSED, request.item, {});
}

}  // namespace qz::ftest
