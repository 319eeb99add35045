// The decimal point from Qt's system locale, read again when Qt announces a locale change.
#include "common/decimalseparator.h"
#include "common/backend.h"
#include "internal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

namespace {

class LocaleWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
            forms_detail::ReloadDecimalSeparator();
        }
        return false;
    }
};

} // namespace

namespace forms_backend {

std::u16string ReadDecimalPoint() {
    return QLocale::system().decimalPoint().toStdU16String();
}

bool IsVisibleMark(char16_t unit) {
    const QChar c(unit);
    return c.isPrint() && !c.isSpace() && !c.isDigit();
}

} // namespace forms_backend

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
    ReloadDecimalSeparator();
}

} // namespace forms_detail
