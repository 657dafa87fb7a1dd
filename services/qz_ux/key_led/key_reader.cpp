#include "services/qz_ux/key_led/key_reader.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>

#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz::ux {
namespace {

constexpr int kMaxEvents = 10;
constexpr std::chrono::milliseconds kWaitSlice{200};  // so that a stop is seen

}  // namespace

void KeyTable::add(std::uint32_t code, std::uint32_t long_press_us) {
  const std::lock_guard lock(mutex_);
  keys_.push_back({.code = code, .long_press_us = std::max(long_press_us, kMinLongPressUs)});
}

const KeyTable::Key* KeyTable::key_info_get(std::uint32_t code) const {
  for (const Key& key : keys_) {
    if (key.code == code) return &key;
  }
  return nullptr;
}

KeyTable::Key* KeyTable::find(std::uint32_t code) {
  return const_cast<Key*>(std::as_const(*this).key_info_get(code));
}

void KeyTable::press(std::uint32_t code) {
  const std::lock_guard lock(mutex_);
  if (Key* key = find(code); key && !key->pressed) {
    key->pressed = true;
    key->hold = 0;
  }
}

void KeyTable::release(std::uint32_t code) {
  std::unique_lock lock(mutex_);
  Key* key = find(code);
  if (!key || !key->pressed) return;
  key->pressed = false;
  const bool short_press = std::uint64_t{key->hold} * kTickUs < key->long_press_us;
  lock.unlock();
  if (short_press && callback_) callback_(code, KeyEvent::kShortPress);
}

void KeyTable::tick() {
  std::vector<std::uint32_t> long_presses;
  {
    const std::lock_guard lock(mutex_);
    for (Key& key : keys_) {
      if (!key.pressed) continue;
      if (std::uint64_t{++key.hold} * kTickUs < key.long_press_us) continue;
      key.pressed = false;
      long_presses.push_back(key.code);
    }
  }
  for (const std::uint32_t code : long_presses) {
    if (callback_) callback_(code, KeyEvent::kLongPress);
  }
}

KeyReader::~KeyReader() = default;

Result KeyReader::key_app_init(const cfg_json_handle* config) {
  std::uint32_t long_press_us = KeyTable::kMinLongPressUs;
  if (config) {
    QZ_LOG_INFO("key cfg param from cfgFile");
    const auto count = cfg_json_get_integer<std::uint32_t>(*config, "key.num");
    if (count == devices_.size()) {
      long_press_us = cfg_json_get_integer<std::uint32_t>(*config, "key.longPressTime");
    } else {
      QZ_LOG_ERROR("cfgFile key num error! keyNum=[%u, %zu]", count, devices_.size());
      config = nullptr;
    }
  }
  if (!config) QZ_LOG_INFO("key cfg param from code");
  table_.set_callback(
      [this](std::uint32_t code, KeyEvent event) { key_app_event_handler(code, event); });
  return key_init(long_press_us);
}

Result KeyReader::key_init(std::uint32_t long_press_us) {
  epoll_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_) {
    QZ_LOG_ERROR("key epoll create failed!");
    return kErrFailed;
  }
  for (const Device& device : devices_) {
    table_.add(device.code, long_press_us);
    UniqueFd node(::open(device.node.c_str(), O_RDONLY | O_CLOEXEC));
    if (!node) {
      QZ_LOG_ERROR("key open failed! nodeName: %s", device.node.c_str());
      continue;
    }
    epoll_event interest{.events = EPOLLIN, .data = {.fd = node.get()}};
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, node.get(), &interest) != 0) {
      QZ_LOG_ERROR("key epoll_ctl add error!");
    }
    nodes_.push_back(std::move(node));
  }
  listen_task_ = start_thread("keyListen", [this](std::stop_token stop) { listen(stop); });
  monitor_task_ = start_thread("keyMonitor", [this](std::stop_token stop) {
    while (sleep_unless_stopped(stop, std::chrono::microseconds(KeyTable::kTickUs))) table_.tick();
  });
  QZ_LOG_INFO("key init ok");
  return kOk;
}

void KeyReader::listen(const std::stop_token& stop) {
  std::array<epoll_event, kMaxEvents> ready;
  while (!stop.stop_requested()) {
    const int count =
        ::epoll_wait(epoll_.get(), ready.data(), kMaxEvents, static_cast<int>(kWaitSlice.count()));
    if (count < 0) {
      if (errno == EINTR) continue;
      QZ_LOG_ERROR("epoll wait error!");
      sleep_unless_stopped(stop, std::chrono::seconds(1));
      continue;
    }
    for (int i = 0; i < count; ++i) {
      input_event event{};
      if (::read(ready[i].data.fd, &event, sizeof event) != sizeof event) {
        QZ_LOG_ERROR("key event read error!");
        continue;
      }
      if (event.type != EV_KEY) continue;
      QZ_LOG_INFO("key fd=%u, ev.type=%u, ev.code=%u, ev.value=%u", ready[i].data.fd, event.type,
                  event.code, static_cast<unsigned>(event.value));
      if (event.value == 1) table_.press(event.code);
      if (event.value == 0) table_.release(event.code);
    }
  }
}

void KeyReader::key_app_event_handler(std::uint32_t code, KeyEvent event) {
  const std::lock_guard lock(mutex_);
  const auto device = std::ranges::find(devices_, code, &Device::code);
  if (device == devices_.end()) {
    QZ_LOG_ERROR("key device match failed! keyCode=%u", code);
    return;
  }
  if (event == KeyEvent::kShortPress) {
    device->status = kShort;
    QZ_LOG_INFO("key pressed, keyCode=%u", code);
  } else {
    device->status = kLong;
    QZ_LOG_INFO("key long pressed, keyCode=%u", code);
  }
}

int KeyReader::key_status_detect(std::uint32_t code, int status) {
  const std::lock_guard lock(mutex_);
  const auto device = std::ranges::find(devices_, code, &Device::code);
  if (device == devices_.end()) {
    QZ_LOG_ERROR("key status get failed! keyCode=%u", code);
    return 2;
  }
  if (device->status != status) return 0;
  device->status = kNone;
  return 1;
}

}  // namespace qz::ux
