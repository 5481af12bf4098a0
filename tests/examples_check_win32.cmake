# SPDX-License-Identifier: Apache-2.0
# The C examples against the installed Windows build: installs into a scratch
# prefix, builds examples/ in a fresh CMake project with the same toolchain
# through find_package(Quorvane), and runs both under the emulator with the
# installed DLL beside them.
#   cmake -DBUILD=... -DEXAMPLES=examples -DTOOLCHAIN=... -DGENERATOR=Ninja -DMAKE_PROGRAM=ninja
#         -DEMULATOR=wine -P examples_check_win32.cmake
set(prefix ${BUILD}/examples-check-win32)
file(REMOVE_RECURSE ${prefix})

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}/sdk)
run(${CMAKE_COMMAND} -S ${EXAMPLES} -B ${prefix}/build -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DQuorvane_DIR=${prefix}/sdk/lib/cmake/Quorvane)
run(${CMAKE_COMMAND} --build ${prefix}/build)
foreach(example enroll_verify identify)
  file(COPY ${prefix}/sdk/bin/Quorvane_SDK.dll DESTINATION ${prefix}/build/${example})
endforeach()
run(${EMULATOR} ${prefix}/build/enroll_verify/enroll_verify.exe 2)
run(${EMULATOR} ${prefix}/build/identify/identify.exe 6 4)
file(REMOVE_RECURSE ${prefix})
message("examples check passed")
