# SPDX-License-Identifier: Apache-2.0
# Run by cpack before it packs the Windows zip (CPACK_PRE_BUILD_SCRIPTS):
# SHA256SUMS at the zip's top, one "HASH  PATH" line per file in the
# format sha256sum -c reads, paths relative to the top with forward slashes.
set(top ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
if(CPACK_INCLUDE_TOPLEVEL_DIRECTORY AND EXISTS ${top}/${CPACK_PACKAGE_FILE_NAME})
  set(top ${top}/${CPACK_PACKAGE_FILE_NAME})
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${top} ${top}/*)
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
set(sums "")
foreach(f IN LISTS files)
  file(SHA256 ${top}/${f} hash)
  string(APPEND sums "${hash}  ${f}\n")
endforeach()
file(WRITE ${top}/SHA256SUMS "${sums}")
