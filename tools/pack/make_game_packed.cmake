# Fills PACKED_DIR from GAME_DIR: the program, image.pack and dat.pack made
# by PACK_TOOL, an empty dat/ for the save file, and the icon if there is one.
# An archive is made again only when something in its folder (or the tool)
# is newer than it.
foreach(var PACK_TOOL PROGRAM GAME_DIR PACKED_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_game_packed.cmake: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${PACKED_DIR} ${PACKED_DIR}/dat)
file(COPY ${PROGRAM} DESTINATION ${PACKED_DIR})
if(EXISTS ${GAME_DIR}/icon.png)
  file(COPY ${GAME_DIR}/icon.png DESTINATION ${PACKED_DIR})
endif()

foreach(folder image dat)
  set(source ${GAME_DIR}/${folder})
  set(archive ${PACKED_DIR}/${folder}.pack)
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "make_game_packed.cmake: ${source} is missing; the asset generator fills it")
  endif()
  set(stale FALSE)
  if(NOT EXISTS ${archive} OR ${PACK_TOOL} IS_NEWER_THAN ${archive})
    set(stale TRUE)
  else()
    file(GLOB_RECURSE items LIST_DIRECTORIES true ${source}/*)
    foreach(item ${source} ${items})
      if(${item} IS_NEWER_THAN ${archive})
        set(stale TRUE)
        break()
      endif()
    endforeach()
  endif()
  if(stale)
    # A save file left in the loose dat/ by a run from GAME_DIR is not an asset.
    execute_process(
      COMMAND ${PACK_TOOL} create ${archive} ${source} --exclude Savedata.dat
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "make_game_packed.cmake: packing ${source} failed")
    endif()
  endif()
endforeach()
