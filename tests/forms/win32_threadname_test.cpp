// The worker's name as debuggers and the system's tools read it: the thread description.
#include "forms/forms.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

namespace {

using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Looked up at run time, so the test program still loads where kernel32 lacks the function; the
// result is then null.
GetDescription GetThreadDescriptionFunction() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "GetThreadDescription")));
}

class NamedThread : public TThread {
public:
    NamedThread() : TThread(false) {}
    std::wstring description;

protected:
    void Execute() override {
        // Called from inside the thread because it is the calling thread that gets the name, and
        // the description is read back here through GetCurrentThread.
        NameThreadForDebugging("LTR11THREAD");
        GetDescription get = GetThreadDescriptionFunction();
        PWSTR text = nullptr;
        if (get != nullptr && SUCCEEDED(get(GetCurrentThread(), &text)) && text != nullptr) {
            description = text;
            // The system allocates the returned text and the caller has to free it with LocalFree,
            // after the copy.
            LocalFree(text);
        }
    }
};

TEST(ThreadName, IsTheThreadDescriptionOfTheCallingThread) {
    if (GetThreadDescriptionFunction() == nullptr) {
        GTEST_SKIP() << "this system has no thread descriptions";
    }
    std::unique_ptr<NamedThread> thread(TThread::Create<NamedThread>());
    // The worker writes description without a lock, so it may be read only once the thread has
    // ended.
    thread->WaitFor();
    EXPECT_EQ(thread->description, L"LTR11THREAD");
}

} // namespace
