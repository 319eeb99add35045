/*
 * Turns a Drawing into SVG text by appending to one string. SvgDocument writes the head and the
 * background, then visits the items in order with an Element, which holds only a reference to that
 * string. Each overload writes one tag from shared helpers: Num for numbers, PaintAttributes for
 * fill and stroke, PointList for corners. Text content goes through XmlEscaped, which relies on
 * AllowedSequence to decide which bytes may pass. Nothing is kept between calls.
 */
#include "plot/plotsvg.h"

#include <charconv>
#include <cstdio>

namespace check {

namespace {

// Two decimals are a hundredth of a pixel; a full stop whatever the locale.
std::string Num(double value) {
    // Fixed notation spells out every digit, so a huge value can overrun the buffer; to_chars then
    // reports an error and the number becomes 0.
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return "0";
    }
    std::string s(text, end);
    // Zeros go only while a point is left, so 12.50 becomes 12.5 and 100.00 becomes 100, not 1.
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool point = s.back() == '.';
        s.pop_back();
        if (point) {
            break;
        }
    }
    // A tiny negative such as -0.001 is rounded to -0.00 and stripped to -0.
    return s == "-0" ? "0" : s;
}

// Seven characters and the terminator fill the buffer exactly. Alpha is left out here; callers
// write it as a separate opacity attribute.
std::string Hex(const Colour& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.R, c.G, c.B);
    return text;
}

std::string PaintAttributes(const Paint& pen) {
    std::string a;
    if (pen.Fill) {
        a += " fill=\"" + Hex(*pen.Fill) + "\"";
        if (pen.Fill->A != 255) {
            a += " fill-opacity=\"" + Num(pen.Fill->A / 255.0) + "\"";
        }
    } else {
        // SVG fills shapes with black when no fill is given, so its absence must be spelt out. A
        // missing stroke needs no such attribute, as none is the default.
        a += " fill=\"none\"";
    }
    if (pen.Stroke) {
        a += " stroke=\"" + Hex(*pen.Stroke) + "\" stroke-width=\"" + Num(pen.StrokeWidth) + "\"";
        if (pen.Stroke->A != 255) {
            a += " stroke-opacity=\"" + Num(pen.Stroke->A / 255.0) + "\"";
        }
        // Dash and gap scale with the pen: a width of 1.5 gives dashes of 6 and gaps of 3.
        if (pen.Dashed) {
            a += " stroke-dasharray=\"" + Num(4 * pen.StrokeWidth) + " " +
                 Num(2 * pen.StrokeWidth) + "\"";
        }
    }
    return a;
}

std::string PointList(const std::vector<Point>& points) {
    std::string list;
    for (const Point& p : points) {
        list += (list.empty() ? "" : " ") + Num(p.X) + "," + Num(p.Y);
    }
    return list;
}

// Visitor for std::visit, which needs an overload for each alternative of Primitive: a new
// primitive without one does not compile. The referenced string must outlive the visitor.
struct Element {
    std::string& out;

    void operator()(const LinePrimitive& l) const {
        out += "<line x1=\"" + Num(l.From.X) + "\" y1=\"" + Num(l.From.Y) + "\" x2=\"" +
               Num(l.To.X) + "\" y2=\"" + Num(l.To.Y) + "\"" + PaintAttributes(l.Pen) + "/>\n";
    }
    void operator()(const PolylinePrimitive& l) const {
        out += "<polyline points=\"" + PointList(l.Points) + "\"" + PaintAttributes(l.Pen) + "/>\n";
    }
    void operator()(const RectPrimitive& r) const {
        out += "<rect x=\"" + Num(r.Left) + "\" y=\"" + Num(r.Top) + "\" width=\"" + Num(r.Width) +
               "\" height=\"" + Num(r.Height) + "\"" + PaintAttributes(r.Pen) + "/>\n";
    }
    void operator()(const PolygonPrimitive& p) const {
        out += "<polygon points=\"" + PointList(p.Corners) + "\"" + PaintAttributes(p.Pen) + "/>\n";
    }
    void operator()(const MarkerPrimitive& m) const {
        switch (m.Shape) {
        case MarkerShape::Circle:
            out += "<circle cx=\"" + Num(m.At.X) + "\" cy=\"" + Num(m.At.Y) + "\" r=\"" +
                   Num(m.Radius) + "\"" + PaintAttributes(m.Pen) + "/>\n";
            return;
        // Radius is half the side: a centre of (10, 20) with radius 3 gives a rectangle at (7,
        // 17), 6 wide and 6 high.
        case MarkerShape::Square:
            (*this)(RectPrimitive{m.At.X - m.Radius, m.At.Y - m.Radius, 2 * m.Radius, 2 * m.Radius,
                                  m.Pen});
            return;
        case MarkerShape::Diamond:
        case MarkerShape::Triangle:
            (*this)(PolygonPrimitive{MarkerCorners(m), m.Pen});
            return;
        }
    }
    void operator()(const TextPrimitive& t) const {
        // Indexed by the value of TextAnchor, so the order must match the enum's.
        static constexpr const char* Anchors[] = {"start", "middle", "end"};
        out += "<text x=\"" + Num(t.At.X) + "\" y=\"" + Num(t.At.Y) + "\" font-family=\"" +
               PlotFontFamily + "\" font-size=\"" + Num(t.Size) + "\"";
        if (t.Bold) {
            out += " font-weight=\"bold\"";
        }
        if (t.Anchor != TextAnchor::Start) {
            out += std::string(" text-anchor=\"") + Anchors[static_cast<int>(t.Anchor)] + "\"";
        }
        out += " fill=\"" + Hex(t.Ink) + "\"";
        if (t.Ink.A != 255) {
            out += " fill-opacity=\"" + Num(t.Ink.A / 255.0) + "\"";
        }
        // SVG's positive angles also turn clockwise with y downwards, so the angle is passed
        // unchanged; naming the anchor point keeps the turn from being about the page's origin.
        if (t.Rotation != 0) {
            out += " transform=\"rotate(" + Num(t.Rotation) + " " + Num(t.At.X) + " " +
                   Num(t.At.Y) + ")\"";
        }
        out += ">" + XmlEscaped(t.Text) + "</text>\n";
    }
};

// The length of the well-formed UTF-8 sequence at `at` that XML 1.0 allows, or 0.
std::size_t AllowedSequence(const std::string& text, std::size_t at) {
    // Unsigned bytes keep the range tests and shifts right where char is signed. The caller must
    // pass an index inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is refused without reading past it.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Smallest code that needs each length, indexed by length. C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = code < Least[length];
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool not_a_character = code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
    return overlong || surrogate || not_a_character ? 0 : length;
}

} // namespace

std::string XmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = AllowedSequence(text, i);
        if (length == 0) {
            // The UTF-8 bytes of U+FFFD. Only one input byte is skipped, so reading resumes at the
            // next possible lead byte; a text ending in the cut-off pair E2 82 gets two
            // replacements.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length == 1) {
            switch (text[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += text[i];
                break;
            }
        } else {
            // Longer sequences are copied whole, since markup characters are all single bytes.
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

std::string SvgDocument(const Drawing& drawing) {
    const std::string w = std::to_string(drawing.Width);
    const std::string h = std::to_string(drawing.Height);
    // The viewBox repeats the pixel size, so one user unit is one image pixel and coordinates need
    // no scaling.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n" +
                      "<title>ltr11-synch-check</title>\n";
    // Later elements cover earlier ones in SVG, so the background must come before the items. With
    // no stroke set, it gets no outline.
    Paint background;
    background.Fill = drawing.Background;
    Element{out}(RectPrimitive{0, 0, static_cast<double>(drawing.Width),
                               static_cast<double>(drawing.Height), background});
    for (const Primitive& item : drawing.Items) {
        std::visit(Element{out}, item);
    }
    out += "</svg>\n";
    return out;
}

} // namespace check
