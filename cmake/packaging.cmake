# Packages made with CPack: a .deb on Linux hosts, a zip on Windows builds.
# Requires the install rules of both programs; `cpack -G DEB` or `cpack -G ZIP`
# in the build directory makes the package.

set(VENKALO_PACKAGE_VERSION 1.3.0)
set(VENKALO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

set(CPACK_PACKAGE_NAME venkalo)
set(CPACK_PACKAGE_VERSION ${VENKALO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "the VENKALO project")
set(CPACK_PACKAGE_CONTACT "VENKALO maintainers <maintainers@users.noreply.c-seed-adfc9744.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "door statistics for multi-node PCBoard bulletin boards")
set(CPACK_PACKAGE_DESCRIPTION
  "Run from the board's maintenance batch, venkalo scans every node's caller\n\
log, follows each door visit, adds the visits to the per-door statistics it\n\
keeps in VENKALO.DAT and writes a ranked report, a PCBoard display file, to\n\
standard output. venkalo-view shows such display files on a modern screen or\n\
as a web page.")
set(CPACK_PACKAGE_FILE_NAME_BASE ${CPACK_PACKAGE_NAME}-${VENKALO_PACKAGE_VERSION})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/;/build[^/]*/")

# The staged files are put in each package's shape before it is made: see
# cmake/package-layout.cmake.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-layout.cmake)

if(WIN32)
  # The zip's own README.txt, written for a Windows sysop, the licence, and
  # the nightly job beside the example board.
  set(CPACK_VENKALO_README ${VENKALO_PACKAGING_DIR}/windows/README.txt)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION share/venkalo)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/nightly.cmd
          DESTINATION share/venkalo/examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME_BASE}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
  install(FILES ${VENKALO_PACKAGING_DIR}/debian/copyright
          DESTINATION share/doc/venkalo)
  install(FILES ${VENKALO_PACKAGING_DIR}/debian/changelog
          DESTINATION share/doc/venkalo)
endif()

include(CPack)
