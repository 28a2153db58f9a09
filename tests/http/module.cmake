# The HTTP tests talk to the loopback test server (tools/testserver) in their own process.
if(TARGET http_tests)
  target_link_libraries(http_tests PRIVATE quillet_testserver)
endif()
# HttpRequest over https against the engine tests' nginx fixture (engine/xldl/CMakeLists.txt), whose
# certificate authority the Wine prefix trusts: a program of its own, so only its cases wait for that
# fixture.
if(QUILLET_WIN32)
  add_executable(http_https_tests ${CMAKE_CURRENT_LIST_DIR}/https/HttpRequestHttps_win_test.cpp)
  target_link_libraries(http_https_tests PRIVATE quillet_win gmock gtest_main quillet_options)
  gtest_discover_tests(http_https_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED xldl_servers)
endif()
