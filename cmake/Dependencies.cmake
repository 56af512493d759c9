# Third-party libraries, all from Debian packages (see the README's set-up commands).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# PCRE2 and libcrypto are linked statically everywhere: the plug-in module must carry them,
# and one way of linking keeps the server and the tests on the very same code.
pkg_check_modules(PCRE2 REQUIRED libpcre2-8)
find_library(PCRE2_STATIC_LIBRARY NAMES libpcre2-8.a REQUIRED)
add_library(Skyweave::pcre2 STATIC IMPORTED)
set_target_properties(Skyweave::pcre2 PROPERTIES
  IMPORTED_LOCATION ${PCRE2_STATIC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${PCRE2_INCLUDE_DIRS}"
  INTERFACE_COMPILE_DEFINITIONS PCRE2_CODE_UNIT_WIDTH=8)

set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

# c-ares looks the server's name up without blocking the simulator; linked statically as well,
# since the plug-in module carries it.
pkg_check_modules(CARES REQUIRED libcares)
find_library(CARES_STATIC_LIBRARY NAMES libcares.a REQUIRED)
add_library(Skyweave::cares STATIC IMPORTED)
set_target_properties(Skyweave::cares PROPERTIES
  IMPORTED_LOCATION ${CARES_STATIC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${CARES_INCLUDE_DIRS}"
  INTERFACE_COMPILE_DEFINITIONS CARES_STATICLIB)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
find_package(CLI11 CONFIG REQUIRED)
# The NATS C client: relays of a cluster share their pilots through NATS.
pkg_check_modules(NATS REQUIRED IMPORTED_TARGET libnats)
find_package(nlohmann_json 3 REQUIRED)
# The relay's metrics endpoint for Prometheus.
find_package(prometheus-cpp CONFIG REQUIRED)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
# Asio picks aligned_alloc or operator new for its handler memory by whether a standard header
# came before its own in each file, and recycles that memory across files: one choice for all.
add_library(Skyweave::asio INTERFACE IMPORTED)
set_target_properties(Skyweave::asio PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${ASIO_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS "ASIO_STANDALONE;ASIO_NO_DEPRECATED;ASIO_DISABLE_STD_ALIGNED_ALLOC")
target_link_libraries(Skyweave::asio INTERFACE Threads::Threads)

find_package(GTest REQUIRED)
if(SKYWEAVE_BENCH)
  find_package(benchmark REQUIRED)
endif()
