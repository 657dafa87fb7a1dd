#include "libs/gnss/common/options.h"

namespace qz::gnss {
namespace {

gnss_proc_opts_t make_proc_defaults() {
  gnss_proc_opts_t o{};
  o.nf = 2;
  o.navsys = SYS_GPS;
  o.elmin = 15.0 * D2R;
  o.modear = 3;
  o.glomodear = 1;
  o.maxout = 5;
  o.minfix = 10;
  o.ionoopt = 1;
  o.tropopt = 1;
  o.niter = 1;
  const double eratio[] = {100, 100, 0, 0, 0};
  const double err[] = {100, 0.003, 0.003, 0, 1};
  const double stds[] = {30, 0.03, 0.3};
  const double prn[] = {1e-4, 1e-3, 1e-4, 1e-1, 1e-2};
  const double thresar[] = {3.0, 0.9999, 0.2, 0};
  for (int i = 0; i < 5; ++i) {
    o.eratio[i] = eratio[i];
    o.err[i] = err[i];
    o.prn[i] = prn[i];
  }
  for (int i = 0; i < 3; ++i) o.std[i] = stds[i];
  for (int i = 0; i < 4; ++i) o.thresar[i] = thresar[i];
  o.sclkstab = 5e-12;
  o.thresslip = 0.05;
  o.maxtdiff = 30.0;
  o.maxinno = 30.0;
  o.maxgdop = 30.0;
  return o;
}

gnss_out_opts_t make_out_defaults() {
  gnss_out_opts_t o{};
  o.timef = 1;
  o.timeu = 3;
  o.outhead = 1;
  o.outopt = 1;
  o.sep[0] = ' ';
  return o;
}

}  // namespace

const gnss_proc_opts_t& gnss_proc_opts_default() {
  static const gnss_proc_opts_t defaults = make_proc_defaults();
  return defaults;
}

const gnss_out_opts_t& gnss_out_opts_default() {
  static const gnss_out_opts_t defaults = make_out_defaults();
  return defaults;
}

}  // namespace qz::gnss
