# Run at build time (cmake -P) by the source_stamp target: writes what gaugehost --version
# prints and the time the archives give their files, both from the checkout as it is now.
#
#   cmake -DSOURCE_DIR=... -DVERSION=... -DBUILD_KIND=... -DHEADER=... -DEPOCH_FILE=...
#         -P source-stamp.cmake
#
# HEADER gets the version, the kind of build and the commit ("unknown" outside a git checkout,
# followed by "+changes" when tracked files differ from it). EPOCH_FILE gets the seconds since
# 1970 of the last commit, or SOURCE_DATE_EPOCH when that is set, or 315532800 (1980-01-01, the
# earliest time a zip entry can hold) when neither is known. Each file is rewritten only when
# its text changes, so that a new build of the same commit rebuilds nothing.

find_package(Git QUIET)
set(commit unknown)
set(commit_time "")
if(GIT_EXECUTABLE)
  # Only a checkout of this source counts, not one that merely holds its folder.
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE head_result ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${SOURCE_DIR}" source_path)
  if(top)
    file(REAL_PATH "${top}" top)
  endif()
  if(head_result EQUAL 0 AND head AND top STREQUAL source_path)
    set(commit ${head})
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
                            --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(changes)
      string(APPEND commit "+changes")
    endif()
  endif()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch $ENV{SOURCE_DATE_EPOCH})
elseif(commit_time MATCHES "^[0-9]+$")
  set(epoch ${commit_time})
else()
  set(epoch 315532800)
endif()

function(write_if_changed file text)
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

write_if_changed(${HEADER} "// Generated at build time by cmake/source-stamp.cmake.
#pragma once
#define GAUGES_VERSION \"${VERSION}\"
#define GAUGES_BUILD \"${BUILD_KIND}\"
#define GAUGES_COMMIT \"${commit}\"
")
write_if_changed(${EPOCH_FILE} "${epoch}\n")
