#include "framework/link/mcc_instance.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include "framework/link/mcc_link.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz {
namespace {

// The epoll entry that ends the wait when the instance is destroyed.
constexpr unsigned kWakeIndex = kMccMaxLinks;

}  // namespace

mcc_instance::mcc_instance(UniqueFd epoll, UniqueFd wake)
    : epoll_(std::move(epoll)), wake_(std::move(wake)) {
  control(EPOLL_CTL_ADD, kWakeIndex, wake_, EPOLLIN);
  thread_ = start_thread("mccEpoll", [this](std::stop_token stop) { run(stop); });
}

mcc_instance::~mcc_instance() {
  thread_.request_stop();
  ::eventfd_write(wake_.get(), 1);
  thread_.join();
  for (unsigned index = 0; index < kMccMaxLinks; ++index) {
    if (const MccLink link = link_at(index)) link->release();
  }
}

MccLink mcc_instance::add_link(mcc_link_cfg config) {
  const std::lock_guard lock(mutex_);
  for (unsigned index = 0; index < kMccMaxLinks; ++index) {
    if (slots_[index]) continue;
    return slots_[index] = std::make_shared<mcc_link>(*this, index, std::move(config));
  }
  QZ_LOG_ERROR("exceed mcc link max(%u)", kMccMaxLinks);
  return nullptr;
}

void mcc_instance::free_slot(unsigned index) {
  const std::lock_guard lock(mutex_);
  slots_[index].reset();
}

bool mcc_instance::control(int operation, unsigned index, const UniqueFd& fd,
                           std::uint32_t events) {
  epoll_event entry{.events = events, .data = {.u32 = index}};
  return ::epoll_ctl(epoll_.get(), operation, fd.get(), &entry) == 0;
}

MccLink mcc_instance::link_at(unsigned index) {
  const std::lock_guard lock(mutex_);
  return index < kMccMaxLinks ? slots_[index] : nullptr;
}

// Level-triggered with one read per link and round, so that a flood on one link starves no other.
void mcc_instance::run(const std::stop_token& stop) {
  std::array<epoll_event, kMccMaxLinks + 1> events;
  while (!stop.stop_requested()) {
    const int count =
        ::epoll_wait(epoll_.get(), events.data(), events.size(), mcc_link::kQuietTime.count());
    for (int i = 0; i < count; ++i) {
      if (const MccLink link = link_at(events[i].data.u32)) link->on_ready(events[i].events);
    }
    for (unsigned index = 0; index < kMccMaxLinks; ++index) {
      if (const MccLink link = link_at(index)) link->skip_false_start_if_quiet();
    }
  }
}

MccInstance mcc_instance_create() {
  UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
  if (!epoll || !wake) {
    QZ_LOG_ERROR("mcc instance create failed: %m");
    return nullptr;
  }
  return std::make_shared<mcc_instance>(std::move(epoll), std::move(wake));
}

MccLink mcc_link_init(const MccInstance& instance, mcc_link_cfg config) {
  return instance ? instance->add_link(std::move(config)) : nullptr;
}

}  // namespace qz
