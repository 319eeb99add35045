// A window the system refuses to make while the form is being built: the program cannot go on
// without it, so the system's error box says which window and why, and the program ends with
// status 1 once the operator has answered the box. Each case runs in a process of its own.
#include "forms/forms.h"
#include "forms/testing/driver.h"
#include "forms/testing/win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

BOOL CALLBACK FindOwnBox(HWND w, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (process == GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
    }
    return TRUE;
}

// From a thread of its own, as the operator: waits for a message box of this process, writes
// its title and text to standard error (where the death test reads them) and presses its OK
// button. Without a box within ten seconds the process ends with status 3.
class BoxAnswerer {
public:
    BoxAnswerer()
        : thread_([this] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (!stop_.load()) {
                  HWND box = nullptr;
                  EnumWindows(FindOwnBox, reinterpret_cast<LPARAM>(&box));
                  if (box != nullptr) {
                      std::fprintf(stderr, "box: %s: %s\n", Utf8(TextOf(box)).c_str(),
                                   Utf8(TextOf(GetDlgItem(box, 0xFFFF))).c_str());
                      std::fflush(stderr);
                      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                      return;
                  }
                  if (std::chrono::steady_clock::now() > end) {
                      std::fprintf(stderr, "no error box came up\n");
                      std::fflush(stderr);
                      ExitProcess(3);
                  }
                  Sleep(20);
              }
          }) {}
    ~BoxAnswerer() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Refusal {
    const char* what;
    std::function<void()> build; // makes the creation that is refused
    const char* expected;        // what the death test must read on standard error
};

TEST(WindowCreation, ARefusedWindowShowsTheErrorBoxAndEndsTheProgram) {
    const std::string box = "box: forms_win32_tests: The window could not be made ";
    const Refusal refusals[] = {
        {"the form's own window",
         [] {
             formstest::FailWindowCreation(0);
             TForm form;
         },
         "\\(FormsWindow\\): \\w.+\\."},
        {"a button of the form",
         [] {
             TForm form;
             formstest::FailWindowCreation(0);
             new TButton(&form);
         },
         "\\(Button\\): \\w.+\\."},
        {"the arrows of a spin edit, after its box and its field",
         [] {
             TForm form;
             formstest::FailWindowCreation(2);
             new TSpinEdit(&form);
         },
         "\\(msctls_updown32\\): \\w.+\\."},
        {"an entry of a radio group",
         [] {
             TForm form;
             auto* group = new TRadioGroup(&form);
             formstest::FailWindowCreation(0);
             group->Items().Add("NONE");
         },
         "\\(Button\\): \\w.+\\."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EXIT(
            {
                BoxAnswerer answerer;
                r.build();
            },
            ::testing::ExitedWithCode(1), box + r.expected);
    }
}

} // namespace
