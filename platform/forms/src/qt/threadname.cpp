// The thread name on POSIX systems.
#include "forms/forms.h"

#include <pthread.h>

#include <cstring>

void TThread::NameThreadForDebugging(const char* name) {
    if (name == nullptr) {
        return;
    }
    // The system keeps 15 characters and the terminator.
    char shortened[16] = {};
    std::strncpy(shortened, name, sizeof shortened - 1);
    pthread_setname_np(pthread_self(), shortened);
}
