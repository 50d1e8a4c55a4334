# Read by ctest after the tests of this folder have been discovered: every test of a real X server
# carries both labels and runs alone, since they share the machine's X servers and input tools.
foreach(list app_test_xvfb_TESTS app_test_xvfb_icon_TESTS app_test_install_TESTS app_test_winmsg_xvfb_TESTS
    app_test_xvfb_menu_TESTS app_test_xvfb_shaping_TESTS)
  if(${list})
    set_tests_properties(${${list}} PROPERTIES LABELS "app;xvfb" RUN_SERIAL TRUE)
  endif()
endforeach()
