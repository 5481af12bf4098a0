# SPDX-License-Identifier: Apache-2.0
# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB")
  # Each package's description starts with its own synopsis; CPack would put
  # the project's summary line before it.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
