/*
 * Adds a missing final full stop, but leaves an empty message empty.
 */
#include "boxtext.h"

namespace forms_detail {

std::string ErrorBoxText(std::string message) {
    if (!message.empty() && message.back() != '.') {
        message += '.';
    }
    return message;
}

} // namespace forms_detail
