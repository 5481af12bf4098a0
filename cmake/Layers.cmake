# SPDX-License-Identifier: Apache-2.0
# The library's layers: one OBJECT library per folder, each compiled against
# an include root of its own that holds only its folder and, through the
# layers it is declared to depend on, theirs. An include against the layers
# names a folder that is not on the include path and fails to compile.
#
#   quorvane_layer(NAME <layer> DIR <folder> [FLAT] [DEPENDS <layer>...] [SOURCE_ROOT <dir>])
#
# makes the target quorvane_<layer> from every .cpp below <folder> (only those
# in the folder itself with FLAT; SOURCE_ROOT defaults to src/), with the include root ${PROJECT_BINARY_DIR}/layers/<layer>
# holding a link <folder> -> the source folder. Headers are included by their
# folder ("core/work_area.h"), as from anywhere else.

# The link (or, where the file system has none, a folder of forwarding headers)
# of source folder `from` at `to`.
function(quorvane_link_folder from to)
  get_filename_component(parent ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${to})
    return()
  endif()
  file(CREATE_LINK ${from} ${to} RESULT linked SYMBOLIC)
  if(NOT linked EQUAL 0)
    file(GLOB_RECURSE headers RELATIVE ${from} CONFIGURE_DEPENDS ${from}/*.h)
    foreach(header IN LISTS headers)
      file(CONFIGURE OUTPUT ${to}/${header} CONTENT "#include \"${from}/${header}\"\n")
    endforeach()
  endif()
endfunction()

# Settings every object of the library is built with: position-independent,
# only the exports visible, the exports' dllexport side.
add_library(quorvane_library_flags INTERFACE)
target_compile_definitions(quorvane_library_flags INTERFACE QUORVANE_BUILDING_LIBRARY)
target_link_libraries(quorvane_library_flags INTERFACE quorvane_warnings)

function(quorvane_layer)
  cmake_parse_arguments(L "FLAT" "NAME;DIR;SOURCE_ROOT" "DEPENDS" ${ARGN})
  if(NOT L_SOURCE_ROOT)
    set(L_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  set(folder ${L_SOURCE_ROOT}/${L_DIR})
  if(L_FLAT)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  endif()
  # Platform layers are picked by target system.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(target quorvane_${L_NAME})
  add_library(${target} OBJECT ${sources})
  set(root ${PROJECT_BINARY_DIR}/layers/${L_NAME})
  quorvane_link_folder(${folder} ${root}/${L_DIR})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  foreach(dep IN LISTS L_DEPENDS)
    target_link_libraries(${target} PUBLIC quorvane_${dep})
  endforeach()
  target_link_libraries(${target} PRIVATE quorvane_library_flags)
  set_target_properties(${target} PROPERTIES QUORVANE_LAYER_FOLDER ${folder} QUORVANE_LAYER_DEPENDS "${L_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYERS ${L_NAME})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The layers quorvane_<layer> may include from: itself and all it depends on.
function(quorvane_layer_closure layer out)
  set(result ${layer})
  get_target_property(deps quorvane_${layer} QUORVANE_LAYER_DEPENDS)
  foreach(dep IN LISTS deps)
    quorvane_layer_closure(${dep} sub)
    list(APPEND result ${sub})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes `file`: for every layer, its include path and its folder with one
# header of it, and the layers it may include from; tests/check_layers.cmake
# reads it and tries every include of every layer's header from every layer.
function(quorvane_write_layer_table file)
  get_property(layers GLOBAL PROPERTY QUORVANE_LAYERS)
  set(content "set(QUORVANE_LAYERS ${layers})\n")
  foreach(layer IN LISTS layers)
    get_target_property(folder quorvane_${layer} QUORVANE_LAYER_FOLDER)
    get_filename_component(name ${folder} NAME)
    file(GLOB headers RELATIVE ${folder} ${folder}/*.h)
    list(SORT headers)
    list(GET headers 0 header)
    quorvane_layer_closure(${layer} allowed)
    string(APPEND content
      "set(LAYER_${layer}_HEADER \"${name}/${header}\")\n"
      "set(LAYER_${layer}_ALLOWED ${allowed})\n"
      "set(LAYER_${layer}_INCLUDES \"$<JOIN:$<TARGET_PROPERTY:quorvane_${layer},INCLUDE_DIRECTORIES>,;>\")\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
endfunction()
