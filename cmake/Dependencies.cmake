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
