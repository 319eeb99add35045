#include "backend.h"
#include "boxtext.h"

#include <clocale>

namespace {

bool running = false;
bool terminate_requested = false;

} // namespace

TApplication Application;

void TApplication::Initialize(int& argc, char** argv) {
    forms_backend::StartToolkit(argc, argv);
    // The toolkit may switch every category to the user's locale; number texts here are built
    // by our own code, and the C library must keep the full stop.
    std::setlocale(LC_NUMERIC, "C");
    forms_backend::WatchSystemSettings();
    forms_backend::ReleaseFormsBeforeToolkitEnds(&TApplication::ReleaseFormsAtExit);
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
    if (main_form_ == nullptr || !forms_backend::ToolkitRunning()) {
        return;
    }
    if (terminate_requested) {
        terminate_requested = false;
        return;
    }
    running = true;
    forms_backend::RunUntilClosed(*main_form_);
    running = false;
}

void TApplication::ProcessMessages() {
    forms_backend::ProcessMessages();
}

void TApplication::Terminate() {
    if (running) {
        forms_backend::QuitLoop();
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
    forms_backend::ShowErrorBox(main_form_.get(), text);
}

void TApplication::SetErrorBox(std::function<void(const std::string& message)> box) {
    error_box_ = std::move(box);
}
