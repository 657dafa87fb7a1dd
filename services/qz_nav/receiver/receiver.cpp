#include "services/qz_nav/receiver/receiver.h"

#include "framework/log/log.h"

namespace qz::nav {
namespace {

constexpr int kConfigAttempts = 3;

// `step` and `attempt` are how the log calls the whole and one try.
Result configure(ReceiverDriver& driver, unsigned command_com, const char* step,
                 const char* attempt) {
  for (int failures = 1; driver.config(command_com) != kOk; ++failures) {
    if (failures == kConfigAttempts) return kErrFailed;
    QZ_LOG_ERROR("gnss %s failed %d times! reset and cfg again", attempt, failures);
    if (driver.reset() != kOk) {
      QZ_LOG_ERROR("gnss reset failed! gnss %s failed!", step);
      return kErrFailed;
    }
  }
  QZ_LOG_INFO("gnss %s ok", step);
  return kOk;
}

}  // namespace

const GNSS_OPERATION_STRUCT* gnss_operation_match(std::uint32_t type) {
  for (const auto* model : {&um980_operation_get(), &m720_operation_get()}) {
    if (model->type == type) return model;
  }
  return nullptr;
}

Result Receiver::gnss_init(const GNSS_DRIVER_INIT_STRUCT& setup) {
  const GNSS_OPERATION_STRUCT* model = gnss_operation_match(setup.type);
  auto selected = driver();
  if (!selected || &selected->model() != model) {
    select(nullptr);
    selected = model ? std::make_shared<ReceiverDriver>(*model) : nullptr;
  }
  if (!selected) {
    QZ_LOG_ERROR("gnss operation get failed! type=%u", setup.type);
    return kErrFailed;
  }
  if (selected->init(setup) != kOk) {
    QZ_LOG_ERROR("gnss init failed!");
    return kErrFailed;
  }
  select(selected);
  if (selected->set_nav_sys_model(setup.navSysModel) != kOk) return kErrFailed;
  return configure(*selected, setup.command_com, "init", "config");
}

Result Receiver::gnss_base_config(unsigned command_com) {
  const auto selected = driver();
  if (selected) return configure(*selected, command_com, "base config", "base config");
  QZ_LOG_ERROR("gnss not init!");
  return kErrNotReady;
}

Result Receiver::gnss_send_data(ByteView corrections) {
  return call(&ReceiverDriver::send_data, corrections);
}

Result Receiver::gnss_user_config(GnssUserItem item, std::uint32_t value) {
  return call(&ReceiverDriver::user_config, item, value);
}

Result Receiver::gnss_cfg_raw_send(ByteView command) {
  return call(&ReceiverDriver::cfg_raw_send, command);
}

Result Receiver::gnss_reset() {
  if (!driver() || call(&ReceiverDriver::reset) == kOk) return kOk;
  QZ_LOG_ERROR("gnss reset failed!");
  return kErrFailed;
}

Result Receiver::gnss_factory_reset() { return call(&ReceiverDriver::factory_reset); }

Result Receiver::gnss_request_data(unsigned com, GnssRequest kind) {
  if (kind != GNSS_REQUEST_EPHEMERIS) return kErrBadArgument;
  return call(&ReceiverDriver::request_ephemerides, com);
}

std::shared_ptr<ReceiverDriver> Receiver::driver() const {
  const std::lock_guard lock(mutex_);
  return driver_;
}

void Receiver::select(std::shared_ptr<ReceiverDriver> driver) {
  const std::lock_guard lock(mutex_);
  driver_.swap(driver);
}

ReceiverIdentity Receiver::identity() const {
  const auto selected = driver();
  return selected ? selected->identity() : ReceiverIdentity{};
}

}  // namespace qz::nav
