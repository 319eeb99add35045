// The test driver's calls that are the same on every backend, made of the backend's own.
#include "common/beep.h"
#include "driverbackend.h"

namespace formstest {

using backend::MouseAction;

void Click(const TControl& control, Part part, int index) {
    backend::MouseOnPart(MouseAction::Click, control, part, index);
}

void MouseDown(const TControl& control, Part part, int index) {
    backend::MouseOnPart(MouseAction::Down, control, part, index);
}

void MouseUp(const TControl& control, Part part, int index) {
    backend::MouseOnPart(MouseAction::Up, control, part, index);
}

void HoldFor(const TControl& control, Part part, int milliseconds, int index) {
    MouseDown(control, part, index);
    ProcessFor(milliseconds);
    MouseUp(control, part, index);
}

void Paste(const std::string& text) {
    SetClipboardText(text);
    Press(Key::CtrlV);
}

int RefusedKeyBeeps() {
    return forms_detail::RefusedKeyBeepCount();
}

} // namespace formstest
