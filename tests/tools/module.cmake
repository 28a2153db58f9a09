# tools_tests also exercises the loopback test server library
if(TARGET tools_tests)
  target_link_libraries(tools_tests PRIVATE quillet_testserver)
endif()
# the Windows tests run the built quillet-cli.exe from bin/
if(TARGET tools_tests AND TARGET quillet-cli)
  add_dependencies(tools_tests quillet-cli)
endif()
# the plan of quillet-cli fetch is portable: tested in both configurations, with the engine's name rules
if(TARGET tools_tests)
  target_sources(tools_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/cli/FetchPlan.cpp)
  target_link_libraries(tools_tests PRIVATE xldl_core)
endif()
# the download command's test runs quillet-cli beside a stand-in engine (tests/engine/stub)
if(TARGET tools_tests AND TARGET engine_stub)
  add_dependencies(tools_tests engine_stub)
endif()
