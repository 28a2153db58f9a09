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
# quillet.exe driven with xdotool on a display of its own, against the simulator.
if(QUILLET_WIN32 AND Python3_Interpreter_FOUND)
  add_test(NAME ParseEndToEnd COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e_parse.py ${CMAKE_BINARY_DIR})
  set_tests_properties(ParseEndToEnd PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()
if(QUILLET_WIN32 AND Python3_Interpreter_FOUND)
  add_test(NAME DownloadEndToEnd COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e_download.py ${CMAKE_BINARY_DIR})
  set_tests_properties(DownloadEndToEnd PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
# The fifty-parse stress takes about 100 s, and longer on a busy machine, where the common 300 s could stop it
# half way; it gets 600 s. (Its cases are listed when ctest runs, so the property is set from a file ctest
# reads after that list.)
if(QUILLET_WIN32 AND TARGET app_tests)
  set(app_timeouts ${CMAKE_BINARY_DIR}/app_tests_timeouts.cmake)
  string(CONCAT app_timeouts_text
         "if(EXISTS \"$<TARGET_FILE:app_tests>\")\n"
         "  set_tests_properties(ParseFlowTest.FiftyParsesInARowWhileTheWindowMovesAndRepaints PROPERTIES TIMEOUT 600)\n"
         "endif()\n")
  file(GENERATE OUTPUT ${app_timeouts} CONTENT "${app_timeouts_text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${app_timeouts})
endif()
