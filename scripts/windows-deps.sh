#!/usr/bin/env bash
# scripts/windows-deps.sh
# Provides what the Windows build links with, built once with mingw-w64 and cached outside the
# clone in $TALVO_WIN_PREFIX (default ~/.cache/ruzuroruzaza-win):
#   qt/      Qt 5.15 for mingw-w64: unpacked from ../shared/toolchains/ (or $TALVO_QT_ARCHIVE)
#            when that archive is there, else built from Debian's qtbase-opensource-src source
#            package with only what the program and its tests use (Core, Gui, Widgets, Test, the
#            platform plugins and the Windows style); TALVO_QT_ARCHIVE= (empty) always builds
#   prefix/  libzip, libsodium and libdeflate (static; from their Debian source packages) and
#            GoogleTest (from /usr/src/googletest), with pkg-config files; zlib comes from
#            libz-mingw-w64-dev
# Prints nothing when the cache is complete. Needs the packages of scripts/ensure-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache="${TALVO_WIN_PREFIX:-$HOME/.cache/ruzuroruzaza-win}"
prefix="$cache/prefix"
sources="$cache/src"
jobs="${TALVO_JOBS:-$(nproc)}"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
mkdir -p "$prefix" "$sources"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The posix thread model: std::thread and the mingw runtime DLLs the Qt build expects.
select_posix_compilers() {
  local tool
  for tool in gcc g++; do
    if [ "$(readlink -f "/usr/bin/$triple-$tool")" != "$(readlink -f "/usr/bin/$triple-$tool-posix")" ]; then
      $SUDO update-alternatives --set "$triple-$tool" "/usr/bin/$triple-$tool-posix" >/dev/null
    fi
  done
}

# apt-get source needs a deb-src entry for the archive the machine already uses.
ensure_deb_src() {
  if grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local list=/etc/apt/sources.list.d/debian.sources
  if [ -f "$list" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$list" | $SUDO tee /etc/apt/sources.list.d/talvo-deb-src.sources >/dev/null
  elif grep -qs '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/talvo-deb-src.list >/dev/null
  else
    echo "no deb-src entry and no apt source to derive one from" >&2
    return 1
  fi
  $SUDO apt-get update -qq
}

# Unpacks Debian's source of package into $sources/<package>; prints the source folder.
debian_source() {
  local package=$1 folder="$sources/$1"
  if ! ls -d "$folder"/*/debian >/dev/null 2>&1; then
    ensure_deb_src >&2
    rm -rf "$folder" && mkdir -p "$folder"
    (cd "$folder" && apt-get source -qq "$package" >/dev/null 2>&1) ||
      { echo "apt-get source $package failed" >&2; return 1; }
  fi
  dirname "$(ls -d "$folder"/*/debian | head -n 1)"
}

provide_qt() {
  [ -f "$cache/qt/lib/cmake/Qt5/Qt5Config.cmake" ] && return 0
  local archive="${TALVO_QT_ARCHIVE-$repo/../shared/toolchains/qt-5.15.8-mingw-w64.tar.xz}"
  rm -rf "$cache/qt" "$cache/qt-unpack"
  if [ -n "$archive" ] && [ -f "$archive" ]; then
    echo "Unpacking Qt for mingw-w64 from $archive"
    mkdir -p "$cache/qt-unpack"
    tar -xJf "$archive" -C "$cache/qt-unpack"
    mv "$cache/qt-unpack"/qt-5.15.8-mingw-w64 "$cache/qt"
    rmdir "$cache/qt-unpack"
    return 0
  fi
  echo "Building Qt for mingw-w64 from Debian's qtbase-opensource-src"
  local source build
  source=$(debian_source qtbase-opensource-src)
  build="$sources/qtbase-build"
  rm -rf "$build" && mkdir -p "$build"
  # Only the modules the program and its tests link (Core, Gui, Widgets, Test), the windows,
  # offscreen and minimal platform plugins and the Windows style plugin; no SQL, network, XML,
  # concurrent, D-Bus, OpenGL, Vulkan, printing, image format plugins (the pictures are BMP,
  # PNG is built in), examples or tests. Host tools: moc, rcc, uic and the two qtbase always
  # builds (qlalr, tracegen).
  (cd "$build" &&
    "$source/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=$triple- -prefix "$cache/qt" \
      -release -opensource -confirm-license -shared -nomake examples -nomake tests \
      -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -no-libjpeg -no-gif -no-ico -qt-pcre -qt-freetype \
      -qt-harfbuzz -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent \
      -no-feature-printer -no-feature-vkgen -no-feature-tuiotouch -no-feature-tabletevent \
      -no-direct2d >configure.log 2>&1 &&
    make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
    { echo "the Qt build failed; see $build/*.log" >&2; return 1; }
}

provide_libzip() {
  [ -f "$prefix/lib/pkgconfig/libzip.pc" ] && return 0
  echo "Building libzip for mingw-w64"
  local source build="$sources/libzip-build"
  source=$(debian_source libzip)
  rm -rf "$build"
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVO_WIN_PREFIX="$cache" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    >"$sources/libzip-configure.log" 2>&1 &&
    cmake --build "$build" -j"$jobs" >"$sources/libzip-build.log" 2>&1 &&
    cmake --install "$build" >/dev/null ||
    { echo "the libzip build failed; see $sources/libzip-*.log" >&2; return 1; }
}

provide_libsodium() {
  [ -f "$prefix/lib/pkgconfig/libsodium.pc" ] && return 0
  echo "Building libsodium for mingw-w64"
  local source build="$sources/libsodium-build"
  source=$(debian_source libsodium)
  rm -rf "$build" && mkdir -p "$build"
  # Debian's source carries configure.ac only.
  [ -x "$source/configure" ] || (cd "$source" && autoreconf -fi >"$sources/libsodium-autoreconf.log" 2>&1) ||
    { echo "autoreconf of libsodium failed; see $sources/libsodium-autoreconf.log" >&2; return 1; }
  (cd "$build" &&
    "$source/configure" --host=$triple --prefix="$prefix" --disable-static --enable-shared \
      --disable-dependency-tracking >configure.log 2>&1 &&
    make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
    { echo "the libsodium build failed; see $build/*.log" >&2; return 1; }
}

# Linked statically into the program: one DLL fewer to ship. Its own Makefile knows mingw-w64.
provide_libdeflate() {
  [ -f "$prefix/lib/pkgconfig/libdeflate.pc" ] && return 0
  echo "Building libdeflate for mingw-w64"
  local source build="$sources/libdeflate-build"
  source=$(debian_source libdeflate)
  rm -rf "$build" && cp -r "$source" "$build"
  (cd "$build" && make -j"$jobs" CC=$triple-gcc AR=$triple-ar libdeflatestatic.lib >make.log 2>&1) ||
    { echo "the libdeflate build failed; see $build/make.log" >&2; return 1; }
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$build/libdeflate.h" "$prefix/include/"
  cp "$build/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  local version
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' "$build/libdeflate.h")
  printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
    'Name: libdeflate' 'Description: DEFLATE, zlib and gzip, static' "Version: $version" \
    'Libs: -L${libdir} -ldeflate' 'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/libdeflate.pc"
}

provide_googletest() {
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  echo "Building GoogleTest for mingw-w64"
  local build="$sources/googletest-build"
  rm -rf "$build"
  cmake -S /usr/src/googletest -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVO_WIN_PREFIX="$cache" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF \
    >"$sources/googletest-configure.log" 2>&1 &&
    cmake --build "$build" -j"$jobs" >"$sources/googletest-build.log" 2>&1 &&
    cmake --install "$build" >/dev/null ||
    { echo "the GoogleTest build failed; see $sources/googletest-*.log" >&2; return 1; }
}

select_posix_compilers
provide_qt
provide_libzip
provide_libsodium
provide_libdeflate
provide_googletest
