# The end-to-end test starts the real quillet.exe from bin/.
if(QUILLET_WIN32 AND TARGET app_tests)
  add_dependencies(app_tests quillet)
endif()
# ... with the real engine beside it, when this tree builds one.
if(QUILLET_WIN32 AND TARGET app_tests AND TARGET xldl)
  add_dependencies(app_tests xldl)
endif()
# The application's flows run against the share-service simulator in process.
if(TARGET app_tests AND TARGET quillet_simulator)
  target_link_libraries(app_tests PRIVATE quillet_simulator)
endif()
if(TARGET app_tests)
  target_compile_definitions(app_tests PRIVATE QUILLET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
