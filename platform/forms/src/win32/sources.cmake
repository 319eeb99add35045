# The Win32 backend (see ../../CMakeLists.txt for what each list is): the system's own controls
# (user32, Common Controls), texts UTF-16 at the system interface.
set(forms_backend_sources
    application.cpp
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
    radiogroup.cpp
    spinedit.cpp
    threadname.cpp
    timer.cpp
    window.cpp
)
set(forms_backend_libraries comctl32 gdi32 user32)
set(forms_driver_sources driver.cpp)
set(forms_driver_libraries comctl32 gdi32 user32)
# The wide (UTF-16) Win32 interface in both libraries of this folder.
add_compile_definitions(UNICODE _UNICODE)
