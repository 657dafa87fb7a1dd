// The per-epoch tilt entry point behind VIDO_PROCESS_Struct: it configures the process on its first
// call, aligns, starts the strapdown solution and then runs the filter on every epoch.
#pragma once

#include <memory>

#include "libs/inclino/api/inclino.h"
#include "libs/inclino/input/decoders.h"
#include "libs/inclino/tilt/install_search.h"
#include "libs/inclino/tilt/process.h"

namespace qz::inclino {

void setresult(tilt_result& out, const CLCData& epoch, const GIProcess& process);

// Each entry has its own process. The extended one has more alignments, no reset, and with
// options 4 and 5 runs the install-angle search; `pose` is only read with option 3.
class TiltEntry {
 public:
  enum Type { kNormal = 0, kReset = 1, kByPose = 2 };

  explicit TiltEntry(bool extended = false) : extended_(extended) {}

  int run(tilt_data_double& in, tilt_result& out, int mode, int imutype, int gnsstype,
          const double* pose = nullptr);

 private:
  void configure(int imutype);
  void adopt_configuration();
  void open_debug_files();
  void restart();
  bool decode_gnss(const tilt_data_double& in, int gnsstype);
  void start_navigation();
  int align(int mode, const double* pose);
  void search_installation(int option, tilt_result& out);

  bool extended_;
  int last_mode_ = 0;
  CalcInstallAngle search_;
  int aligned_fixes_ = 0;

  std::unique_ptr<GIProcess> process_;
  CLCData epoch_;
  TiltMeasureCfg cfg_;
  GnssDecoders decoders_;
  bool open_files_ = true;
  int refused_ = 0;
  int align_ = 0;
};

}  // namespace qz::inclino
