# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant, which
# std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALVORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALVORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${HALVORA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HALVORA_MINGW_TRIPLET})
# The Windows libraries made by scripts/windows-deps.sh (static Qt, libcurl, libdeflate).
if(HALVORA_WIN_DEPS_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH ${HALVORA_WIN_DEPS_DIR}/qt6-mingw-6.4.2 ${HALVORA_WIN_DEPS_DIR}/deps)
  # pkg-config must see these .pc files only, never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} ${HALVORA_WIN_DEPS_DIR}/deps/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  # Qt's moc, uic and rcc are the build machine's own, of the same version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  # The static Qt's plugin targets are made in its package files and used from ours.
  set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib from libz-mingw-w64-dev's static library, not its DLL.
set(ZLIB_USE_STATIC_LIBS ON)
# The test programs run under Wine from the build folder: no MinGW runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
