#include "services/qz_ux/qzp_groups/gnss_group.h"

#include <vector>

#include "framework/log/log.h"
#include "services/qz_ux/qzp/data_maps.h"

namespace qz::ux::qzp {

using namespace gnss;

namespace {

constexpr std::uint16_t kCommonRate = 0x0403, kIoId = 0x0404, kDiffType = 0x0405;
constexpr std::uint16_t kSvTrack = 0x040D, kSvTrackEx = 0x0468;
constexpr std::uint16_t kBasePosition = 0x040F, kBasePositionEx = 0x0464;
constexpr std::uint16_t kPosInfo = 0x0410, kPosInfoEx = 0x0430, kGSensor = 0x0411;
constexpr std::uint16_t kRetransmitted = 0x0427, kPldx = 0x042A, kRawImu = 0x042B;
constexpr std::uint16_t kPdopMask = 0x0450, kAngleMask = 0x0451, kBase = 0x0452;
constexpr std::uint16_t kCleanGnss = 0x0453, kRouting = 0x0458, kDataConfigList = 0x045A;
constexpr std::uint16_t kReset = 0x045B, kBaseEx = 0x0465, kRtkTimeout = 0x046A;
constexpr std::uint8_t kCleanAll = 255;
constexpr std::int32_t kRtkTimeoutLong = 300, kRtkTimeoutShort = 20;  // seconds

// The subscription blocks in the order in which a command applies them, with their outputs.
struct Output {
  std::uint16_t block;
  DAT_ID id;
};
constexpr Output kOutputs[] = {
    {0x0406, DAT_ID_RAW},
    {0x0407, DAT_ID_EPH},
    {0x0408, DAT_ID_GGA},
    {0x0409, DAT_ID_GSV},
    {0x040A, DAT_ID_BLH},
    {0x040B, DAT_ID_TIME},
    {0x040C, DAT_ID_DOP},
    {kSvTrack, DAT_ID_SV_TRACK},
    {kSvTrackEx, DAT_ID_SV_TRACK},
    {0x040E, DAT_ID_PRE},
    {kBasePosition, DAT_ID_BASE_POSITION},
    {kBasePositionEx, DAT_ID_BASE_POSITION},
    {0x0431, DAT_ID_POSVCV},
    {kPosInfo, DAT_ID_POSINFO},
    {kPosInfoEx, DAT_ID_POSINFO},
    {kGSensor, DAT_ID_GSENSOR},
    {0x041B, DAT_ID_MAGNETOMETER},
    {0x0412, DAT_ID_GSA},
    {0x0413, DAT_ID_GST},
    {0x0414, DAT_ID_RMC},
    {0x0415, DAT_ID_GLL},
    {0x0416, DAT_ID_VTG},
    {0x0417, DAT_ID_ZDA},
    {0x0418, DAT_ID_GRS},
    {0x041D, DAT_ID_GBS},
    {0x0469, DAT_ID_GPPOS},
    {kRetransmitted, DAT_ID_RETRNS_DIFF},
    {kPldx, DAT_ID_PLDX},
    {kRawImu, DAT_ID_RAW_IMU},
};

// Accepted and without effect here.
constexpr std::uint16_t kIgnoredRates[] = {0x0419, 0x041A, 0x041C, 0x041E, 0x041F, 0x0420,
                                           0x0421, 0x0422, 0x0423, 0x0424, 0x0429};

bool fits_observation_list(ByteView data) {
  constexpr std::size_t kMaxEntries = 20, kHead = 10, kEntry = 20;
  const std::size_t a = data[8], n = data[9];
  return n <= kMaxEntries && a <= kMaxEntries && a >= n && kHead + n * kEntry <= data.size();
}

bool fits_parameter_set(ByteView data) {
  constexpr std::size_t kCount = 140, kHead = 144;
  return data.size() == kHead + load_be<std::uint32_t>(&data[kCount]);
}

std::vector<BlockRule> set_rules() {
  std::vector<BlockRule> rules = {
      exactly(kCommonRate, 2, "gnss freq"),
      exactly(kIoId, 2, "gnss io id"),
      exactly(kDiffType, 2, "gnss diff output type"),
      exactly(kPdopMask, 1, "gnss pdop mask"),
      exactly(kAngleMask, 1, "gnss angle mask"),
      exactly(kBase, 26, "gnss base position"),
      exactly(kCleanGnss, 0, "gnss clean"),
      exactly(0x0454, 0, "gnss 0454"),
      exactly(0x0455, 20, "gnss 0455"),
      {0x0457, "gnss observation list", 10, 410, fits_observation_list},
      exactly(kRouting, 6, "gnss output"),
      exactly(kReset, 1, "search reset extend"),
      exactly(kBaseEx, 39, "gnss base position ex"),
      at_least(0x0466, 144, "gnss parameter set", fits_parameter_set),
      exactly(0x0467, 64, "gnss 0467"),
      at_least(kRtkTimeout, 8, "gnss rtk timeout"),
  };
  for (const Output& output : kOutputs) rules.push_back(exactly(output.block, 2, "gnss dat"));
  for (const std::uint16_t id : kIgnoredRates) rules.push_back(exactly(id, 2, "gnss dat"));
  return rules;
}

std::vector<BlockRule> get_rules() {
  std::vector<BlockRule> rules = {exactly(kIoId, 2, "gnss io id")};
  for (const std::uint16_t id : {kDiffType,
                                 std::uint16_t{0x0406},
                                 std::uint16_t{0x0407},
                                 std::uint16_t{0x0408},
                                 std::uint16_t{0x0409},
                                 std::uint16_t{0x040A},
                                 std::uint16_t{0x040B},
                                 std::uint16_t{0x040C},
                                 kSvTrack,
                                 kSvTrackEx,
                                 std::uint16_t{0x040E},
                                 kPosInfo,
                                 kPosInfoEx,
                                 kPdopMask,
                                 kAngleMask,
                                 kBase,
                                 kBaseEx,
                                 kDataConfigList,
                                 kRtkTimeout,
                                 kBasePosition,
                                 std::uint16_t{0x0431},
                                 std::uint16_t{0x0455},
                                 std::uint16_t{0x0456},
                                 std::uint16_t{0x0457},
                                 std::uint16_t{0x0459}}) {
    rules.push_back(exactly(id, 0, "gnss get"));
  }
  return rules;
}

std::uint16_t u16_of(const Block& block) { return load_be<std::uint16_t>(block.data.data()); }

bool is_on(std::uint32_t code) { return code != DAT_FRQ_START && code != DAT_FRQ_OFF; }

Bytes zeros(std::size_t count) { return Bytes(count, 0); }

}  // namespace

bool GnssGroup::gnss_config_init_angle_mask() {
  const auto mask = device_.gnss_setting(GnssSetting::kAngleMask);
  if (!mask) {
    QZ_LOG_ERROR("gnss_config_init_angle_mask error");
    return false;
  }
  angle_mask_ = *mask;
  return true;
}

std::optional<std::size_t> GnssGroup::qz_cmd_one_gnss_set_parse(ByteView command,
                                                                const Request& request) {
  static const std::vector<BlockRule> kRules = set_rules();
  const auto blocks = walk_command(command, kRules);
  if (!blocks) return std::nullopt;
  for (const Block& block : blocks->blocks) {
    QZ_LOG_DEBUG("sub gnss all uComSn=0x%04X uCmdId=0x%04X", request.serial, block.id);
  }
  apply_subscriptions(*blocks, request);
  apply_settings(*blocks, request);
  return blocks->consumed;
}

void GnssGroup::subscribe(int io_id, DAT_ID id, std::uint32_t code, std::uint32_t serial) {
  subscriptions_.qzp_to_ui_cmd__sub_gnss_data__parser({.io_id = io_id, .data_id = id, .code = code},
                                                      serial);
}

void GnssGroup::apply_subscriptions(const CommandBlocks& blocks, const Request& request) {
  const int io_id = blocks.has(kIoId) ? u16_of(*blocks.last(kIoId)) : request.io;
  std::optional<std::uint32_t> common;
  if (const Block* block = blocks.last(kCommonRate)) common = u16_of(*block);

  // The two forms of the base position share one rate, that of the later block.
  const Block* base = blocks.last(kBasePosition);
  const Block* base_ex = blocks.last(kBasePositionEx);
  const Block* base_rate =
      base && (!base_ex || base->data.data() > base_ex->data.data()) ? base : base_ex;

  for (const Output& output : kOutputs) {
    const Block* block = blocks.last(output.block);
    if (block == nullptr) continue;
    const bool shared_base = output.block == kBasePosition || output.block == kBasePositionEx;
    std::uint32_t code = common.value_or(u16_of(shared_base ? *base_rate : *block));
    switch (output.block) {
      case kSvTrack:
        used_svtrack_ = common || is_on(code);
        if (used_svtrack_) used_svtrack_ex_ = false;
        break;
      case kSvTrackEx:
        used_svtrack_ex_ = common || is_on(code);
        if (used_svtrack_ex_) used_svtrack_ = false;
        break;
      case kBasePosition:
        used_base_position_ = true;
        used_base_position_ex_ = false;
        break;
      case kBasePositionEx:
        used_base_position_ = false;
        used_base_position_ex_ = true;
        break;
      case kPosInfo:
      case kPosInfoEx:
        code = qzp_frq_to_interval_frq(code);
        if (common) {
          common = code;
        } else if (output.block == kPosInfo) {
          used_posinfo_ = is_on(code);
          if (used_posinfo_) used_posinfo_extend_ = false;
        } else {
          used_posinfo_extend_ = is_on(code);
          if (used_posinfo_extend_) used_posinfo_ = false;
        }
        break;
      case kRetransmitted:
        if (common) break;
        used_diffdata_ = code >= 2;
        code = used_diffdata_ ? 3U : static_cast<std::uint32_t>(qzp_frq_to_interval_frq(code));
        break;
      case kPldx:
      case kRawImu:
        if (common) break;
        code = qzp_frq_to_interval_frq(code);
        if (output.block == kPldx) used_pldx_ = code > 1;
        break;
      default:
        break;
    }
    if (output.block == kGSensor) {
      subscribe(io_id, DAT_ID_GSENSOR, code, kGSensor);
      subscribe(io_id, DAT_ID_TILT_PROGRESS, code, 0x0426);
      subscribe(io_id, DAT_ID_CALI_SAMPLE, code, 0x0425);
    } else {
      subscribe(io_id, output.id, code, output.block);
    }
  }
}

void GnssGroup::set_answer(std::uint32_t serial, int io) {
  device_.answer(result_answer(kGnssSetGroup, serial), io);
}

void GnssGroup::apply_settings(const CommandBlocks& blocks, const Request& request) {
  const int io = request.io;
  const int io_id = blocks.has(kIoId) ? u16_of(*blocks.last(kIoId)) : io;
  if (const Block* block = blocks.last(kDiffType)) {
    const std::uint16_t type = u16_of(*block);
    subscribe(io_id, qzp_diff_data_id_to_interval_id(type), DAT_FRQ_1HZ, request.serial);
    diff_type_ = type;
    set_answer(kDiffType, io);
  }
  if (const Block* block = blocks.last(kPdopMask)) {
    dop_mask_ = block->data[0];
    set_answer(kPdopMask, io);
  }
  if (const Block* block = blocks.last(kAngleMask)) {
    const std::int32_t mask = block->data[0];
    QZ_LOG_INFO("set angle_mask 2, qzpMsgIO=%d, IO_ID__WIFI=%d angleMask=%d", io, kIoWifi, mask);
    angle_mask_ = mask;
    device_.set_gnss_setting(GnssSetting::kAngleMask, mask);
    device_.to_nav(NAV_UX_CMD_ANGLE_MASK, record_bytes(mask));
    set_answer(kAngleMask, kIoWifi);
  }
  for (const std::uint16_t id : {kBase, kBaseEx}) {
    if (!blocks.has(id)) continue;
    QZ_LOG_INFO("set base_pos qzpMsgIO=%d uComSn=0x%04X", io, id);
    set_answer(id, io);
  }
  for (const std::uint16_t id : {kCleanGnss, kReset}) {
    const Block* block = blocks.last(id);
    if (block == nullptr) continue;
    const std::uint8_t flag = id == kReset ? block->data[0] : kCleanAll;
    QZ_LOG_INFO("set clean_gnss 2, qzpMsgIO=%d, IO_ID__WIFI=%d flag=0x%02X", io, kIoWifi, flag);
    device_.to_nav(NAV_UX_CMD_RESET_EPHEM, record_bytes(flag));
    set_answer(id, io);
  }
  if (const Block* block = blocks.last(kRouting)) {
    if (u16_of(*block) == io_id) return;
    apply_routing(*block, io_id, request);
  }
  if (const Block* block = blocks.last(kRtkTimeout)) {
    rtk_timeout_ = load_be<std::uint32_t>(block->data.data());
    QZ_LOG_INFO("set rtk time out =%u", rtk_timeout_);
    const std::int32_t seconds = rtk_timeout_ != 0 ? kRtkTimeoutLong : kRtkTimeoutShort;
    device_.set_gnss_setting(GnssSetting::kRtkTimeout, seconds);
    device_.to_nav(NAV_UX_CMD_RTK_TIMEOUT, record_bytes(seconds));
    set_answer(kRtkTimeout, io);
  }
}

void GnssGroup::apply_routing(const Block& block, int io_id, const Request& request) {
  const std::uint16_t port = u16_of(block);
  const std::uint16_t code = load_be<std::uint16_t>(&block.data[4]);
  if (port == 0) {
    for (const DAT_ID id :
         {DAT_ID_RTK, DAT_ID_RADIO, DAT_ID_GSM, DAT_ID_WIFI, DAT_ID_BT, DAT_ID_BT}) {
      subscribe(io_id, id, code, request.serial);
    }
    return;
  }
  DAT_ID id = DAT_ID_START;
  switch (port) {
    case 6:
      id = DAT_ID_RTK;
      break;
    case 5:
      id = DAT_ID_RADIO;
      break;
    case 20:
      id = DAT_ID_GSM;
      break;
    case 17:
      id = DAT_ID_WIFI;
      break;
    case 4:
      id = DAT_ID_BT;
      break;
    default:
      break;
  }
  subscribe(io_id, id, code, request.serial);
}

std::optional<std::size_t> GnssGroup::qz_cmd_one_gnss_get_parse(ByteView command,
                                                                const Request& request) {
  static const std::vector<BlockRule> kRules = get_rules();
  const auto blocks = walk_command(command, kRules);
  if (!blocks) return std::nullopt;
  for (const Block& block : blocks->blocks) {
    QZ_LOG_DEBUG("qzp gnss all cmd uComSn=0x%04X uCmdId=0x%04X", request.serial, block.id);
  }
  answer_get(*blocks, request);
  return blocks->consumed;
}

void GnssGroup::get_gnss_info(DAT_ID id, const Request& request) {
  QZ_LOG_INFO("get gnss info dataID=%d qzpMsgIO=0x%04X uComSn=0x%04X", id, request.io,
              request.serial);
  qz_cmd_one answer{.serial = request.serial, .group = kGnssGetGroup};
  Bytes no_data;
  BigEndianWriter(no_data).write<std::uint32_t>(0);
  switch (id) {
    case DAT_ID_RAW:
      answer.add(0x0406, no_data);
      break;
    case DAT_ID_EPH:
      answer.add(0x0407, no_data);
      break;
    case DAT_ID_GGA:
      answer.add(0x0408, no_data);
      break;
    case DAT_ID_GSV:
      answer.add(0x0409, no_data);
      break;
    case DAT_ID_BLH:
      answer.add(0x040A, zeros(28));
      break;
    case DAT_ID_TIME:
      answer.add(0x040B, zeros(8));
      break;
    case DAT_ID_DOP:
      answer.add(0x040C, zeros(16));
      break;
    case DAT_ID_SV_TRACK:
      answer.add(kSvTrack, zeros(8));
      break;
    case DAT_ID_PRE:
      answer.add(0x040E, zeros(24));
      break;
    case DAT_ID_POSINFO:
      if (used_posinfo_extend_) {
        answer.add(kPosInfoEx, zeros(84));
      } else if (used_posinfo_) {
        answer.add(kPosInfo, zeros(64));
      }
      break;
    case DAT_ID_POSVCV:
      answer.add(0x0431, zeros(38));
      break;
    default:
      break;
  }
  device_.answer(answer, kIoWifi);
}

void GnssGroup::answer_get(const CommandBlocks& blocks, const Request& request) {
  const int io = request.io;
  const auto reply = [&](std::uint16_t id, Bytes data, std::uint32_t serial) {
    device_.answer(qz_cmd_one{.serial = serial, .group = kGnssGetGroup}.add(id, std::move(data)),
                   io);
  };
  const auto u16 = [](std::uint16_t value) {
    Bytes data;
    BigEndianWriter(data).write<std::uint16_t>(value);
    return data;
  };
  if (blocks.has(kDiffType)) reply(kDiffType, u16(7), request.serial);
  constexpr Output kInfo[] = {
      {0x0406, DAT_ID_RAW}, {0x0407, DAT_ID_EPH},        {0x0408, DAT_ID_GGA},
      {0x0409, DAT_ID_GSV}, {0x040A, DAT_ID_BLH},        {0x040B, DAT_ID_TIME},
      {0x040C, DAT_ID_DOP}, {kSvTrack, DAT_ID_SV_TRACK}, {kSvTrackEx, DAT_ID_SV_TRACK},
      {0x040E, DAT_ID_PRE}, {kPosInfo, DAT_ID_POSINFO},  {kPosInfoEx, DAT_ID_POSINFO}};
  for (const Output& info : kInfo) {
    if (!blocks.has(info.block)) continue;
    if (info.block == kPosInfoEx) QZ_LOG_INFO("get posinfo ex 2");
    get_gnss_info(info.id, request);
  }
  if (blocks.has(kPdopMask)) reply(kPdopMask, Bytes{dop_mask_}, request.serial);
  if (blocks.has(kAngleMask)) {
    reply(kAngleMask, Bytes{static_cast<std::uint8_t>(angle_mask_.load())}, kAngleMask);
  }
  if (blocks.has(kBase)) {
    Bytes data;
    BigEndianWriter(data).write<std::uint16_t>(1).zeros(24);
    reply(kBase, std::move(data), request.serial);
  }
  if (blocks.has(kBaseEx)) {
    Bytes data;
    BigEndianWriter(data).write<std::uint16_t>(1).zeros(24 + 2 + 8 + 4);
    reply(kBaseEx, std::move(data), request.serial);
  }
  if (blocks.has(kDataConfigList)) {
    const int io_id = blocks.has(kIoId) ? u16_of(*blocks.last(kIoId)) : io;
    QZ_LOG_INFO("get data config list io_id=%d qzpMsgIO=%d", io_id, io);
    reply(kDataConfigList, subscriptions_.data_config_list(static_cast<std::uint16_t>(io_id)),
          request.serial);
  }
  if (blocks.has(kRtkTimeout)) {
    Bytes data;
    BigEndianWriter(data).write<std::uint32_t>(rtk_timeout_).write<std::uint32_t>(0);
    reply(kRtkTimeout, std::move(data), request.serial);
  }
}

}  // namespace qz::ux::qzp
