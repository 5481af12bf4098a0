# SPDX-License-Identifier: Apache-2.0
# Release packages with `cpack` in a build folder. On Linux, four Debian
# packages, one per install component (cmake/Install.cmake):
#   libquorvane2      the stripped shared library (shlibs, ldconfig trigger), the udev rule
#   libquorvane-dev   headers, the .so link, quorvane.pc, the CMake package
#   quorvane-tools    the quorvane tool, its man pages and bash completion
#   python3-quorvane  the Python package quorvane (python/), linked to the library
# their dependencies computed by dpkg-shlibdeps. On Windows one zip with
# everything, a README, the licence and SHA256SUMS.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane SDK team <sdk@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)

# Every installed file belongs to one of the packages.
get_cmake_property(QUORVANE_INSTALL_COMPONENTS COMPONENTS)
list(REMOVE_ITEM QUORVANE_INSTALL_COMPONENTS lib dev tools python)
if(QUORVANE_INSTALL_COMPONENTS)
  message(WARNING "install rules outside the components lib, dev, tools and python (add COMPONENT): "
                  "${QUORVANE_INSTALL_COMPONENTS}")
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/Sha256Sums.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SOURCE quorvane)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  endif()

  set(CPACK_DEBIAN_LIB_PACKAGE_NAME libquorvane${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIB_DESCRIPTION "fingerprint SDK for the Quorvane USB module - shared library
The Quorvane SDK drives a USB fingerprint module that presents itself as a
removable drive and talks to it with vendor SCSI commands; it captures grey
images, extracts minutiae into 370-byte feature records, enrolls a finger
from three impressions into a 512-byte template and compares templates at
five security levels. All image and feature arithmetic is integer and
bit-exact, so templates agree across builds and platforms.
This package holds the shared library, with its flat C interface of twelve
Quorvane_ functions and their extension (records, scores, one-to-many
search, contexts for threads, a virtual module), and a udev rule that gives the group plugdev access to
the module once its USB ids are set.")
  set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libquorvane-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_DESCRIPTION "fingerprint SDK for the Quorvane USB module - development files
The Quorvane SDK drives a USB fingerprint module: capture, minutiae
extraction, enrollment into 512-byte templates and template comparison,
all in bit-exact integer arithmetic.
This package holds what programs are built with: the C headers quorvane.h
and quorvane_ext.h, the link to
the shared library, the pkg-config file quorvane.pc and the CMake package
Quorvane (find_package(Quorvane), target Quorvane::quorvane).")
  set(CPACK_COMPONENT_DEV_DEPENDS lib)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quorvane-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  # Libraries the tool opens when it needs them (libpng, libtiff, libsqlite3),
  # which dpkg-shlibdeps does not see (quorvane_loaded_library).
  get_property(QUORVANE_TOOL_LOADED_PACKAGES GLOBAL PROPERTY QUORVANE_TOOL_LOADED_PACKAGES)
  if(QUORVANE_TOOL_LOADED_PACKAGES)
    string(REPLACE ";" ", " CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${QUORVANE_TOOL_LOADED_PACKAGES}")
  endif()
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "fingerprint SDK for the Quorvane USB module - command-line tool
The Quorvane SDK drives a USB fingerprint module: capture, minutiae
extraction, enrollment into 512-byte templates and template comparison,
all in bit-exact integer arithmetic.
This package holds the quorvane tool: it captures from the module, enrolls
a finger, extracts, draws and compares fingerprints from PGM, PNG and TIFF
images, evaluates a folder of impressions (error rates, DET curve, score
histograms) and runs a demonstration on a built-in virtual module. The SDK
is linked into it, so it needs no other package of the SDK.")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quorvane)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-numpy")
  # quorvane.distributed: identification over shards on a Dask cluster.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "fingerprint SDK for the Quorvane USB module - Python 3 package
The Quorvane SDK drives a USB fingerprint module: capture, minutiae
extraction, enrollment into 512-byte templates and template comparison,
all in bit-exact integer arithmetic.
This package holds the Python 3 package quorvane, pure Python over the
shared library (ctypes): images as numpy arrays to feature records,
templates, scores and decisions, one-to-many scoring, galleries, the
module and its enrollment events, safe and parallel from many threads;
quorvane.distributed searches gallery shards on a Dask cluster.")
  set(CPACK_COMPONENT_PYTHON_DEPENDS lib)

  # The Multi-Arch fields, and the library's ldconfig trigger in place of the
  # ldconfig calls CPack writes (cmake/DebControl.cmake, after cpack).
  set(CPACK_QUORVANE_MULTIARCH "libquorvane${PROJECT_VERSION_MAJOR}=same;libquorvane-dev=same;quorvane-tools=foreign")
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebControl.cmake)

  # Dependencies from the binaries' needs, by dpkg-shlibdeps: the C and C++
  # runtime (libc6, libgcc-s1, libstdc++6) for the library, libc6 for the
  # tool (its C++ runtime is linked in; the libraries it opens when needed,
  # libpng16-16, libtiff6 and libsqlite3-0, are named above). For the i386 build on an x86-64 host it reads the
  # i386 runtime packages (libstdc++6:i386 and so on), which must be installed.
  find_program(QUORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(QUORVANE_DPKG_SHLIBDEPS AND CMAKE_SYSTEM_NAME STREQUAL CMAKE_HOST_SYSTEM_NAME)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()

  # The changelog's latest entry names the version being packaged.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog QUORVANE_CHANGELOG_TOP LIMIT_COUNT 1)
  if(NOT QUORVANE_CHANGELOG_TOP MATCHES "\\(${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}\\)")
    message(WARNING "packaging/debian/changelog has no entry for ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}: "
                    "${QUORVANE_CHANGELOG_TOP}")
  endif()
endif()
include(CPack)
