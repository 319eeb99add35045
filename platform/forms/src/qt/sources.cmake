# The Qt 6 Widgets backend (see ../../CMakeLists.txt for what each list is).
set(forms_backend_sources
    application.cpp
    beep.cpp
    button.cpp
    combobox.cpp
    containers.cpp
    control.cpp
    decimalseparator.cpp
    edit.cpp
    focus.cpp
    form.cpp
    label.cpp
    listbox.cpp
    native.cpp
    radiogroup.cpp
    spinedit.cpp
    threadname.cpp
    timer.cpp
    wincontrol.cpp
)
set(forms_backend_libraries Qt6::Widgets)
set(forms_driver_sources driver.cpp)
set(forms_driver_libraries Qt6::Widgets Qt6::Test)
