/*
 * Gives the forms backend its alert sound through Qt's application-wide bell.
 */
#include "common/backend.h"

#include <QApplication>

namespace forms_backend {

void Beep() {
    QApplication::beep();
}

} // namespace forms_backend
