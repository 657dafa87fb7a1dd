# The few functions with which every folder describes its targets.

set(QZ_SANDBOX ${PROJECT_SOURCE_DIR}/scripts/sandbox --build ${CMAKE_BINARY_DIR})

add_custom_target(programs)
# What the device runs: the programs and libraries that are installed, without the virtual scanner.
add_custom_target(device)
if(QZ_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
  add_custom_target(component_tests)
  add_custom_target(benchmarks)
endif()

# Adds every sub-folder that has a CMakeLists.txt.
function(qz_add_subdirectories)
  file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${lists})
    cmake_path(GET list PARENT_PATH folder)
    add_subdirectory(${folder})
  endforeach()
endfunction()

# Headers are included by their path in the repository, but the repository's root is on no include
# path. Each target gets a root of its own that holds only a link to its folder, so a header can be
# included only by those who link its target.
function(_qz_expose_folder target scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  cmake_path(GET folder PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The CTest label of the current folder: its component's name.
function(_qz_component out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^tests")
    set(${out} system PARENT_SCOPE)
  elseif(folder MATCHES "^(libs|services|tools|platform|sim)/([^/]+)")
    set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
  elseif(folder MATCHES "^([^/]+)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  endif()
endfunction()

# qz_library(name [SHARED] [SOURCES ...] [PUBLIC deps...] [PRIVATE deps...])
# Static by default, header-only without sources. A SHARED library is installed and exports only
# what is marked with default visibility.
function(qz_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    _qz_expose_folder(${name} INTERFACE)
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
    _qz_expose_folder(${name} PRIVATE)
    install(TARGETS ${name} DESTINATION data/app/lib)
    add_dependencies(device ${name})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    _qz_expose_folder(${name} PUBLIC)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# qz_program(name SOURCES ... [DEPS ...])
# Programs under services/ and tools/ are installed.
function(qz_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  _qz_expose_folder(${name} PRIVATE)
  add_dependencies(programs ${name})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^(services|tools)/" AND NOT folder MATCHES "/tests")
    install(TARGETS ${name} DESTINATION data/app/bin)
    add_dependencies(device ${name})
  endif()
endfunction()

# qz_test(name [PARSER] SOURCES ... [DEPS ...])
# A GoogleTest program; every case runs in a fresh sandbox. PARSER marks the tests of code that
# reads outside input: CI also runs those under the address sanitizer, and on the board's CPU.
function(qz_test name)
  cmake_parse_arguments(ARG "PARSER" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QZ_BUILD_TESTS OR (QZ_ONLY_PARSER_TESTS AND NOT ARG_PARSER))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main test_support)
  _qz_expose_folder(${name} PRIVATE)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    CROSSCOMPILING_EMULATOR "${QZ_SANDBOX};${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_dependencies(component_tests ${name})
  _qz_component(label)
  gtest_discover_tests(${name} TEST_PREFIX ${label}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       NO_PRETTY_VALUES PROPERTIES LABELS ${label} TIMEOUT 600)
endfunction()

# qz_pytest(FILES ... [PROCESSORS n])
# Every test function of the files runs in a fresh sandbox. PROCESSORS is the share of the machine
# that CTest keeps free for one of them.
function(qz_pytest)
  cmake_parse_arguments(ARG "" "PROCESSORS" "FILES" ${ARGN})
  if(NOT QZ_BUILD_TESTS OR QZ_ONLY_PARSER_TESTS)
    return()
  endif()
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  _qz_component(label)
  foreach(file ${ARG_FILES})
    cmake_path(ABSOLUTE_PATH file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} definitions REGEX "^def test_")
    foreach(definition ${definitions})
      string(REGEX MATCH "test_[A-Za-z0-9_]+" function "${definition}")
      add_test(NAME ${label}.${function}
               COMMAND ${QZ_SANDBOX} /usr/bin/python3 -m pytest ${file}::${function})
      set_tests_properties(${label}.${function} PROPERTIES
        LABELS ${label} TIMEOUT 600 PROCESSORS ${ARG_PROCESSORS})
    endforeach()
  endforeach()
endfunction()

# qz_benchmark(name SOURCES ... [DEPS ...])
# A Google Benchmark program in build/benchmarks. Only scripts/bench builds and runs them.
function(qz_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  _qz_expose_folder(${name} PRIVATE)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  add_dependencies(benchmarks ${name})
endfunction()
