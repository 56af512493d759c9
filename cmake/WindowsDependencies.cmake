# Third-party libraries of the Windows build (MinGW-w64). Debian ships no MinGW build of PCRE2,
# so it is built here from Debian's source package; CLI11 and nlohmann-json are header-only and
# come from their Debian packages; MD5 comes from Windows' own CNG, so there is no OpenSSL.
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

# Header-only libraries from the build machine, seen through a folder that holds only them: the
# machine's whole include folder would put its C library's headers before MinGW's.
set(debian_headers ${CMAKE_BINARY_DIR}/third_party/debian-headers)
file(MAKE_DIRECTORY ${debian_headers})
foreach(header_folder CLI nlohmann)
  if(NOT EXISTS /usr/include/${header_folder})
    message(FATAL_ERROR "/usr/include/${header_folder} is missing; tools/setup.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${header_folder} ${debian_headers}/${header_folder} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${debian_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${debian_headers})
