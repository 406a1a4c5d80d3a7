# The layers of src/ as the build keeps them: src/layers.txt says which
# folders each folder may use; this file reads it, makes one library per
# folder linked to just those, and checks every include against it before
# anything compiles (CheckLayers.cmake). Used by the program's build and the
# fuzz build alike; the reading part runs in script mode too.

# tarvo_read_layers(TABLE): sets TARVO_LAYERS (the folders, lowest first) and
# TARVO_LAYER_USES_<folder, "/" as "_"> in the caller, and stops at a line
# that names a folder not above the first line of its own.
function(tarvo_read_layers table)
  file(STRINGS ${table} lines)
  set(folders "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(POP_FRONT words folder)
    list(FIND folders ${folder} first_line)
    list(LENGTH folders below)
    if(first_line GREATER_EQUAL 0)
      set(below ${first_line})
    endif()
    foreach(used IN LISTS words)
      list(FIND folders ${used} used_at)
      if(used_at LESS 0 OR used_at GREATER_EQUAL below)
        message(NOTICE "${table}:${number}: ${folder} may use only folders listed above it, and ${used} is not")
        message(FATAL_ERROR "the layer table puts a folder below one it uses")
      endif()
    endforeach()
    string(REPLACE / _ key ${folder})
    list(APPEND uses_${key} ${words})
    if(first_line LESS 0)
      list(APPEND folders ${folder})
    endif()
  endforeach()
  set(TARVO_LAYERS ${folders} PARENT_SCOPE)
  foreach(folder IN LISTS folders)
    string(REPLACE / _ key ${folder})
    set(TARVO_LAYER_USES_${key} ${uses_${key}} PARENT_SCOPE)
  endforeach()
endfunction()

# tarvo_layer_of(PATH OUT): the folder of the table PATH (relative to src/)
# lies in, the deepest one; empty when none.
function(tarvo_layer_of path out)
  set(found "")
  foreach(folder IN LISTS TARVO_LAYERS)
    string(FIND "${path}" "${folder}/" at)
    string(LENGTH "${folder}" length)
    string(LENGTH "${found}" found_length)
    if(at EQUAL 0 AND length GREATER found_length)
      set(found ${folder})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# tarvo_layer_target(FOLDER OUT): the library's name, "tui/app" -> tarvo_tui_app.
function(tarvo_layer_target folder out)
  string(REPLACE / _ name tarvo_${folder})
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# tarvo_add_layers(SRC [PROGRAMS folder...]): a library per folder of the
# table that exists in SRC, of its code without the folders nested in it
# that have lines of their own; header-only folders become interface
# libraries. The PROGRAMS folders hold a main() each: they are checked but
# the caller builds them.
function(tarvo_add_layers src)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" PROGRAMS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src}/layers.txt)
  tarvo_read_layers(${src}/layers.txt)

  file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${src}/*.h ${src}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARVO_SRC=${src} -DTARVO_STAMP=${stamp} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckLayers.cmake
    DEPENDS ${checked} ${src}/layers.txt ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckLayers.cmake
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Layers.cmake
    COMMENT "Checking the includes of src/ against src/layers.txt" VERBATIM)
  add_custom_target(tarvo_layers DEPENDS ${stamp})

  foreach(folder IN LISTS TARVO_LAYERS)
    if(NOT IS_DIRECTORY ${src}/${folder} OR folder IN_LIST arg_PROGRAMS)
      continue()
    endif()
    file(GLOB_RECURSE found RELATIVE ${src} CONFIGURE_DEPENDS ${src}/${folder}/*.cpp)
    set(sources "")
    foreach(source IN LISTS found)
      tarvo_layer_of(${source} owner)
      if(owner STREQUAL folder)
        list(APPEND sources ${src}/${source})
      endif()
    endforeach()
    tarvo_layer_target(${folder} name)
    string(REPLACE / _ key ${folder})
    set(used_targets "")
    foreach(used IN LISTS TARVO_LAYER_USES_${key})
      tarvo_layer_target(${used} used_target)
      if(TARGET ${used_target})
        list(APPEND used_targets ${used_target})
      endif()
    endforeach()
    if(sources)
      add_library(${name} STATIC ${sources})
      target_include_directories(${name} PUBLIC ${src})
      target_link_libraries(${name} PUBLIC ${used_targets})
      add_dependencies(${name} tarvo_layers)
      # The JSON library dominates compile time: parsed once, in common, and
      # reused by every folder but the version's (which a new commit
      # recompiles alone).
      if(NOT folder MATCHES "^(common|version)$")
        target_precompile_headers(${name} REUSE_FROM tarvo_common)
      endif()
    else()
      add_library(${name} INTERFACE)
      target_include_directories(${name} INTERFACE ${src})
      target_link_libraries(${name} INTERFACE ${used_targets})
    endif()
  endforeach()

  # What the folders take from outside the project.
  target_link_libraries(tarvo_common PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
  target_precompile_headers(tarvo_common PRIVATE <nlohmann/json.hpp> <string> <vector> <map> <optional> <functional>)
  target_compile_definitions(tarvo_version PRIVATE TARVO_VERSION="${PROJECT_VERSION}"
    TARVO_GIT_COMMIT="${TARVO_GIT_COMMIT}" TARVO_GIT_DATE="${TARVO_GIT_DATE}")
  target_compile_definitions(tarvo_config PRIVATE TARVO_SHOP_HOST="${TARVO_SHOP_HOST}")
  target_compile_definitions(tarvo_cmd PRIVATE TARVO_SHOP_HOST="${TARVO_SHOP_HOST}")
  # libcurl, libjq and the terminfo library are opened on first use (see
  # http/curl_loader, ui/jq, tui/terminfo): only their headers are needed,
  # so commands that never touch them skip loading them.
  target_include_directories(tarvo_http PUBLIC ${CURL_INCLUDE_DIRS})
  target_link_libraries(tarvo_http PRIVATE OpenSSL::Crypto ${CMAKE_DL_LIBS})
  target_include_directories(tarvo_ui PRIVATE ${JQ_INCLUDE_DIR})
  target_link_libraries(tarvo_ui PUBLIC PkgConfig::UTF8PROC PRIVATE ${CMAKE_DL_LIBS})
  target_link_libraries(tarvo_telemetry PRIVATE OpenSSL::Crypto)
  target_include_directories(tarvo_tui PRIVATE ${NCURSESW_INCLUDE_DIRS})
  target_link_libraries(tarvo_tui PUBLIC PkgConfig::UTF8PROC PRIVATE ${CMAKE_DL_LIBS})
endfunction()
