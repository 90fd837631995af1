# Sources that compile on their own in the unity build (KWL_LEAN_BUILD), paths from the
# repository root: each defines a file-local name (in an anonymous namespace or static) that
# another source of its target defines too, which one translation unit cannot hold twice.
# A source that fails to build in a batch with "redefinition of" or "conflicting declaration"
# goes here; keep the list sorted.
set(KWL_UNITY_SKIPS
  platform/ui/TextView.cpp
)

# kwl_apply_unity_skips(DIR) marks every listed source of every target below DIR.
function(kwl_apply_unity_skips dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      if(path IN_LIST KWL_UNITY_SKIPS)
        set_source_files_properties(${source} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    kwl_apply_unity_skips(${subdir})
  endforeach()
endfunction()
