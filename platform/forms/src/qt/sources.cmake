# The Qt 6 Widgets backend (see ../../CMakeLists.txt for what each list is): only the files of
# the native parts named there.
set(forms_backend_sources)
set(forms_backend_libraries Qt6::Widgets)
set(forms_driver_sources driver.cpp)
set(forms_driver_libraries Qt6::Widgets Qt6::Test)
