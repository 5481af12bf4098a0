# SPDX-License-Identifier: Apache-2.0
# Installs the Windows build into a scratch prefix, as the release zip lays it
# out, and builds an outside C program against it twice: through pkg-config
# with the toolchain's C compiler, and in a fresh CMake project through
# find_package(Quorvane). Both run under the emulator with the installed DLL.
#   cmake -DBUILD=... -DCALLER=c_caller.c -DTOOLCHAIN=... -DCC=... -DGENERATOR=Ninja -DMAKE_PROGRAM=ninja
#         -DEMULATOR=wine -P install_check_win32.cmake
set(prefix ${BUILD}/install-check-win32)
file(REMOVE_RECURSE ${prefix})

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# pkg-config: the flags its file gives, the DLL copied beside the program.
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs quorvane OUTPUT_VARIABLE flags RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not find quorvane.pc in ${prefix}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
file(MAKE_DIRECTORY ${prefix}/pc_user)
run(${CC} -std=c11 -Wall -Wextra -Werror -o ${prefix}/pc_user/c_caller.exe ${CALLER} ${flags})
file(COPY ${prefix}/bin/Quorvane_SDK.dll DESTINATION ${prefix}/pc_user)
run(${EMULATOR} ${prefix}/pc_user/c_caller.exe)

# find_package(Quorvane) in a fresh project with the same toolchain.
file(WRITE ${prefix}/cmake_user/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(user C)
find_package(Quorvane REQUIRED)
add_executable(c_caller ${CALLER})
target_link_libraries(c_caller PRIVATE Quorvane::quorvane)
get_target_property(configs Quorvane::quorvane IMPORTED_CONFIGURATIONS)
list(GET configs 0 config)
get_target_property(implib Quorvane::quorvane IMPORTED_IMPLIB_\${config})
if(NOT implib MATCHES \"/libQuorvane_SDK[.]dll[.]a$\")
  message(FATAL_ERROR \"MinGW gets the import library \${implib}\")
endif()
")
run(${CMAKE_COMMAND} -S ${prefix}/cmake_user -B ${prefix}/cmake_user/build -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DQuorvane_DIR=${prefix}/lib/cmake/Quorvane)
run(${CMAKE_COMMAND} --build ${prefix}/cmake_user/build)
file(COPY ${prefix}/bin/Quorvane_SDK.dll DESTINATION ${prefix}/cmake_user/build)
run(${EMULATOR} ${prefix}/cmake_user/build/c_caller.exe)

# Visual Studio gets Quorvane_SDK.lib from the same package. No MSVC here: a
# project without a compiler that says it is one reads the package.
if(EXISTS ${prefix}/lib/Quorvane_SDK.lib)
  file(WRITE ${prefix}/msvc_user/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(user NONE)
set(WIN32 1)
set(MSVC 1)
find_package(Quorvane REQUIRED)
get_target_property(configs Quorvane::quorvane IMPORTED_CONFIGURATIONS)
foreach(config IN LISTS configs ITEMS NONE)
  if(config STREQUAL NONE)
    get_target_property(implib Quorvane::quorvane IMPORTED_IMPLIB)
  else()
    get_target_property(implib Quorvane::quorvane IMPORTED_IMPLIB_\${config})
  endif()
  if(NOT implib STREQUAL \"${prefix}/lib/Quorvane_SDK.lib\")
    message(FATAL_ERROR \"MSVC gets the import library \${implib} (\${config})\")
  endif()
endforeach()
")
  run(${CMAKE_COMMAND} -S ${prefix}/msvc_user -B ${prefix}/msvc_user/build -DQuorvane_DIR=${prefix}/lib/cmake/Quorvane)
endif()
file(REMOVE_RECURSE ${prefix})
message("install check passed")
