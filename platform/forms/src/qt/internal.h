// Helpers shared by the forms classes; never seen by the tool's own code.
#pragma once

#include "forms/forms.h"
#include "native.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

#include <functional>
#include <string>
#include <vector>

namespace forms_detail {

inline QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string FromQt(const QString& text) {
    return text.toStdString();
}

// Puts a text the program writes into a field with the caret before its first character, so
// that a text wider than the field shows its beginning, not its end.
void SetTextFromStart(QLineEdit* field, const QString& text);

// Name of the dynamic property that gives a container's client-area margins (a QMargins):
// aligned children are laid out inside them.
inline constexpr const char* kClientMargins = "formsClientMargins";
// Name of the dynamic property that marks a widget which always fits its content.
inline constexpr const char* kAutoSize = "formsAutoSize";

// The top-level widget of a form. The close request goes through the form's OnClose.
class FormWidget : public QWidget {
public:
    TForm* form = nullptr; // none once the form is being torn down
    std::function<void()> on_closed;
    // While a control that holds the focus is being disabled: the focus moves nowhere.
    bool holding_focus = false;
    // The control that had the focus when it was disabled: Tab goes on from there.
    QPointer<QWidget> focus_anchor;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tab and Backtab follow the forms' keyboard order, containers included, and wrap.
    bool focusNextPrevChild(bool next) override;
};

// The font every form and its controls show their texts in.
QFont FormFont();

// The widgets that take the focus, in the keyboard order of the form: siblings by tab order
// (creation order for those without), each container's controls in its place.
std::vector<QWidget*> FocusChain(const TWinControl* root);

// Rebuilds Qt's focus chain of the whole form that holds the control.
void ApplyTabOrder(const TControl* control);

// Makes the application-wide watch for locale changes (idempotent; needs a QCoreApplication).
void InstallLocaleWatch();

// A QObject that runs a function for the events it filters; a control keeps one per watched
// widget, and destroying it removes the filter.
class EventHook : public QObject {
public:
    using Filter = std::function<bool(QObject*, QEvent*)>;
    explicit EventHook(Filter filter) : filter_(std::move(filter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

private:
    Filter filter_;
};

} // namespace forms_detail
