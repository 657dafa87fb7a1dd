#pragma once

// The GNSS set (14) and get (15) groups: subscriptions, masks, the base position, a receiver
// reset, the output routing and the RTK timeout.

#include <atomic>
#include <cstdint>
#include <optional>

#include "services/qz_ux/qzp/blocks.h"
#include "services/qz_ux/qzp/dispatcher.h"
#include "services/qz_ux/qzp_groups/subscriptions.h"

namespace qz::ux::qzp {

inline constexpr std::uint16_t kGnssSetGroup = 14;
inline constexpr std::uint16_t kGnssGetGroup = 15;

// The commands run on the event thread; the start-up reads the stored mask on the main thread.
class GnssGroup {
 public:
  GnssGroup(Device& device, Subscriptions& subscriptions)
      : device_(device), subscriptions_(subscriptions) {}

  // Loads the stored elevation mask. False when the settings are not open.
  bool gnss_config_init_angle_mask();

  std::optional<std::size_t> qz_cmd_one_gnss_set_parse(ByteView command, const Request& request);
  std::optional<std::size_t> qz_cmd_one_gnss_get_parse(ByteView command, const Request& request);

 private:
  void apply_subscriptions(const CommandBlocks& blocks, const Request& request);
  void apply_settings(const CommandBlocks& blocks, const Request& request);
  void subscribe(int io_id, gnss::DAT_ID id, std::uint32_t code, std::uint32_t serial);
  void set_answer(std::uint32_t serial, int io);
  void apply_routing(const Block& block, int io_id, const Request& request);

  void answer_get(const CommandBlocks& blocks, const Request& request);
  void get_gnss_info(gnss::DAT_ID id, const Request& request);

  Device& device_;
  Subscriptions& subscriptions_;

  std::atomic<std::int32_t> angle_mask_ = 15;  // degrees
  std::uint8_t dop_mask_ = 0;
  std::uint16_t diff_type_ = 7;
  std::uint32_t rtk_timeout_ = 0;  // as a client asked for it

  // The form of a record that a client subscribed last.
  bool used_posinfo_ = true;
  bool used_posinfo_extend_ = false;
  bool used_base_position_ = false;
  bool used_base_position_ex_ = true;
  bool used_svtrack_ = true;
  bool used_svtrack_ex_ = false;
  bool used_diffdata_ = false;
  bool used_pldx_ = false;
};

}  // namespace qz::ux::qzp
