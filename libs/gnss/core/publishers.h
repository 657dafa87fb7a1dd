// The outputs that every family's decoders share: a long log in numbered pieces, and the
// satellite list of one epoch gathered from one log per constellation.
#pragma once

#include <cstdint>

#include "libs/gnss/core/types.h"

namespace qz::gnss {

// A frame shorter than a dispatch record goes out whole with index -1. A longer one goes out in
// full pieces numbered 1, 2, ... and a last piece numbered 0. -1 when the host refused a piece;
// the pieces after it are not sent.
QZ_INT32 publish_in_pieces(DAT_ID id, const std::uint8_t* frame, std::uint32_t length,
                           std::uint32_t cnt);

// The satellites of one epoch. Each constellation's log is taken once; the list is published when
// every constellation that is waited for is in.
class SvListAssembler {
 public:
  enum System : std::uint32_t { kGps, kGlonass, kBds, kSbas, kGalileo, kQzss, kIrnss, kSystems };

  // Called with the time of each log before it is taken: a log of another epoch than the list's
  // abandons the unfinished list and starts the next, so that a list never joins the logs of two
  // epochs (after a lost log, each later list could otherwise hold part of the epoch before).
  // `keep` as for reserve.
  void begin_epoch(std::uint16_t week, std::uint32_t millisecond, std::uint32_t keep = bit(kSbas));

  // True when `count` more satellites fit; otherwise the epoch is abandoned and the next log
  // starts a new list. `keep` names the done-flags that survive that.
  bool reserve(std::uint32_t count, std::uint32_t keep = bit(kSbas));
  bool done(System system) const { return done_ & (1u << system); }
  // Appends one satellite of the system; false, with nothing added, when the list is full.
  bool add(System system, const SV_INFO& satellite);
  // Marks the system as in; with `visible` false its count becomes 0.
  void finish(System system, bool visible);
  // When every system of `waited` is in, publishes the list and starts the next: the number of
  // satellites published, kIncomplete while some are missing, or -1 when the host refused (the
  // list is then kept for the next try).
  int publish_when_complete(std::uint32_t waited);

  const DAT_STRUCT_SV_TRACK& list() const { return list_; }
  void clear_done(std::uint32_t bits) { done_ &= ~bits; }

  static constexpr int kIncomplete = -2;
  static constexpr std::uint32_t bit(System system) { return 1u << system; }

 private:
  std::uint32_t& count_of(System system);

  DAT_STRUCT_SV_TRACK list_{};
  std::uint32_t total_ = 0;
  std::uint32_t done_ = 0;
  std::uint64_t epoch_ = 0;  // week and millisecond of the logs taken
};

}  // namespace qz::gnss
