#pragma once

// Private to the link layer.

#include <array>
#include <mutex>
#include <thread>

#include "framework/link/mcc.h"

namespace qz {

// The slots and the epoll thread. A link may call in while it holds its own lock; the instance
// never calls a link while it holds the slots' lock.
class mcc_instance {
 public:
  mcc_instance(UniqueFd epoll, UniqueFd wake);
  ~mcc_instance();

  MccLink add_link(mcc_link_cfg config);
  void free_slot(unsigned index);

  // epoll_ctl for a slot's descriptor.
  bool control(int operation, unsigned index, const UniqueFd& fd, std::uint32_t events);

 private:
  void run(const std::stop_token& stop);
  MccLink link_at(unsigned index);

  const UniqueFd epoll_;
  const UniqueFd wake_;
  std::mutex mutex_;
  std::array<MccLink, kMccMaxLinks> slots_;
  std::jthread thread_;
};

}  // namespace qz
