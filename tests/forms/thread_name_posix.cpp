#include "thread_name.h"

#include <pthread.h>

std::string CurrentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The kernel keeps 15 characters and the terminator.
std::string NameAsKept(const std::string& given) {
    return given.substr(0, 15);
}
