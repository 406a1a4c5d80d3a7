# Checks every #include "folder/..." of src/ against src/layers.txt: a file
# may include its own folder and the folders its folder's lines name. Each
# include that reaches elsewhere is printed with both folders, and so is
# code in a folder the table does not know; then the check fails.
# Usage: cmake -DTARVO_SRC=src [-DTARVO_STAMP=FILE] -P cmake/CheckLayers.cmake
#   TARVO_STAMP is touched when every include keeps to the table (the build's
#   record that the check passed).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
get_filename_component(src "${TARVO_SRC}" ABSOLUTE)
tarvo_read_layers(${src}/layers.txt)

# The line of `text` in `file`, for a message an editor can jump to.
function(line_number file text out)
  file(READ ${file} content)
  string(FIND "${content}" "${text}" at)
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR number "${count} + 1")
  set(${out} ${number} PARENT_SCOPE)
endfunction()

set(faults 0)
file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.cpp)
foreach(file IN LISTS files)
  tarvo_layer_of(${file} owner)
  if(owner STREQUAL "")
    # The program's own main() sits above every folder.
    if(file MATCHES "/")
      message(NOTICE "src/${file}: its folder has no line in src/layers.txt")
      math(EXPR faults "${faults} + 1")
    endif()
    continue()
  endif()
  string(REPLACE / _ key ${owner})
  file(STRINGS ${src}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
  foreach(include_line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" included "${include_line}")
    tarvo_layer_of(${included} target)
    if(target STREQUAL "")
      string(REGEX REPLACE "/.*" "" top "${included}")
      if(NOT IS_DIRECTORY ${src}/${top})
        continue()  # a header from outside src/
      endif()
      set(target ${top})
    endif()
    if(target STREQUAL owner OR target IN_LIST TARVO_LAYER_USES_${key})
      continue()
    endif()
    line_number(${src}/${file} "${include_line}" number)
    message(NOTICE "src/${file}:${number}: ${owner} includes ${included}, but ${target} is not "
      "among the folders src/layers.txt lets ${owner} use")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "src/ breaks the layers of src/layers.txt in ${faults} place(s)")
endif()
if(DEFINED TARVO_STAMP)
  file(TOUCH ${TARVO_STAMP})
endif()
