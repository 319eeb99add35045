// Descriptors 0, 1 and 2 are the program's own. A program started with one of them closed
// (`>&-`) would hand that number to the next file or socket it opens, and then write its output
// or its errors into that socket; so each program claims them first thing in main, before any
// toolkit or library opens anything: a closed one is opened on /dev/null. Windows hands out no
// such numbers for sockets, so there it only says which stream is missing.
#pragma once

namespace synctest::cli {

// Which of the three were closed when the program started.
struct ClosedDescriptors {
    bool Input = false;
    bool Output = false;
    bool Error = false;
};

ClosedDescriptors ClaimStandardDescriptors();

} // namespace synctest::cli
