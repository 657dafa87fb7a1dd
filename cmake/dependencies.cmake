# Third-party libraries, all from Debian 12 (scripts/packages.txt).

find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(Ceres 2.1 REQUIRED)
find_package(nanoflann REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(jsoncpp REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(curl REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(pcap REQUIRED IMPORTED_TARGET libpcap)
pkg_check_modules(httplib REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(crypt REQUIRED IMPORTED_TARGET libcrypt)

# Defines <prefix>::<component> for each component of a library whose own package file would drag
# in all of its modules (VTK and Qt for PCL).
function(qz_import_components prefix)
  cmake_parse_arguments(ARG "" "HEADER;FOLDER" "COMPONENTS;DEPS" ${ARGN})
  find_path(${prefix}_INCLUDE_DIR ${ARG_HEADER} PATH_SUFFIXES ${ARG_FOLDER} REQUIRED)
  foreach(component ${ARG_COMPONENTS})
    find_library(${prefix}_${component}_LIBRARY ${prefix}_${component} REQUIRED)
    add_library(${prefix}::${component} SHARED IMPORTED)
    set_target_properties(${prefix}::${component} PROPERTIES
      IMPORTED_LOCATION ${${prefix}_${component}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${${prefix}_INCLUDE_DIR}
      INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
  endforeach()
endfunction()

qz_import_components(pcl HEADER pcl/point_cloud.h FOLDER pcl-1.13 DEPS Eigen3::Eigen
  COMPONENTS common kdtree search octree filters sample_consensus registration io)
qz_import_components(opencv HEADER opencv2/core.hpp FOLDER opencv4
  COMPONENTS core imgproc imgcodecs calib3d)

if(QZ_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
