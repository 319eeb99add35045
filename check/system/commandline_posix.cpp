/*
 * Copies argv unchanged; pointers are taken only once strings_ is complete.
 */
#include "system/commandline.h"

namespace check {

Arguments::Arguments(int argc, char** argv) : strings_(argv, argv + argc) {
    for (const std::string& s : strings_) {
        pointers_.push_back(s.c_str());
    }
    pointers_.push_back(nullptr);
}

} // namespace check
