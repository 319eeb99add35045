// The program's arguments as UTF-8, whatever the system hands over: argv as it is on POSIX; on
// Windows the command line's UTF-16, since argv there is in the ANSI code page and loses every
// letter outside it.
#pragma once

#include <string>
#include <vector>

namespace check {

class Arguments {
public:
    Arguments(int argc, char** argv);
    int Count() const { return static_cast<int>(strings_.size()); }
    const char* const* Values() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<const char*> pointers_; // into strings_, ended by nullptr
};

} // namespace check
