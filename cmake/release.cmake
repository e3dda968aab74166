# What a release is made of: the project's version in each file, the build's own record of
# which commit it is, and the archives that ship the files.
#
#   include(cmake/release.cmake)                    after project(), which reads VERSION
#   add_version_resource(TARGET FILE_NAME DESCRIPTION)
#   add_release_archive(TARGET ARCHIVE FOLDER SOURCE=NAME...)
#
# source_stamp (always run) writes ${GAUGES_STAMP_HEADER}, what gaugehost --version prints, and
# ${GAUGES_EPOCH_FILE}, the time of the last commit that the archives date their files at.

include_guard(GLOBAL)

set(GAUGES_PRODUCT "Gauge modules")
set(GAUGES_COPYRIGHT "Copyright the gauge modules' developers")

# ---- Same bytes from any folder and at any time ----------------------------------------------

# The shipped build: no source or build folder in what the compiler writes (__FILE__, symbol
# and debug records; the build folder's map comes last so that it wins inside the source
# folder), and no link time in the PE header.
if(GAUGES_WINDOWS)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=source
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# ---- Which build this is ---------------------------------------------------------------------

if(GAUGES_WINDOWS)
  set(gauges_platform "Windows")
else()
  set(gauges_platform "native")
endif()
if(GAUGES_FUZZ)
  set(gauges_checks "fuzzer with AddressSanitizer and UndefinedBehaviorSanitizer")
elseif(GAUGES_SANITIZE)
  set(gauges_checks "AddressSanitizer and UndefinedBehaviorSanitizer")
elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(gauges_checks "optimised")
else()
  set(gauges_checks "not optimised")
endif()

set(GAUGES_STAMP_HEADER ${CMAKE_BINARY_DIR}/generated/source_stamp.h)
set(GAUGES_EPOCH_FILE ${CMAKE_BINARY_DIR}/generated/source-date-epoch.txt)
add_custom_target(source_stamp
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                          -DVERSION=${PROJECT_VERSION}
                          "-DBUILD_KIND=${gauges_platform}, ${gauges_checks}"
                          -DHEADER=${GAUGES_STAMP_HEADER} -DEPOCH_FILE=${GAUGES_EPOCH_FILE}
                          -P ${CMAKE_CURRENT_LIST_DIR}/source-stamp.cmake
                  BYPRODUCTS ${GAUGES_STAMP_HEADER} ${GAUGES_EPOCH_FILE}
                  COMMENT "Reading the commit of the source"
                  VERBATIM)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)

# ---- Version resources -----------------------------------------------------------------------

# TARGET's file (FILE_NAME, as it ships) carries the project's version, its own name and
# DESCRIPTION in a Windows version resource. Nothing in the native build.
function(add_version_resource target file_name description)
  if(NOT GAUGES_WINDOWS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(version_file_type 1)
  else()
    set(version_file_type 2)
  endif()
  set(version_name ${target})
  set(version_file_name ${file_name})
  set(version_description ${description})
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# ---- Archives --------------------------------------------------------------------------------

if(GAUGES_WINDOWS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

# A zip ARCHIVE (a path) holding each SOURCE as FOLDER/NAME and their SHA256SUMS, made by
# scripts/archive.py whenever a file or the commit's time changes; TARGET builds it.
function(add_release_archive target archive folder)
  set(sources "")
  foreach(pair IN LISTS ARGN)
    string(REGEX REPLACE "=.*$" "" source "${pair}")
    list(APPEND sources ${source})
  endforeach()
  get_filename_component(name ${archive} NAME)
  add_custom_command(OUTPUT ${archive}
                     COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/archive.py
                             ${archive} ${folder} ${GAUGES_EPOCH_FILE} ${ARGN}
                     DEPENDS ${sources} ${GAUGES_EPOCH_FILE} source_stamp
                             ${CMAKE_SOURCE_DIR}/scripts/archive.py
                     COMMENT "Packing ${name}"
                     VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${archive})
endfunction()
