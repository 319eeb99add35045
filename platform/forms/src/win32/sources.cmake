# The Win32 backend (see ../../CMakeLists.txt for what each list is): the system's own controls
# (user32, Common Controls), texts UTF-16 at the system interface. Besides the native parts:
# the window classes and the one place windows are made, the container procedure, the font.
set(forms_backend_sources
    container.cpp
    create.cpp
    font.cpp
)
set(forms_backend_libraries comctl32 gdi32 user32)
set(forms_driver_sources driver.cpp)
set(forms_driver_libraries comctl32 gdi32 user32)
# The wide (UTF-16) Win32 interface in both libraries of this folder.
add_compile_definitions(UNICODE _UNICODE)
