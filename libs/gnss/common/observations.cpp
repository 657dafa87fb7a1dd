#include <cmath>
#include <cstdlib>

#include "libs/gnss/common/records.h"
#include "libs/gnss/common/trace.h"

namespace qz::gnss {

void freeobs(obs_t* obs) {
  std::free(obs->data);
  obs->data = nullptr;
  obs->n = obs->nmax = 0;
}

int cmpobs(const gnss_obs_rec_t& a, const gnss_obs_rec_t& b) {
  const double tt = timediff(a.time, b.time);
  if (std::fabs(tt) > 1e-3 * 5) return tt < 0 ? -1 : 1;
  if (a.rcv != b.rcv) return static_cast<int>(a.rcv) - static_cast<int>(b.rcv);
  return static_cast<int>(a.sat) - static_cast<int>(b.sat);
}

int sortobs(obs_t* obs) {
  trace(3, "sortobs: nobs=%d\n", obs->n);
  if (obs->n <= 0) return 0;
  // qsort copes with the tolerance in the order, which is not strictly transitive.
  std::qsort(obs->data, static_cast<std::size_t>(obs->n), sizeof(gnss_obs_rec_t),
             [](const void* a, const void* b) {
               return cmpobs(*static_cast<const gnss_obs_rec_t*>(a),
                             *static_cast<const gnss_obs_rec_t*>(b));
             });
  int kept = 0;
  for (int i = 0; i < obs->n; ++i) {
    const gnss_obs_rec_t& o = obs->data[i];
    if (kept > 0) {
      const gnss_obs_rec_t& last = obs->data[kept - 1];
      if (o.sat == last.sat && o.rcv == last.rcv && timediff(o.time, last.time) == 0.0) continue;
    }
    obs->data[kept++] = o;
  }
  obs->n = kept;
  int epochs = 0;
  for (int i = 0; i < obs->n; ++epochs) {
    int j = i + 1;
    while (j < obs->n && timediff(obs->data[j].time, obs->data[i].time) <= 0.005) ++j;
    i = j;
  }
  return epochs;
}

int screent(split_time_t time, split_time_t ts, split_time_t te, double tint) {
  const double tow = time2gpst(time, nullptr);
  const int ms = static_cast<int>((tow - static_cast<int>(tow)) * 1000.0 + 0.5);
  const int itint = static_cast<int>(tint * 1000.0);
  const int rest = itint > 0 ? ms % itint : 0;
  return (tint <= 0.0 || rest <= 0) && (ts.time == 0 || timediff(time, ts) >= -0.005) &&
         (te.time == 0 || timediff(time, te) < 0.005);
}

}  // namespace qz::gnss
