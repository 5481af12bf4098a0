# SPDX-License-Identifier: Apache-2.0
# quorvane_require(<package> <Debian package> <what needs it> <how to build without it>)
# Finds a package the build was asked to use; a missing one is a configure
# error that names the Debian package to install, never a target left out.
macro(quorvane_require quorvane_name quorvane_deb quorvane_what quorvane_without)
  find_package(${quorvane_name} QUIET)
  if(NOT ${quorvane_name}_FOUND)
    message(FATAL_ERROR "${quorvane_name} not found, needed by ${quorvane_what}: install the Debian "
      "package ${quorvane_deb} (`scripts/install-deps build test` installs what the build and the tests "
      "need), or ${quorvane_without}")
  endif()
endmacro()

# quorvane_loaded_library(<library path> <out>): the SONAME of a shared
# library that a program opens with dlopen instead of linking it, into <out>,
# and its Debian package (libpng16.so.16: libpng16-16, libtiff.so.6:
# libtiff6) into the global property QUORVANE_TOOL_LOADED_PACKAGES, which
# cmake/Packaging.cmake adds to the tool's dependencies: dpkg-shlibdeps
# cannot see such a library.
function(quorvane_loaded_library library out)
  get_filename_component(real ${library} REALPATH)
  set(dump)
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${real} OUTPUT_VARIABLE dump ERROR_QUIET)
  endif()
  if(NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "cannot read the SONAME of ${real} (with objdump, from binutils): configure with "
      "-DQUORVANE_IMAGE_LIBRARIES_ON_DEMAND=OFF -DQUORVANE_TOOL_SQLITE_ON_DEMAND=OFF to link the libraries instead")
  endif()
  set(soname ${CMAKE_MATCH_1})
  set(${out} ${soname} PARENT_SCOPE)
  if(soname MATCHES "^(lib.+)\\.so\\.([0-9]+)$")
    set(name ${CMAKE_MATCH_1})
    set(major ${CMAKE_MATCH_2})
    set(package ${name}${major})
    if(name MATCHES "[0-9]$")
      set(package ${name}-${major})
    endif()
    string(TOLOWER ${package} package)
    set_property(GLOBAL APPEND PROPERTY QUORVANE_TOOL_LOADED_PACKAGES ${package})
  endif()
endfunction()
