# Shared definition of one subsystem library; included from src/<name>/CMakeLists.txt
# with K73_SUB set to the folder name. Sources are globbed so that adding a file
# needs no edit of the build files.
get_filename_component(K73_SUB ${CMAKE_CURRENT_SOURCE_DIR} NAME)
file(GLOB K73_SUB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
file(GLOB K73_SUB_QRC CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
add_library(k73_${K73_SUB} STATIC ${K73_SUB_SOURCES} ${K73_SUB_QRC})
target_include_directories(k73_${K73_SUB} PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(k73_${K73_SUB} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
target_compile_definitions(k73_${K73_SUB} PUBLIC
  K73_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  K73_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  K73_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  K73_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
