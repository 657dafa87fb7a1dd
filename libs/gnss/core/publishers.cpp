/*
 * Cuts long logs into numbered dispatch records and gathers the satellites of one epoch into a
 * single list. For the list, a log goes through begin_epoch, reserve, add for each satellite,
 * finish and publish_when_complete, in that order. Whatever empties list_ also sets total_ to 0
 * and drops done-flags, so the three stay in step.
 */
#include "libs/gnss/core/publishers.h"

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"

namespace qz::gnss {

QZ_INT32 publish_in_pieces(DAT_ID id, const std::uint8_t* frame, std::uint32_t length,
                           std::uint32_t cnt) {
  if (length < kDispatchBytes) {
    GNSS_DISPATCH_STR& out = dispatch_record(frame, length);
    out.cnt = cnt;
    out.index = -1;
    return publish(id, &out, length);
  }
  std::int16_t index = 1;
  // A frame of two and a half times kDispatchBytes goes out as pieces 1, 2 and 0; one of exactly
  // kDispatchBytes is a single piece 0.
  for (std::uint32_t at = 0; at < length; at += kDispatchBytes, ++index) {
    const std::uint32_t piece = length - at < kDispatchBytes ? length - at : kDispatchBytes;
    GNSS_DISPATCH_STR& out = dispatch_record(frame + at, piece);
    out.cnt = cnt;
    out.index = at + piece == length ? 0 : index;
    if (publish(id, &out, piece) != 0) return -1;
  }
  return 0;
}

void SvListAssembler::begin_epoch(std::uint16_t week, std::uint32_t millisecond,
                                  std::uint32_t keep) {
  // The week fills the upper 32 bits, so equal milliseconds of two weeks still give different
  // epochs.
  const std::uint64_t epoch = static_cast<std::uint64_t>(week) << 32 | millisecond;
  if (epoch == epoch_) return;
  if (total_ != 0 || (done_ & ~keep) != 0) {
    GNSS_LOG(kLogDebug, "satellite list of %u ms abandoned, unfinished\n",
             static_cast<unsigned>(epoch_ & 0xFFFFFFFFu));
  }
  list_ = {};
  total_ = 0;
  done_ &= keep;
  epoch_ = epoch;
}

bool SvListAssembler::reserve(std::uint32_t count, std::uint32_t keep) {
  // The sum is made in 64 bits, since a huge count could wrap round in 32 bits and seem to fit.
  if (static_cast<std::uint64_t>(total_) + count <= kMaxTrackedSatellites) return true;
  GNSS_LOG(kLogError, "total sat num is bigger than max value! sats_num=%u + totalSvnum=%u\n",
           count, total_);
  list_ = {};
  total_ = 0;
  done_ &= keep;
  return false;
}

bool SvListAssembler::add(System system, const SV_INFO& satellite) {
  if (total_ >= kMaxTrackedSatellites) return false;
  list_.sv_info[total_++] = satellite;
  ++count_of(system);
  return true;
}

void SvListAssembler::finish(System system, bool visible) {
  // Only the count is cleared; satellites already added stay in list_ and in total_.
  if (!visible) count_of(system) = 0;
  done_ |= bit(system);
}

int SvListAssembler::publish_when_complete(std::uint32_t waited) {
  if ((done_ & waited) != waited) return kIncomplete;
  if (publish(DAT_ID_SV_TRACK, &list_, sizeof list_) != 0) {
    GNSS_LOG(kLogError, "device_pub_dat err\n");
    return -1;
  }
  const int published = static_cast<int>(total_);
  // Flags outside `waited` survive and count for the next list.
  done_ &= ~waited;
  total_ = 0;
  list_ = {};
  return published;
}

std::uint32_t& SvListAssembler::count_of(System system) {
  switch (system) {
    case kGps:
      return list_.gps_num;
    case kGlonass:
      return list_.glo_num;
    case kBds:
      return list_.bds_num;
    case kSbas:
      return list_.sbas_num;
    case kGalileo:
      return list_.galileo_num;
    case kQzss:
      return list_.qzss_num;
    default:
      return list_.irnss_num;
  }
}

}  // namespace qz::gnss
