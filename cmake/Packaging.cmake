# The two packages `cmake --build build --target package` makes in the build folder: the
# operator's skyweave-server_VERSION_amd64.deb (CPack's DEB generator, the install component
# "server") and the pilot's Skyweave-VERSION.zip with both modules (cmake/PilotArchive.cmake, run
# by CPack once the .deb is made). Both need the Windows module, so without it CPack refuses
# (cmake/PackageChecks.cmake); `cpack -D CPACK_SKYWEAVE_SERVER_ONLY=ON` makes the .deb alone.
set(packaging ${CMAKE_BINARY_DIR}/packaging)

# The units of deploy/ name the relay where a manual install puts it; the package's is in /usr/bin.
foreach(unit skyweave-server.service skyweave-server@.service)
  file(READ ${PROJECT_SOURCE_DIR}/deploy/systemd/${unit} text)
  string(REPLACE "/usr/local/bin/" "/usr/bin/" text "${text}")
  file(CONFIGURE OUTPUT ${packaging}/${unit} CONTENT "${text}" @ONLY)
endforeach()
# Debian's manual pages are compressed, without the file's name or time in the gzip header.
add_custom_command(OUTPUT ${packaging}/skyweave-server.1.gz
  COMMAND gzip -9n < ${PROJECT_SOURCE_DIR}/deploy/man/skyweave-server.1 > ${packaging}/skyweave-server.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/deploy/man/skyweave-server.1
  VERBATIM)
add_custom_target(skyweave_manual_page ALL DEPENDS ${packaging}/skyweave-server.1.gz)

# Only in the package: a plain install (the pilot's `cmake --install`) never writes /etc.
install(FILES ${packaging}/skyweave-server.service ${packaging}/skyweave-server@.service
  DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/debian/server.env
              ${PROJECT_SOURCE_DIR}/deploy/debian/accounts.example
  DESTINATION /etc/skyweave COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${packaging}/skyweave-server.1.gz
  DESTINATION share/man/man1 COMPONENT server EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Skyweave;server;/")
# Into a staging root, as /etc and /lib/systemd are absolute.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME skyweave-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Skyweave <skyweave@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "relay server that Skyweave pilots fly together through")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Debian's own libraries, found by dpkg-shlibdeps; useradd for the skyweave user.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS passwd)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/deploy/debian/conffiles ${PROJECT_SOURCE_DIR}/deploy/debian/postinst
  ${PROJECT_SOURCE_DIR}/deploy/debian/prerm ${PROJECT_SOURCE_DIR}/deploy/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageChecks.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PilotArchive.cmake)
set(CPACK_SKYWEAVE_LINUX_MODULE ${CMAKE_BINARY_DIR}/Skyweave/lin_x64/Skyweave.xpl)
set(CPACK_SKYWEAVE_WINDOWS_MODULE "${SKYWEAVE_WINDOWS_MODULE}")
set(CPACK_SKYWEAVE_PILOT_GUIDE ${PROJECT_SOURCE_DIR}/deploy/pilot/README.txt)
include(CPack)
