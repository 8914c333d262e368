# Shared definition of one subsystem library, included from src/<name>/CMakeLists.txt.
# Sources are globbed so that adding a file needs no edit of the build files.
#
# Before the include, a folder declares what its own sources use:
#   K73_QT    the Qt modules it includes (Core, Gui, Widgets ...)
#   K73_DEPS  the other subsystem libraries it includes (k73_platform ...)
#   K73_LIBS  outside libraries (imported targets or library files)
# and gets exactly that: a folder that includes no widget links no Qt Widgets,
# and a folder can only include the folders it names. The allowed names follow
# the folder order (cmake/FolderOrder.cmake, explained in CONTRIBUTING.md); the
# check below refuses any other edge so that the order is kept by the build,
# not by review. The include check of every build (cmake/IncludeCheck.cmake)
# reads every include form; the quoted "folder/..." form read here is enough
# to match the declared links to the includes.
get_filename_component(K73_SUB ${CMAKE_CURRENT_SOURCE_DIR} NAME)
file(GLOB K73_SUB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
file(GLOB K73_SUB_QRC CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
add_library(k73_${K73_SUB} STATIC ${K73_SUB_SOURCES} ${K73_SUB_QRC})
target_include_directories(k73_${K73_SUB} PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The includes themselves are checked before anything is compiled (cmake/IncludeCheck.cmake).
add_dependencies(k73_${K73_SUB} k73_include_check)

# The links a folder may declare follow the folder order (cmake/FolderOrder.cmake);
# app reaches the remote panel only through its hooks (src/remote/CMakeLists.txt).
k73_folder_allowed(_folders ${K73_SUB})
set(_allowed_${K73_SUB} "")
foreach(f IN LISTS _folders)
  if(f STREQUAL "remote")
    list(APPEND _allowed_${K73_SUB} k73_remotehooks)
  elseif(NOT f STREQUAL K73_SUB)
    list(APPEND _allowed_${K73_SUB} k73_${f})
  endif()
endforeach()
foreach(dep IN LISTS K73_DEPS)
  if(NOT dep IN_LIST _allowed_${K73_SUB})
    message(FATAL_ERROR "src/${K73_SUB} may not depend on ${dep}: see the folder order in CONTRIBUTING.md")
  endif()
endforeach()

# Every include of another folder needs that folder declared, and every
# declared folder must be included somewhere: the libraries link what their
# sources include, no more and no less.
set(_included "")
foreach(src IN LISTS K73_SUB_SOURCES)
  file(STRINGS ${src} _lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
  foreach(line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z_]+)/.*" "\\1" folder "${line}")
    if(folder STREQUAL K73_SUB OR NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder})
      continue()
    endif()
    set(_target k73_${folder})
    if(folder STREQUAL "remote" AND NOT K73_SUB STREQUAL "remote")
      set(_target k73_remotehooks)
    endif()
    if(NOT _target IN_LIST K73_DEPS)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${src})
      message(FATAL_ERROR "${_rel} includes ${folder}/, which src/${K73_SUB}/CMakeLists.txt does not declare")
    endif()
    list(APPEND _included ${_target})
  endforeach()
endforeach()
foreach(dep IN LISTS K73_DEPS)
  if(NOT dep IN_LIST _included)
    message(FATAL_ERROR "src/${K73_SUB} declares ${dep} but includes nothing of it")
  endif()
endforeach()

foreach(mod IN LISTS K73_QT)
  target_link_libraries(k73_${K73_SUB} PUBLIC Qt6::${mod})
endforeach()
target_link_libraries(k73_${K73_SUB} PUBLIC ${K73_DEPS} ${K73_LIBS})
unset(K73_QT)
unset(K73_DEPS)
unset(K73_LIBS)
