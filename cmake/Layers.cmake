# One static library per layer. A layer links only the layers below it, so its
# code cannot use anything above (each is link-checked on its own, below);
# tools/check-layers, run before any layer compiles, makes a wrong-way
# include a build error as well.
#
#   quorlin_layer(gpib SOURCES a.cpp a.h ... DEPENDS base analysis)
#
# defines the target quorlin_gpib. Files ending in _posix.cpp or _win32.cpp
# are kept only on their platform.

file(GLOB_RECURSE _quorlin_checked_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/*/*.h ${PROJECT_SOURCE_DIR}/*/*.cpp ${PROJECT_SOURCE_DIR}/*/*.inl)
list(FILTER _quorlin_checked_sources EXCLUDE REGEX "^${PROJECT_BINARY_DIR}/")
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/layers.checked
  COMMAND ${PROJECT_SOURCE_DIR}/tools/check-layers ${PROJECT_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/layers.checked
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/check-layers ${_quorlin_checked_sources}
  COMMENT "Checking the include direction of the layers"
  VERBATIM)
add_custom_target(quorlin_layer_check DEPENDS ${PROJECT_BINARY_DIR}/layers.checked)

# Each layer is also linked on its own into a shared object that may leave
# nothing undefined, so a layer that uses code above it, or one whose
# DEPENDS forget a layer it uses, fails to link. Not under the sanitizers,
# whose runtimes only executables bring.
set(QUORLIN_LAYER_LINK_CHECK OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT QUORLIN_SANITIZE AND NOT QUORLIN_FUZZ)
  set(QUORLIN_LAYER_LINK_CHECK ON)
  file(WRITE ${PROJECT_BINARY_DIR}/layer_link_check.cpp "// The layers' link check has no code of its own.\n")
endif()

# Sets out to the files given without those of the other platform (ending in
# _posix.cpp or _win32.cpp), for the programs' own source lists.
function(quorlin_platform_sources out)
  set(_sources ${ARGN})
  if(WIN32)
    list(FILTER _sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER _sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${out} ${_sources} PARENT_SCOPE)
endfunction()

function(quorlin_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  quorlin_platform_sources(L_SOURCES ${L_SOURCES})
  add_library(quorlin_${name} STATIC ${L_SOURCES})
  # Test driver libraries link the layers into shared objects.
  set_target_properties(quorlin_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(quorlin_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorlin_${name} PUBLIC quorlin_warnings)
  foreach(_dep IN LISTS L_DEPENDS)
    target_link_libraries(quorlin_${name} PUBLIC quorlin_${_dep})
  endforeach()
  add_dependencies(quorlin_${name} quorlin_layer_check)
  if(QUORLIN_LAYER_LINK_CHECK)
    add_library(quorlin_${name}_linked SHARED ${PROJECT_BINARY_DIR}/layer_link_check.cpp)
    target_link_libraries(quorlin_${name}_linked PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorlin_${name}>")
    target_link_options(quorlin_${name}_linked PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
