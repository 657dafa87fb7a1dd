/*
 * Turns vectors by a fixed set of mounting rotations and holds the vector operations that need a
 * whole matrix. rotate and rotate_inverse pick a float matrix by enum value, convert it to the
 * vector's scalar type and multiply by it or by its transpose. The template bodies are kept out of
 * the header, so other code can link against them only through the float and double instantiations
 * at the end.
 */
#include "libs/tilt_core/math/vector3.h"

#include "libs/tilt_core/math/matrix3.h"

namespace qz::tilt {
namespace {

constexpr float c45 = 0.70710677f;

// Indexed by the value of Rotation, so the rows have to keep the order of the enum. The columns
// are the images of the axes: YAW_90 takes (1, 0, 0) to (0, 1, 0).
constexpr Matrix3f kRotations[ROTATION_MAX] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},              // NONE
    {{c45, -c45, 0}, {c45, c45, 0}, {0, 0, 1}},     // YAW_45
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},             // YAW_90
    {{-c45, -c45, 0}, {c45, -c45, 0}, {0, 0, 1}},   // YAW_135
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},            // YAW_180
    {{-c45, c45, 0}, {-c45, -c45, 0}, {0, 0, 1}},   // YAW_225
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},             // YAW_270
    {{c45, c45, 0}, {-c45, c45, 0}, {0, 0, 1}},     // YAW_315
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},            // ROLL_180
    {{c45, c45, 0}, {c45, -c45, 0}, {0, 0, -1}},    // ROLL_180_YAW_45
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},             // ROLL_180_YAW_90
    {{-c45, c45, 0}, {c45, c45, 0}, {0, 0, -1}},    // ROLL_180_YAW_135
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},            // PITCH_180
    {{-c45, -c45, 0}, {-c45, c45, 0}, {0, 0, -1}},  // ROLL_180_YAW_225
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},           // ROLL_180_YAW_270
    {{c45, -c45, 0}, {-c45, -c45, 0}, {0, 0, -1}},  // ROLL_180_YAW_315
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},             // ROLL_90
    {{c45, 0, c45}, {c45, 0, -c45}, {0, 1, 0}},     // ROLL_90_YAW_45
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},              // ROLL_90_YAW_90
    {{-c45, 0, c45}, {c45, 0, c45}, {0, 1, 0}},     // ROLL_90_YAW_135
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},             // ROLL_270
    {{c45, 0, -c45}, {c45, 0, c45}, {0, -1, 0}},    // ROLL_270_YAW_45
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},            // ROLL_270_YAW_90
    {{-c45, 0, -c45}, {c45, 0, -c45}, {0, -1, 0}},  // ROLL_270_YAW_135
    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},             // PITCH_90
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},             // PITCH_270
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},           // PITCH_180_YAW_90
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},             // PITCH_180_YAW_270
    {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},            // ROLL_90_PITCH_90
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},           // ROLL_180_PITCH_90
    {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},            // ROLL_270_PITCH_90
    {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},           // ROLL_90_PITCH_180
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},             // ROLL_270_PITCH_180
    {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},            // ROLL_90_PITCH_270
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},             // ROLL_180_PITCH_270
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},              // ROLL_270_PITCH_270
    {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},            // ROLL_90_PITCH_180_YAW_90
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},            // ROLL_90_YAW_270
    {{0.143039f, 0.368776f, -0.918446f},
     {-0.332133f, -0.856289f, -0.395546f},
     {-0.932324f, 0.361625f, 0}},  // OBLIQUE
};

template <typename T>
Matrix3<T> matrix_of(Rotation rotation) {
  // An index from ROTATION_MAX up would read past the table, so it gets the identity instead.
  const Matrix3f& m = kRotations[rotation < ROTATION_MAX ? rotation : ROTATION_NONE];
  // Converted element by element from float, so a double matrix has no more precision than the
  // table.
  const auto row = [](const Vector3f& v) { return Vector3<T>{v.x, v.y, v.z}; };
  return {row(m.a), row(m.b), row(m.c)};
}

}  // namespace

template <typename T>
void Vector3<T>::rotate(Rotation rotation) {
  *this = matrix_of<T>(rotation) * *this;
}

// The transpose undoes rotate, up to rounding, because the table's rows are orthogonal and of unit
// length: with YAW_90, (0, 1, 0) goes back to (1, 0, 0).
template <typename T>
void Vector3<T>::rotate_inverse(Rotation rotation) {
  *this = matrix_of<T>(rotation).mul_transpose(*this);
}

template <typename T>
T Vector3<T>::angle(const Vector3& v) const {
  const T lengths = length() * v.length();
  if (lengths <= 0) return 0;
  // Rounding can push the quotient for parallel vectors just past 1, where acos would give NaN.
  return std::acos(std::clamp<T>(*this * v / lengths, -1, 1));
}

template <typename T>
Vector3<T> Vector3<T>::operator*(const Matrix3<T>& m) const {
  // A row vector times m equals the transpose of m times the column vector.
  return m.mul_transpose(*this);
}

template <typename T>
Matrix3<T> Vector3<T>::mul_rowcol(const Vector3& v) const {
  // Row i is v scaled by component i of this vector: (1, 2, 3) with (4, 5, 6) has (8, 10, 12) as
  // its second row.
  return {v * x, v * y, v * z};
}

template struct Vector3<float>;
template struct Vector3<double>;

}  // namespace qz::tilt
