# skin/module.cmake - embeds the committed pictures and skin containers of resources/ into the program.
# resources/ is written by hand-run tools/gen-art/gen_art.py; the build only copies its bytes into arrays
# (build tree: generated/skin/BuiltinResourceData.inc), which skin/BuiltinResource.cpp serves by file name.
file(GLOB quillet_resource_files CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/resources/*.png ${CMAKE_SOURCE_DIR}/resources/*.jpg ${CMAKE_SOURCE_DIR}/resources/*.skin)
list(SORT quillet_resource_files)
string(REPLACE ";" "|" quillet_resource_arg "${quillet_resource_files}")
set(quillet_resource_inc ${CMAKE_BINARY_DIR}/generated/skin/BuiltinResourceData.inc)
add_custom_command(
  OUTPUT ${quillet_resource_inc}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${quillet_resource_inc} -DFILES=${quillet_resource_arg}
          -P ${CMAKE_SOURCE_DIR}/skin/EmbedResources.cmake
  DEPENDS ${quillet_resource_files} ${CMAKE_SOURCE_DIR}/skin/EmbedResources.cmake
  COMMENT "Embedding resources/"
  VERBATIM)
target_sources(quillet_core PRIVATE ${quillet_resource_inc})
