# The manual pages: scdoc sources in docs/man/, NAME.SECTION.scd, made into
# gzipped roff pages in man/ of the build tree and installed under
# share/man/manSECTION. The version comes from the project, the date from
# SOURCE_DATE_EPOCH or else the last packaging/changelog entry, so a page is
# the same at every build.
include(GNUInstallDirs)

find_program(QUORLIN_SCDOC scdoc REQUIRED)
find_program(QUORLIN_GZIP gzip REQUIRED)

# Days since 1970-01-01 of a civil date (proleptic Gregorian).
function(_quorlin_days_from_civil year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  if(month GREATER 2)
    math(EXPR mp "${month} - 3")
  else()
    math(EXPR mp "${month} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUORLIN_MAN_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  # " -- NAME <MAIL>  Mon, 21 Dec 2026 01:00:00 +0000": the first trailer is the newest.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog _trailer REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT _trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])")
    message(FATAL_ERROR "packaging/changelog: no dated trailer line for the manual pages")
  endif()
  # Saved at once: every later regex sets CMAKE_MATCH_n anew.
  foreach(_i RANGE 1 9)
    set(_m${_i} "${CMAKE_MATCH_${_i}}")
  endforeach()
  set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND _months ${_m2} _month)
  math(EXPR _month "${_month} + 1")
  # Leading zeros go, so math() reads every field as decimal.
  foreach(_i 1 3 4 5 6 8 9)
    string(REGEX REPLACE "^0+([0-9])" "\\1" _m${_i} "${_m${_i}}")
  endforeach()
  _quorlin_days_from_civil(${_m3} ${_month} ${_m1} _days)
  math(EXPR QUORLIN_MAN_EPOCH
       "${_days} * 86400 + ${_m4} * 3600 + ${_m5} * 60 + ${_m6} - (${_m7}1) * (${_m8} * 3600 + ${_m9} * 60)")
endif()

file(GLOB QUORLIN_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
set(QUORLIN_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(QUORLIN_MAN_PAGES)  # the roff pages, for the tests
set(_outputs)
foreach(_source IN LISTS QUORLIN_MAN_SOURCES)
  get_filename_component(_page ${_source} NAME_WLE)  # quorlin-cli.1
  string(REGEX MATCH "[0-9]$" _section ${_page})
  configure_file(${_source} ${QUORLIN_MAN_DIR}/${_page}.scd @ONLY)
  add_custom_command(OUTPUT ${QUORLIN_MAN_DIR}/${_page} ${QUORLIN_MAN_DIR}/${_page}.gz
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${QUORLIN_SCDOC} -DGZIP=${QUORLIN_GZIP} -DEPOCH=${QUORLIN_MAN_EPOCH}
            -DINPUT=${QUORLIN_MAN_DIR}/${_page}.scd -DOUTPUT=${QUORLIN_MAN_DIR}/${_page}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunScdoc.cmake
    DEPENDS ${QUORLIN_MAN_DIR}/${_page}.scd ${PROJECT_SOURCE_DIR}/cmake/RunScdoc.cmake
    VERBATIM)
  list(APPEND _outputs ${QUORLIN_MAN_DIR}/${_page}.gz)
  list(APPEND QUORLIN_MAN_PAGES ${QUORLIN_MAN_DIR}/${_page})
  install(FILES ${QUORLIN_MAN_DIR}/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
endforeach()
add_custom_target(quorlin_manuals ALL DEPENDS ${_outputs})
