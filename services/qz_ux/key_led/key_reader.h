#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/config/cfg_json.h"
#include "framework/util/unique_fd.h"

namespace qz::ux {

enum class KeyEvent { kShortPress = 0, kLongPress = 1 };

// Presses and releases of keys, and the 50 ms ticks that make a held key a long press. A key held
// for its long-press time gives one long press and nothing at the release.
class KeyTable {
 public:
  static constexpr std::size_t kMaxKeys = 10;
  static constexpr std::uint32_t kMinLongPressUs = 3'000'000;
  static constexpr std::uint32_t kTickUs = 50'000;
  using Callback = std::function<void(std::uint32_t code, KeyEvent event)>;

  struct Key {
    std::uint32_t code = 0;
    std::uint32_t long_press_us = kMinLongPressUs;  // raised to the minimum
    bool pressed = false;
    std::uint32_t hold = 0;  // ticks
  };

  void add(std::uint32_t code, std::uint32_t long_press_us);
  void set_callback(Callback callback) { callback_ = std::move(callback); }
  const Key* key_info_get(std::uint32_t code) const;

  void press(std::uint32_t code);
  void release(std::uint32_t code);
  void tick();

 private:
  Key* find(std::uint32_t code);

  std::mutex mutex_;
  std::vector<Key> keys_;
  Callback callback_;
};

// The key reader of the service, which the service does not start: the power key is read by the
// power service. One row, the power key (116) of /dev/input/event2, whose last press waits in its
// status until key_status_detect takes it.
class KeyReader {
 public:
  enum Status : int { kNone = 0, kShort = 1, kLong = 2 };

  ~KeyReader();

  // With `config`, "key.num" and "key.longPressTime" from it; otherwise, or when they are unfit,
  // one key with a 3 s long press.
  Result key_app_init(const cfg_json_handle* config);
  // 2 when no row has the code; 1 when the row's status is `status`, which is then cleared; else 0.
  int key_status_detect(std::uint32_t code, int status);
  void key_app_event_handler(std::uint32_t code, KeyEvent event);

  KeyTable& table() { return table_; }

 private:
  struct Device {
    std::uint32_t code;
    std::string node;
    int status = kNone;
  };

  Result key_init(std::uint32_t long_press_us);
  void listen(const std::stop_token& stop);

  std::mutex mutex_;
  std::vector<Device> devices_{{116, "/dev/input/event2"}};
  KeyTable table_;
  UniqueFd epoll_;
  std::vector<UniqueFd> nodes_;
  std::jthread listen_task_;
  std::jthread monitor_task_;
};

}  // namespace qz::ux
