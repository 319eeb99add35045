// For the tests of what only the Win32 backend has. Shared tests use driver.h alone.
#pragma once

namespace formstest {

// Makes the window creation after `successes` more successful ones fail as if the system
// refused it (out of memory), for the tests of what a refused window does.
void FailWindowCreation(int successes);

} // namespace formstest
