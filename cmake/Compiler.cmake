# The language, output places and warnings every part of the build compiles
# with: the program's project, and the local shop's when it is configured
# alone.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
# Designated initializers leave the remaining members at their defaults on purpose.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
include(${CMAKE_CURRENT_LIST_DIR}/Ccache.cmake)
