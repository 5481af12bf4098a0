# SPDX-License-Identifier: Apache-2.0
# Run by cpack after it wrote the Debian packages (CPACK_POST_BUILD_SCRIPTS):
# what CPack cannot say in a package's control part. Each package gets its
# Multi-Arch field (CPACK_QUORVANE_MULTIARCH: PACKAGE=VALUE items); a package
# with a shared library loses the postinst and postrm that CPack writes only to
# call ldconfig, since its triggers file (activate-noawait ldconfig) does that.
find_program(DPKG_DEB dpkg-deb REQUIRED)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(file ${deb} NAME)
  string(REGEX MATCH "^[^_]+" package ${file})
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/control-${package})
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)

  foreach(script postinst postrm)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path} AND EXISTS ${tree}/DEBIAN/triggers)
      file(READ ${path} text)
      string(REGEX REPLACE "#![^\n]*\n|set -e\n|if [^\n]*; then\n|[ \t]*ldconfig\n|fi\n|\n" "" rest "${text}")
      if(rest STREQUAL "")
        file(REMOVE ${path})
      endif()
    endif()
  endforeach()

  foreach(item IN LISTS CPACK_QUORVANE_MULTIARCH)
    if(item MATCHES "^${package}=(.+)$")
      file(READ ${tree}/DEBIAN/control control)
      set(value ${CMAKE_MATCH_1})
      string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: ${value}\n" control "${control}")
      file(WRITE ${tree}/DEBIAN/control "${control}")
    endif()
  endforeach()

  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
