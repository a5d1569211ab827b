# The browser build's C libraries, built with emcc by scripts/web-deps into one
# prefix (include/ and lib/), given as -DMIRUTEKA_WEB_DEPS=<prefix>:
#   ZLIB::ZLIB  libz.a      zlib.h zconf.h
#   PNG::PNG    libpng16.a  png.h pngconf.h pnglibconf.h  (links ZLIB::ZLIB)
#   JPEG::JPEG  libjpeg.a   jpeglib.h jconfig.h jmorecfg.h jerror.h
# The same files answer find_package(ZLIB), find_package(PNG) and
# find_package(JPEG), whose find modules take the cached paths set here.
set(MIRUTEKA_WEB_DEPS "" CACHE PATH "Prefix of the browser build's libraries (scripts/web-deps)")
if(NOT MIRUTEKA_WEB_DEPS)
  message(FATAL_ERROR "The browser build needs -DMIRUTEKA_WEB_DEPS=<prefix>: the libraries scripts/web-deps builds "
    "(build-web/deps/prefix). scripts/build-web does all of it.")
endif()

function(miruteka_web_library target file header)
  set(library ${MIRUTEKA_WEB_DEPS}/lib/${file})
  if(NOT EXISTS ${library} OR NOT EXISTS ${MIRUTEKA_WEB_DEPS}/include/${header})
    message(FATAL_ERROR "${MIRUTEKA_WEB_DEPS} lacks lib/${file} or include/${header}: run scripts/web-deps")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${library}
    INTERFACE_INCLUDE_DIRECTORIES ${MIRUTEKA_WEB_DEPS}/include)
endfunction()

miruteka_web_library(ZLIB::ZLIB libz.a zlib.h)
miruteka_web_library(PNG::PNG libpng16.a png.h)
miruteka_web_library(JPEG::JPEG libjpeg.a jpeglib.h)
set_target_properties(PNG::PNG PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

set(ZLIB_INCLUDE_DIR ${MIRUTEKA_WEB_DEPS}/include CACHE PATH "" FORCE)
set(ZLIB_LIBRARY ${MIRUTEKA_WEB_DEPS}/lib/libz.a CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR ${MIRUTEKA_WEB_DEPS}/include CACHE PATH "" FORCE)
set(PNG_LIBRARY ${MIRUTEKA_WEB_DEPS}/lib/libpng16.a CACHE FILEPATH "" FORCE)
set(JPEG_INCLUDE_DIR ${MIRUTEKA_WEB_DEPS}/include CACHE PATH "" FORCE)
set(JPEG_LIBRARY ${MIRUTEKA_WEB_DEPS}/lib/libjpeg.a CACHE FILEPATH "" FORCE)
