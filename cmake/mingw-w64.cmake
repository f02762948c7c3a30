# Cross-compiling the Windows programs on Debian with mingw-w64 (package
# g++-mingw-w64-x86-64-posix: GCC 12, as the native build).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Libraries built here for Windows (SATBEEP_WINDOWS_DEPS: a prefix) are
# found beside mingw-w64's own, never the host's; their pkg-config files too.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SATBEEP_WINDOWS_DEPS})
if(SATBEEP_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${SATBEEP_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
