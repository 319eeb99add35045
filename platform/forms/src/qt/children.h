// The list of a container's controls, shared by TControl (which joins and leaves it) and
// TWinControl (which owns and lays out its members).
#pragma once

#include "forms/forms.h"

#include <QEvent>
#include <QObject>

#include <vector>

struct TWinControl::Children : public QObject {
    explicit Children(TWinControl* owner) : owner_(owner) {}
    std::vector<TControl*> list; // in creation order; owned

protected:
    // Aligned children follow every size change of the container.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            owner_->Realign();
        }
        return false;
    }

private:
    TWinControl* owner_;
};
