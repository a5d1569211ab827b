# The Windows build's libraries, built statically by scripts/win-deps into
# one prefix (include/, lib/, lib/pkgconfig/), given as
# -DMIRUTEKA_WIN_DEPS=<prefix> (scripts/build-windows does it all):
#
#   PkgConfig::SDL2   SDL2, SDL2_image, SDL2_mixer, SDL2_ttf and what they
#                     link (libpng, libjpeg-turbo, FreeType, zlib, the
#                     system's DLLs), as the pkg-config files say for a
#                     static link
#   PkgConfig::OPUSFILE  opusfile, libopus, libogg: the music loops
#
# zlib is Debian's own Windows build (libz-mingw-w64-dev), in the compiler's
# tree. Every program is linked statically (-static): libstdc++, libgcc and
# winpthreads too, so that an .exe needs no DLL beside it.
set(MIRUTEKA_WIN_DEPS "" CACHE PATH "Prefix of the Windows build's libraries (scripts/win-deps)")
if(NOT MIRUTEKA_WIN_DEPS OR NOT EXISTS ${MIRUTEKA_WIN_DEPS}/lib/pkgconfig/sdl2.pc)
  message(FATAL_ERROR "The Windows build needs -DMIRUTEKA_WIN_DEPS=<prefix>: the libraries scripts/win-deps builds "
    "(build-win/deps/prefix). scripts/build-windows does all of it.")
endif()

find_package(PkgConfig REQUIRED)
# Only the prefix's and the mingw-w64 tree's pkg-config files, never the
# build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${MIRUTEKA_WIN_DEPS}/lib/pkgconfig:/usr/${MIRUTEKA_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# A target from pkg-config's flags for a static link. SDL's own entry
# (SDL2main) and its choice of subsystem are left out: the program keeps
# its own main, and each program says which subsystem it is.
function(miruteka_win_library target)
  pkg_check_modules(${target} REQUIRED ${ARGN})
  set(flags ${${target}_STATIC_LDFLAGS})
  list(REMOVE_ITEM flags -lSDL2main -lmingw32 -mwindows -Dmain=SDL_main)
  set(cflags ${${target}_STATIC_CFLAGS})
  list(REMOVE_ITEM cflags -Dmain=SDL_main)
  add_library(PkgConfig::${target} INTERFACE IMPORTED GLOBAL)
  target_compile_options(PkgConfig::${target} INTERFACE ${cflags})
  target_link_libraries(PkgConfig::${target} INTERFACE ${flags})
endfunction()

miruteka_win_library(SDL2_BASE sdl2 libpng16 libjpeg freetype2)
miruteka_win_library(OPUSFILE opusfile)
# libopus is built with its checked memory calls (_FORTIFY_SOURCE), which
# mingw-w64 has in libssp.
target_link_libraries(PkgConfig::OPUSFILE INTERFACE ssp)
# The static builds of SDL2's companions install no pkg-config file: their
# libraries in front of what they call.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
foreach(library SDL2_image SDL2_mixer SDL2_ttf)
  if(NOT EXISTS ${MIRUTEKA_WIN_DEPS}/lib/lib${library}.a)
    message(FATAL_ERROR "${MIRUTEKA_WIN_DEPS} lacks lib/lib${library}.a: run scripts/win-deps")
  endif()
  target_link_libraries(PkgConfig::SDL2 INTERFACE ${MIRUTEKA_WIN_DEPS}/lib/lib${library}.a)
endforeach()
target_link_libraries(PkgConfig::SDL2 INTERFACE PkgConfig::SDL2_BASE)

add_link_options(-static)
# find_package(ZLIB) takes zlib's static library, not its DLL's import library.
set(ZLIB_INCLUDE_DIR /usr/${MIRUTEKA_MINGW_TRIPLET}/include CACHE PATH "" FORCE)
set(ZLIB_LIBRARY /usr/${MIRUTEKA_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "" FORCE)
set(ZLIB_LIBRARY_RELEASE /usr/${MIRUTEKA_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "" FORCE)
