// The calling thread's name as the system's tools show it, and what the system keeps of a name
// it is given; one implementation per system.
#pragma once

#include <string>

std::string CurrentThreadName();
std::string NameAsKept(const std::string& given);
