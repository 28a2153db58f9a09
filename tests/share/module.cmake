# The share tests run ShareClient against the share-service simulator (tools/simulator), in process.
if(TARGET share_tests)
  target_link_libraries(share_tests PRIVATE quillet_simulator)
endif()
