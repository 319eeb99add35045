// The Qt application behind TApplication: made from the program's name alone, its event loop,
// its end, and its message box.
#include "common/backend.h"
#include "internal.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The command line Qt sees: the program's name and nothing else, kept for the application's
// life as Qt requires. Defined before owned_app so that it outlives it.
std::string program_name;
int qt_argc = 1;
char* qt_argv[2] = {nullptr, nullptr};

std::unique_ptr<QApplication> owned_app;
QEventLoop* running_loop = nullptr;

// Without a display and without a platform named in QT_QPA_PLATFORM, Qt aborts the process
// while it starts (status 134); a window that cannot be shown says so and exits instead.
void ExitWithoutADisplay(const std::string& program) {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) {
        return;
    }
    const auto slash = program.find_last_of('/');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    std::fprintf(stderr,
                 "%s: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n",
                 name.empty() ? "ltr11-synch-test" : name.c_str());
    std::exit(1);
}

} // namespace

namespace forms_backend {

void StartToolkit(int& argc, char** argv) {
    if (QApplication::instance() != nullptr) {
        return;
    }
    // The window takes no command line: caption, layout direction and style come from its
    // definition, so no argument may reach Qt. The platform still comes from the environment
    // (QT_QPA_PLATFORM).
    program_name = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
    ExitWithoutADisplay(program_name);
    qt_argc = 1;
    qt_argv[0] = program_name.data();
    owned_app = std::make_unique<QApplication>(qt_argc, qt_argv);
    // The platform plugin loaded by the application registers its own static teardown after
    // this file's statics, so it would be gone before owned_app. An exit handler registered now
    // runs before it: the application (and with it the forms) goes first.
    std::atexit([] { owned_app.reset(); });
}

void WatchSystemSettings() {
    forms_detail::InstallLocaleWatch();
}

void ReleaseFormsBeforeToolkitEnds(void (*release)()) {
    // Post routines run first thing in the application's destructor, once per application.
    static QCoreApplication* registered_for = nullptr;
    if (registered_for != QCoreApplication::instance()) {
        registered_for = QCoreApplication::instance();
        qAddPostRoutine(release);
    }
}

bool ToolkitRunning() {
    return QCoreApplication::instance() != nullptr;
}

void RunUntilClosed(TForm& form) {
    QEventLoop loop;
    auto* window = static_cast<forms_detail::FormWidget*>(forms_detail::Widget(&form));
    window->on_closed = [&loop] { loop.quit(); };
    running_loop = &loop;
    form.Show();
    if (window->isVisible()) {
        loop.exec();
    }
    running_loop = nullptr;
    window->on_closed = nullptr;
}

void QuitLoop() {
    if (running_loop != nullptr) {
        running_loop->quit();
    }
}

void ProcessMessages() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void ShowErrorBox(const TForm* form, const std::string& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    QWidget* parent = form != nullptr ? forms_detail::Widget(form) : nullptr;
    QMessageBox::critical(parent, QCoreApplication::applicationName(), forms_detail::ToQt(text));
}

} // namespace forms_backend
