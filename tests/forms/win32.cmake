# What only the Win32 backend has: the form font through Wine's font replacement, the regional
# decimal separator read again when the system announces a change of the settings, and what a
# window the system refuses to make does. The windows run under a display of their own, one test
# at a time.
add_executable(forms_win32_tests win32_creation_test.cpp win32_font_test.cpp
                                 win32_separator_test.cpp)
target_link_libraries(forms_win32_tests PRIVATE forms_testmain)
synctest_warnings(forms_win32_tests)
synctest_gui_test_program(forms_win32_tests)
gtest_discover_tests(forms_win32_tests TEST_PREFIX "forms.win32." DISCOVERY_TIMEOUT 60
                     PROPERTIES ${SYNCTEST_GUI_TEST_PROPERTIES})
