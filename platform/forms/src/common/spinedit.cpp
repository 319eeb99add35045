// The spin edit's rules: the value its text stands for, the steps of its arrows, the limits
// applied when the operator leaves it, and which typed characters it takes.
#include "backend.h"
#include "spinvalue.h"

#include <algorithm>
#include <limits>

struct TSpinEdit::Impl final : forms_backend::SpinEvents {
    TSpinEdit* owner;
    int32_t min = 0;
    int32_t max = 0;
    std::unique_ptr<forms_backend::SpinPort> port;

    explicit Impl(TSpinEdit* o) : owner(o), port(forms_backend::NewSpinPort(*o, *this)) {}

    bool Limited() const { return min != max; }

    std::string Text() const { return forms_backend::FieldText(*owner->native()); }

    int32_t Value() const { return forms_detail::ParseSpinText(Text()).value_or(min); }

    void SetTextIfDifferent(const std::string& text) {
        if (Text() != text) {
            port->Write(text);
        }
    }

    void Step(int delta) override {
        int64_t v = static_cast<int64_t>(Value()) + delta;
        if (Limited()) {
            v = std::clamp<int64_t>(v, min, max);
        }
        v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max());
        SetTextIfDifferent(std::to_string(v));
    }

    void FocusLeft() override {
        if (!Limited()) {
            return;
        }
        // A digit string beyond 32 bits is no integer either: it reads as the minimum and stays
        // as typed, like letters, rather than turning into a limit the operator never typed.
        const auto v = forms_detail::ParseSpinText(Text());
        if (!v) {
            return; // a text that is no integer stays as the operator left it
        }
        const int32_t clamped = std::clamp(*v, min, max);
        if (clamped != *v) {
            port->Write(std::to_string(clamped));
        }
    }

    // Digits, signs, the decimal separator and control characters (backspace, escape, Ctrl with
    // a letter: copy, paste, undo, select all); anything else is refused.
    bool Accepts(const std::string& typed) const override {
        if (typed == DecimalSeparator()) {
            return true;
        }
        if (typed.size() != 1) {
            return false;
        }
        const auto c = static_cast<unsigned char>(typed[0]);
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
        return (c >= '0' && c <= '9') || c == '+' || c == '-';
    }
};

TSpinEdit::TSpinEdit(TWinControl* parent) : TControl(parent, forms_backend::NewSpinEdit(parent)) {
    impl_ = std::make_unique<Impl>(this);
}

TSpinEdit::~TSpinEdit() = default;

int32_t TSpinEdit::Value() const {
    return impl_->Value();
}
void TSpinEdit::SetValue(int32_t value) {
    impl_->SetTextIfDifferent(std::to_string(value));
}
int32_t TSpinEdit::MinValue() const {
    return impl_->min;
}
int32_t TSpinEdit::MaxValue() const {
    return impl_->max;
}
void TSpinEdit::SetMinValue(int32_t value) {
    impl_->min = value;
}
void TSpinEdit::SetMaxValue(int32_t value) {
    impl_->max = value;
}
std::string TSpinEdit::Text() const {
    return impl_->Text();
}
void TSpinEdit::SetText(const std::string& text) {
    impl_->SetTextIfDifferent(text);
}
