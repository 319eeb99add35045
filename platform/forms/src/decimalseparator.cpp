/*
 * Caches the system's decimal separator as one char, read on first use and again when the
 * application object gets a locale change. DecimalSeparator also works before InstallLocaleWatch
 * has run.
 */
#include "internal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

#include <atomic>

namespace {

// 0 until first read; then the separator. Readers on any thread see a whole char.
std::atomic<char> separator{0};

char ReadSystemSeparator() {
    const QString point = QLocale::system().decimalPoint();
    // One visible ASCII character fits the char; a longer or non-ASCII point, such as U+066B,
    // becomes the full stop.
    if (point.size() == 1 && point[0].unicode() > 0x20 && point[0].unicode() < 0x7f) {
        return static_cast<char>(point[0].unicode());
    }
    return '.';
}

class LocaleWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of other objects too, hence the test
        // of `watched`.
        if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
            separator.store(ReadSystemSeparator());
        }
        return false;
    }
};

} // namespace

char DecimalSeparator() {
    char c = separator.load();
    if (c == 0) {
        c = ReadSystemSeparator();
        separator.store(c);
    }
    return c;
}

namespace forms_detail {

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
    // Replaces a value cached before the watch was there to notice changes.
    separator.store(ReadSystemSeparator());
}

} // namespace forms_detail
