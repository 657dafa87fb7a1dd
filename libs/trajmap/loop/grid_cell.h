#pragma once

#include <Eigen/Core>
#include <cstddef>
#include <cstdint>

// A cell of a regular grid.
struct GridCellKey {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;

  // The cell of a finite point, in the precision of its coordinates. A negative multiple of the
  // cell size belongs to the cell below it.
  template <typename Scalar>
  static GridCellKey of(const Eigen::Matrix<Scalar, 3, 1>& point, Scalar cellSize) {
    const auto cell = [cellSize](Scalar coordinate) {
      const Scalar quotient = coordinate / cellSize;
      return static_cast<std::int64_t>(quotient < 0 ? quotient - 1 : quotient);
    };
    return {cell(point.x()), cell(point.y()), cell(point.z())};
  }

  GridCellKey operator+(const GridCellKey& other) const {
    return {x + other.x, y + other.y, z + other.z};
  }
  bool operator==(const GridCellKey&) const = default;

  struct Hash {
    std::size_t operator()(const GridCellKey& key) const {
      constexpr std::int64_t kPrime = 116'101;
      constexpr std::int64_t kModulus = 10'000'000'000;
      return static_cast<std::size_t>((key.z * kPrime % kModulus + key.y) * kPrime % kModulus +
                                      key.x);
    }
  };
};

// Calls visit(offset) for the 27 offsets to a cell's neighbours and to itself.
template <typename Visitor>
void forEachCellOffset(Visitor visit) {
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dz = -1; dz <= 1; ++dz) visit(GridCellKey{dx, dy, dz});
    }
  }
}
