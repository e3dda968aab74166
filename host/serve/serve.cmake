# gaugehost serve: the workbench page and its HTTP server, built into gaugehost (both builds).
#
# Third-party parts, fetched into the build folder at configure time and never committed:
#  - cpp-httplib's single header from Debian's source package (scripts/fetch-httplib.sh);
#  - nlohmann-json from its Debian package, through a folder that holds only it, so that the
#    MinGW build does not see the rest of /usr/include; zlib for PNG, Debian's for each build.

if(GAUGES_FUZZ OR GAUGES_BENCH)
  return()
endif()

set(GAUGES_THIRD_PARTY ${CMAKE_SOURCE_DIR}/build/third_party)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-httplib.sh ${GAUGES_THIRD_PARTY}
                RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "cannot fetch cpp-httplib's single header (see above; make setup)")
endif()

find_path(GAUGES_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT GAUGES_NLOHMANN_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev; make setup)")
endif()
set(GAUGES_NLOHMANN_INCLUDE ${CMAKE_BINARY_DIR}/third_party/nlohmann-include)
file(MAKE_DIRECTORY ${GAUGES_NLOHMANN_INCLUDE})
file(CREATE_LINK ${GAUGES_NLOHMANN_DIR}/nlohmann ${GAUGES_NLOHMANN_INCLUDE}/nlohmann SYMBOLIC)

if(GAUGES_WINDOWS)
  # The static library, so that gaugehost.exe needs no zlib1.dll beside it.
  find_library(GAUGES_ZLIB NAMES libz.a REQUIRED)
  find_path(GAUGES_ZLIB_INCLUDE zlib.h REQUIRED)
else()
  find_package(ZLIB REQUIRED)
  set(GAUGES_ZLIB ZLIB::ZLIB)
  set(GAUGES_ZLIB_INCLUDE "")
  find_package(Threads REQUIRED)
endif()

# The readouts' face, served with the page so that a device without "Courier New" (a tablet)
# draws them in the face the Windows build's frames use: Liberation Mono of Debian's
# fonts-liberation, whose licence ships beside it in the release's archive.
find_file(GAUGES_MONO_REGULAR LiberationMono-Regular.ttf PATHS /usr/share/fonts/truetype/liberation
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(GAUGES_MONO_BOLD LiberationMono-Bold.ttf PATHS /usr/share/fonts/truetype/liberation
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(GAUGES_MONO_LICENCE copyright PATHS /usr/share/doc/fonts-liberation NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT GAUGES_MONO_REGULAR OR NOT GAUGES_MONO_BOLD OR NOT GAUGES_MONO_LICENCE)
  message(FATAL_ERROR "Liberation Mono not found (Debian package fonts-liberation; make setup)")
endif()

# The page's files, embedded: path served, content type, file. Every script in web/ is one of
# the page's modules, served under its own name.
set(serve_manifest ${CMAKE_BINARY_DIR}/serve-assets.txt)
file(GLOB serve_page_modules CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.js)
set(serve_assets "/|text/html|${CMAKE_SOURCE_DIR}/web/index.html")
foreach(module IN LISTS serve_page_modules)
  get_filename_component(module_name ${module} NAME)
  if(NOT module_name MATCHES "^[A-Za-z0-9._-]+$")
    message(FATAL_ERROR "web/${module_name}: the server serves assets named of A-Z a-z 0-9 . _ - only")
  endif()
  list(APPEND serve_assets "/assets/${module_name}|text/javascript|${module}")
endforeach()
list(APPEND serve_assets
    "/assets/workbench.css|text/css|${CMAKE_SOURCE_DIR}/web/workbench.css"
    "/cockpit|text/html|${CMAKE_SOURCE_DIR}/web/cockpit.html"
    "/assets/cockpit.css|text/css|${CMAKE_SOURCE_DIR}/web/cockpit.css"
    "/assets/cockpit.webmanifest|application/manifest+json|${CMAKE_SOURCE_DIR}/web/cockpit.webmanifest"
    "/assets/cockpit-192.png|image/png|${CMAKE_SOURCE_DIR}/web/cockpit-192.png"
    "/assets/cockpit-512.png|image/png|${CMAKE_SOURCE_DIR}/web/cockpit-512.png"
    "/assets/LiberationMono-Regular.ttf|font/ttf|${GAUGES_MONO_REGULAR}"
    "/assets/LiberationMono-Bold.ttf|font/ttf|${GAUGES_MONO_BOLD}")
set(serve_asset_files "")
set(manifest_text "")
foreach(entry IN LISTS serve_assets)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 2 file)
  list(APPEND serve_asset_files ${file})
  string(APPEND manifest_text "${entry}\n")
endforeach()
file(CONFIGURE OUTPUT ${serve_manifest} CONTENT "${manifest_text}")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/serve_assets.cpp
                   COMMAND ${CMAKE_COMMAND} -DMANIFEST=${serve_manifest}
                           -DOUTPUT=${CMAKE_BINARY_DIR}/serve_assets.cpp
                           -P ${CMAKE_SOURCE_DIR}/host/serve/assets.cmake
                   DEPENDS ${serve_asset_files} ${serve_manifest}
                           ${CMAKE_SOURCE_DIR}/host/serve/assets.cmake
                   COMMENT "Embedding the workbench page")

add_library(gaugeserve STATIC host/serve/serve_main.cpp host/serve/server.cpp
                              host/serve/routes.cpp host/serve/routes_page.cpp
                              host/serve/routes_gauges.cpp host/serve/routes_sim.cpp
                              host/serve/routes_flight.cpp host/serve/routes_log.cpp
                              host/serve/routes_panel.cpp host/serve/routes_modules.cpp
                              host/serve/routes_devtools.cpp host/serve/dev_watch.cpp
                              host/serve/variable_ranges.cpp
                              host/serve/log_pages.cpp
                              host/serve/host_thread.cpp host/serve/session.cpp host/serve/views.cpp
                              host/serve/module_files.cpp host/serve/gauge_views.cpp
                              host/serve/tracks.cpp host/serve/transport.cpp
                              host/serve/host_values.cpp host/serve/log_data.cpp
                              host/serve/module_copies.cpp host/serve/thread_fault.cpp
                              host/serve/transport_requests.cpp host/serve/fields.cpp
                              host/serve/field_checks.cpp
                              host/serve/panel_config.cpp host/serve/png.cpp host/serve/access.cpp
                              host/serve/panel_file.cpp host/serve/session_script.cpp
                              host/serve/breakpoints.cpp host/serve/watched_values.cpp
                              ${CMAKE_BINARY_DIR}/serve_assets.cpp)
# GCC 12 warns of std::regex internals (instantiated for the library's routes) as maybe
# uninitialized under the sanitizers: a known false alarm in libstdc++, not in our code.
set_source_files_properties(host/serve/server.cpp host/serve/routes.cpp host/serve/routes_page.cpp
                            host/serve/routes_gauges.cpp host/serve/routes_sim.cpp
                            host/serve/routes_flight.cpp host/serve/routes_log.cpp
                            PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
target_link_libraries(gaugeserve PUBLIC preview_host ${GAUGES_ZLIB} PRIVATE gauges_warnings)
target_include_directories(gaugeserve SYSTEM PUBLIC ${GAUGES_THIRD_PARTY}/httplib
                                                    ${GAUGES_NLOHMANN_INCLUDE} ${GAUGES_ZLIB_INCLUDE})
if(GAUGES_WINDOWS)
  target_link_libraries(gaugeserve PUBLIC ws2_32)
else()
  target_link_libraries(gaugeserve PUBLIC Threads::Threads)
endif()

target_link_libraries(gaugehost PRIVATE gaugeserve)
target_compile_definitions(gaugehost PRIVATE GAUGEHOST_SERVE=1)
