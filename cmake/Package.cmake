# The Debian package, quorlin_VERSION_amd64.deb, built by tools/package:
# the three programs, the plot module, the desktop entry and icon, manual
# pages made from the programs' --help with help2man, and the copyright and
# changelog Debian asks for. Dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

find_program(QUORLIN_HELP2MAN help2man)
find_program(QUORLIN_GZIP gzip)
if(QUORLIN_HELP2MAN AND QUORLIN_GZIP AND TARGET quorlin)
  # program, its one-line description; the page comes from its --help.
  set(_pages
    "quorlin-cli|read a network analyzer's S-parameters over GPIB from the command line"
    "quorlin-sim|a simulated network analyzer behind a Prologix GPIB adapter"
    "quorlin|read a network analyzer's S-parameters over GPIB into a Touchstone file")
  set(_outputs)
  foreach(_page IN LISTS _pages)
    string(REPLACE "|" ";" _page "${_page}")
    list(GET _page 0 _program)
    list(GET _page 1 _name)
    set(_out ${PROJECT_BINARY_DIR}/man/${_program}.1.gz)
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      # The dialog answers --help without a display; LC_ALL=C keeps the page English and stable.
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen LC_ALL=C
              ${QUORLIN_HELP2MAN} --no-info --no-discard-stderr --section=1
              --version-string=${PROJECT_VERSION} --name=${_name}
              --output=${PROJECT_BINARY_DIR}/man/${_program}.1 $<TARGET_FILE:${_program}>
      # -n: no name or time stamp in the archive, so the page is the same at every build.
      COMMAND ${QUORLIN_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${_program}.1
      DEPENDS ${_program}
      VERBATIM)
    list(APPEND _outputs ${_out})
    install(FILES ${_out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(quorlin_man_pages ALL DEPENDS ${_outputs})
endif()

# Debian's copyright and changelog, compressed as Debian wants them.
set(_doc ${PROJECT_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${_doc}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_doc}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${_doc}/changelog
  COMMAND gzip -9nf ${_doc}/changelog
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
analyzer behind a Prologix adapter.")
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

# Lintian warnings this package accepts, each with its reason; tools/package
# fails on any other warning or error.
set(_lintian_accepted
  # "cannot adjust line" in the pages of quorlin and quorlin-cli: their --help
  # lists the sim bus's option syntax as one word of some 170 characters,
  # which man cannot fit in a line. It is copied as typed, so it stays whole.
  groff-message
)
list(JOIN _lintian_accepted "\n" _lintian_text)
file(WRITE ${PROJECT_BINARY_DIR}/lintian-accepted "${_lintian_text}\n")
