# What a Windows build made on Linux needs besides the toolchain: GoogleTest
# built for Windows, and Wine to run the programs and tests.

if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()

# The Windows programs and tests run through Wine, in a prefix of this build
# directory; `cmake --build . --target wine-prefix` makes it, which a first
# test run would otherwise do while the test's time runs.
set(VENKALO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
find_program(VENKALO_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(VENKALO_WINEBOOT NAMES wineboot PATHS /usr/lib/wine)
# Each start goes through tools/wine-run.sh, which makes a start again that
# Wine itself failed.
if(VENKALO_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${VENKALO_WINE_PREFIX} WINEDEBUG=-all WINE=${VENKALO_WINE}
          ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
endif()
if(VENKALO_WINEBOOT)
  add_custom_target(wine-prefix
    COMMAND env -u TMPDIR WINEPREFIX=${VENKALO_WINE_PREFIX} WINEDEBUG=-all
            ${VENKALO_WINEBOOT} --init
    COMMENT "Making the Wine prefix ${VENKALO_WINE_PREFIX}")
endif()

# Tests are listed when CTest runs, not after each link, so a build does not
# start Wine once per test program.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# GoogleTest from its sources (Debian's googletest package), built once with
# this toolchain and installed in the build directory for find_package.
set(VENKALO_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources to build the Windows tests with")
set(VENKALO_GTEST_ROOT ${CMAKE_BINARY_DIR}/googletest)
if(VENKALO_TESTS AND NOT EXISTS ${VENKALO_GTEST_ROOT}/lib/cmake/GTest/GTestConfig.cmake)
  if(EXISTS ${VENKALO_GTEST_SOURCE}/CMakeLists.txt)
    message(STATUS "Building GoogleTest for Windows from ${VENKALO_GTEST_SOURCE}")
    get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE
                           BASE_DIR ${CMAKE_BINARY_DIR})
    execute_process(
      COMMAND ${CMAKE_COMMAND} -S ${VENKALO_GTEST_SOURCE}
              -B ${CMAKE_BINARY_DIR}/googletest-build
              -DCMAKE_TOOLCHAIN_FILE=${toolchain}
              -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX=${VENKALO_GTEST_ROOT}
              -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
      OUTPUT_QUIET RESULT_VARIABLE failed)
    if(NOT failed)
      execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/googletest-build
                --target install -j8
        OUTPUT_QUIET RESULT_VARIABLE failed)
    endif()
    if(failed)
      message(WARNING "GoogleTest could not be built for Windows")
    endif()
  else()
    message(STATUS "No GoogleTest sources in ${VENKALO_GTEST_SOURCE}")
  endif()
endif()
if(EXISTS ${VENKALO_GTEST_ROOT}/lib/cmake/GTest/GTestConfig.cmake)
  set(GTest_DIR ${VENKALO_GTEST_ROOT}/lib/cmake/GTest CACHE PATH
      "GoogleTest built for Windows" FORCE)
endif()
