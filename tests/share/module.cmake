# The share tests run ShareClient against the share-service simulator (tools/simulator), in process, and
# (win32) quillet-cli resolve and fetch against it, on the demo scenario of the source tree.
if(TARGET share_tests)
  target_link_libraries(share_tests PRIVATE quillet_simulator)
  target_compile_definitions(share_tests PRIVATE QUILLET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(TARGET quillet-cli)
    add_dependencies(share_tests quillet-cli)
  endif()
  if(TARGET xldl)
    add_dependencies(share_tests xldl)   # quillet-cli fetch downloads through bin/xldl.dll
  endif()
endif()
