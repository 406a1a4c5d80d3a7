# The build's version: the project's number, plus the commit and its date
# when the sources are a git checkout of their own (read at configure time;
# a commit or checkout there re-runs the configuration, so they stay
# current). Sources without git, such as a tarball, give the number alone.
# TARVO_RELEASE_DATE, for the package's changelog, is the commit's time, or
# the configuration's (SOURCE_DATE_EPOCH when set) without git.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tarvo_checkout)
set(TARVO_GIT_COMMIT "")
set(TARVO_GIT_DATE "")
string(TIMESTAMP TARVO_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir
    WORKING_DIRECTORY ${tarvo_checkout} RESULT_VARIABLE git_status
    OUTPUT_VARIABLE git_dirs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "\n" ";" git_dirs "${git_dirs}")
  list(LENGTH git_dirs git_dir_count)
  if(git_status EQUAL 0 AND git_dir_count EQUAL 2)
    list(GET git_dirs 0 git_top)
    list(GET git_dirs 1 git_dir)
  endif()
  # Sources unpacked somewhere inside another repository are not its commit.
  if(DEFINED git_top AND git_top STREQUAL tarvo_checkout)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --abbrev=7 "--format=%h|%cs|%cD"
      WORKING_DIRECTORY ${tarvo_checkout} RESULT_VARIABLE git_status
      OUTPUT_VARIABLE git_head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_status EQUAL 0 AND git_head MATCHES "^([0-9a-f]+)\\|([0-9-]+)\\|(.+)$")
      set(TARVO_GIT_COMMIT ${CMAKE_MATCH_1})
      set(TARVO_GIT_DATE ${CMAKE_MATCH_2})
      set(TARVO_RELEASE_DATE ${CMAKE_MATCH_3})
    endif()
    foreach(moved ${git_dir}/HEAD ${git_dir}/logs/HEAD)
      if(EXISTS ${moved})
        set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${moved})
      endif()
    endforeach()
  endif()
endif()
