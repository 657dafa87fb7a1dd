#pragma once

// Which outputs of the receiver the clients have subscribed, and at what rate.

#include <array>
#include <atomic>
#include <cstdint>

#include "libs/gnss/core/types.h"
#include "services/qz_ux/qzp_groups/device.h"

namespace qz::ux::qzp {

// The output interval, in units of 10 ms, of the rates that have one; 0 for the others.
std::uint32_t freq_to_div(std::uint32_t code);
// The rate of an interval; DAT_FRQ_OFF for one that is none of theirs.
std::uint32_t div_to_freq(std::uint32_t divider);

// Whether a sentence time ("hhmmss.ss") is one that the rate passes.
bool nmea_is_out_select_with_freq_time(std::string_view time, std::uint32_t code);

struct Subscription {
  int io_id = 0;
  gnss::DAT_ID data_id = gnss::DAT_ID_START;
  std::uint32_t code = 0;
};

// The rate of each data id. Written by the event thread, read by the link to qz_nav.
class Subscriptions {
 public:
  explicit Subscriptions(Device& device);

  // Reloads the stored rates.
  void gnss_config_init_freq();

  // Stores the rate, saves the stored ones, and answers with the serial number.
  void qzp_to_ui_cmd__sub_gnss_data__parser(const Subscription& request, std::uint32_t serial);

  // The data-configuration list for a get.
  Bytes data_config_list(std::uint16_t io_id) const;

  std::uint32_t get_gnss_freq(std::uint16_t data_id) const;
  std::uint32_t get_gnss_div(std::uint16_t data_id) const {
    return freq_to_div(get_gnss_freq(data_id));
  }

 private:
  static constexpr std::size_t kEntries = 82;

  Device& device_;
  std::array<std::atomic<std::uint32_t>, kEntries> codes_{};
};

}  // namespace qz::ux::qzp
