// The library's operations: the brand table, the dispatch to the selected driver and the record
// of the settings it accepted.
#include <cstring>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/recording.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/drivers/novatel/novatel.h"
#include "libs/gnss/drivers/septentrio/septentrio.h"
#include "libs/gnss/drivers/trimble/trimble.h"
#include "libs/gnss/drivers/unicore/unicore.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"
#include "libs/gnss/drivers/v318/v318.h"
#include "libs/gnss/drivers/zarpo/zarpo.h"

namespace qz::gnss {
namespace {

constexpr std::uint32_t kAnyBoard = GNSS_BOARD_TYPE__END;
constexpr std::uint8_t kMaxElevationMask = 90;
constexpr std::uint8_t kMaxPdopMask = 100;

// One brand driver: its operations, receive steps and splitter.
struct Driver {
  const GNSS_INTERFACE_STRUCT* table;
  QZ_INT32 (*receive)();
  QZ_INT32 (*receive_second)();  // null for brands with one port
  void (*split)();
  void (*prepare)() = nullptr;  // before the driver's own set-up
};

// The support recording switch, read once a start.
void read_record_switch() { get_save_dat_config__septentrio_x5(kRecordSwitchPath); }

struct BrandRow {
  OEM_TYPE oem;
  std::uint32_t board;  // kAnyBoard matches every board
  Driver driver;
};

// First match wins.
constexpr BrandRow kBrands[] = {
    {OEM_TYPE_TRIMBLE,
     kAnyBoard,
     {&s_gnss_interface_trimble, trimble_set_data_recv, nullptr, gnss_data_process_trimble}},
    {OEM_TYPE_NOVATEL,
     kAnyBoard,
     {&s_gnss_interface_novatel, novatel_set_data_recv, nullptr, gnss_data_process_novatel}},
    {OEM_TYPE_UNICORE,
     GNSS_BOARD_TYPE__UM980,
     {&s_gnss_interface_unicore_n4, unicore_n4_set_data_recv, unicore_n4_set_data_recv2,
      gnss_data_process_unicore_n4}},
    {OEM_TYPE_UNICORE,
     kAnyBoard,
     {&s_gnss_interface_unicore, unicore_set_data_recv, unicore_set_data_recv2,
      gnss_data_process_unicore}},
    {OEM_TYPE_ZARPO,
     GNSS_BOARD_TYPE__V318,
     {&s_gnss_interface_zarpo_v318, zarpo_v318_set_data_recv, zarpo_v318_set_data_recv2,
      gnss_data_process_zarpo_v318}},
    {OEM_TYPE_ZARPO,
     GNSS_BOARD_TYPE__V318R,
     {&s_gnss_interface_zarpo_v318r, zarpo_v318r_set_data_recv, zarpo_v318r_set_data_recv2,
      gnss_data_process_zarpo_v318r}},
    {OEM_TYPE_ZARPO,
     kAnyBoard,
     {&s_gnss_interface_zarpo, zarpo_set_data_recv, nullptr, gnss_data_process_zarpo}},
    {OEM_TYPE_SEPTENTRIO,
     GNSS_BOARD_TYPE__SEPT_X5,
     {&s_gnss_interface_septentrio_x5, septentrio_x5_set_data_recv, septentrio_x5_set_data_recv2,
      gnss_data_process_septentrio_x5, read_record_switch}},
};

struct Dispatch {
  Driver driver{};
};

Dispatch& dispatch() {
  static Dispatch instance;
  return instance;
}

const BrandRow* brand_of(OEM_TYPE oem, std::uint32_t board) {
  for (const BrandRow& row : kBrands) {
    if (row.oem == oem && (row.board == kAnyBoard || row.board == board)) return &row;
  }
  return nullptr;
}

// The selected table, or null before qz_gnss_init has finished.
const GNSS_INTERFACE_STRUCT* driver() {
  return library().ready.load(std::memory_order_acquire) ? dispatch().driver.table : nullptr;
}

bool valid_id(std::uint32_t id) { return id > DAT_ID_START && id < DAT_ID_END; }
bool valid_rate(std::uint32_t rate) { return rate > DAT_FRQ_START && rate < DAT_FRQ_END; }

void store_subscription(const GNSS_SUB_DAT_INFO& info) {
  GNSS_SUB_DAT_INFO& entry = library().settings.subdatinfo[info.datid];
  entry.datid = info.datid;
  entry.datfrq = info.datfrq;
  entry.datmask = info.datmask;
  entry.nmea_type_enum = info.nmea_type_enum;
}

// Bytes not yet dealt with, in both buffers; compaction keeps the count.
std::uint64_t undecoded() {
  std::uint64_t count = 0;
  for (const auto* buffer : {library().primary.get(), library().second.get()}) {
    if (buffer != nullptr) count += buffer->end() - buffer->committed();
  }
  return count;
}

// A splitter pass ends at a failed frame or a false start, and the frames behind it wait for the
// next pass. Fed one chunk per decode step, a stream with more false starts than chunks (raw
// observations are full of bytes that look like an RTCM 2 preamble) would then fall ever further
// behind until the buffer overflows and is dropped. So the step repeats the pass while it makes
// progress; it stops at an incomplete frame or when the data runs out.
void split_until_settled(const Driver& selected) {
  for (std::uint64_t before = undecoded();;) {
    selected.split();
    const std::uint64_t after = undecoded();
    if (after >= before || after < 3) return;
    before = after;
  }
}

}  // namespace

extern "C" {

QZ_INT32 qz_gnss_init(GNSS_BASIC_INIT_INFO* pbasicinfo) {
  if (pbasicinfo == nullptr) return -1;
  Library& lib = library();
  lib.ready.store(false, std::memory_order_release);
  lib.board = *pbasicinfo;
  lib.primary = std::make_unique<ReceiveBuffer>();
  lib.second.reset();
  gnss_rtcm_list_init();
  const BrandRow* row = brand_of(pbasicinfo->oemtype, pbasicinfo->boardtype);
  if (row == nullptr || row->driver.table == nullptr) {
    GNSS_LOG(kLogError, "not support oem type[ %u ]\n", pbasicinfo->oemtype);
    GNSS_LOG(kLogError, "gnss interface init failed...\n");
    return -1;
  }
  if (row->driver.receive_second != nullptr) lib.second = std::make_unique<ReceiveBuffer>();
  dispatch().driver = row->driver;
  if (row->driver.prepare != nullptr) row->driver.prepare();
  lib.settings.base_para.mode = GNSS_BASE_MODE__NONE;
  lib.settings.init_info = *pbasicinfo;
  // The driver's own set-up may fail; its settings can be applied again later.
  if (row->driver.table->qz_gnss_init(pbasicinfo) != 0) {
    GNSS_LOG(kLogError, "gnss oemtype[ %u ] set init failed...\n", pbasicinfo->oemtype);
  } else {
    GNSS_LOG(kLogInfo, "gnss init finished...\n");
  }
  lib.ready.store(true, std::memory_order_release);
  return 0;
}

QZ_INT32 qz_gnss_reset(GNSS_RESET_TYPE type) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_reset(type);
  if (result == 0) {
    GNSS_LOG(kLogError, "gnss reset finished...\n");
  } else {
    GNSS_LOG(kLogError, "gnss reset failed...\n");
  }
  return result;
}

QZ_INT32 qz_gnss_set_subdat_log(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) {
    GNSS_LOG(kLogError, "input parameter err as null pointer\n");
    return -1;
  }
  if (!valid_id(info->datid) || !valid_rate(info->datfrq)) {
    GNSS_LOG(kLogError, "err dat_id[ %u ] or err dat_frq[ %u ]\n", info->datid, info->datfrq);
    return -1;
  }
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  if (table->qz_gnss_set_subdat_log(info) != 0) {
    GNSS_LOG(kLogError, "gnss set sub data log id[ %u ] frq[ %u ] failed ...\n", info->datid,
             info->datfrq);
    return -1;
  }
  store_subscription(*info);
  return 0;
}

QZ_INT32 qz_gnss_get_subdat_log(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr || !valid_id(info->datid)) {
    GNSS_LOG(kLogError, "err dat_id[%u]\n", info ? info->datid : 0u);
    return -1;
  }
  info->datfrq = library().settings.subdatinfo[info->datid].datfrq;
  return 0;
}

QZ_INT32 qz_gnss_set_getdat_log(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) {
    GNSS_LOG(kLogError, "device_set_getdat_log@get_dat == NULL\n");
    return -1;
  }
  switch (info->datid) {
    case DAT_ID_SV_TRACK:
    case DAT_ID_BLH:
    case DAT_ID_PRE:
    case DAT_ID_TIME:
    case DAT_ID_POSINFO:
    case DAT_ID_DOP:
      return 0;
    default:
      break;
  }
  // The table has an entry for every valid id only.
  if (!valid_id(info->datid)) {
    GNSS_LOG(kLogError, "err dat_id[%u]\n", info->datid);
    return -1;
  }
  const DAT_FRQ stored = library().settings.subdatinfo[info->datid].datfrq;
  if (stored >= DAT_FRQ_50HZ && stored <= DAT_FRQ_1HZ) return 0;
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  GNSS_SUB_DAT_INFO request{info->datid, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  const QZ_INT32 result = table->qz_gnss_set_subdat_log(&request);
  if (result == 0) store_subscription(request);
  return result;
}

QZ_INT32 qz_gnss_set_uelemask(QZ_UINT8 degrees) {
  if (degrees > kMaxElevationMask) {
    GNSS_LOG(kLogDebug, "uelemask err [ %u ]\n", degrees);
    return -1;
  }
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_uelemask(degrees);
  if (result == 0) library().settings.elemask = degrees;
  GNSS_LOG(kLogInfo, "gnss set elemask [ %u ] finished...\n", degrees);
  return result;
}

QZ_INT32 qz_gnss_set_updopmask(QZ_UINT8 mask) {
  if (mask > kMaxPdopMask) {
    GNSS_LOG(kLogError, " updopmask err [ %u ]\n", mask);
    return -1;
  }
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_updopmask(mask);
  if (result == 0) library().settings.pdopmask = mask;
  GNSS_LOG(kLogInfo, "gnss set pdopmask [ %u ] finished...\n", mask);
  return result;
}

QZ_INT32 qz_gnss_set_1ppsctrl(QZ_UINT8 enable) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_1ppsctrl(enable);
  library().settings.pps_state = result == 0 ? enable : 0;
  GNSS_LOG(kLogInfo, "gnss 1pps control [ %u ] finished...\n", enable);
  return result;
}

QZ_INT32 qz_gnss_set_satellite_able(GNSS_SATELLITE_ABLE_STRUCT* able) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || able == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_satellite_able(able);
  if (result == 0) library().settings.satable = *able;
  GNSS_LOG(kLogInfo, "gnss set satelite finished...\n");
  return result;
}

QZ_INT32 qz_gnss_set_signal_tracking(GNSS_SIGNAL_TRACKING_STRUCT* tracking) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || tracking == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_signal_tracking(tracking);
  if (result == 0) library().settings.sigtrack = *tracking;
  GNSS_LOG(kLogInfo, "gnss set signal tracking  finished...\n");
  return result;
}

QZ_INT32 qz_gnss_set_base_station(GNSS_BASE_SET_STRUCT* base) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || base == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_base_station(base);
  if (result == 0) library().settings.base_para = *base;
  GNSS_LOG(kLogInfo, "gnss set base station finished [ %f ] [ %f ] [ %f ]...\n", base->b, base->l,
           base->h);
  return result;
}

QZ_INT32 qz_gnss_set_rover_station() {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_rover_station();
  if (result == 0) {
    GNSS_LOG(kLogDebug, "set rover station ok...\n");
    library().settings.base_para.mode = GNSS_BASE_MODE__NONE;
    qz_gnss_close_diff_data();
  }
  GNSS_LOG(kLogInfo, "gnss set rover station finished...\n");
  return result;
}

void qz_gnss_close_diff_data() {
  for (std::uint32_t id = DAT_ID_CMR; id <= DAT_ID_RTD; ++id) {
    GNSS_SUB_DAT_INFO off{static_cast<DAT_ID>(id), DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
    qz_gnss_set_subdat_log(&off);
  }
}

QZ_INT32 qz_gnss_pub_diffdata(QZ_INT8* data, QZ_INT32 length) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  const GNSS_BASE_MODE_ENUM mode = library().settings.base_para.mode;
  if (mode != GNSS_BASE_MODE__NONE) {
    GNSS_LOG(kLogInfo, "diff mode=%u err\n", mode);
    return 0;
  }
  const QZ_INT32 result = table->qz_gnss_pub_diffdata(data, length);
  if (result != 0) GNSS_LOG(kLogError, "pub diff data err...\n");
  return result;
}

QZ_INT32 qz_gnss_pub_diffdata_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr) return -1;
  const GNSS_BASE_MODE_ENUM mode = library().settings.base_para.mode;
  if (mode != GNSS_BASE_MODE__NONE) {
    GNSS_LOG(kLogInfo, "diff mode=%u err\n", mode);
    return 0;
  }
  const QZ_INT32 result = table->qz_gnss_pub_diffdata_new(fd, data, length);
  if (result != 0) GNSS_LOG(kLogError, "pub diff data err...\n");
  return result;
}

QZ_INT32 qz_gnss_process_data() {
  if (driver() == nullptr) return -1;
  const Driver& selected = dispatch().driver;
  if (selected.receive_second != nullptr && selected.receive_second() == 0) selected.split();
  if (selected.receive() != 0) return -1;
  split_until_settled(selected);
  return 0;
}

QZ_INT32 qz_save_gnss_data_to_buf(const QZ_UINT8* bytes, QZ_UINT32 count) {
  if (driver() == nullptr) return -1;
  return library().primary->receive(bytes, count) == 0 ? 0 : -1;
}

QZ_INT32 qz_decode_gnss_data() {
  if (driver() == nullptr) return -1;
  gnss_data_process_unicore_n4_1();
  return 0;
}

QZ_INT32 qz_gnss_get_status_info(GNSS_STATUS_INFO* info) {
  if (info == nullptr) return -1;
  info->autodiff.dat_id = DAT_ID_RTCMV32;
  std::memcpy(info->autodiff.gnss_hard_version, "5.11", 4);
  return 0;
}

QZ_INT32 qz_gnss_get_libversion(QZ_UINT8* version, QZ_UINT8* date) {
  if (version == nullptr || date == nullptr) return -1;
  std::memcpy(version, "1.0.3", 5);
  std::memcpy(date, "2018_07_08", 10);
  return 0;
}

QZ_INT32 qz_gnss_get_vision(GNSS_BOARD_VER_STRUCT* version) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_get_version == nullptr) return -1;
  return table->qz_gnss_get_version(version);
}

QZ_INT32 qz_gnss_set_debug_enable(int enable) { return __qz_gnss_set_debug_enable(enable); }

void qz_gnss_set_detect_dev_func(void (*detect)(int present)) {
  gnss_common_dectct_device_init(detect);
}

QZ_INT32 qz_gnss_set_rtx(QZ_UINT8 enable) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_set_rtx == nullptr) return -1;
  GNSS_LOG(kLogInfo, " qz_gnss_set_rtx enable = %u\n", enable);
  const QZ_INT32 result = table->qz_gnss_set_rtx(enable);
  if (result == 0) library().settings.rtx_enable = enable;
  return result;
}

QZ_INT32 qz_gnss_set_rtcmB1CB2A_enable(QZ_BOOL enable) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_set_rtcmb1cb2a_able == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_rtcmb1cb2a_able(enable);
  if (result == 0) library().settings.b1cb2a_enable = enable;
  return result;
}

QZ_INT32 qz_gnss_set_all_param() {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_set_all_param == nullptr) return -1;
  GNSS_LOG(kLogInfo, "qz_gnss_set_all_param! \n");
  GNSS_SET_PARAM_INFO copy = library().settings;
  return table->qz_gnss_set_all_param(&copy);
}

QZ_INT32 qz_gnss_set_cleaneph_status(QZ_UINT32 status) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_set_cleaneph_status == nullptr) return -1;
  return table->qz_gnss_set_cleaneph_status(status);
}

QZ_INT32 qz_gnss_get_cleaneph_status() {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_get_cleaneph_status == nullptr) return -1;
  return table->qz_gnss_get_cleaneph_status();
}

QZ_INT32 qz_gnss_set_rtk_timeout(QZ_UINT32 timeout) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_set_rtk_timeout == nullptr) return -1;
  const QZ_INT32 result = table->qz_gnss_set_rtk_timeout(timeout);
  if (result == 0) library().settings.rtk_timeout = timeout;
  return result;
}

QZ_INT32 qz_gnss_set_wide_fix(QZ_BOOL enable) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_set_wide_fix == nullptr) return -1;
  return table->qz_gnss_set_wide_fix(enable);
}

QZ_INT32 qz_gnss_get_tracking_param(GNSS_X5_TRACKING_STRUCT* tracking) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_get_tracking_param == nullptr) return -1;
  return table->qz_gnss_get_tracking_param(tracking);
}

QZ_INT32 qz_gnss_set_tracking_param(GNSS_X5_TRACKING_STRUCT* tracking) {
  const GNSS_INTERFACE_STRUCT* table = driver();
  if (table == nullptr || table->qz_gnss_set_tracking_param == nullptr) return -1;
  return table->qz_gnss_set_tracking_param(tracking);
}

}  // extern "C"
}  // namespace qz::gnss
