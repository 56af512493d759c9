# Third-party libraries of the Windows build (MinGW-w64). Debian ships no MinGW build of PCRE2 or
# c-ares, so they are built here from Debian's source packages; GoogleTest from Debian's sources
# of it; CLI11 and nlohmann-json are header-only and come from their Debian packages; MD5 and
# random numbers come from Windows' own CNG, so there is no OpenSSL.
include(ExternalProject)
include(DebianSource)
find_package(Threads REQUIRED)

# debian_static_library(TARGET PACKAGE VERSION LIBRARY_FILE CMAKE_ARGS... [DEFINITIONS...]
# [LINK_LIBRARIES...]): builds Debian's source package of PACKAGE at VERSION with MinGW (its own
# CMake build, given CMAKE_ARGS) and installs it in the build folder; TARGET is then the static
# library LIBRARY_FILE (relative to that installation) with its headers, compile definitions and
# the system libraries it needs.
function(debian_static_library target package version library_file)
  cmake_parse_arguments(PARSE_ARGV 4 library "" "" "CMAKE_ARGS;DEFINITIONS;LINK_LIBRARIES")
  debian_source(${package} ${version} source)
  set(prefix ${CMAKE_BINARY_DIR}/third_party/${package})
  ExternalProject_Add(${package}_windows
    SOURCE_DIR ${source}
    PREFIX ${CMAKE_BINARY_DIR}/third_party/${package}-build
    INSTALL_DIR ${prefix}
    CMAKE_ARGS
      --toolchain ${CMAKE_TOOLCHAIN_FILE}
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
      ${library_CMAKE_ARGS}
    BUILD_BYPRODUCTS ${prefix}/${library_file})
  file(MAKE_DIRECTORY ${prefix}/include)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${prefix}/${library_file}
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
    INTERFACE_COMPILE_DEFINITIONS "${library_DEFINITIONS}"
    INTERFACE_LINK_LIBRARIES "${library_LINK_LIBRARIES}")
  add_dependencies(${target} ${package}_windows)
endfunction()

# PCRE2, static and with the JIT, as the Linux module carries it.
debian_static_library(Skyweave::pcre2 pcre2 10.42 lib/libpcre2-8.a
  CMAKE_ARGS
    -DBUILD_SHARED_LIBS=OFF
    -DPCRE2_BUILD_PCRE2_8=ON
    -DPCRE2_SUPPORT_JIT=ON
    -DPCRE2_SUPPORT_UNICODE=ON
    -DPCRE2_BUILD_PCRE2GREP=OFF
    -DPCRE2_BUILD_TESTS=OFF
  DEFINITIONS PCRE2_STATIC PCRE2_CODE_UNIT_WIDTH=8)

# c-ares, static, as the Linux module carries it. Its 1.18 sources name INADDRSZ, which only
# the POSIX systems' headers define, where Windows has its NS_ form.
debian_static_library(Skyweave::cares c-ares 1.18.1 lib/libcares.a
  CMAKE_ARGS
    -DCMAKE_C_FLAGS=-DINADDRSZ=NS_INADDRSZ
    -DCARES_STATIC=ON
    -DCARES_SHARED=OFF
    -DCARES_BUILD_TOOLS=OFF
    -DCARES_BUILD_TESTS=OFF
  DEFINITIONS CARES_STATICLIB
  LINK_LIBRARIES ws2_32 advapi32 iphlpapi)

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
