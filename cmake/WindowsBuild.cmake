# The Windows module and stand-in simulator: the same sources cross-compiled with MinGW-w64 in a
# build folder of their own (windows/ inside this one), brought up to date whenever this one is
# built, and run under Wine by this build's tests through the wine-run launcher.
include(ExternalProject)

# Debian keeps the 64-bit loader out of PATH.
find_program(SKYWEAVE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(SKYWEAVE_WINE64 wine64 REQUIRED)
find_program(SKYWEAVE_WINESERVER wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(SKYWEAVE_WINESERVER wineserver REQUIRED)
find_program(SKYWEAVE_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)

set(SKYWEAVE_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
set(SKYWEAVE_WINDOWS_BIN ${SKYWEAVE_WINDOWS_BUILD}/bin)
set(SKYWEAVE_WINDOWS_SIM ${SKYWEAVE_WINDOWS_BIN}/skyweave-sim.exe)
set(SKYWEAVE_WINDOWS_MODULE ${SKYWEAVE_WINDOWS_BUILD}/Skyweave/win_x64/Skyweave.xpl)
set(SKYWEAVE_WINDOWS_PROBE ${SKYWEAVE_WINDOWS_BUILD}/tests/simhost/simhost_probe.xpl)
set(SKYWEAVE_WINDOWS_TESTS wire_tests plugin_module_test plugin_internals_test)
list(TRANSFORM SKYWEAVE_WINDOWS_TESTS PREPEND ${SKYWEAVE_WINDOWS_BIN}/
     OUTPUT_VARIABLE test_programs)
list(TRANSFORM test_programs APPEND .exe)

ExternalProject_Add(skyweave_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${SKYWEAVE_WINDOWS_BUILD}
  PREFIX ${CMAKE_BINARY_DIR}/windows-steps
  CMAKE_ARGS
    --toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${SKYWEAVE_WINDOWS_SIM} ${SKYWEAVE_WINDOWS_MODULE} ${SKYWEAVE_WINDOWS_PROBE}
                   ${test_programs})

# Installed beside the Linux module, as a pilot of either system finds it.
install(FILES ${SKYWEAVE_WINDOWS_MODULE} DESTINATION Skyweave/win_x64)

# Runs a program of the Windows build under Wine, in this build's own Wine prefix.
set(SKYWEAVE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(SKYWEAVE_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${PROJECT_SOURCE_DIR}/tools/wine-run.sh.in ${SKYWEAVE_WINE_RUN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                   GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
