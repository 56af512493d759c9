# Third-party libraries of the Windows build (MinGW-w64). Debian ships no MinGW build of PCRE2 or
# c-ares, so they are built here from Debian's source packages; GoogleTest from Debian's sources
# of it; CLI11 and nlohmann-json are header-only and come from their Debian packages; MD5 and
# random numbers come from Windows' own CNG, so there is no OpenSSL.
include(ExternalProject)
include(DebianSource)
find_package(Threads REQUIRED)

# PCRE2, static and with the JIT, as the Linux module carries it.
debian_source(pcre2 10.42 pcre2_source)
set(pcre2_prefix ${CMAKE_BINARY_DIR}/third_party/pcre2)
set(pcre2_library ${pcre2_prefix}/lib/libpcre2-8.a)
ExternalProject_Add(pcre2_windows
  SOURCE_DIR ${pcre2_source}
  PREFIX ${CMAKE_BINARY_DIR}/third_party/pcre2-build
  INSTALL_DIR ${pcre2_prefix}
  CMAKE_ARGS
    --toolchain ${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DBUILD_SHARED_LIBS=OFF
    -DPCRE2_BUILD_PCRE2_8=ON
    -DPCRE2_SUPPORT_JIT=ON
    -DPCRE2_SUPPORT_UNICODE=ON
    -DPCRE2_BUILD_PCRE2GREP=OFF
    -DPCRE2_BUILD_TESTS=OFF
  BUILD_BYPRODUCTS ${pcre2_library})
file(MAKE_DIRECTORY ${pcre2_prefix}/include)
add_library(Skyweave::pcre2 STATIC IMPORTED)
set_target_properties(Skyweave::pcre2 PROPERTIES
  IMPORTED_LOCATION ${pcre2_library}
  INTERFACE_INCLUDE_DIRECTORIES ${pcre2_prefix}/include
  INTERFACE_COMPILE_DEFINITIONS "PCRE2_STATIC;PCRE2_CODE_UNIT_WIDTH=8")
add_dependencies(Skyweave::pcre2 pcre2_windows)

# c-ares, static, as the Linux module carries it. Its 1.18 sources name INADDRSZ, which only
# the POSIX systems' headers define, where Windows has its NS_ form.
debian_source(c-ares 1.18.1 cares_source)
set(cares_prefix ${CMAKE_BINARY_DIR}/third_party/c-ares)
set(cares_library ${cares_prefix}/lib/libcares.a)
ExternalProject_Add(cares_windows
  SOURCE_DIR ${cares_source}
  PREFIX ${CMAKE_BINARY_DIR}/third_party/c-ares-build
  INSTALL_DIR ${cares_prefix}
  CMAKE_ARGS
    --toolchain ${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_C_FLAGS=-DINADDRSZ=NS_INADDRSZ
    -DCARES_STATIC=ON
    -DCARES_SHARED=OFF
    -DCARES_BUILD_TOOLS=OFF
    -DCARES_BUILD_TESTS=OFF
  BUILD_BYPRODUCTS ${cares_library})
file(MAKE_DIRECTORY ${cares_prefix}/include)
add_library(Skyweave::cares STATIC IMPORTED)
set_target_properties(Skyweave::cares PROPERTIES
  IMPORTED_LOCATION ${cares_library}
  INTERFACE_INCLUDE_DIRECTORIES ${cares_prefix}/include
  INTERFACE_COMPILE_DEFINITIONS CARES_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;advapi32;iphlpapi")
add_dependencies(Skyweave::cares cares_windows)

# GoogleTest and GoogleMock from Debian's sources of them (libgtest-dev, libgmock-dev), for the
# tests that run the Windows module under Wine; they name their targets GTest::gtest and so on.
set(googletest_source /usr/src/googletest)
if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
  message(FATAL_ERROR "${googletest_source} is missing; tools/setup.sh installs it")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL)

# Header-only libraries from the build machine, seen through a folder that holds only them: the
# machine's whole include folder would put its C library's headers before MinGW's.
set(debian_headers ${CMAKE_BINARY_DIR}/third_party/debian-headers)
file(MAKE_DIRECTORY ${debian_headers})
foreach(header CLI nlohmann asio asio.hpp)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} is missing; tools/setup.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${header} ${debian_headers}/${header} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${debian_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${debian_headers})
# Standalone Asio, configured as on Linux (see Dependencies.cmake), on Windows Sockets.
add_library(Skyweave::asio INTERFACE IMPORTED)
set_target_properties(Skyweave::asio PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${debian_headers}
  INTERFACE_COMPILE_DEFINITIONS "ASIO_STANDALONE;ASIO_NO_DEPRECATED;ASIO_DISABLE_STD_ALIGNED_ALLOC"
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock;Threads::Threads")
