// The window on a screen that cannot hold it at its defined place (204,286; its frame then reaches
// 892,917 with Win32's frame): it opens wholly inside the work area, moved from there as little as
// that takes, at its defined size. Run on a screen made for the purpose (CMakeLists.txt), which
// names in the environment the work area it has and the frame's edges expected on it:
//   SYNCTEST_WORK_AREA      LEFT,TOP,WIDTH,HEIGHT
//   SYNCTEST_EXPECT_FRAME   EDGE=VALUE,... with EDGE one of left, top, right, bottom (right and
//                           bottom: the first column and row past the frame)
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "fake_form_fixture.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::optional<ft::Rect> WorkAreaFromEnvironment() {
    std::istringstream in(Environment("SYNCTEST_WORK_AREA"));
    ft::Rect r;
    char c1 = 0, c2 = 0, c3 = 0;
    if (!(in >> r.left >> c1 >> r.top >> c2 >> r.width >> c3 >> r.height) || c1 != ',' ||
        c2 != ',' || c3 != ',') {
        return std::nullopt;
    }
    return r;
}

class SmallScreen : public uitest::FakeFormTest {};

TEST_F(SmallScreen, TheWindowOpensWhollyInsideTheWorkAreaAtTheLeastMove) {
    const std::optional<ft::Rect> work = WorkAreaFromEnvironment();
    ASSERT_TRUE(work) << "SYNCTEST_WORK_AREA names no work area: \""
                      << Environment("SYNCTEST_WORK_AREA") << '"';
    const std::string expected = Environment("SYNCTEST_EXPECT_FRAME");
    ASSERT_FALSE(expected.empty()) << "SYNCTEST_EXPECT_FRAME names no edge";

    Open();
    EXPECT_EQ(form->Left(), 204) << "the definition's place until the window opens";
    EXPECT_EQ(form->Top(), 286);
    ShowActive();

    const ft::Rect frame = ft::OuterRect(*form);
    SCOPED_TRACE(::testing::Message() << "frame " << frame << " in the work area " << *work);
    EXPECT_GE(frame.left, work->left);
    EXPECT_GE(frame.top, work->top);
    EXPECT_LE(frame.Right(), work->Right());
    EXPECT_LE(frame.Bottom(), work->Bottom());
    EXPECT_EQ(ft::ClientSize(*form), (ft::Size{680, 604})) << "its size stays";
    EXPECT_EQ(form->Left(), frame.left) << "the program sees where it opened";
    EXPECT_EQ(form->Top(), frame.top);

    std::istringstream edges(expected);
    std::string edge;
    while (std::getline(edges, edge, ',')) {
        const auto is = edge.find('=');
        ASSERT_NE(is, std::string::npos) << edge;
        const std::string name = edge.substr(0, is);
        const int value = std::stoi(edge.substr(is + 1));
        if (name == "left") {
            EXPECT_EQ(frame.left, value);
        } else if (name == "top") {
            EXPECT_EQ(frame.top, value);
        } else if (name == "right") {
            EXPECT_EQ(frame.Right(), value);
        } else if (name == "bottom") {
            EXPECT_EQ(frame.Bottom(), value);
        } else {
            ADD_FAILURE() << "no edge named " << name;
        }
    }
}

} // namespace
