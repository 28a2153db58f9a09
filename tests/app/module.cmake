# The end-to-end test starts the real quillet.exe from bin/.
if(QUILLET_WIN32 AND TARGET app_tests)
  add_dependencies(app_tests quillet)
endif()
# ... with the real engine beside it, when this tree builds one.
if(QUILLET_WIN32 AND TARGET app_tests AND TARGET xldl)
  add_dependencies(app_tests xldl)
endif()
