# edit-probe.exe: the program the edit box's end-to-end test drives with real keyboard input (e2e_edit.py).
if(QUILLET_WIN32)
  add_executable(edit-probe WIN32 ${CMAKE_CURRENT_LIST_DIR}/edit_probe/EditProbe.cpp)
  target_link_libraries(edit-probe PRIVATE quillet_win quillet_options -municode)
  if(TARGET controls_tests)
    add_dependencies(controls_tests edit-probe)
  endif()
  # It makes its own display (and Wine session) and holds no one else's focus.
  if(Python3_Interpreter_FOUND)
    add_test(NAME EditBoxEndToEnd
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e_edit.py ${CMAKE_BINARY_DIR})
    set_tests_properties(EditBoxEndToEnd PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
endif()
