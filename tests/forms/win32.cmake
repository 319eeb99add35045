# What only the Win32 backend has: the form font through Wine's font replacement, the thread
# name through SetThreadDescription. The windows run under a display of their own, one test at
# a time (synctest_wine_gui_test).
add_executable(forms_win32_tests win32_main.cpp win32_font_test.cpp win32_threadname_test.cpp)
target_link_libraries(forms_win32_tests PRIVATE forms forms_testdriver GTest::gtest)
synctest_warnings(forms_win32_tests)
synctest_wine_gui_test(forms_win32_tests)
gtest_discover_tests(forms_win32_tests TEST_PREFIX "forms.win32."
                     PROPERTIES RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
