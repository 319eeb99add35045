#include "internal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

#include <mutex>

namespace {

// Empty until first read; then the separator. The worker reads it while the window thread may
// take a new one from a locale change.
std::mutex separator_mutex;
std::string separator;

std::string ReadSystemSeparator() {
    return forms_detail::SeparatorText(QLocale::system().decimalPoint());
}

void Store(std::string text) {
    const std::lock_guard guard(separator_mutex);
    separator = std::move(text);
}

class LocaleWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
            Store(ReadSystemSeparator());
        }
        return false;
    }
};

} // namespace

std::string DecimalSeparator() {
    {
        const std::lock_guard guard(separator_mutex);
        if (!separator.empty()) {
            return separator;
        }
    }
    std::string text = ReadSystemSeparator();
    Store(text);
    return text;
}

namespace forms_detail {

std::string SeparatorText(const QString& point) {
    // Whatever the settings give, in UTF-8, when it is a short printable mark: a missing one,
    // or one that could pass for part of a number or end it (a blank, a digit, a sign), is
    // replaced by the full stop.
    if (point.isEmpty() || point.size() > 4) {
        return ".";
    }
    for (const QChar c : point) {
        if (!c.isPrint() || c.isSpace() || c.isDigit() || c == u'-' || c == u'+') {
            return ".";
        }
    }
    return point.toStdString();
}

void InstallLocaleWatch() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // One watch per application object; it dies with the application.
    if (app->findChild<QObject*>("formsLocaleWatch", Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    auto* watch = new LocaleWatch;
    watch->setObjectName("formsLocaleWatch");
    watch->setParent(app);
    app->installEventFilter(watch);
    Store(ReadSystemSeparator());
}

} // namespace forms_detail
