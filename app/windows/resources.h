// Resource numbers of ltr11-synch-test.exe, shared by its resource script and the code that
// loads them (the window's icon, the tests that read the program's resources).
#pragma once

// The program's icon group: the first one, so the shell shows it for the file and its shortcut.
#define SYNCTEST_ICON_PROGRAM 1
