# Where the plot module is installed, and the way there from the programs'
# folder: quorlin-cli looks for it relative to its own file, so an installed
# tree still works after it was moved.
include(GNUInstallDirs)
set(QUORLIN_PLOT_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/quorlin)
file(RELATIVE_PATH QUORLIN_PLOT_MODULE_FROM_BIN
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${QUORLIN_PLOT_MODULE_DIR})
