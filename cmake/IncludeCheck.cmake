# The include check: every #include of src/ and tools/, in every form
# ("quoted", <angle brackets>, paths with ../), may reach only folders that the
# folder order (cmake/FolderOrder.cmake) allows its own folder.
#
# Included from a CMakeLists.txt it gives k73_add_include_check(tree): the
# check runs in every build where a source of the tree changed (every library
# waits for it), so an include added to an existing file fails the next
# incremental build. Run as a script it checks one tree:
#   cmake -DK73_TREE=<folder holding src/ and tools/> [-DK73_STAMP=<file>] -P IncludeCheck.cmake
# and fails listing every include out of order; with K73_STAMP it touches
# that file when the tree passes.
#
# How an include is resolved, as the compiler would: a quoted name first
# beside the including file, then under src/ (every library's include root);
# a name in angle brackets under src/. A name with ../ is taken both ways.
# The folder reached is the first folder under src/ (or tools/) of the
# resolved path, whether the file exists or not (generated headers).

cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/FolderOrder.cmake)
set(K73_INCLUDE_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(K73_SOURCE_PATTERNS *.h *.hpp *.c *.cc *.cpp *.inc)

# The folder of the order a path lies in ("tools" for tools/), empty when
# it is outside both.
function(_k73_folder_of out tree path)
  cmake_path(NORMAL_PATH path)
  cmake_path(IS_PREFIX tree "${path}" NORMALIZE inside)
  set(folder "")
  if(inside)
    file(RELATIVE_PATH rel "${tree}" "${path}")
    if(rel MATCHES "^tools/")
      set(folder tools)
    elseif(rel MATCHES "^src/([^/]+)/")
      set(folder ${CMAKE_MATCH_1})
      if(NOT folder IN_LIST K73_FOLDERS AND NOT IS_DIRECTORY "${tree}/src/${folder}")
        set(folder "")
      endif()
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

function(_k73_sources out tree)
  set(globs "")
  foreach(p IN LISTS K73_SOURCE_PATTERNS)
    list(APPEND globs "${tree}/src/${p}" "${tree}/tools/${p}")
  endforeach()
  file(GLOB_RECURSE files ${ARGN} ${globs})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(k73_check_includes tree)
  get_filename_component(tree "${tree}" ABSOLUTE)
  _k73_sources(files "${tree}")
  set(faults "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${tree}" "${file}")
    _k73_folder_of(own "${tree}" "${file}")
    if(own STREQUAL "")
      continue()
    endif()
    if(NOT own IN_LIST K73_FOLDERS)
      list(APPEND faults "src/${own} is not in the folder order (cmake/FolderOrder.cmake)")
      continue()
    endif()
    k73_folder_allowed(allowed ${own})
    get_filename_component(dir "${file}" DIRECTORY)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(form "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      set(candidates "")
      if(form STREQUAL "\"")
        if(EXISTS "${dir}/${name}")
          list(APPEND candidates "${dir}/${name}")
        else()
          list(APPEND candidates "${tree}/src/${name}")
        endif()
      else()
        list(APPEND candidates "${tree}/src/${name}")
      endif()
      if(name MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND candidates "${dir}/${name}" "${tree}/src/${name}")
      endif()
      foreach(c IN LISTS candidates)
        _k73_folder_of(target "${tree}" "${c}")
        if(NOT target STREQUAL "" AND NOT target IN_LIST allowed)
          string(REPLACE ";" ", " may "${allowed}")
          list(APPEND faults "${rel} includes ${name} (${target}/): ${own} may include only ${may}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(REMOVE_DUPLICATES faults)
    string(REPLACE ";" "\n  " text "${faults}")
    message(FATAL_ERROR "Includes out of the folder order (CONTRIBUTING.md):\n  ${text}\n")
  endif()
endfunction()

# The check as a step of the build of tree: a stamp made from every source
# of src/ and tools/ (a new file reconfigures, a changed one reruns it).
function(k73_add_include_check tree)
  _k73_sources(files "${tree}" CONFIGURE_DEPENDS)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/include-check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DK73_TREE=${tree} -DK73_STAMP=${stamp} -P ${K73_INCLUDE_CHECK_SCRIPT}
    DEPENDS ${files} ${K73_INCLUDE_CHECK_SCRIPT} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FolderOrder.cmake
    COMMENT "Checking the includes against the folder order"
    VERBATIM)
  add_custom_target(k73_include_check ALL DEPENDS ${stamp})
endfunction()

# Every test of the calling folder needs the include check's test (the CTest
# fixture k73_includes) to pass first.
function(k73_require_include_check)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests layering.includes)
  if(tests)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED k73_includes)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT K73_TREE)
    message(FATAL_ERROR "usage: cmake -DK73_TREE=<folder> [-DK73_STAMP=<file>] -P IncludeCheck.cmake")
  endif()
  if(K73_STAMP)
    file(REMOVE "${K73_STAMP}")
  endif()
  k73_check_includes("${K73_TREE}")
  if(K73_STAMP)
    file(TOUCH "${K73_STAMP}")
  endif()
endif()
