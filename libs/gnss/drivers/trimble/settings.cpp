// The Trimble setting records: reference station, masks, satellites per constellation, SBAS,
// tracked signals, 1PPS and RTX, and the sequences that apply them all again.
#include <unistd.h>

#include <cstring>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/trimble/appfile.h"
#include "libs/gnss/drivers/trimble/trimble.h"

namespace qz::gnss {
namespace {

using trimble::AppFile;

constexpr int kPacketBytes = 512;

// The driver's own copy of what was asked for, separate from library().settings, which the apply
// functions below update after a success.
struct Settings {
  GNSS_BASE_SET_STRUCT base{};
  // Both masks travel in one record, so each setter needs the other's last value; until it is
  // given, 0 is sent.
  std::uint8_t elemask = 0;
  std::uint8_t pdopmask = 0;
  // Replaced after a complete success, unlike signal_tracking, which is stored before anything is
  // sent.
  GNSS_SATELLITE_ABLE_STRUCT satellite_able{};
  GNSS_SIGNAL_TRACKING_STRUCT signal_tracking{};
  // Whether a setting was ever given: their zero start values would switch every satellite and
  // signal off, so they are applied again only once given.
  bool satellites_given = false;  // sent successfully
  bool signals_asked = false;     // asked for, whether or not it reached the receiver
  bool signals_given = false;     // sent successfully, and so in the library's record
};

constexpr unsigned kRoverUnlogPauseMs = 1000;
constexpr unsigned kCom1PauseMs = 10;
constexpr unsigned kSettingPauseMs = 500;
constexpr std::uint8_t kMaxElevationMask = 90;

Settings& settings() {
  static Settings instance;
  return instance;
}

// Frames the record once and writes it `times` times, stopping at the first short write. Repeated
// records have 100 ms after each copy, so two copies add 200 ms. No answer is read: 0 means that
// the bytes were written, not that the receiver accepted them.
QZ_INT32 send(const AppFile& record, int times = 1) {
  std::uint8_t out[kPacketBytes] = {};
  QZ_INT32 length = 0;
  if (trimble_compages_package(APPFILE, record.data, record.n, out, &length) != 0) {
    GNSS_LOG(7, "trimble_compages_package err\n");
    return -1;
  }
  for (int i = 0; i < times; ++i) {
    if (gnss_uart_write(trimble_ports().fd_cmd, out, length) != length) {
      GNSS_LOG(7, "@ device_data_write err\n");
      return -1;
    }
    if (times > 1) gnss_sleep_ms(100);
  }
  return 0;
}

QZ_INT32 send_mask() {
  // The second byte of a setting record is the number of bytes behind it, here 8, and must change
  // with the fields. Elevation 10 and PDOP 6 give 1, 8, 10, 1, 6, 0, 0, 1, 0, 255.
  return send(AppFile().add({1, 8, settings().elemask, 1, settings().pdopmask, 0, 0, 1, 0, 255}));
}

// One byte per satellite: 0 when its bit is set (enabled), 1 when clear.
QZ_INT32 send_satellites(std::uint8_t type, int count, std::uint64_t mask) {
  AppFile record;
  record.add({type, static_cast<std::uint8_t>(count)});
  // Bit 0 is the first satellite, and bits from `count` up are ignored. For 7 satellites, mask 0x5
  // gives 0, 1, 0, 1, 1, 1, 1.
  for (int i = 0; i < count; ++i) record.add(static_cast<std::uint8_t>((mask >> i) & 1 ? 0 : 1));
  return send(record, 2);
}

// Exactly 1 counts as on, so another nonzero value selects `off`, unlike the tests against 0 used
// for some signals.
std::uint8_t pick(QZ_BOOL member, std::uint8_t on, std::uint8_t off) {
  return member == 1 ? on : off;
}

}  // namespace

QZ_INT32 qz_gnss_set_base_station_trimble(const GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr) return -1;
  // Stored before sending: the mode takes effect for correction subscriptions even when the write
  // fails.
  settings().base = *base;
  GNSS_LOG(4, "trimble set base position: b:%f l:%f h%f mode:%d\n", base->b, base->l, base->h,
           static_cast<int>(base->mode));
  AppFile record;
  // 89 covers the fields added below at their given widths: 2 + 8 + 24 + 5 + 20 + 1 + 16 + 10 + 1
  // + 2. Changing a width means changing this number.
  record.add({3, 89, 0, 0}).add_text("ZARPONAV", 8);
  record.add_double(base->b).add_double(base->l).add_double(base->h);
  record.add({0, 0, 0, '@', 'A'}).add_text("ZARPONAV", 20).add('B').add_text("ZARPONAV", 16);
  record.add_text("", 10).add('@');
  // Keeps 12 bits, sent high byte first. 4095 becomes 15 and 255, while 5000 is cut to 904 and
  // becomes 3 and 136.
  const std::uint16_t id = base->base_id & 0x0FFF;
  record.add({static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)});
  GNSS_LOG(4, "trimble set base position\n");
  return send(record, 2);
}

GNSS_BASE_MODE_ENUM trimble_base_mode() { return settings().base.mode; }

// Takes any value; the limit of 90 degrees is applied in apply_elemask. The value is stored first,
// so after a failed write it still goes out with the next mask record.
QZ_INT32 qz_gnss_set_uelemask_trimble(std::uint8_t elevation) {
  settings().elemask = elevation;
  return send_mask();
}

QZ_INT32 qz_gnss_set_updopmask_trimble(std::uint8_t pdop) {
  settings().pdopmask = pdop;
  return send_mask();
}

// Despite the names, a set bit enables a satellite in these functions, so a mask of 0 switches the
// whole constellation off.
QZ_INT32 trimble_set_disable_gpssv(std::uint32_t mask) { return send_satellites(6, 32, mask); }
QZ_INT32 trimble_set_disable_glnssv(std::uint32_t mask) { return send_satellites(55, 24, mask); }
// 63 entries are sent, so the top bit of the 64-bit mask has no effect.
QZ_INT32 trimble_set_disable_bdssv(std::uint64_t mask) { return send_satellites(80, 63, mask); }
QZ_INT32 trimble_set_disable_galileosv(std::uint64_t mask) { return send_satellites(79, 52, mask); }
QZ_INT32 trimble_set_disable_qzsssv(std::uint32_t mask) { return send_satellites(95, 10, mask); }
QZ_INT32 trimble_set_disable_irnsssv(std::uint32_t mask) { return send_satellites(100, 7, mask); }

QZ_INT32 trimble_set_disable_sbas_L1L5(QZ_BOOL sbasl1, QZ_BOOL sbasl5) {
  AppFile record;
  record.add({22, 44});
  // L1 decides and L5 adds to it: both give 5, L1 alone 3, and L5 without L1 gives 0. The 39
  // entries below follow L1 as well.
  record.add(static_cast<std::uint8_t>(sbasl1 == 0 ? 0 : sbasl5 != 0 ? 5 : 3));
  record.add({0, 0, 0, 0});
  for (int i = 0; i < 39; ++i) record.add(static_cast<std::uint8_t>(sbasl1 != 0 ? 1 : 0));
  return send(record, 2);
}

// The mask works as one switch: 0 turns SBAS off, and any other value leaves the choice to the two
// signal flags without picking single satellites.
QZ_INT32 trimble_set_disable_sbassv(QZ_BOOL sbas_l1, QZ_BOOL sbas_l5, std::uint64_t sbas_mask) {
  if (sbas_mask == 0) return trimble_set_disable_sbas_L1L5(0, 0);
  return trimble_set_disable_sbas_L1L5(sbas_l1, sbas_l5);
}

QZ_INT32 qz_gnss_set_satellite_able_trimble(const GNSS_SATELLITE_ABLE_STRUCT* able) {
  if (able == nullptr) {
    GNSS_LOG(7, "satellite_able is NULL!\n");
    return -1;
  }
  // Or-ing the results lets the remaining constellations be sent after one has failed, and a
  // single failure still makes the total nonzero.
  QZ_INT32 result = 0;
  result |= trimble_set_disable_gpssv(able->gps);
  result |= trimble_set_disable_glnssv(able->glonass);
  result |= trimble_set_disable_bdssv(able->bd);
  result |= trimble_set_disable_galileosv(able->galileo);
  result |= trimble_set_disable_qzsssv(able->qzss);
  result |= trimble_set_disable_irnsssv(able->irnss);
  // SBAS needs the signal choice too, so the last one asked for is used. The signal setter does
  // the reverse with the stored satellite mask, and whichever of the two comes later sends the
  // combined state.
  result |= trimble_set_disable_sbassv(settings().signal_tracking.sbal1,
                                       settings().signal_tracking.sbal5, able->sbas);
  if (result != 0) {
    GNSS_LOG(7, "set satelite able failed...\n");
    return result;
  }
  settings().satellite_able = *able;
  settings().satellites_given = true;
  return 0;
}

QZ_INT32 qz_gnss_set_signal_tracking_trimble(const GNSS_SIGNAL_TRACKING_STRUCT* track) {
  GNSS_LOG(4, "trimble_set_signal_tracking_status\n");
  if (track == nullptr) {
    GNSS_LOG(7, "pSigTrackStatus is NULL !\n");
    return -1;
  }
  // Stored and marked as asked before sending, so that the rover sequence can try again what did
  // not reach the receiver.
  settings().signal_tracking = *track;
  settings().signals_asked = true;
  const GNSS_SIGNAL_TRACKING_STRUCT& t = *track;
  // Entries not assigned below go out as 0: 20, 27 to 54 and 59.
  std::uint8_t value[62] = {};  // entries 1..61
  value[1] = static_cast<std::uint8_t>(t.gpsl1);
  value[2] = 1;
  value[3] = 1;
  value[4] = t.gpsl2e == 0 ? 0 : t.gpsl2eoption != 0 ? 1 : 33;
  value[5] = t.gpsl2c == 0 ? 0 : t.gpsl2coption != 0 ? 7 : 5;
  value[6] = t.gpsl5 == 0 ? 0 : t.gpsl5option != 0 ? 7 : 5;
  value[7] = static_cast<std::uint8_t>(t.glol1);
  value[8] = static_cast<std::uint8_t>(t.glol1p);
  value[9] = static_cast<std::uint8_t>(t.glol2);
  value[10] = t.glol2p == 0 ? 0 : t.glol2poption != 0 ? 1 : 33;
  // Off is not 0 for every entry: it is 0 here, 6 for the three entries that follow, 4 for entry
  // 24 and 14 for entry 55. A new signal therefore needs its own off value, not just the zero
  // fill.
  value[11] = pick(t.gale1, 15, 0);
  value[12] = pick(t.gale5a, 7, 6);
  value[13] = pick(t.gale5b, 7, 6);
  value[14] = pick(t.gale5c, 7, 6);
  value[15] = static_cast<std::uint8_t>(t.bdsb1);
  value[16] = static_cast<std::uint8_t>(t.bdsb2);
  value[17] = static_cast<std::uint8_t>(t.bdsb3);
  value[18] = static_cast<std::uint8_t>(t.qzsl1);
  value[19] = static_cast<std::uint8_t>(t.qzsl1sa);
  value[21] = pick(t.qzsl2c, 7, 6);
  value[22] = pick(t.qzsl5, 7, 6);
  value[23] = pick(t.qzslex, 7, 6);
  value[24] = t.glol3 == 0 ? 4 : t.glol3option != 0 ? 7 : 5;
  value[25] = pick(t.gale6, 7, 6);
  value[26] = pick(t.irnssl5, 7, 6);
  value[55] = pick(t.bdsb1c, 15, 14);
  value[56] = pick(t.bdsb2a, 7, 6);
  value[57] = 4;
  value[58] = 4;
  value[60] = static_cast<std::uint8_t>(t.bdsb2b);
  value[61] = 4;
  // Entry k is bytes 2k and 2k + 1 from the record type: a 0 and its value.
  AppFile record;
  // 122 is 61 entries of two bytes. Entry 1 stands at bytes 2 and 3, entry 61 at bytes 122 and
  // 123.
  record.add({76, 122});
  for (int k = 1; k <= 61; ++k) record.add({0, value[k]});
  // The record must reach the receiver: a failed write is reported, not dropped.
  const QZ_INT32 tracking = send(record);
  gnss_sleep_ms(100);
  // Sent even when the tracking record failed. Until a satellite setting has succeeded, the stored
  // mask is 0 and SBAS goes out as off.
  const QZ_INT32 sbas =
      trimble_set_disable_sbassv(t.sbal1, t.sbal5, settings().satellite_able.sbas);
  if (tracking != 0 || sbas != 0) return -1;
  settings().signals_given = true;
  return 0;
}

QZ_INT32 trimble_set_ppsenable(std::uint8_t state) {
  // The lowest bit alone counts: 3 enables the pulse, 2 disables it.
  return send(AppFile().add({9, 2, 2, static_cast<std::uint8_t>(state & 1)}));
}

// Enables or disables the pulse first and sets its output just when it is on. A failed first step
// does not hold back the second, but the result is then -1.
QZ_INT32 qz_gnss_set_1ppsctrl_trimble(std::uint8_t state) {
  QZ_INT32 result = 0;
  if (trimble_set_ppsenable(state) != 0) {
    GNSS_LOG(7, " @ trimble_set_ppenable failed...\n");
    result = -1;
  }
  if ((state & 1) != 0 && trimble_set_ppsout() != 0) {
    GNSS_LOG(7, " @ trimble_set_ppsout failed...\n");
    result = -1;
  }
  return result;
}

QZ_INT32 qz_gnss_set_RTX_trimble(std::uint8_t state) {
  // Exactly 1 switches RTX on; other values send 0.
  const std::uint8_t m = state == 1 ? 11 : 0;
  if (send(AppFile().add({46, 17, m, 0x6E, 0x40, 0x5C, 0x79, 0xD7, 0xE8, 0x04, 0xB0, 0x6E, 0, 0, 0,
                          0, 1, 0, 0x5A})) != 0) {
    return -1;
  }
  // Gives the receiver time to answer, so that the read below can take up to three bytes off the
  // command port before a later command looks for its own reply.
  gnss_sleep_ms(100);
  std::uint8_t reply[3];
  (void)::read(trimble_ports().fd_cmd, reply, sizeof reply);  // the reply is not examined
  return 0;
}

QZ_INT32 trimble_set_motion_kinematic() {
  GNSS_LOG(4, "trimble set kinematic \n");
  return send(AppFile().add({10, 1, 0}));
}

// Returns 0 when there is nothing to send, for an identifier outside the open range START to END
// as well as for a rate that is off. So 0 does not prove that a command went out.
QZ_INT32 trimble_set_auto_base_check_outmsg(std::uint32_t dat_id) {
  if (dat_id <= DAT_ID_START || dat_id >= DAT_ID_END) {
    GNSS_LOG(7, "err dat_id[%u]\n", dat_id);
    return 0;
  }
  const DAT_FRQ rate = stored_rate(static_cast<DAT_ID>(dat_id));
  if (rate <= DAT_FRQ_OFF) return 0;
  return trimble_set_outmsg_record(dat_id, rate);
}

namespace {

// These apply a setting as the library's own setters do: through this driver, and into the
// library's record of applied settings when that succeeded.
QZ_INT32 apply_elemask(std::uint8_t degrees) {
  // Refused before anything is sent or stored, so both the receiver and the records keep the
  // earlier mask.
  if (degrees > kMaxElevationMask) return -1;
  const QZ_INT32 result = qz_gnss_set_uelemask_trimble(degrees);
  if (result == 0) library().settings.elemask = degrees;
  return result;
}

QZ_INT32 apply_satellites(const GNSS_SATELLITE_ABLE_STRUCT& able) {
  // The caller may pass the driver's own stored struct, which the setter assigns to; the copy
  // keeps source and target apart.
  const GNSS_SATELLITE_ABLE_STRUCT copy = able;
  const QZ_INT32 result = qz_gnss_set_satellite_able_trimble(&copy);
  if (result == 0) library().settings.satable = copy;
  return result;
}

QZ_INT32 apply_signals(const GNSS_SIGNAL_TRACKING_STRUCT& track) {
  const GNSS_SIGNAL_TRACKING_STRUCT copy = track;
  const QZ_INT32 result = qz_gnss_set_signal_tracking_trimble(&copy);
  if (result == 0) library().settings.sigtrack = copy;
  return result;
}

QZ_INT32 apply_rtx(std::uint8_t enable) {
  const QZ_INT32 result = qz_gnss_set_RTX_trimble(enable);
  if (result == 0) library().settings.rtx_enable = enable;
  return result;
}

// The elevation mask, then the constellations twice, 500 ms apart.
bool apply_mask_and_satellites(std::uint8_t elemask, const GNSS_SATELLITE_ABLE_STRUCT& able) {
  bool ok = apply_elemask(elemask) == 0;
  gnss_sleep_ms(kSettingPauseMs);
  // Tests the driver's own flag, so satellites passed in by the all-parameter sequence are also
  // skipped until a satellite setting has once succeeded.
  if (!settings().satellites_given) return ok;
  // The call stands before `&& ok` so that it is made even after an earlier failure. The sequences
  // below are written the same way for the same reason.
  ok = apply_satellites(able) == 0 && ok;
  gnss_sleep_ms(kSettingPauseMs);
  return apply_satellites(able) == 0 && ok;
}

}  // namespace

// Brings the receiver to rover operation and then restores subscriptions, masks and signals, since
// the setup alone does not send them. Failed steps do not stop the sequence; they make the result
// -1.
QZ_INT32 qz_gnss_set_rover_station_trimble() {
  Settings& s = settings();
  // Set before the state is tested, so that correction subscriptions are refused from here on even
  // when the early return is taken.
  s.base.mode = GNSS_BASE_MODE__NONE;
  const TRIMBLE_GNSS_STATE state = trimble_gnss_state_get();
  GNSS_LOG(4, "gnss state is %d !\n", static_cast<int>(state));
  if (state == GNSS_ROVER_STATE) return 0;
  bool ok = trimble_set_unlogall() == 0;
  gnss_sleep_ms(kRoverUnlogPauseMs);
  // Closes and reopens the ports, so the settings that follow go out over the new command
  // descriptor.
  ok = qz_gnss_init_trimble(&library().board) == 0 && ok;
  ok = trimble_set_disable_com1() == 0 && ok;
  gnss_sleep_ms(kCom1PauseMs);
  trimble_check_and_set_request_data();
  ok = trimble_set_gsof_received_baseinfo(DAT_FRQ_5S) == 0 && ok;
  ok = apply_mask_and_satellites(s.elemask, s.satellite_able) && ok;
  // Uses "asked" and not "given", so a signal setting whose write failed earlier gets another try
  // here.
  if (s.signals_asked) ok = apply_signals(s.signal_tracking) == 0 && ok;
  if (!ok) GNSS_LOG(7, "trimble set rover failed...\n");
  return ok ? 0 : -1;
}

// Runs the setup first, then the station mode, and then the other settings. Each step is tried
// whatever became of those before it, and one failure is enough for -1.
QZ_INT32 qz_gnss_set_all_param_trimble(GNSS_SET_PARAM_INFO* para) {
  if (para == nullptr) return -1;
  bool ok = qz_gnss_init_trimble(&para->init_info) == 0;
  ok = trimble_set_disable_com1() == 0 && ok;
  gnss_sleep_ms(kCom1PauseMs);
  if (para->base_para.mode == GNSS_BASE_MODE__NONE) {
    // Unless the receiver is already a rover, this runs the whole setup once more and sends the
    // stored masks and signals; the values in `para` follow below and replace them.
    ok = qz_gnss_set_rover_station_trimble() == 0 && ok;
  } else {
    ok = qz_gnss_set_base_station_trimble(&para->base_para) == 0 && ok;
  }
  ok = apply_rtx(para->rtx_enable) == 0 && ok;
  ok = trimble_set_gsof_received_baseinfo(DAT_FRQ_5S) == 0 && ok;
  ok = apply_mask_and_satellites(para->elemask, para->satable) && ok;
  // The library's record holds signals only once they were sent successfully.
  if (settings().signals_given) ok = apply_signals(para->sigtrack) == 0 && ok;
  ok = qz_gnss_set_1ppsctrl_trimble(para->pps_state) == 0 && ok;
  // Comes after the station mode is stored, because that mode decides whether correction
  // subscriptions are sent or refused.
  trimble_check_and_set_request_data();
  if (!ok) GNSS_LOG(7, "trimble set all param failed...\n");
  return ok ? 0 : -1;
}

}  // namespace qz::gnss
