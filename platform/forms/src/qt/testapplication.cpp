#include "testapplication.h"

#include <QFile>
#include <QTemporaryFile>

namespace formstest {

namespace {

constexpr char kTestScreen[] =
    R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 1024}]})";

} // namespace

TestApplication::TestApplication(int& argc, char** argv) : args_(argv, argv + argc) {
    // The platform reads its configuration while the application is made; the file can go then.
    // Given as an option rather than in the environment, so that no child process inherits the
    // name of a file that is gone.
    QTemporaryFile screen;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        if (!screen.open() || screen.write(kTestScreen) != qint64{sizeof kTestScreen - 1} ||
            !screen.flush()) {
            qFatal("formstest: cannot write the offscreen screen's configuration");
        }
        platform_ = "offscreen:configfile=" + QFile::encodeName(screen.fileName());
        static char option[] = "-platform";
        args_.push_back(option);
        args_.push_back(platform_.data());
    }
    args_.push_back(nullptr);
    argc_ = static_cast<int>(args_.size()) - 1;
    app_ = std::make_unique<QApplication>(argc_, args_.data());
}

} // namespace formstest
