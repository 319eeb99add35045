// The test driver on Qt. Keys go where Qt's own routing sends them (a popup's focus, else the
// focused window and its focus widget, which is also how shortcuts are found); mouse events go to
// the widget under the point, found as the window system's hit test finds it. Both are Qt Test's
// spontaneous events, so Qt handles them as it handles the operator's.
#include "forms/testing/driver.h"
#include "driverbackend.h"
#include "forms/testing/qt.h"
#include "internal.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <memory>

namespace formstest {
namespace {

std::unique_ptr<QApplication> test_app;

QWidget* Own(const TControl& control) {
    return control.native()->widget;
}

QComboBox* Combo(const TControl& control) {
    return qobject_cast<QComboBox*>(Own(control));
}

QAbstractButton* Item(const TControl& control, int index) {
    const auto& items = control.native()->items;
    if (index < 0 || index >= static_cast<int>(items.size())) {
        return nullptr;
    }
    return items[static_cast<std::size_t>(index)];
}

// Where a part is: the widget that shows it and its rectangle in that widget's coordinates.
struct Target {
    QWidget* widget = nullptr;
    QRect rect;
};

QRect WholeRect(const QWidget* w) {
    return w != nullptr ? w->rect() : QRect();
}

std::optional<Target> Locate(const TControl& control, Part part, int index) {
    NativeControl* native = control.native();
    QWidget* w = nullptr;
    QRect rect;
    switch (part) {
    case Part::Whole:
        w = native->widget;
        rect = WholeRect(w);
        break;
    case Part::Field:
        w = native->field;
        rect = WholeRect(w);
        break;
    case Part::UpArrow:
        w = native->up;
        rect = WholeRect(w);
        break;
    case Part::DownArrow:
        w = native->down;
        rect = WholeRect(w);
        break;
    case Part::Item:
        w = Item(control, index);
        rect = WholeRect(w);
        break;
    case Part::ItemText:
        if (QAbstractButton* entry = Item(control, index)) {
            w = entry;
            const QStyle* style = entry->style();
            const int left =
                style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, entry) +
                style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, entry);
            const QFontMetrics metrics = entry->fontMetrics();
            const int width = std::max(metrics.horizontalAdvance(entry->text()),
                                       metrics.boundingRect(entry->text()).right() + 1);
            rect = QRect(left, 0, width, metrics.height());
        }
        break;
    case Part::DropButton:
        if (QComboBox* combo = Combo(control)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.subControls = QStyle::SC_All;
            w = combo;
            rect = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxArrow, combo);
        }
        break;
    case Part::List:
        if (QComboBox* combo = Combo(control); combo != nullptr && combo->view()->isVisible()) {
            w = combo->view();
            rect = WholeRect(w);
        }
        break;
    case Part::ListItem:
        if (QComboBox* combo = Combo(control); combo != nullptr && combo->view()->isVisible() &&
                                               index >= 0 && index < combo->count()) {
            w = combo->view()->viewport();
            rect = combo->view()->visualRect(combo->model()->index(index, 0));
        }
        break;
    }
    if (w == nullptr) {
        return std::nullopt;
    }
    return Target{w, rect};
}

// The point a click on the part aims at. A radio entry takes clicks only on its mark and
// caption, which need not reach its centre: the mark's centre is aimed at.
QPoint AimPoint(Part part, const Target& target) {
    if (part == Part::Item) {
        const int mark = target.widget->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth,
                                                             nullptr, target.widget);
        return QPoint(std::max(1, mark / 2), target.rect.height() / 2);
    }
    return target.rect.center();
}

// The widget the window system would hand a mouse event at `at` (in `w`'s coordinates) to: the
// deepest visible child there, and the point in its coordinates.
std::pair<QWidget*, QPoint> HitTest(QWidget* w, QPoint at) {
    if (QWidget* child = w->childAt(at)) {
        return {child, child->mapFrom(w, at)};
    }
    return {w, at};
}

using backend::MouseAction;

void Mouse(MouseAction action, QWidget* w, QPoint at) {
    auto [receiver, point] = HitTest(w, at);
    switch (action) {
    case MouseAction::Click:
        QTest::mouseClick(receiver, Qt::LeftButton, {}, point);
        break;
    case MouseAction::Down:
        QTest::mousePress(receiver, Qt::LeftButton, {}, point);
        break;
    case MouseAction::Up:
        QTest::mouseRelease(receiver, Qt::LeftButton, {}, point);
        break;
    }
}

// When a press last opened a combo box's list. The list takes the release of that press (or of
// a click right after it) as the end of a drag, not as a pick; an operator's pick comes later.
std::chrono::steady_clock::time_point list_opened_by_press;

void WaitAsAnOperatorBeforePicking() {
    const auto ready =
        list_opened_by_press + std::chrono::milliseconds(QApplication::doubleClickInterval() + 50);
    const auto now = std::chrono::steady_clock::now();
    if (now < ready) {
        QTest::qWait(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(ready - now).count()));
    }
}

struct Stroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

Stroke StrokeOf(Key key) {
    switch (key) {
    case Key::Tab:
        return {Qt::Key_Tab, Qt::NoModifier};
    case Key::ShiftTab:
        return {Qt::Key_Backtab, Qt::ShiftModifier};
    case Key::Enter:
        return {Qt::Key_Return, Qt::NoModifier};
    case Key::KeypadEnter:
        return {Qt::Key_Enter, Qt::KeypadModifier};
    case Key::Escape:
        return {Qt::Key_Escape, Qt::NoModifier};
    case Key::Space:
        return {Qt::Key_Space, Qt::NoModifier};
    case Key::Up:
        return {Qt::Key_Up, Qt::NoModifier};
    case Key::Down:
        return {Qt::Key_Down, Qt::NoModifier};
    case Key::Left:
        return {Qt::Key_Left, Qt::NoModifier};
    case Key::Right:
        return {Qt::Key_Right, Qt::NoModifier};
    case Key::ShiftLeft:
        return {Qt::Key_Left, Qt::ShiftModifier};
    case Key::ShiftRight:
        return {Qt::Key_Right, Qt::ShiftModifier};
    case Key::Home:
        return {Qt::Key_Home, Qt::NoModifier};
    case Key::End:
        return {Qt::Key_End, Qt::NoModifier};
    case Key::Backspace:
        return {Qt::Key_Backspace, Qt::NoModifier};
    case Key::Delete:
        return {Qt::Key_Delete, Qt::NoModifier};
    case Key::CtrlA:
        return {Qt::Key_A, Qt::ControlModifier};
    case Key::CtrlC:
        return {Qt::Key_C, Qt::ControlModifier};
    case Key::CtrlV:
        return {Qt::Key_V, Qt::ControlModifier};
    case Key::CtrlX:
        return {Qt::Key_X, Qt::ControlModifier};
    case Key::AltDown:
        return {Qt::Key_Down, Qt::AltModifier};
    case Key::AltF4:
        return {Qt::Key_F4, Qt::AltModifier};
    }
    return {Qt::Key_unknown, Qt::NoModifier};
}

// The key a character's stroke carries: printable ASCII has its own key (letters as capitals,
// as Qt names them), everything else comes as text alone.
Qt::Key KeyOf(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<Qt::Key>(c - 'a' + 'A');
    }
    if (c >= 0x20 && c < 0x7f) {
        return static_cast<Qt::Key>(c);
    }
    return Qt::Key_unknown;
}

// The widget that takes the keyboard for a control: a radio group's checked entry (its first
// when none is), else the control's own widget, which hands it on to its focus proxy.
QWidget* FocusTarget(const TControl& control) {
    const auto& items = control.native()->items;
    if (!items.empty()) {
        const auto checked = std::find_if(items.begin(), items.end(),
                                          [](QAbstractButton* b) { return b->isChecked(); });
        return checked != items.end() ? *checked : items.front();
    }
    return Own(control);
}

QWidget* FieldOf(const TControl& control) {
    return control.native()->field;
}

} // namespace

void backend::MouseOnPart(MouseAction action, const TControl& control, Part part, int index) {
    const auto target = Locate(control, part, index);
    if (!target) {
        qWarning("formstest: mouse input for part %d, entry %d, which the control lacks",
                 static_cast<int>(part), index);
        return;
    }
    if (part == Part::ListItem && action != MouseAction::Up) {
        WaitAsAnOperatorBeforePicking();
    }
    Mouse(action, target->widget, AimPoint(part, *target));
    if (part == Part::DropButton && action != MouseAction::Up) {
        list_opened_by_press = std::chrono::steady_clock::now();
    }
}

QWidget* QtWidget(const TControl& control) {
    return Own(control);
}

void SetUpTestProgram(int& argc, char** argv) {
    // Test discovery runs the program outside ctest's environment: no display there either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The Fusion style scales pixmaps on Qt's own thread pool, which ThreadSanitizer (Qt is not
    // instrumented) reports as races inside Qt; the Windows style paints on this thread.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) {
        qputenv("QT_STYLE_OVERRIDE", "windows");
    }
    // The application is made here rather than by Initialize, so that it can end before the
    // program's static objects: with the offscreen platform, the end at exit of an application
    // that showed windows crashes inside Qt's input devices.
    if (QCoreApplication::instance() == nullptr) {
        test_app = std::make_unique<QApplication>(argc, argv);
    }
    Application.Initialize(argc, argv);
}

void TearDownTestProgram() {
    test_app.reset();
}

bool ShowActive(TForm& form, int timeout_ms) {
    QWidget* w = Own(form);
    if (!w->isVisible()) {
        form.Show();
    }
    w->raise();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w, timeout_ms);
}

bool IsActive(const TForm& form) {
    return Own(form)->isActiveWindow();
}

void RequestClose(const TForm& form) {
    if (QWindow* window = Own(form)->windowHandle()) {
        window->close();
    } else {
        Own(form)->close();
    }
}

void ResizeByOperator(const TForm& form, int client_width, int client_height) {
    // Through the native window, as a drag of the border reaches the widget.
    if (QWindow* window = Own(form)->windowHandle()) {
        window->resize(client_width, client_height);
    } else {
        Own(form)->resize(client_width, client_height);
    }
    QCoreApplication::processEvents();
}

void ClickAt(const TControl& control, Point at) {
    Mouse(MouseAction::Click, Own(control), QPoint(at.x, at.y));
}

bool Focus(const TControl& control, int timeout_ms) {
    FocusTarget(control)->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([&control] { return HasFocus(control); }, timeout_ms);
}

namespace {

// Where the operator's keys go: a grab or an open popup takes them, else the window with the
// keyboard. Qt keeps a closed popup as the focus window until the window system names another,
// which the offscreen platform never does; the active window is the one with the keyboard then.
struct KeyReceiver {
    QWidget* widget = nullptr;
    QWindow* window = nullptr;
};

KeyReceiver FindKeyReceiver() {
    if (QWidget* grabber = QWidget::keyboardGrabber()) {
        return {grabber, nullptr};
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return {popup->focusWidget() != nullptr ? popup->focusWidget() : popup, nullptr};
    }
    if (QWindow* window = QGuiApplication::focusWindow();
        window != nullptr && window->isVisible()) {
        return {nullptr, window};
    }
    if (QWidget* active = QApplication::activeWindow();
        active != nullptr && active->windowHandle()) {
        return {nullptr, active->windowHandle()};
    }
    qWarning("formstest: a key with no window to take it");
    return {};
}

void SendStroke(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
    const KeyReceiver receiver = FindKeyReceiver();
    if (receiver.widget != nullptr) {
        QTest::sendKeyEvent(QTest::Click, receiver.widget, key, text, modifiers);
    } else if (receiver.window != nullptr) {
        QTest::sendKeyEvent(QTest::Click, receiver.window, key, text, modifiers);
    }
}

} // namespace

void Type(const std::string& text) {
    for (const char32_t c : QString::fromStdString(text).toUcs4()) {
        SendStroke(KeyOf(c), QString::fromUcs4(&c, 1), Qt::NoModifier);
    }
}

void Press(Key key) {
    const Stroke stroke = StrokeOf(key);
    // The text Qt Test gives the key when it makes the event from a key alone.
    const char ascii = QTest::keyToAscii(stroke.key);
    SendStroke(stroke.key, ascii != 0 ? QString(QChar::fromLatin1(ascii)) : QString(),
               stroke.modifiers);
}

void SetClipboardText(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string ClipboardText() {
    return QApplication::clipboard()->text().toStdString();
}

void PostKeyText(const TControl& control, const std::string& text) {
    QWidget* target = FieldOf(control) != nullptr ? FieldOf(control) : Own(control);
    for (const char32_t c : QString::fromStdString(text).toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, KeyOf(c), {}, one));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, KeyOf(c), {}, one));
    }
}

void PostRepaint(const TControl& control) {
    Own(control)->update();
    if (QWidget* field = FieldOf(control)) {
        field->update();
    }
}

void PostCloseRequest(const TForm& form) {
    QCoreApplication::postEvent(Own(form), new QCloseEvent);
}

std::string Text(const TControl& control, Part part, int index) {
    QString text;
    if (part == Part::Item || part == Part::ItemText) {
        if (QAbstractButton* entry = Item(control, index)) {
            text = entry->text();
        }
    } else if (part == Part::ListItem) {
        if (QComboBox* combo = Combo(control);
            combo != nullptr && index >= 0 && index < combo->count()) {
            text = combo->model()->index(index, 0).data(Qt::DisplayRole).toString();
        }
    } else if (QLineEdit* field = control.native()->field) {
        text = field->text();
    } else if (QWidget* w = Own(control); w->isWindow()) {
        text = w->windowTitle();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        text = label->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        text = box->title();
    }
    return text.toStdString();
}

std::string SelectedText(const TControl& control) {
    QLineEdit* field = control.native()->field;
    return field != nullptr ? field->selectedText().toStdString() : std::string();
}

int SelectionStart(const TControl& control) {
    QLineEdit* field = control.native()->field;
    return field != nullptr ? field->selectionStart() : -1;
}

int CaretPosition(const TControl& control) {
    QLineEdit* field = control.native()->field;
    return field != nullptr ? field->cursorPosition() : -1;
}

int FirstVisibleCharacter(const TControl& control) {
    QLineEdit* field = control.native()->field;
    if (field == nullptr) {
        return -1;
    }
    field->grab(); // painting is where the field scrolls its text to the caret
    return field->cursorPositionAt(QPoint(0, field->height() / 2));
}

bool NativeEnabled(const TControl& control, Part part, int index) {
    const auto target = Locate(control, part, index);
    // Qt marks a widget disabled by its own call, not through a container, this way.
    return target && !target->widget->testAttribute(Qt::WA_ForceDisabled);
}

bool NativeUsable(const TControl& control, Part part, int index) {
    const auto target = Locate(control, part, index);
    return target && target->widget->isEnabled();
}

bool Visible(const TControl& control, Part part, int index) {
    const auto target = Locate(control, part, index);
    return target && target->widget->isVisible();
}

bool HasFocus(const TControl& control, Part part, int index) {
    if (part == Part::Whole) {
        const QWidget* focused = QApplication::focusWidget();
        return focused != nullptr &&
               (focused == Own(control) || Own(control)->isAncestorOf(focused));
    }
    const auto target = Locate(control, part, index);
    return target && target->widget->hasFocus();
}

const TControl* FocusedControl() {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (NativeControl* native = forms_detail::NativeOf(w)) {
            return native->widget->isWindow() ? nullptr : native->owner;
        }
    }
    return nullptr;
}

Rect NativeRect(const TControl& control) {
    const QRect r = Own(control)->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

std::optional<Rect> PartRect(const TControl& control, Part part, int index) {
    const auto target = Locate(control, part, index);
    if (!target) {
        return std::nullopt;
    }
    // Through the screen: an open list is a window of its own, not inside the control.
    const QPoint origin = target->widget->mapToGlobal(target->rect.topLeft()) -
                          Own(control)->mapToGlobal(QPoint(0, 0));
    return Rect{origin.x(), origin.y(), target->rect.width(), target->rect.height()};
}

Rect OuterRect(const TForm& form) {
    const QRect r = Own(form)->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

Size ClientSize(const TForm& form) {
    return {Own(form)->width(), Own(form)->height()};
}

std::string FontFamily(const TControl& control) {
    return QFontInfo(Own(control)->font()).family().toStdString();
}

int FontPixelHeight(const TControl& control) {
    return QFontInfo(Own(control)->font()).pixelSize();
}

Size TextExtent(const TControl& control, const std::string& text) {
    const QFontMetrics metrics(Own(control)->font());
    const QString s = QString::fromStdString(text);
    return {std::max(metrics.horizontalAdvance(s), metrics.boundingRect(s).right() + 1),
            metrics.height()};
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    return QTest::qWaitFor(done, timeout_ms);
}

void ProcessFor(int milliseconds) {
    QTest::qWait(milliseconds);
}

void ProcessEvents() {
    QCoreApplication::processEvents();
}

std::optional<BoxSeen> AnswerModalBox(const std::function<void()>& opens_box) {
    std::optional<BoxSeen> seen;
    QPointer<QMessageBox> answered;
    int ticks_since_answer = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        if (box != answered) {
            seen = BoxSeen{box->windowTitle().toStdString(), box->text().toStdString()};
            answered = box;
            ticks_since_answer = 0;
            QTest::keyClick(box, Qt::Key_Return); // the box's default button
        } else if (++ticks_since_answer == 500) {
            // Enter did not close it: close it anyway, so that the suite does not hang on it.
            qWarning("formstest: the message box stayed open after Enter");
            box->reject();
        }
    });
    poll.start(10);
    opens_box();
    poll.stop();
    return seen;
}

} // namespace formstest
