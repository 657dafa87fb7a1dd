#pragma once

#include "services/qz_nav/receiver/driver.h"

namespace qz::nav {

// The receiver board, whatever its model. Thread-safe, with gnss_init called by one thread. Unless
// said otherwise the result is kOk or kErrFailed, the latter also while no driver has its ports
// open.
class Receiver {
 public:
  // Selects the driver and configures the board, in up to three attempts with a reset in between.
  Result gnss_init(const GNSS_DRIVER_INIT_STRUCT& setup);

  // Configures it again. kErrNotReady before gnss_init.
  Result gnss_base_config(unsigned command_com);

  Result gnss_send_data(ByteView corrections);
  Result gnss_user_config(GnssUserItem item, std::uint32_t value = 0);
  Result gnss_cfg_raw_send(ByteView command);
  Result gnss_reset();  // kOk without a driver
  Result gnss_factory_reset();
  Result gnss_request_data(unsigned com, GnssRequest kind);  // kErrBadArgument for an unknown kind

  // Empty until a version log has come.
  std::string gnss_model_get() const { return identity().model; }
  std::string gnss_version_get() const { return identity().version; }

 private:
  std::shared_ptr<ReceiverDriver> driver() const;
  void select(std::shared_ptr<ReceiverDriver> driver);
  ReceiverIdentity identity() const;

  template <typename Operation, typename... Arguments>
  Result call(Operation operation, Arguments... arguments) {
    const auto selected = driver();
    return selected && std::invoke(operation, *selected, arguments...) == kOk ? kOk : kErrFailed;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<ReceiverDriver> driver_;
};

}  // namespace qz::nav
