#include "boxtext.h"
#include "native.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool running = false;
bool quit_loop = false;
bool terminate_requested = false;

// The box's title: the program's file name without its folder and extension.
std::wstring ApplicationName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        name = name.substr(slash + 1);
    }
    const auto dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return name;
}

} // namespace

TApplication Application;

void TApplication::Initialize(int& argc, char** argv) {
    // The window takes no command line; argc and argv stay as they came.
    (void)argc;
    (void)argv;
    forms_win32::RegisterClasses();
    std::setlocale(LC_NUMERIC, "C");
    forms_win32::ApplicationWindow();
    forms_win32::ReloadDecimalSeparator();
    static bool registered = false;
    if (!registered) {
        registered = true;
        // The forms go before the process's statics (the font, the timer window).
        std::atexit(&TApplication::ReleaseFormsAtExit);
    }
}

void TApplication::ReleaseFormsAtExit() {
    // Newest first, the main form last, as they were created.
    while (!Application.other_forms_.empty()) {
        Application.other_forms_.pop_back();
    }
    Application.main_form_.reset();
}

void TApplication::AdoptMainForm(std::unique_ptr<TForm> form) {
    if (main_form_ == nullptr) {
        main_form_ = std::move(form);
    } else {
        other_forms_.push_back(std::move(form));
    }
}

TForm* TApplication::MainForm() const {
    return main_form_.get();
}

void TApplication::Run() {
    if (main_form_ == nullptr) {
        return;
    }
    if (terminate_requested) {
        terminate_requested = false;
        return;
    }
    NativeControl* window = main_form_->native();
    quit_loop = false;
    window->on_closed = [] { quit_loop = true; };
    running = true;
    main_form_->Show();
    MSG message;
    while (!quit_loop && IsWindowVisible(window->hwnd)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            break;
        }
        forms_win32::Dispatch(message);
    }
    running = false;
    window->on_closed = nullptr;
}

void TApplication::ProcessMessages() {
    forms_win32::PumpPending();
}

void TApplication::Terminate() {
    if (running) {
        quit_loop = true;
        // Wakes the loop if it waits for a message.
        PostMessageW(forms_win32::ApplicationWindow(), WM_NULL, 0, 0);
    } else {
        terminate_requested = true;
    }
}

void TApplication::ShowException(const std::exception& error) {
    ShowException(error.what());
}

void TApplication::ShowException(const std::string& message) {
    const std::string text = forms_detail::ErrorBoxText(message);
    if (error_box_) {
        error_box_(text);
        return;
    }
    HWND parent = main_form_ != nullptr ? main_form_->native()->hwnd : nullptr;
    MessageBoxW(parent, forms_win32::Wide(text).c_str(), ApplicationName().c_str(),
                MB_OK | MB_ICONERROR);
}

void TApplication::SetErrorBox(std::function<void(const std::string& message)> box) {
    error_box_ = std::move(box);
}
