// The plot's primitives as an SVG document: plain XML, written the same on every platform.
#pragma once

#include <string>

#include "plot/plotprimitives.h"

namespace check {

std::string SvgDocument(const Drawing& drawing);

// Text as XML character data or an attribute value: markup characters escaped, characters XML
// cannot carry (controls, broken UTF-8 from a crate's serial, say) replaced by U+FFFD.
std::string XmlEscaped(const std::string& text);

} // namespace check
