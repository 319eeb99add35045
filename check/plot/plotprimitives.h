// The plot as a list of primitives in image pixels (y downwards), drawn once and then handed to
// a renderer (SVG text, a PNG through the platform's painting library). The renderers add
// nothing of their own, so every output format, on every platform, shows the same picture, and
// tests can read the picture without decoding an image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace check {

struct Colour {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    std::uint8_t A = 255;
    bool operator==(const Colour&) const = default;
};

struct Point {
    double X = 0;
    double Y = 0;
    bool operator==(const Point&) const = default;
};

// Outline and fill of a shape; either may be absent.
struct Paint {
    std::optional<Colour> Fill;
    std::optional<Colour> Stroke;
    double StrokeWidth = 1;
    bool Dashed = false;
};

enum class MarkerShape { Circle, Square, Diamond, Triangle };

struct LinePrimitive {
    Point From;
    Point To;
    Paint Pen; // its stroke
};

struct PolylinePrimitive {
    std::vector<Point> Points;
    Paint Pen;
};

struct RectPrimitive {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    Paint Pen;
};

// A closed polygon (the arrowheads of off-scale counts).
struct PolygonPrimitive {
    std::vector<Point> Corners;
    Paint Pen;
};

// A data point: Radius from its centre to a circle's or a square's sides; diamonds and
// triangles reach further (MarkerCorners), to look the size of a circle of that radius.
struct MarkerPrimitive {
    Point At;
    double Radius = 0;
    MarkerShape Shape = MarkerShape::Circle;
    Paint Pen;
};

enum class TextAnchor { Start, Middle, End };

// At is the baseline's point at the anchor; Rotation in degrees, clockwise on the page, about At.
struct TextPrimitive {
    Point At;
    std::string Text; // UTF-8
    double Size = 13; // pixels
    bool Bold = false;
    TextAnchor Anchor = TextAnchor::Start;
    Colour Ink;
    double Rotation = 0;
};

using Primitive = std::variant<LinePrimitive, PolylinePrimitive, RectPrimitive, PolygonPrimitive,
                               MarkerPrimitive, TextPrimitive>;

struct Drawing {
    int Width = 0;
    int Height = 0;
    Colour Background{255, 255, 255, 255};
    std::vector<Primitive> Items; // in painting order
};

// The corners of a diamond or a triangle marker; empty for circles and squares, which the
// renderers draw as their own shapes.
std::vector<Point> MarkerCorners(const MarkerPrimitive& marker);

// The family every renderer asks for: a plain sans-serif face.
inline constexpr const char* PlotFontFamily = "sans-serif";

} // namespace check
