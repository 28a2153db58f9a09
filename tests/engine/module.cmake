# Two builds of a stand-in engine library for the binding's tests (never named xldl.dll, which is the real
# engine's name in the same bin/ directory): engine_stub.dll exports plain names as our engine does,
# engine_stub_decorated.dll the stdcall-decorated names a library without a .def file has ("XL_Init@0").
if(QUILLET_WIN32)
  foreach(variant engine_stub engine_stub_decorated)
    add_library(${variant} SHARED ${CMAKE_CURRENT_LIST_DIR}/stub/EngineStub.cpp)
    set_target_properties(${variant} PROPERTIES PREFIX "")
    target_link_libraries(${variant} PRIVATE quillet_options)
    add_dependencies(engine_tests ${variant})
  endforeach()
  target_link_options(engine_stub PRIVATE -Wl,--kill-at)
endif()
