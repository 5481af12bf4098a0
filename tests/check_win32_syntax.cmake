# SPDX-License-Identifier: Apache-2.0
# The library sources that a Windows build compiles must compile with the
# mingw-w64 toolchain (syntax only: there is no Windows to link or run on).
file(GLOB_RECURSE sources ${SRC}/src/*.cpp)
list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
# The gallery store needs SQLite, which the Windows build does not have.
foreach(f IN LISTS sources)
  file(STRINGS ${f} uses_sqlite REGEX "#include <sqlite3\\.h>")
  if(uses_sqlite)
    list(REMOVE_ITEM sources ${f})
  endif()
endforeach()
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I${SRC}/src -I${SRC}/include -I${SRC} ${sources}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Windows build of src/ does not compile:\n${err}")
endif()
