// The plot's primitives painted into a PNG file by a painting library (cairo on
// Linux, GDI+ on Windows). The renderers only paint what the list says.
#pragma once

#include <optional>
#include <string>

#include "plot/plotprimitives.h"

namespace check {

// Why no PNG can be painted here (no encoder, no font), or nullopt: asked before the run, so that
// a plot that cannot be made costs no measurement.
std::optional<std::string> PngRendererProblem();

// The PNG file's bytes; throws std::runtime_error when the image cannot be made. Written to its
// file as the SVG is (wholefile.h), so both are whole or absent.
std::string EncodePng(const Drawing& drawing);

} // namespace check
