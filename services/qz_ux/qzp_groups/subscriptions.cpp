#include "services/qz_ux/qzp_groups/subscriptions.h"

#include <algorithm>
#include <optional>

#include "framework/log/log.h"
#include "services/qz_ux/qzp/data_maps.h"

namespace qz::ux::qzp {

using namespace gnss;

namespace {

struct Rate {
  std::uint32_t code;
  std::uint32_t divider;
  std::initializer_list<std::string_view> times;
};

const Rate kRates[] = {
    {DAT_FRQ_10HZ, 10, {".00", ".10", ".20", ".30", ".40", ".50", ".60", ".70", ".80", ".90"}},
    {DAT_FRQ_5HZ, 20, {".00", ".20", ".40", ".60", ".80"}},
    {DAT_FRQ_2HZ, 50, {".00", ".50"}},
    {DAT_FRQ_1HZ, 100, {".00"}},
    {DAT_FRQ_2S, 200, {"0.00", "2.00", "4.00", "6.00", "8.00"}},
    {DAT_FRQ_5S, 500, {"0.00", "5.00"}},
};

const Rate* rate_of_code(std::uint32_t code) {
  const auto found = std::ranges::find(kRates, code, &Rate::code);
  return found == std::end(kRates) ? nullptr : found;
}

// The outputs whose rate is stored.
std::optional<GnssSetting> stored_setting(DAT_ID id) {
  switch (id) {
    case DAT_ID_POSINFO:
      return GnssSetting::kPosDiv;
    case DAT_ID_GGA:
      return GnssSetting::kGgaDiv;
    case DAT_ID_RMC:
      return GnssSetting::kRmcDiv;
    case DAT_ID_GLL:
      return GnssSetting::kGllDiv;
    case DAT_ID_GST:
      return GnssSetting::kGstDiv;
    case DAT_ID_VTG:
      return GnssSetting::kVtgDiv;
    case DAT_ID_ZDA:
      return GnssSetting::kZdaDiv;
    case DAT_ID_GBS:
      return GnssSetting::kGbsDiv;
    case DAT_ID_GRS:
      return GnssSetting::kGrsDiv;
    case DAT_ID_GSV:
      return GnssSetting::kGsvDiv;
    case DAT_ID_GSA:
      return GnssSetting::kGsaDiv;
    default:
      return std::nullopt;
  }
}

// These are sent whole or not at all, once a second.
bool is_on_or_off(DAT_ID id) { return id == DAT_ID_GSV || id == DAT_ID_GSA || id == DAT_ID_GRS; }

}  // namespace

std::uint32_t freq_to_div(std::uint32_t code) {
  const Rate* rate = rate_of_code(code);
  return rate == nullptr ? 0 : rate->divider;
}

std::uint32_t div_to_freq(std::uint32_t divider) {
  const auto found = std::ranges::find(kRates, divider, &Rate::divider);
  return found == std::end(kRates) ? std::uint32_t{DAT_FRQ_OFF} : found->code;
}

bool nmea_is_out_select_with_freq_time(std::string_view time, std::uint32_t code) {
  const Rate* rate = rate_of_code(code);
  return rate != nullptr && std::ranges::any_of(rate->times, [&](std::string_view pattern) {
           return time.find(pattern) != std::string_view::npos;
         });
}

Subscriptions::Subscriptions(Device& device) : device_(device) { codes_[0] = DAT_FRQ_OFF; }

void Subscriptions::gnss_config_init_freq() {
  QZ_LOG_INFO("get gnss config start");
  for (std::size_t id = 0; id < kEntries; ++id) {
    const auto setting = stored_setting(static_cast<DAT_ID>(id));
    if (!setting) continue;
    const auto divider = device_.gnss_setting(*setting).value_or(0);
    codes_[id] = div_to_freq(static_cast<std::uint32_t>(divider));
  }
  QZ_LOG_INFO("get gnss config end");
}

void Subscriptions::qzp_to_ui_cmd__sub_gnss_data__parser(const Subscription& request,
                                                         std::uint32_t serial) {
  QZ_LOG_INFO("sub gnss data io_id=%d dat_id=%d frq=%u", request.io_id, request.data_id,
              request.code);
  std::uint32_t code = request.code;
  if (is_on_or_off(request.data_id) && code != DAT_FRQ_OFF && code != DAT_FRQ_1HZ) {
    code = DAT_FRQ_1HZ;
  }
  const std::uint32_t divider = freq_to_div(code);
  if (const auto setting = stored_setting(request.data_id)) {
    device_.set_gnss_setting(*setting, static_cast<std::int32_t>(divider));
  }
  if (request.data_id == DAT_ID_POSINFO) {
    device_.to_nav(NAV_UX_CMD_POS_DIV, record_bytes(static_cast<std::int32_t>(divider)));
  }
  if (request.data_id < kEntries) codes_[request.data_id] = code;
  device_.answer(result_answer(14, serial), kIoWifi);
}

Bytes Subscriptions::data_config_list(std::uint16_t io_id) const {
  Bytes data;
  BigEndianWriter out(data);
  out.write<std::uint16_t>(io_id).write<std::uint16_t>(qzp_data_types().size());
  for (const DataType& type : qzp_data_types()) {
    out.write<std::uint16_t>(type.qzp_type)
        .write<std::uint16_t>(static_cast<std::uint16_t>(get_gnss_freq(type.dat_id)));
  }
  return data;
}

std::uint32_t Subscriptions::get_gnss_freq(std::uint16_t data_id) const {
  return data_id < kEntries ? codes_[data_id].load() : std::uint32_t{DAT_FRQ_OFF};
}

}  // namespace qz::ux::qzp
