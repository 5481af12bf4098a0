# SPDX-License-Identifier: Apache-2.0
# Windows build: the DLL as its callers see it. Each program runs under the
# cross-compiling emulator (Wine) and finds Quorvane_SDK.dll beside it.

# A C program built against the public header and the import library.
add_executable(c_caller_win32 c_caller.c)
target_link_libraries(c_caller_win32 PRIVATE quorvane)
target_compile_options(c_caller_win32 PRIVATE -Wall -Wextra -Werror)
add_test(NAME dll_called_through_import_library COMMAND c_caller_win32)

# The same program against the MSVC-style import library.
if(QUORVANE_MSVC_IMPLIB)
  add_executable(c_caller_msvc_lib c_caller.c)
  target_include_directories(c_caller_msvc_lib PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(c_caller_msvc_lib PRIVATE ${QUORVANE_MSVC_IMPLIB})
  target_compile_options(c_caller_msvc_lib PRIVATE -Wall -Wextra -Werror)
  add_dependencies(c_caller_msvc_lib quorvane)
  add_test(NAME dll_called_through_msvc_import_library COMMAND c_caller_msvc_lib)
endif()

# A program that knows only the twelve exports enrolls on the virtual module
# that QUORVANE_DEVICE names.
add_executable(c_enroller_win32 c_enroller.c)
target_link_libraries(c_enroller_win32 PRIVATE quorvane)
target_compile_options(c_enroller_win32 PRIVATE -Wall -Wextra -Werror)
add_test(NAME dll_enrolls_on_virtual_device_variable COMMAND c_enroller_win32)
set_tests_properties(dll_enrolls_on_virtual_device_variable PROPERTIES ENVIRONMENT QUORVANE_DEVICE=virtual:5)

# A program that loads the DLL and finds each export by its plain name.
add_executable(c_loader_win32 c_loader_win32.c)
target_include_directories(c_loader_win32 PRIVATE ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(c_loader_win32 PRIVATE -Wall -Wextra -Werror)
add_dependencies(c_loader_win32 quorvane)
add_test(NAME dll_loaded_by_plain_names COMMAND c_loader_win32)

# The export table holds exactly the names the two headers declare; only system
# DLLs are imported.
add_test(NAME dll_exports_and_imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:quorvane>
          "-DHEADER=${PROJECT_SOURCE_DIR}/include/quorvane/quorvane.h;${PROJECT_SOURCE_DIR}/include/quorvane/quorvane_ext.h"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_dll_exports.cmake)

# The installed SDK used from outside, through pkg-config and find_package.
if(CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_TOOLCHAIN_FILE)
  # A relative toolchain path names a file in the build or the source folder.
  get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_BINARY_DIR})
  if(NOT EXISTS ${toolchain})
    get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  endif()
  add_test(NAME installed_dll_from_c
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DCALLER=${CMAKE_CURRENT_SOURCE_DIR}/c_caller.c
            -DTOOLCHAIN=${toolchain} -DCC=${CMAKE_C_COMPILER}
            "-DGENERATOR=${CMAKE_GENERATOR}" -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/install_check_win32.cmake)
  add_test(NAME examples_dll_under_emulator
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DEXAMPLES=${PROJECT_SOURCE_DIR}/examples
            -DTOOLCHAIN=${toolchain} "-DGENERATOR=${CMAKE_GENERATOR}" -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/examples_check_win32.cmake)
endif()

# The DLL's version resource names the project's version and the product.
add_executable(dll_version_win32 dll_version_win32.c)
target_link_libraries(dll_version_win32 PRIVATE version)
target_compile_options(dll_version_win32 PRIVATE -Wall -Wextra -Werror)
add_dependencies(dll_version_win32 quorvane)
add_test(NAME dll_version_resource COMMAND dll_version_win32 ${PROJECT_VERSION})
