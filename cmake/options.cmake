# Language level, compiler flags and output folders.

option(QZ_BUILD_TESTS "Build the tests, the benchmarks and the virtual scanner" ON)
option(QZ_ONLY_PARSER_TESTS "Register only the tests marked PARSER" OFF)
set(QZ_SANITIZER "" CACHE STRING "Argument of -fsanitize=, or empty")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

# Line tables are enough for backtraces and profiles. Full debug information doubles the time that
# a unit with Eigen takes to compile; configure a Debug build to look at variables.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

# char is unsigned on the board, so it is here too. Without contraction the board and the
# development machine round alike.
add_compile_options(-Wall -Wextra -Werror -funsigned-char -ffp-contract=off
                    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)

# GCC 12 reports these falsely inside std::string, std::vector and Eigen once they are inlined.
add_compile_options(-Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overread
                    -Wno-psabi)
# Designated initialisers leave members at their defaults on purpose.
add_compile_options(-Wno-missing-field-initializers)

if(QZ_SANITIZER)
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1")
  add_compile_options(-fsanitize=${QZ_SANITIZER} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QZ_SANITIZER})
  # Eigen picks its allocator by whether the address sanitizer is on. PCL and Ceres free what we
  # allocate and were built without it.
  add_compile_definitions(EIGEN_MALLOC_ALREADY_ALIGNED=1)
endif()

find_program(CCACHE ccache)
if(CCACHE)
  # With paths relative to the checkout, clones and worktrees share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                                  ${CCACHE})
endif()

find_program(MOLD mold)
if(MOLD AND NOT CMAKE_CROSSCOMPILING)
  add_link_options(-fuse-ld=mold)
endif()
add_link_options(LINKER:--as-needed)
