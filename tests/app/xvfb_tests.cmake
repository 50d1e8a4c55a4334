# Read by ctest after the tests of app_test_xvfb have been discovered: every one of them carries
# both labels and runs alone, since they share the machine's X servers and input tools.
if(app_test_xvfb_TESTS)
  set_tests_properties(${app_test_xvfb_TESTS} PROPERTIES LABELS "app;xvfb" RUN_SERIAL TRUE)
endif()
