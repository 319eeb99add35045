// The members of TForm that need no toolkit: its life (creation, teardown, its timers), its
// caption and client size, and what a close request comes to.
#include "form.h"
#include "backend.h"

#include <algorithm>

using forms_backend::Core;

TForm::~TForm() {
    // Focus moves and notifications during the teardown must not reach handlers of a window
    // whose members are already gone.
    Core(*native()).destroying = true;
    forms_backend::FormEnding(*this);
    while (!components_.empty()) {
        delete components_.back(); // leaves the list as it goes
    }
}

void TForm::AdoptComponent(TObject* component) {
    components_.push_back(component);
}

void TForm::ReleaseComponent(TObject* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component),
                      components_.end());
}

std::string TForm::Caption() const {
    return forms_backend::Caption(*native());
}

void TForm::SetCaption(const std::string& caption) {
    forms_backend::SetCaption(*native(), caption);
}

void TForm::SetClientSize(int width, int height) {
    forms_backend::SetClientSize(*native(), {width, height});
    Realign();
}

int TForm::ClientWidth() const {
    return forms_backend::ClientSize(*native()).width;
}

int TForm::ClientHeight() const {
    return forms_backend::ClientSize(*native()).height;
}

void TForm::DoCreate() {
    forms_detail::ControlCore& core = Core(*native());
    if (core.created) {
        return;
    }
    core.created = true;
    DispatchEvent(OnCreate, this);
}

void TForm::Show() {
    DoCreate();
    forms_backend::ShowForm(*this);
}

namespace forms_detail {

CloseOutcome AskToClose(TForm& form) {
    TCloseAction action = caHide;
    DispatchCloseEvent(form.OnClose, &form, action);
    if (action == caNone) {
        return CloseOutcome::Stay;
    }
    return action == caMinimize ? CloseOutcome::Minimize : CloseOutcome::Close;
}

} // namespace forms_detail
