# tools_tests also exercises the loopback test server library
if(TARGET tools_tests)
  target_link_libraries(tools_tests PRIVATE quillet_testserver)
endif()
