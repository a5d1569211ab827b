# Cross-building for 64-bit Windows with Debian's mingw-w64, the compilers
# with POSIX threads (g++-mingw-w64-x86-64-posix: std::thread and std::mutex
# through winpthreads). scripts/win-deps builds the libraries with it, and
# scripts/build-windows the game:
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DCMAKE_PREFIX_PATH=<build-win/deps/prefix>
#
# Libraries and headers are looked up in the mingw-w64 tree and in the
# prefixes given, never in the build machine's own /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MIRUTEKA_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MIRUTEKA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRUTEKA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRUTEKA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MIRUTEKA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MIRUTEKA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MIRUTEKA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefixes given on the command line count as inside the root too.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
