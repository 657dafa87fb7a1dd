#include "services/qz_ux/qzp/data_maps.h"

#include <algorithm>
#include <array>

namespace qz::ux::qzp {

using namespace gnss;

namespace {

constexpr std::array kDataTypes = std::to_array<DataType>({
    {1, DAT_ID_CMR},        {2, DAT_ID_CMR2},      {3, DAT_ID_SCMR},
    {4, DAT_ID_RTCM},       {5, DAT_ID_RTCMV3},    {6, DAT_ID_RTCMV32},
    {7, DAT_ID_RTD},        {8, DAT_ID_RTCA},      {9, DAT_ID_NOVATELX},
    {10, DAT_ID_RTCMV3X},   {101, DAT_ID_RAW},     {102, DAT_ID_EPH},
    {103, DAT_ID_BLH},      {104, DAT_ID_TIME},    {105, DAT_ID_DOP},
    {106, DAT_ID_SV_TRACK}, {107, DAT_ID_PRE},     {108, DAT_ID_BASE_POSITION},
    {109, DAT_ID_POSINFO},  {110, DAT_ID_GSENSOR}, {111, DAT_ID_STATIC_RECORD},
    {1001, DAT_ID_GGA},     {1002, DAT_ID_GSV},    {1003, DAT_ID_GSA},
    {1004, DAT_ID_GST},     {1005, DAT_ID_RMC},    {1006, DAT_ID_GLL},
    {1007, DAT_ID_VTG},     {1008, DAT_ID_ZDA},    {1009, DAT_ID_GRS},
    {1010, DAT_ID_PJK},     {1011, DAT_ID_PJT},    {1012, DAT_ID_ADV},
    {1013, DAT_ID_GBS},     {1014, DAT_ID_HDT},    {1015, DAT_ID_AVR},
    {1016, DAT_ID_BPQ},     {1017, DAT_ID_GGK},    {1018, DAT_ID_VGK},
    {1019, DAT_ID_VHD},     {1020, DAT_ID_ROT},    {1025, DAT_ID_GPPOS},
});
static_assert(kDataTypes.size() == 42);

}  // namespace

DAT_FRQ qzp_frq_to_interval_frq(std::uint32_t code) {
  if (code <= DAT_FRQ_1M) return static_cast<DAT_FRQ>(code);
  if (code == 16) return DAT_FRQ_5M;
  if (code == 17) return DAT_FRQ_10M;
  return DAT_FRQ_END;
}

DAT_ID qzpdataid2intervalid(std::uint32_t qzp_id) {
  if (qzp_id >= 1 && qzp_id <= 7) return static_cast<DAT_ID>(qzp_id);
  if (qzp_id == 8 || qzp_id == 9) return static_cast<DAT_ID>(qzp_id + 1);
  if (qzp_id >= 10 && qzp_id <= 43) return static_cast<DAT_ID>(qzp_id + 2);
  return DAT_ID_START;
}

DAT_ID qzpdataid2intervalid_ex(std::uint32_t qzp_type) {
  const auto found = std::ranges::find(kDataTypes, qzp_type, &DataType::qzp_type);
  return found == kDataTypes.end() ? DAT_ID_START : found->dat_id;
}

// The correction formats whose protocol id differs from the library's; the rest up to 7 agree.
struct Format {
  std::uint32_t qzp_id;
  DAT_ID dat_id;
};
constexpr Format kRenumberedFormats[] = {
    {8, DAT_ID_RTD}, {9, DAT_ID_RTCA}, {10, DAT_ID_NOVATELX}, {12, DAT_ID_RTCMV3X}};

DAT_ID qzp_diff_data_id_to_interval_id(std::uint32_t qzp_id) {
  if (qzp_id == 0 || (qzp_id >= DAT_ID_CMR && qzp_id <= DAT_ID_RTCMV32)) {
    return static_cast<DAT_ID>(qzp_id);
  }
  const auto found = std::ranges::find(kRenumberedFormats, qzp_id, &Format::qzp_id);
  return found == std::end(kRenumberedFormats) ? DAT_ID_AUTO_DIFF : found->dat_id;
}

std::uint32_t interval_id__to_qzp_diff_data_id(std::uint32_t dat_id) {
  if (dat_id == 0 || (dat_id >= DAT_ID_CMR && dat_id <= DAT_ID_RTCMV32)) return dat_id;
  const auto found = std::ranges::find(kRenumberedFormats, dat_id, &Format::dat_id);
  return found == std::end(kRenumberedFormats) ? 1 : found->qzp_id;
}

std::span<const DataType> qzp_data_types() { return kDataTypes; }

}  // namespace qz::ux::qzp
