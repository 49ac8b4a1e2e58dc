# qr_library(<name> <sources...> [DEPS <libs...>])
# One static library per subsystem folder.
function(qr_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_library(${name} STATIC ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()

# qr_test(<name> SOURCES <...> DEPS <...> LABELS <...> [SERIAL] [LONG <tests...>])
# A GoogleTest program; every test case becomes a CTest test carrying LABELS
# (subsystem, and the peer it needs, if any). SERIAL: its tests measure time
# and run alone, never beside other tests of a parallel ctest run. LONG: test
# cases whose work alone takes minutes of wall time on a loaded machine; they
# get 15 minutes in place of the run's usual bound (`ctest --timeout`).
function(qr_test name)
  cmake_parse_arguments(A "SERIAL" "" "SOURCES;DEPS;LABELS;LONG" ${ARGN})
  # each test program gets a run-time folder of its own (tests/OwnRuntimeDir.cpp)
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/OwnRuntimeDir.cpp)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
  # Labels go on after discovery: a list of several labels would not survive
  # being passed through the discovery script.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  set(serial "")
  if(A_SERIAL)
    set(serial " RUN_SERIAL TRUE")
  endif()
  set(long "")
  foreach(test IN LISTS A_LONG)
    # list(FIND): ctest reads this file without the policies that allow IN_LIST
    string(APPEND long "  list(FIND ${name}_TESTS \"${test}\" at)\n  if(at GREATER -1)\n    set_tests_properties(\"${test}\" PROPERTIES TIMEOUT 900)\n  endif()\n")
  endforeach()
  file(WRITE ${labels_file}
    "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\"${serial})\n${long}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
