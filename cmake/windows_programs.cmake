# The Windows programs (satbeep.exe and the tools), cross-compiled with
# mingw-w64 in a build of their own under windows/, and the means to run
# them under Wine for the tests. Left out, with one message, where the
# cross compiler is missing, and in the sanitizer and fuzz builds.
#
# The Windows programs alone, without a native build:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DSATBEEP_TESTS=OFF -DSATBEEP_BENCH=OFF
#   cmake --build build/windows
find_program(SATBEEP_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
if(SATBEEP_SANITIZE OR SATBEEP_FUZZ)
  set(SATBEEP_WINDOWS_MISSING "the sanitizer and fuzz builds make no Windows programs")
elseif(NOT SATBEEP_MINGW_CXX)
  set(SATBEEP_WINDOWS_MISSING "it needs mingw-w64 (g++-mingw-w64-x86-64-posix)")
endif()
if(SATBEEP_WINDOWS_MISSING)
  message(STATUS "The Windows programs are left out: ${SATBEEP_WINDOWS_MISSING}")
  set(SATBEEP_WINDOWS OFF)
  add_custom_target(windows-zip COMMAND ${CMAKE_COMMAND} -E echo "No Windows package: ${SATBEEP_WINDOWS_MISSING}")
  return()
endif()
set(SATBEEP_WINDOWS ON)

include(ExternalProject)
set(SATBEEP_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)

# The waterfall's libpng for Windows: Debian packages none for mingw-w64, so
# it is built here from Debian's own source package of the libpng the
# Linux programs link, over Debian's zlib for mingw-w64
# (libz-mingw-w64-dev). cmake/fetch_libpng_source.sh fetches the source
# into build/deps (it needs a deb-src line for the suite); without it, or
# without that zlib, satbeep-svg.exe draws no waterfall.
file(GLOB libpng_sources ${PROJECT_SOURCE_DIR}/build/deps/libpng1.6-*/CMakeLists.txt)
list(SORT libpng_sources)
list(POP_BACK libpng_sources libpng_lists)
set(SATBEEP_WINDOWS_ZLIB /usr/x86_64-w64-mingw32/lib/libz.a)
set(windows_png_args)
set(windows_png_depends)
set(SATBEEP_WINDOWS_WATERFALL OFF)
if(libpng_lists AND EXISTS ${SATBEEP_WINDOWS_ZLIB})
  get_filename_component(libpng_source ${libpng_lists} DIRECTORY)
  set(libpng_prefix ${SATBEEP_WINDOWS_DIR}/libpng)
  ExternalProject_Add(libpng-windows
    SOURCE_DIR ${libpng_source}
    BINARY_DIR ${SATBEEP_WINDOWS_DIR}/libpng-build
    INSTALL_DIR ${libpng_prefix}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF
               -DZLIB_LIBRARY=${SATBEEP_WINDOWS_ZLIB} -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
    BUILD_BYPRODUCTS ${libpng_prefix}/lib/libpng16.a)
  set(windows_png_args -DSATBEEP_WINDOWS_PNG=${libpng_prefix} -DSATBEEP_WINDOWS_ZLIB=${SATBEEP_WINDOWS_ZLIB})
  set(windows_png_depends DEPENDS libpng-windows)
  set(SATBEEP_WINDOWS_WATERFALL ON)
else()
  message(STATUS "satbeep-svg.exe is built without its waterfall: it needs Debian's libpng source in build/deps "
                 "(cmake/fetch_libpng_source.sh) and libz-mingw-w64-dev")
endif()
set(windows_programs satbeep satbeep-synth satbeep-calibrate satbeep-csv satbeep-svg satbeep-live)
set(windows_images)
foreach(program IN LISTS windows_programs)
  list(APPEND windows_images ${SATBEEP_WINDOWS_DIR}/${program}.exe)
endforeach()
set(SATBEEP_WINDOWS_IMAGES ${windows_images})
ExternalProject_Add(satbeep-windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${SATBEEP_WINDOWS_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
             -DSATBEEP_TESTS=OFF -DSATBEEP_BENCH=OFF ${windows_png_args}
  ${windows_png_depends}
  BUILD_BYPRODUCTS ${windows_images}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
# The cross build runs again only when a source it compiles has changed, and
# then rebuilds only what that change touches.
file(GLOB_RECURSE windows_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/decoder/* ${PROJECT_SOURCE_DIR}/fft/* ${PROJECT_SOURCE_DIR}/platform/*
     ${PROJECT_SOURCE_DIR}/tools/* ${PROJECT_SOURCE_DIR}/man/* ${PROJECT_SOURCE_DIR}/cmake/*)
ExternalProject_Add_StepDependencies(satbeep-windows build ${windows_sources} ${PROJECT_SOURCE_DIR}/CMakeLists.txt)

# The Windows package, beside the Debian one.
add_custom_target(windows-zip
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${SATBEEP_WINDOWS_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}/packages
  DEPENDS satbeep-windows
  VERBATIM)

# Under Wine each program runs through a small script, so that the tests
# start it as they start a Linux program. Wine keeps its own prefix in the
# build folder, made by the WineServer.start test (tests/wine_server.sh).
find_program(SATBEEP_WINE NAMES wine)
if(NOT SATBEEP_WINE)
  message(STATUS "Wine not found: the Windows programs are built but not run (install wine64)")
  return()
endif()
set(SATBEEP_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(SATBEEP_WINE_RESTARTS ${CMAKE_BINARY_DIR}/wine-restarts.log)
# The live tool reads and writes as the audio comes and stops on a signal,
# so it runs as Wine itself, without the retry of a start that ran nothing.
foreach(program IN LISTS windows_programs)
  if(program STREQUAL "satbeep-live")
    set(run_script wine_exec.sh.in)
  else()
    set(run_script wine_run.sh.in)
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${run_script} ${SATBEEP_WINDOWS_DIR}/run/${program} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(SATBEEP_WINE_RUNS ON)
