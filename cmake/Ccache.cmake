# Debian's ccache, when installed, keeps the object files of every build
# tree and clone: paths are taken relative to the checkout and the build
# folder is left out of the hash, so a fresh clone elsewhere (CI) reuses what
# an earlier build compiled. The sloppiness lets the precompiled headers be
# cached too.
find_program(TARVO_CCACHE ccache)
if(TARVO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tarvo_checkout)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${tarvo_checkout} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${TARVO_CCACHE})
endif()
