#include "services/qz_ux/qzp_groups/pushes.h"

#include <cmath>
#include <cstdio>

#include "framework/log/log.h"
#include "framework/util/nmea.h"
#include "libs/gnss/records/records.h"
#include "messages/tilt.h"
#include "services/qz_ux/qzp_groups/system_group.h"

namespace qz::ux::qzp {

using namespace gnss;

namespace {

constexpr std::uint16_t kGnssSendGroup = 16;
constexpr std::size_t kTimeFieldLimit = 12;
constexpr std::size_t kShortestSentence = 24;
constexpr std::uint32_t kMillisecondsPerSecond = 1000;
constexpr std::uint32_t kSvTrackEvery = 5;
constexpr std::uint32_t kTiltDead = 0xDEAD;
constexpr std::uint32_t kTiltReinitialiseBits = 0x2 | 0x80 | 0x100;

struct Sentence {
  std::uint16_t type;
  const char* name;
  DAT_ID id;
  enum class Rule { kTimeField, kCounted, kWhole } rule;
  std::size_t time_field = 0;
};

constexpr Sentence kSentences[] = {
    {NAV_UX_DATA_GGA, "gga", DAT_ID_GGA, Sentence::Rule::kTimeField},
    {NAV_UX_DATA_RMC, "rmc", DAT_ID_RMC, Sentence::Rule::kTimeField},
    {NAV_UX_DATA_GLL, "gll", DAT_ID_GLL, Sentence::Rule::kTimeField, 4},
    {NAV_UX_DATA_GST, "gst", DAT_ID_GST, Sentence::Rule::kTimeField},
    {NAV_UX_DATA_VTG, "vtg", DAT_ID_VTG, Sentence::Rule::kCounted},
    {NAV_UX_DATA_ZDA, "zda", DAT_ID_ZDA, Sentence::Rule::kTimeField},
    {NAV_UX_DATA_GBS, "gbs", DAT_ID_GBS, Sentence::Rule::kTimeField},
    {NAV_UX_DATA_GRS, "grs", DAT_ID_GRS, Sentence::Rule::kWhole},
    {NAV_UX_DATA_GSV, "gsv", DAT_ID_GSV, Sentence::Rule::kWhole},
    {NAV_UX_DATA_GSA, "gsa", DAT_ID_GSA, Sentence::Rule::kWhole},
};

std::uint8_t whole(float value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0.0F, 255.0F));
}

Bytes blh_040A(const DAT_STRUCT_BLH& blh) {
  Bytes data;
  BigEndianWriter(data)
      .write<double>(blh.b)
      .write<double>(blh.l)
      .write<double>(blh.h)
      .write<std::uint32_t>(blh.st);
  return data;
}

Bytes time_040B(const DAT_STRUCT_TIME& time) {
  Bytes data;
  BigEndianWriter(data).write<std::uint32_t>(time.week).write<std::uint32_t>(
      time.sec / kMillisecondsPerSecond);
  return data;
}

Bytes dop_040C(const DAT_STRUCT_DOP& dop) {
  Bytes data;
  BigEndianWriter(data)
      .write<float>(dop.pdop)
      .write<float>(dop.hdop)
      .write<float>(dop.vdop)
      .write<float>(dop.tdop);
  return data;
}

Bytes base_position_0464(const DAT_STRUCT_BASE_POSITION& base) {
  Bytes data;
  BigEndianWriter(data)
      .write<double>(base.x)
      .write<double>(base.y)
      .write<double>(base.z)
      .write<std::uint8_t>(0)
      .write<double>(0)
      .write<std::uint32_t>(0);
  return data;
}

// IRNSS satellites are not counted, so they fall off the end of the list.
Bytes sv_track_0468(const DAT_STRUCT_SV_TRACK& track) {
  const std::size_t count =
      std::min<std::size_t>(std::size_t{track.gps_num} + track.glo_num + track.bds_num +
                                track.sbas_num + track.galileo_num + track.qzss_num,
                            kMaxTrackedSatellites);
  Bytes data;
  BigEndianWriter out(data);
  out.write<std::uint16_t>(count).write<std::uint8_t>(0).write<std::uint8_t>(12);
  for (std::size_t i = 0; i < count; ++i) {
    const SV_INFO& sv = track.sv_info[i];
    out.write<std::uint8_t>(sv.prn)
        .write<std::uint8_t>(static_cast<std::uint8_t>(sv.type))
        .write<std::uint8_t>(static_cast<std::uint8_t>(std::min<std::uint32_t>(sv.elevation, 255)))
        .write<std::uint16_t>(sv.azimuth)
        .write<std::uint8_t>(sv.use != 0 ? 1 : 0);
    for (const float snr : {sv.L1, sv.L2, sv.L5, sv.B1C, sv.B2A})
      out.write<std::uint8_t>(whole(snr));
    out.write<std::uint8_t>(0);
  }
  return data;
}

Bytes posinfo_0430(const DAT_STRUCT_POSINFO& info) {
  Bytes data;
  BigEndianWriter out(data);
  out.write<double>(info.blh.b).write<double>(info.blh.l).write<double>(info.blh.h);
  out.write<std::uint32_t>(info.blh.st)
      .write<std::uint32_t>(info.time.week)
      .write<std::uint32_t>(info.time.sec / kMillisecondsPerSecond);
  for (const double value :
       {info.pre.xpre, info.pre.ypre, info.pre.vpre, info.pre.hpre, info.pre.rms}) {
    out.write<double>(value);
  }
  out.write<std::uint32_t>(static_cast<std::uint32_t>(info.lag)).write<std::uint32_t>(0);
  return data;
}

template <typename Record>
std::optional<Record> record_of(std::uint16_t type, ByteView payload) {
  auto record = record_from<Record>(payload);
  if (!record) QZ_LOG_WARN("nav record type %d of %zu bytes is too short", type, payload.size());
  return record;
}

}  // namespace

bool Pushes::vtg_passes() {
  const std::uint32_t every = subscriptions_.get_gnss_div(DAT_ID_VTG) / 10;
  if (every == 0) return false;
  vtg_counter_ = (vtg_counter_ + 1) % every;
  return vtg_counter_ == 0;
}

void Pushes::data_to_ux_cmd__reply_nmea__parser(std::uint16_t type, ByteView bytes) {
  const auto sentence_row = std::ranges::find(kSentences, type, &Sentence::type);
  if (sentence_row == std::end(kSentences)) {
    QZ_LOG_WARN("unknown nmea type");
    return;
  }
  const std::uint32_t code = subscriptions_.get_gnss_freq(sentence_row->id);
  if (code == DAT_FRQ_OFF) return;
  const std::string_view sentence = chars_of(bytes);
  bool passes = false;
  switch (sentence_row->rule) {
    case Sentence::Rule::kTimeField: {
      if (sentence.size() < kShortestSentence) return;
      const auto time =
          nmea_get_field_with_index(sentence, sentence_row->time_field, kTimeFieldLimit);
      passes = time && nmea_is_out_select_with_freq_time(*time, code);
      break;
    }
    case Sentence::Rule::kCounted:
      passes = vtg_passes();
      break;
    case Sentence::Rule::kWhole:
      passes = true;
      break;
  }
  if (!passes) return;
  QZ_LOG_DEBUG("nmea %s:%.*s", sentence_row->name, static_cast<int>(sentence.size()),
               sentence.data());
  device_.send(bytes, kIoWifi);
}

void Pushes::data_to_ux_cmd__reply_data__parser(std::uint16_t type, ByteView payload) {
  qz_cmd_one push{.serial = 0, .group = kGnssSendGroup};
  switch (type) {
    case NAV_UX_DATA_BLH: {
      const auto blh = record_of<DAT_STRUCT_BLH>(type, payload);
      if (!blh || static_cast<std::int64_t>(blh->second_of_week * 10) % 10 != 0) return;
      push.add(0x040A, blh_040A(*blh));
      break;
    }
    case NAV_UX_DATA_TIME: {
      const auto time = record_of<DAT_STRUCT_TIME>(type, payload);
      if (!time || time->sec % kMillisecondsPerSecond != 0) return;
      push.add(0x040B, time_040B(*time));
      break;
    }
    case NAV_UX_DATA_DOP: {
      const auto dop = record_of<DAT_STRUCT_DOP>(type, payload);
      if (!dop) return;
      push.add(0x040C, dop_040C(*dop));
      break;
    }
    case NAV_UX_DATA_BASE_POSITION: {
      const auto base = record_of<DAT_STRUCT_BASE_POSITION>(type, payload);
      if (!base) return;
      push.add(0x0464, base_position_0464(*base));
      break;
    }
    case NAV_UX_DATA_SV_TRACK: {
      const auto track = record_of<DAT_STRUCT_SV_TRACK>(type, payload);
      if (!track || sv_track_counter_++ % kSvTrackEvery != 0) return;
      sv_track_counter_ = 1;
      push.add(0x0468, sv_track_0468(*track));
      break;
    }
    case NAV_UX_DATA_POSINFO: {
      const auto info = record_of<DAT_STRUCT_POSINFO>(type, payload);
      if (!info) return;
      push.add(0x0430, posinfo_0430(*info));
      break;
    }
    case NAV_UX_DATA_IMU_CALIB_STATUS:
      calibration_line(payload);
      return;
    case NAV_UX_DATA_TILT_REPLY: {
      const auto reply = record_of<TILT_REPLY_STRUCT>(type, payload);
      if (!reply) return;
      device_.answer(SystemGroup::tilt_result_0318(*reply), kIoWifi, kPushRoom);
      paser_tiltmeasurement_status(reply->tiltmeasure);
      return;
    }
    default:
      return;
  }
  device_.answer(push, kIoWifi, kPushRoom);
}

void Pushes::calibration_line(ByteView payload) {
  const auto status = record_of<MSG_IMU_CALIB_STATUS>(NAV_UX_DATA_IMU_CALIB_STATUS, payload);
  if (!status) return;
  char line[256];
  const int length = std::snprintf(
      line, sizeof line,
      "vtp cal, send cal result lat=%lf lon=%lf alt=%lf titlt=%ffixType=%d accuracy=%f resdl=%f "
      "result=%d  inst_pitch_deg=%lf inst_roll_deg=%lf\n",
      status->lat_rtk, status->lon_rtk, status->alt_rtk, status->titlt, status->fixType,
      status->accuracy, status->resdl, status->result, status->install_err_x,
      status->install_err_y);
  if (length <= 0) return;
  device_.send_to_test_port(
      bytes_of(std::string_view(line, std::min<std::size_t>(length, sizeof line - 1))));
}

void Pushes::paser_tiltmeasurement_status(std::uint32_t word) {
  TiltStatus status = TiltStatus::kFault;
  if (word == 0) status = TiltStatus::kNormal;
  if (word == kTiltDead) status = TiltStatus::kDead;
  if (status == TiltStatus::kFault && (word == UINT32_MAX || (word & kTiltReinitialiseBits) != 0)) {
    QZ_LOG_INFO("tilt need reinitialize!");
  }
  if (tilt_status_ != status) tilt_status_ = status;
}

}  // namespace qz::ux::qzp
