# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
# TALVO_WIN_PREFIX names the folder of the Windows dependencies (scripts/windows-deps.sh):
# Qt under qt/, libzip, libsodium and GoogleTest under prefix/.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVO_MINGW_TRIPLE}-windres)

if(NOT TALVO_WIN_PREFIX AND DEFINED ENV{TALVO_WIN_PREFIX})
  set(TALVO_WIN_PREFIX "$ENV{TALVO_WIN_PREFIX}")
endif()
# Try-compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVO_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVO_MINGW_TRIPLE})
if(TALVO_WIN_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${TALVO_WIN_PREFIX}/qt" "${TALVO_WIN_PREFIX}/prefix")
  list(APPEND CMAKE_PREFIX_PATH "${TALVO_WIN_PREFIX}/qt" "${TALVO_WIN_PREFIX}/prefix")
endif()
# Programs (moc, rcc, pkg-config) from the build machine; libraries and headers from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the Windows libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TALVO_WIN_PREFIX}/prefix/lib/pkgconfig:/usr/${TALVO_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
