// The program's arguments never reach Qt: this process starts with Qt options on its command
// line, and the window still has its own caption, layout direction and style.
#include "forms/forms.h"
#include "forms/testing/qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What main() handed to Initialize, and what was left of it afterwards.
int given_count = 0;
int count_after = 0;
std::vector<std::string> options_after;

TEST(CommandLine, QtOptionsOnTheCommandLineChangeNothing) {
    ASSERT_NE(QCoreApplication::instance(), nullptr) << "Initialize created the application";
    EXPECT_EQ(count_after, given_count) << "Qt took no argument away";
    EXPECT_EQ(options_after, (std::vector<std::string>{"-qwindowtitle", "HELLO", "-reverse",
                                                       "-style", "windows"}));
    EXPECT_EQ(QCoreApplication::arguments().size(), 1) << "Qt saw the program's name only";
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << "-reverse mirrored it";
    EXPECT_EQ(QGuiApplication::platformName(), qEnvironmentVariable("QT_QPA_PLATFORM"))
        << "the platform comes from the environment";
    EXPECT_NE(QApplication::style()->name().toLower().toStdString(), "windows")
        << "-style reached Qt";

    // Not shown: with the offscreen platform, a shown window makes the teardown at exit of an
    // application that Initialize created crash inside Qt's input devices.
    TForm form;
    form.SetCaption("LTR11 and 021 synch test.....");
    EXPECT_EQ(form.Caption(), "LTR11 and 021 synch test.....");
    EXPECT_EQ(formstest::QtWidget(form)->layoutDirection(), Qt::LeftToRight);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qunsetenv("QT_STYLE_OVERRIDE");
    // The program's own name, then options Qt would act on, as an operator might type them.
    std::vector<std::string> storage = {argc > 0 ? argv[0] : "forms_commandline_tests",
                                        "-qwindowtitle",
                                        "HELLO",
                                        "-reverse",
                                        "-style",
                                        "windows"};
    std::vector<char*> args;
    for (std::string& s : storage) {
        args.push_back(s.data());
    }
    args.push_back(nullptr);
    int count = static_cast<int>(storage.size());
    given_count = count;
    Application.Initialize(count, args.data());
    count_after = count;
    for (int i = 1; i < count; ++i) {
        options_after.emplace_back(args[static_cast<std::size_t>(i)]);
    }
    return RUN_ALL_TESTS();
}
