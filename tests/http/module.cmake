# The HTTP tests talk to the loopback test server (tools/testserver) in their own process.
if(TARGET http_tests)
  target_link_libraries(http_tests PRIVATE quillet_testserver)
endif()
