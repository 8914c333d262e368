# The folder order: which folders of src/ (and tools/) each one may include,
# in every include form. One table for the build's two checks: the libraries'
# declared links (src/CMakeLists.subsystem.cmake, at configure time) and the
# includes themselves (cmake/IncludeCheck.cmake, in every build and every
# CTest run). CONTRIBUTING.md explains each edge.
#
# K73_BELOW_<folder> lists what <folder> stands on directly; what those stand
# on is allowed as well (k73_folder_allowed).
set(K73_FOLDERS platform fare elements media ticket gtfs board route settings remote app tools)
set(K73_BELOW_platform "")
set(K73_BELOW_fare platform)
set(K73_BELOW_elements platform)
set(K73_BELOW_media platform)
set(K73_BELOW_ticket fare)
set(K73_BELOW_gtfs fare media)
set(K73_BELOW_board elements fare)
set(K73_BELOW_route fare media ticket)
set(K73_BELOW_settings board platform fare elements media ticket gtfs route)
set(K73_BELOW_remote platform fare elements media ticket gtfs board route settings)
set(K73_BELOW_app platform fare elements media ticket gtfs board route settings remote)
# The tools run without the windows and without the remote panel.
set(K73_BELOW_tools platform fare elements media ticket gtfs board route settings)

# The folders <folder> may include: its own and all it stands on, directly or
# not. Empty when <folder> is not in the order.
function(k73_folder_allowed out folder)
  if(NOT folder IN_LIST K73_FOLDERS)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(allowed ${folder})
  set(todo ${K73_BELOW_${folder}})
  while(todo)
    list(POP_FRONT todo f)
    if(NOT f IN_LIST allowed)
      list(APPEND allowed ${f})
      list(APPEND todo ${K73_BELOW_${f}})
    endif()
  endwhile()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()
