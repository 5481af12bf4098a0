# SPDX-License-Identifier: Apache-2.0
# cmake --install: the library, its headers, pkg-config and CMake files, the
# tool, and the papers that go with them. Every rule names its component,
# which is one Debian package (cmake/Packaging.cmake); the Windows zip holds
# all three:
#   lib    libquorvane2     the shared library (the DLL on Windows), the udev rule
#   dev    libquorvane-dev  headers, the .so link or the import libraries,
#                           quorvane.pc, the CMake package Quorvane
#   tools  quorvane-tools   the quorvane tool, its man pages and bash completion
include(CMakePackageConfigHelpers)

install(TARGETS quorvane EXPORT QuorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane COMPONENT dev)

install(EXPORT QuorvaneTargets NAMESPACE Quorvane::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane COMPONENT dev)

# quorvane.pc finds the prefix from its own place, so an installed tree can move.
if(WIN32)
  set(QUORVANE_LINK_NAME Quorvane_SDK)  # libQuorvane_SDK.dll.a
else()
  set(QUORVANE_LINK_NAME quorvane)
endif()
file(RELATIVE_PATH QUORVANE_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QUORVANE_PC_TO_PREFIX "${QUORVANE_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvane.pc.in ${PROJECT_BINARY_DIR}/quorvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The tool's man pages and bash completion: the files that the tool's build
# lists in two global properties, e.g.
#   set_property(GLOBAL APPEND PROPERTY QUORVANE_MAN_PAGES ${CMAKE_CURRENT_BINARY_DIR}/quorvane-eval.1)
#   set_property(GLOBAL PROPERTY QUORVANE_BASH_COMPLETION ${CMAKE_CURRENT_SOURCE_DIR}/quorvane.bash)
# Man pages are section 1 pages named PAGE.1; they are installed compressed
# (gzip -9n, as Debian has them). The completion is installed as "quorvane".
get_property(QUORVANE_MAN_PAGES GLOBAL PROPERTY QUORVANE_MAN_PAGES)
get_property(QUORVANE_BASH_COMPLETION GLOBAL PROPERTY QUORVANE_BASH_COMPLETION)
if(QUORVANE_MAN_PAGES AND NOT WIN32)
  install(FILES ${QUORVANE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  set(pages)
  foreach(page IN LISTS QUORVANE_MAN_PAGES)
    get_filename_component(name ${page} NAME)
    list(APPEND pages ${name})
  endforeach()
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_MANDIR}\")
      set(dir \"\$ENV{DESTDIR}${CMAKE_INSTALL_MANDIR}/man1\")
    endif()
    foreach(page ${pages})
      execute_process(COMMAND gzip -9nf \"\${dir}/\${page}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()" COMPONENT tools)
endif()
if(QUORVANE_BASH_COMPLETION AND NOT WIN32)
  install(FILES ${QUORVANE_BASH_COMPLETION} RENAME quorvane
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tools)
endif()

if(WIN32)
  # The zip: a README for Windows developers and the licence at its top.
  set(QUORVANE_README_TOOL "")
  if(TARGET quorvane_tool)
    set(QUORVANE_README_TOOL "  bin\\quorvane.exe              the command-line tool (quorvane --help)\n")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt COPYONLY)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION . COMPONENT lib)
else()
  # Each package's /usr/share/doc/PACKAGE: the machine-readable copyright, the
  # Debian changelog (gzip -9n, so that every build writes the same bytes) and the licence.
  set(QUORVANE_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    OUTPUT_FILE ${QUORVANE_DEB_CHANGELOG} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
  set(components lib dev tools python)
  set(packages libquorvane${PROJECT_VERSION_MAJOR} libquorvane-dev quorvane-tools python3-quorvane)
  foreach(component package IN ZIP_LISTS components packages)
    if((component STREQUAL "tools" AND NOT TARGET quorvane_tool) OR
       (component STREQUAL "python" AND NOT QUORVANE_PYTHON_INSTALL))
      continue()
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${QUORVANE_DEB_CHANGELOG}
      ${PROJECT_SOURCE_DIR}/LICENSE
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()

  # The module's devices for the group plugdev (see docs/device-road.md).
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/60-quorvane.rules
    DESTINATION lib/udev/rules.d COMPONENT lib)
endif()
