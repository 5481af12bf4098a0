# SPDX-License-Identifier: Apache-2.0
# Warning flags shared by every target of the project.
option(QUORVANE_WERROR "Treat warnings in the project's own code as errors" OFF)
add_library(quorvane_warnings INTERFACE)
if(MSVC)
  target_compile_options(quorvane_warnings INTERFACE /W4)
else()
  target_compile_options(quorvane_warnings INTERFACE
    -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wpedantic
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>)
  if(QUORVANE_WERROR)
    target_compile_options(quorvane_warnings INTERFACE -Werror)
  endif()
endif()
