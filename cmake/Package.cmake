# The Debian package, quorlin_VERSION_amd64.deb, built by tools/package:
# the three programs, the plot module, the desktop entry and icon, the
# manual pages, and the copyright and changelog Debian asks for.
# Dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

# The manual pages come from docs/man (cmake/Manuals.cmake).
if(NOT QUORLIN_BUILD_DOCS)
  message(FATAL_ERROR "the package holds the manual pages: QUORLIN_PACKAGE needs QUORLIN_BUILD_DOCS")
endif()

# Debian's copyright and changelog, compressed as Debian wants them.
set(_doc ${PROJECT_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${_doc}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_doc}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${_doc}/changelog
  COMMAND ${QUORLIN_GZIP} -9nf ${_doc}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(quorlin_package_docs ALL DEPENDS ${_doc}/changelog.gz)
install(FILES ${_doc}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorlin developers <quorlin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network analyzer S-parameters over GPIB into Touchstone files")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorlin reads a vector network analyzer over GPIB (IEEE-488): its
identification and configuration, or all four S-parameters of a two-port,
saved as a Touchstone .s2p file. It reaches the analyzer through an
NI-488.2-compatible GPIB library (linux-gpib, which Debian does not ship, or
NI-488.2) or a Prologix-compatible USB or Ethernet adapter, and runs without
hardware on a built-in simulated analyzer.
.
This package holds the dialog (quorlin), the command line (quorlin-cli),
which also draws plots of measurements, and quorlin-sim, the simulated
analyzer behind a Prologix adapter or a VXI-11 gateway, with their manual
pages and quorlin-buses(7), the bus strings and first aid.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plot module is a private library (no soname) that dpkg-shlibdeps must
# still read; it lives in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_FULL_LIBDIR}/quorlin)
# Nothing is listed by hand: Qt's libraries bring the offscreen platform and,
# through fontconfig, a font. The GPIB driver is recommended nowhere either:
# linux-gpib is not in Debian (README, "Install the package").
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
