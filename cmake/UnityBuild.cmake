# The unity build's batches (KWL_LEAN_BUILD). Each target's sources are sorted into batches of at
# most KWL_UNITY_BATCH_SIZE by cmake/unity_clashes.py, which keeps apart two sources that define
# the same file-local name (one translation unit cannot hold both); each batch compiles as one
# translation unit. A clash the scan misses fails the build with "redefinition of" or
# "conflicting declaration": list that source below (path from the repository root, sorted),
# and it compiles on its own. A library's source that defines main() is listed too: alone in its
# archive member, it is linked only into the programs that have no main() of their own.
set(KWL_UNITY_SKIPS
  tests/support/TestMain.cpp
  # Xlib's headers define Status, Window, None and Bool as macros and types.
  main/X11DisplayLoss.cpp
)

# kwl_unity_batches(DIR) sorts the sources of every target below DIR into batches.
function(kwl_unity_batches dir)
  set(listing ${PROJECT_BINARY_DIR}/unity-sources.txt)
  file(WRITE ${listing} "")
  kwl_unity_list_sources(${dir} ${listing})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/unity_clashes.py ${listing}
      ${KWL_UNITY_BATCH_SIZE}
    OUTPUT_VARIABLE batches RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/unity_clashes.py failed (${result})")
  endif()
  string(REPLACE "\n" ";" batches "${batches}")
  foreach(line ${batches})
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 target)
    list(GET fields 1 source)
    list(GET fields 2 batch)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${batch}")
  endforeach()
endfunction()

# Appends "target<TAB>source" for every C++ source of every unity target below DIR to LISTING
# (sources in KWL_UNITY_SKIPS are marked to compile on their own instead).
function(kwl_unity_list_sources dir listing)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(unity ${target} UNITY_BUILD)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR NOT unity)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)
    set(lines "")
    foreach(source ${sources})
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
      if(relative IN_LIST KWL_UNITY_SKIPS)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      else()
        string(APPEND lines "${target}\t${path}\n")
      endif()
    endforeach()
    file(APPEND ${listing} "${lines}")
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    kwl_unity_list_sources(${subdir} ${listing})
  endforeach()
endfunction()
