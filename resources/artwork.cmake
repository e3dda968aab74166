# Artwork: each module's bitmaps are drawn at build time by artgen (resources/artgen.cpp) from
# the module's description (resources/<name>.art), which also names them; artgen writes the
# resource script that embeds them and the header that names their identifiers beside them.
#
#   include(resources/artwork.cmake)
#   add_artwork(NAME DESCRIPTION)
#
# draws the bitmaps into ${CMAKE_BINARY_DIR}/NAME.bitmaps/ (one <ID>.bmp each, e.g. 1000.bmp)
# with NAME.rc and NAME_bitmaps.h, again whenever the description or the generator changes; the
# description's file must be named NAME.art. Defines:
#   NAME_artwork          target that draws them
#   NAME_BITMAP_DIR       that folder: the resource compiler's include path for NAME.rc, the
#                         module's include path for NAME_bitmaps.h, and where the native build
#                         finds the bitmaps
#   NAME_BITMAPS          the bitmap files, for file dependencies (OBJECT_DEPENDS of NAME.rc)
#   NAME_RC               the generated resource script
#   NAME_BITMAPS_HEADER   the generated header
#
# artgen runs on the build machine. When cross compiling it is compiled with ARTGEN_HOST_CXX
# (default `c++`) rather than with the target's compiler.

include_guard(GLOBAL)

set(ARTGEN_HOST_CXX "c++" CACHE STRING
    "C++17 compiler for the build machine, used to build artgen when cross compiling")

# Defines the artgen tool once, for all modules.
function(_artgen_define)
  if(TARGET artgen)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(CMAKE_CROSSCOMPILING)
    set(exe ${CMAKE_BINARY_DIR}/artgen-host/artgen${CMAKE_HOST_EXECUTABLE_SUFFIX})
    separate_arguments(host_cxx NATIVE_COMMAND "${ARTGEN_HOST_CXX}")
    add_custom_command(
      OUTPUT ${exe}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/artgen-host
      COMMAND ${host_cxx} -std=c++17 -O2 -Wall -Wextra -Wshadow -o ${exe} ${dir}/artgen.cpp
      DEPENDS ${dir}/artgen.cpp ${dir}/pixelfont.h
      COMMENT "Building artgen for the build machine"
      VERBATIM)
    add_custom_target(artgen DEPENDS ${exe})
    set_property(GLOBAL PROPERTY ARTGEN_COMMAND ${exe})
    set_property(GLOBAL PROPERTY ARTGEN_DEPENDS ${exe} artgen)
  else()
    add_executable(artgen ${dir}/artgen.cpp)
    set_target_properties(artgen PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON
                                            CXX_EXTENSIONS OFF)
    target_compile_options(artgen PRIVATE -Wall -Wextra -Wshadow)
    set_property(GLOBAL PROPERTY ARTGEN_COMMAND $<TARGET_FILE:artgen>)
    # Naming the executable target makes the bitmaps depend on the built file as well.
    set_property(GLOBAL PROPERTY ARTGEN_DEPENDS artgen)
  endif()
endfunction()

function(add_artwork name description)
  _artgen_define()
  get_property(artgen GLOBAL PROPERTY ARTGEN_COMMAND)
  get_property(artgen_depends GLOBAL PROPERTY ARTGEN_DEPENDS)

  get_filename_component(description ${description} ABSOLUTE)
  get_filename_component(stem ${description} NAME_WE)
  if(NOT stem STREQUAL name)
    message(FATAL_ERROR "add_artwork(${name}): the description must be ${name}.art")
  endif()

  # The files artgen will write: one bitmap per `bitmap NAME ID` or `panel NAME ID` block of the
  # description, the resource script and the header. Reading them here lets the resource
  # compiler depend on each file; a changed description reconfigures.
  set(dir ${CMAKE_BINARY_DIR}/${name}.bitmaps)
  set(rc ${dir}/${name}.rc)
  set(header ${dir}/${name}_bitmaps.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
  set(head_pattern "^[ \t]*(bitmap|panel)[ \t]+[^ \t]+[ \t]+0x([0-9A-Fa-f]+)")
  file(STRINGS ${description} heads REGEX "${head_pattern}")
  set(bitmaps "")
  foreach(head IN LISTS heads)
    string(REGEX REPLACE "${head_pattern}.*$" "\\2" id "${head}")
    string(TOUPPER ${id} id)
    list(APPEND bitmaps ${dir}/${id}.bmp)
  endforeach()
  if(NOT bitmaps)
    message(FATAL_ERROR "add_artwork(${name}): ${description} describes no bitmap")
  endif()

  add_custom_command(
    OUTPUT ${bitmaps} ${rc} ${header}
    COMMAND ${artgen} ${description} ${dir}
    DEPENDS ${description} ${artgen_depends}
    COMMENT "Drawing the ${name} bitmaps"
    VERBATIM)
  add_custom_target(${name}_artwork DEPENDS ${bitmaps} ${rc} ${header})

  set(${name}_BITMAP_DIR ${dir} PARENT_SCOPE)
  set(${name}_BITMAPS ${bitmaps} PARENT_SCOPE)
  set(${name}_RC ${rc} PARENT_SCOPE)
  set(${name}_BITMAPS_HEADER ${header} PARENT_SCOPE)
endfunction()
