// The window in Qt's other styles and fonts: the sync-type captions, measured with the metrics of
// each style Qt offers, stay clear of their neighbours, and the window's font is the one the Qt
// backend picks for its metrics. Styles and font families are the Qt backend's own.
#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "fake_form_fixture.h"
#include "forms/testing/qt.h"

namespace {

class WindowQtStyles : public uitest::FakeFormTest {
protected:
    void SetUp() override {
        FakeFormTest::SetUp();
        Open();
        ShowActive();
    }
};

// Every label of a container, at any depth.
void CollectLabels(const TWinControl* container, std::vector<const TLabel*>& out) {
    for (const TControl* c : container->Controls()) {
        if (const auto* label = dynamic_cast<const TLabel*>(c)) {
            out.push_back(label);
        }
        if (const auto* inner = dynamic_cast<const TWinControl*>(c)) {
            CollectLabels(inner, out);
        }
    }
}

TEST_F(WindowQtStyles, EveryLabelShowsInPtSans) {
    std::vector<const TLabel*> labels;
    CollectLabels(form.get(), labels);
    ASSERT_EQ(labels.size(), 42u);
    for (const TLabel* label : labels) {
        EXPECT_EQ(QFontInfo(formstest::QtWidget(*label)->font()).family().toStdString(), "PT Sans")
            << label->Name();
    }
}

TEST_F(WindowQtStyles, SyncTypeCaptionsFitInEveryStyle) {
    TRadioGroup* group = form->RadioGroup1;
    QWidget* box = formstest::QtWidget(*group);
    const auto entries = box->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(static_cast<int>(entries.size()), group->Items().Count());
    for (const char* styleName : {"Fusion", "Windows"}) {
        const std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        ASSERT_NE(style, nullptr) << styleName;
        for (const QAbstractButton* entry : entries) {
            SCOPED_TRACE(std::string(styleName) + " " + entry->text().toStdString());
            const int textLeft = entry->x() +
                                 style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                 style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
            const QFontMetrics metrics = entry->fontMetrics();
            const int width = std::max(metrics.horizontalAdvance(entry->text()),
                                       metrics.boundingRect(entry->text()).right() + 1);
            const QRect extent(textLeft, entry->y(), width, metrics.height());
            for (const QAbstractButton* other : entries) {
                if (other != entry) {
                    EXPECT_FALSE(extent.intersects(other->geometry()))
                        << "runs into " << other->text().toStdString();
                }
            }
            EXPECT_LE(extent.right(), group->Width()) << "beyond the frame";
        }
    }
}

} // namespace
