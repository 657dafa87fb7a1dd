/*
 * Calibrates from the device resting on each of its six faces and then upright once more. add()
 * sends epochs to collect() until the last rest is full; the following call runs evaluate(), which
 * derives accelerometer bias and scale from opposite faces, then the install angles and the gyro
 * bias from the last rest. Failure or success clears the data and closes the log, so the next call
 * starts a new run.
 */
#include "libs/inclino/calibration/six_position.h"

#include <algorithm>
#include <optional>

#include "libs/inclino/calibration/install_angles.h"
#include "libs/inclino/config/config.h"
#include "libs/inclino/input/units.h"

namespace qz::inclino {
namespace {

using Eigen::Vector3d;

constexpr std::size_t kSamplesPerSet = 300;
constexpr double kLeastAlongAxis = 8;    // m/s²
constexpr double kMostAcrossAxis = 1.7;  // m/s²
constexpr int kUpright = 0;

// The face on which that axis points up; the next one is its opposite.
int positive_face(int axis) { return 2 * (2 - axis); }

// Takes the axis that carries nearly all of the force: (0.3, 0.2, -9.8) has 9.8 along z and about
// 0.36 across, so it is face 1, -z. A tilted or moving device yields no face.
std::optional<int> face_of(const Vector3d& force) {
  for (int axis = 0; axis < 3; ++axis) {
    if (std::abs(force[axis]) > kLeastAlongAxis &&
        std::hypot(force[(axis + 1) % 3], force[(axis + 2) % 3]) < kMostAcrossAxis) {
      return positive_face(axis) + (force[axis] < 0);
    }
  }
  return std::nullopt;
}

bool complete(const std::vector<Vector3d>& set) { return set.size() == kSamplesPerSet; }

}  // namespace

int SixPositionCalibration::add(const tilt_data_double& in, tilt_calib_result& out,
                                const char* rawlog_path, int imutype) {
  open_raw_log(raw_log_, rawlog_path);
  const CLCData epoch = decode_and_log(in, imu_model(imutype), raw_log_);
  // The epoch that triggers the evaluation is logged but does not enter the data.
  const int result = complete(data_.acc) ? evaluate(out) : collect(epoch);
  if (result == kFailed || result == kStored) {
    data_.free();
    raw_log_.close();
  }
  return result;
}

int SixPositionCalibration::collect(const CLCData& epoch) {
  const std::optional<int> face = face_of(epoch.acc);
  // Once the six faces are full, a sample without a clear face counts as upright; one on another
  // face falls through and just gets that face's number again.
  if (std::ranges::all_of(data_.faces, complete) && face.value_or(kUpright) == kUpright) {
    data_.acc.push_back(epoch.acc);
    data_.gyro.push_back(epoch.gyro);
    return complete(data_.acc) ? kRestComplete : kCollecting;
  }
  if (!face) return kFailed;
  std::vector<Vector3d>& set = data_.faces[*face];
  // A full set ignores further samples, so the device may stay on a face after its number, 1 to 6,
  // is returned.
  if (!complete(set)) set.push_back(epoch.acc);
  return complete(set) ? *face + 1 : kCollecting;
}

SixPositionCalibration::Result SixPositionCalibration::evaluate(tilt_calib_result& out) const {
  Vector3d up, down;
  for (int axis = 0; axis < 3; ++axis) {
    up[axis] = Statistics(data_.faces[positive_face(axis)]).mean[axis];
    down[axis] = Statistics(data_.faces[positive_face(axis) + 1]).mean[axis];
  }
  // Opposite faces separate bias from scale: means of 9.9 and -9.7 give a bias of 0.1 and a half
  // span of 9.8, by which the rest is divided below.
  const Vector3d bias = (up + down) / 2;
  const Eigen::Vector2d angles =
      Cal_InstallErr_Acc((Statistics(data_.acc).mean - bias).cwiseQuotient((up - down) / 2));
  // Negating the test also rejects NaN. The limit is one degree for both angles.
  if (!(angles.array().abs() < kDegree).all()) {
    std::puts("imu calibration failed!");
    return kFailed;
  }

  const Vector3d gyro = Statistics(data_.gyro).mean;
  load_or_generate_config();
  const bool stored = calibration_file().set({{"installangle.pitch", angles[0]},
                                              {"installangle.roll", angles[1]},
                                              {"imu.gxstaticbias", gyro.x()},
                                              {"imu.gystaticbias", gyro.y()},
                                              {"imu.gzstaticbias", gyro.z()},
                                              {"imu.axstaticbias", bias.x()},
                                              {"imu.aystaticbias", bias.y()},
                                              {"imu.azstaticbias", bias.z()}});
  // The caller's angles are written after the file is stored, so a failed run leaves them alone.
  if (!stored) return kFailed;
  out.install_pitch = angles[0] / kDegree;
  out.install_roll = angles[1] / kDegree;
  return kStored;
}

}  // namespace qz::inclino
