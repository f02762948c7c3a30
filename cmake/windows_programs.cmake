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

# The libraries the Windows programs link statically: Debian packages none
# of them for mingw-w64, so they are built here from Debian's own source
# packages of the libraries the Linux programs link (fetched into
# build/deps by cmake/fetch_windows_sources.sh, which needs a deb-src line
# for the suite), over Debian's zlib for mingw-w64 (libz-mingw-w64-dev).
# libpng draws the waterfall; libsndfile with its codecs reads every
# recording's format. Without them the Windows pictures have no waterfall
# and the Windows tools read the WAV files satbeep reads.
# They are built once for every build folder, into build/deps/mingw-w64.
set(SATBEEP_WINDOWS_ZLIB /usr/x86_64-w64-mingw32/lib/libz.a)
set(windows_deps_root ${PROJECT_SOURCE_DIR}/build/deps/mingw-w64)
set(windows_deps ${windows_deps_root}/prefix)
set_directory_properties(PROPERTIES EP_BASE ${windows_deps_root})
set(windows_cmake_args -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
                       -DCMAKE_INSTALL_PREFIX=${windows_deps} -DSATBEEP_WINDOWS_DEPS=${windows_deps}
                       -DBUILD_SHARED_LIBS=OFF)
set(windows_configure_args --host=x86_64-w64-mingw32 --prefix=${windows_deps} --disable-shared --enable-static
                           CC=x86_64-w64-mingw32-gcc-posix)

# The newest unpacked source of a Debian package in build/deps, or "".
function(windows_dep_source package out)
  file(GLOB found LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/build/deps/${package}-*)
  list(FILTER found EXCLUDE REGEX "\\.(dsc|tar\\..*)$")
  list(SORT found)
  set(${out} "" PARENT_SCOPE)
  if(found)
    list(POP_BACK found last)
    set(${out} ${last} PARENT_SCOPE)
  endif()
endfunction()

set(windows_args)
set(windows_depends)
set(SATBEEP_WINDOWS_WATERFALL OFF)
windows_dep_source(libpng1.6 libpng_source)
if(libpng_source AND EXISTS ${SATBEEP_WINDOWS_ZLIB})
  ExternalProject_Add(libpng-windows
    SOURCE_DIR ${libpng_source}
    CMAKE_ARGS ${windows_cmake_args} -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF
               -DZLIB_LIBRARY=${SATBEEP_WINDOWS_ZLIB} -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
    BUILD_BYPRODUCTS ${windows_deps}/lib/libpng16.a)
  list(APPEND windows_args -DSATBEEP_WINDOWS_PNG=${windows_deps} -DSATBEEP_WINDOWS_ZLIB=${SATBEEP_WINDOWS_ZLIB})
  list(APPEND windows_depends libpng-windows)
  set(SATBEEP_WINDOWS_WATERFALL ON)
else()
  message(STATUS "satbeep-svg.exe is built without its waterfall: it needs Debian's libpng source in build/deps "
                 "(cmake/fetch_windows_sources.sh) and libz-mingw-w64-dev")
endif()

set(SATBEEP_WINDOWS_FORMATS OFF)
set(sndfile_missing)
foreach(package IN ITEMS libogg libvorbis flac opus mpg123 lame libsndfile)
  windows_dep_source(${package} source)
  if(NOT source)
    list(APPEND sndfile_missing ${package})
  endif()
  set(${package}_source ${source})
endforeach()
if(NOT sndfile_missing)
  ExternalProject_Add(libogg-windows SOURCE_DIR ${libogg_source}
    CMAKE_ARGS ${windows_cmake_args} -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
    BUILD_BYPRODUCTS ${windows_deps}/lib/libogg.a)
  ExternalProject_Add(libvorbis-windows SOURCE_DIR ${libvorbis_source}
    CMAKE_ARGS ${windows_cmake_args}
    DEPENDS libogg-windows)
  ExternalProject_Add(flac-windows SOURCE_DIR ${flac_source}
    CMAKE_ARGS ${windows_cmake_args} -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF
               -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_OGG=ON
    DEPENDS libogg-windows)
  # opus, mpg123 and lame by their configure scripts (opus's CMake files
  # are not all in its release tarball).
  ExternalProject_Add(opus-windows SOURCE_DIR ${opus_source}
    CONFIGURE_COMMAND <SOURCE_DIR>/configure ${windows_configure_args} --disable-doc --disable-extra-programs)
  ExternalProject_Add(mpg123-windows SOURCE_DIR ${mpg123_source}
    CONFIGURE_COMMAND <SOURCE_DIR>/configure ${windows_configure_args} --disable-components --enable-libmpg123)
  ExternalProject_Add(lame-windows SOURCE_DIR ${lame_source}
    CONFIGURE_COMMAND <SOURCE_DIR>/configure ${windows_configure_args} --disable-frontend --disable-decoder
                      --disable-gtktest)
  ExternalProject_Add(libsndfile-windows SOURCE_DIR ${libsndfile_source}
    CMAKE_ARGS ${windows_cmake_args} -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF
               -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON
               -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
    DEPENDS libvorbis-windows flac-windows opus-windows mpg123-windows lame-windows
    BUILD_BYPRODUCTS ${windows_deps}/lib/libsndfile.a)
  list(APPEND windows_args -DSATBEEP_WINDOWS_SNDFILE=${windows_deps})
  list(APPEND windows_depends libsndfile-windows)
  set(SATBEEP_WINDOWS_FORMATS ON)
else()
  list(JOIN sndfile_missing ", " missing_sources)
  string(CONCAT SATBEEP_WINDOWS_PACKAGE_MISSING
         "the Windows tools would read WAV files only and satbeep-convert.exe would be missing: they need Debian's "
         "sources of ${missing_sources} in build/deps (cmake/fetch_windows_sources.sh)")
  message(STATUS "No Windows package: ${SATBEEP_WINDOWS_PACKAGE_MISSING}")
endif()
# libmosquitto, the MQTT client of the live tool and the history: its
# static library alone (no broker, clients or plugins), without TLS, as
# there is no OpenSSL for mingw-w64 here.
set(SATBEEP_WINDOWS_MQTT OFF)
windows_dep_source(mosquitto mosquitto_source)
if(mosquitto_source)
  ExternalProject_Add(mosquitto-windows SOURCE_DIR ${mosquitto_source}
    CMAKE_ARGS ${windows_cmake_args} -DWITH_STATIC_LIBRARIES=ON -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF -DWITH_CJSON=OFF
               -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF
               -DWITH_SOCKS=OFF -DWITH_UNIX_SOCKETS=OFF -DWITH_LIB_CPP=OFF
    # The shared library would need pthreads-win32; only the static one is made.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target libmosquitto_static
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/lib/libmosquitto_static.a ${windows_deps}/lib/libmosquitto_static.a
            COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/include/mosquitto.h ${windows_deps}/include/mosquitto.h
    BUILD_BYPRODUCTS ${windows_deps}/lib/libmosquitto_static.a)
  list(APPEND windows_args -DSATBEEP_WINDOWS_MOSQUITTO=${windows_deps})
  list(APPEND windows_depends mosquitto-windows)
  set(SATBEEP_WINDOWS_MQTT ON)
else()
  message(STATUS "satbeep-live.exe is built without --mqtt: it needs Debian's mosquitto source in build/deps "
                 "(cmake/fetch_windows_sources.sh)")
endif()
# The statically linked libraries' copyright notices, which their licenses
# ask a binary to carry: Debian's copyright file of each (name=file).
set(windows_licenses)
foreach(runtime IN ITEMS mingw-w64-x86-64-dev gcc-mingw-w64-base)
  if(EXISTS /usr/share/doc/${runtime}/copyright)
    list(APPEND windows_licenses ${runtime}=/usr/share/doc/${runtime}/copyright)
  endif()
endforeach()
if(SATBEEP_WINDOWS_WATERFALL)
  list(APPEND windows_licenses libpng=${libpng_source}/debian/copyright
       zlib=/usr/share/doc/libz-mingw-w64-dev/copyright)
endif()
if(SATBEEP_WINDOWS_FORMATS)
  foreach(package IN ITEMS libsndfile libogg libvorbis flac opus mpg123 lame)
    list(APPEND windows_licenses ${package}=${${package}_source}/debian/copyright)
  endforeach()
endif()
if(SATBEEP_WINDOWS_MQTT)
  list(APPEND windows_licenses libmosquitto=${mosquitto_source}/debian/copyright)
endif()
string(REPLACE ";" "|" windows_licenses "${windows_licenses}")
list(APPEND windows_args -DSATBEEP_WINDOWS_LICENSES=${windows_licenses})

# satbeep-history's digests: Debian's xxHash header, used inline.
if(EXISTS /usr/include/xxhash.h)
  configure_file(/usr/include/xxhash.h ${CMAKE_BINARY_DIR}/windows-xxhash/xxhash.h COPYONLY)
  list(APPEND windows_args -DSATBEEP_WINDOWS_XXHASH=${CMAKE_BINARY_DIR}/windows-xxhash)
  set(SATBEEP_WINDOWS_HISTORY ON)
else()
  set(SATBEEP_WINDOWS_HISTORY OFF)
  message(STATUS "satbeep-history.exe is left out: it needs xxHash's header (Debian: libxxhash-dev)")
endif()
if(windows_depends)
  set(windows_depends DEPENDS ${windows_depends})
endif()
set(windows_programs satbeep satbeep-synth satbeep-calibrate satbeep-csv satbeep-svg satbeep-live)
if(SATBEEP_WINDOWS_FORMATS)
  list(APPEND windows_programs satbeep-convert)
endif()
if(SATBEEP_WINDOWS_HISTORY)
  list(APPEND windows_programs satbeep-history)
endif()
set(windows_images)
foreach(program IN LISTS windows_programs)
  list(APPEND windows_images ${SATBEEP_WINDOWS_DIR}/${program}.exe)
endforeach()
set(SATBEEP_WINDOWS_IMAGES ${windows_images})
ExternalProject_Add(satbeep-windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  PREFIX ${CMAKE_BINARY_DIR}/satbeep-windows-prefix
  BINARY_DIR ${SATBEEP_WINDOWS_DIR}
  LIST_SEPARATOR |
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
             -DSATBEEP_TESTS=OFF -DSATBEEP_BENCH=OFF ${windows_args}
  ${windows_depends}
  BUILD_BYPRODUCTS ${windows_images}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
# The cross build runs again only when a source it compiles has changed, and
# then rebuilds only what that change touches.
file(GLOB_RECURSE windows_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/decoder/* ${PROJECT_SOURCE_DIR}/fft/* ${PROJECT_SOURCE_DIR}/platform/*
     ${PROJECT_SOURCE_DIR}/tools/* ${PROJECT_SOURCE_DIR}/man/* ${PROJECT_SOURCE_DIR}/cmake/*)
ExternalProject_Add_StepDependencies(satbeep-windows build ${windows_sources} ${PROJECT_SOURCE_DIR}/CMakeLists.txt)

# The Windows package, beside the Debian one; none that lacks what the
# README lists.
if(SATBEEP_WINDOWS_FORMATS)
  add_custom_target(windows-zip
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${SATBEEP_WINDOWS_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}/packages
    DEPENDS satbeep-windows
    VERBATIM)
else()
  add_custom_target(windows-zip COMMAND ${CMAKE_COMMAND} -E echo "No Windows package: ${SATBEEP_WINDOWS_PACKAGE_MISSING}"
    VERBATIM)
endif()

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
