// The Qt application a test program's tests run in (the test driver makes it).
#pragma once

#include <QApplication>
#include <QByteArray>

#include <memory>
#include <vector>

namespace formstest {

// On the platform QT_QPA_PLATFORM names. The offscreen platform's screen is 800x600 unless told
// otherwise: the windows the tests show at their defined places would not fit there (the tool's
// reaches 892,917) and would open elsewhere, so a bare "offscreen" gets a 1280x1024 screen here.
// A test of another screen names its own configuration (offscreen:configfile=FILE) or another
// platform.
class TestApplication {
public:
    TestApplication(int& argc, char** argv);

private:
    // What the application was given; Qt keeps them for its whole life.
    QByteArray platform_;
    std::vector<char*> args_;
    int argc_ = 0;
    std::unique_ptr<QApplication> app_;
};

} // namespace formstest
