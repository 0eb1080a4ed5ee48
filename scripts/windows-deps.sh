#!/usr/bin/env bash
# Makes the Windows libraries the agent links (static Qt, Schannel libcurl, libdeflate) ready
# in a cache folder keyed by their versions, and prints that folder on the last line.
#
# With HALVORA_WIN_DEPS naming a folder of prepared archives (by default the first folder
# `win-deps` with a SHA256SUMS in a folder beside the checkout), they are checked against
# that SHA256SUMS and unpacked. Otherwise each library is built from Debian's own source
# package with the mingw-w64 posix compilers (Qt takes about 40 minutes on two cores);
# the result goes to the same cache, so it is built once.
# zlib is Debian's libz-mingw-w64-dev (scripts/install-deps.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD

QT_VERSAO=6.4.2
CURL_VERSAO=7.88.1
DEFLATE_VERSAO=1.14
chave="qt${QT_VERSAO}-curl${CURL_VERSAO}-libdeflate${DEFLATE_VERSAO}-mingw64-static"
cache_base=${HALVORA_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/halvora-win-deps}
destino=$cache_base/$chave
inicio=$SECONDS

msg() { echo "windows-deps: $*" >&2; }

# The .pc files name the folder they were built in; point them at the final one.
reposicionar_pc() {
  local dir=$2/deps
  for pc in "$1"/deps/lib/pkgconfig/*.pc; do
    sed -i -e "s|^prefix=.*|prefix=$dir|" -e "s|^libdir=.*|libdir=$dir/lib|" \
      -e "s|^includedir=.*|includedir=$dir/include|" "$pc"
  done
}

pronto() { [ -f "$destino/.completo" ]; }

if pronto; then
  msg "in cache: $destino"
  echo "$destino"
  exit 0
fi

preparados=${HALVORA_WIN_DEPS:-}
if [ -z "$preparados" ]; then
  for somas in "$raiz"/../*/win-deps/SHA256SUMS; do
    [ -f "$somas" ] && { preparados=$(cd "$(dirname "$somas")" && pwd); break; }
  done
fi

mkdir -p "$cache_base"
trabalho=$(mktemp -d "${TMPDIR:-/tmp}/halvora-win-deps.XXXXXX")
# Filled beside the final folder, so that publishing it is one rename.
parcial=$(mktemp -d "$cache_base/.parcial.XXXXXX")
trap 'rm -rf "$trabalho" "$parcial"' EXIT
trap 'exit 130' INT TERM

if [ -n "$preparados" ]; then
  msg "unpacking the prepared archives of $preparados"
  (cd "$preparados" && sha256sum --quiet -c SHA256SUMS) >&2
  tar -xJf "$preparados/qt6-mingw-${QT_VERSAO}.tar.xz" -C "$parcial"
  tar -xJf "$preparados/deps-mingw-curl-schannel-libdeflate.tar.xz" -C "$parcial"
else
  msg "no prepared archives: building from Debian's source packages (Qt takes ~40 min)"
  # apt-get source needs a deb-src entry for the suites the machine already uses.
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/halvora-deb-src.sources >/dev/null
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  toolchain=$raiz/cmake/toolchain-mingw64.cmake
  fontes=$trabalho/fontes
  mkdir -p "$fontes"
  deps=$parcial/deps

  # libdeflate: its own Makefile with the mingw compilers; the static library under the
  # name the linker looks for, with a .pc for pkg-config.
  (cd "$fontes" && apt-get source -qq "libdeflate=${DEFLATE_VERSAO}-*" >/dev/null 2>&1 ||
     apt-get source -qq libdeflate >&2)
  dir_deflate=$(find "$fontes" -maxdepth 1 -type d -name 'libdeflate-*' -print -quit)
  make -C "$dir_deflate" -j"$(nproc)" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    libdeflatestatic.lib >&2
  mkdir -p "$deps/lib/pkgconfig" "$deps/include"
  cp "$dir_deflate/libdeflatestatic.lib" "$deps/lib/libdeflate.a"
  cp "$dir_deflate/libdeflate.h" "$deps/include/"
  cat >"$deps/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$deps
exec_prefix=\${prefix}
includedir=$deps/include
libdir=$deps/lib

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: ${DEFLATE_VERSAO}
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF

  # libcurl over Schannel: Windows' own TLS and certificate store, HTTP only.
  (cd "$fontes" && apt-get source -qq curl >&2)
  dir_curl=$(find "$fontes" -maxdepth 1 -type d -name 'curl-*' -print -quit)
  cmake -S "$dir_curl" -B "$trabalho/curl-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNICODE=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DBUILD_TESTING=OFF >&2
  cmake --build "$trabalho/curl-build" >&2
  cmake --install "$trabalho/curl-build" >&2

  # Qt: static, Core + Gui + Widgets (+ Test), the windows platform plugin and the vista
  # style, against this machine's own Qt tools of the same version. Direct2D stays on
  # (without it this Qt fails to link); tablet events off (Debian's tarball drops wintab).
  (cd "$fontes" && apt-get source -qq "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" >&2)
  dir_qt=$(find "$fontes" -maxdepth 1 -type d -name 'qt6-base-*' -print -quit)
  cmake -S "$dir_qt" -B "$trabalho/qt-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$parcial/qt6-mingw-${QT_VERSAO}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no \
    -DFEATURE_vulkan=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_testlib=ON -DFEATURE_tabletevent=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_direct2d=ON >&2
  cmake --build "$trabalho/qt-build" >&2
  cmake --install "$trabalho/qt-build" >&2
fi

# Published whole or not at all: a run stopped halfway leaves no folder that looks ready.
reposicionar_pc "$parcial" "$destino"
touch "$parcial/.completo"
rm -rf "$destino"
mv "$parcial" "$destino"
msg "ready in $((SECONDS - inicio)) s: $destino"
echo "$destino"
