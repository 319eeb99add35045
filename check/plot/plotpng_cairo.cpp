/*
 * Paints a Drawing into a cairo image surface in memory and returns it encoded as PNG bytes.
 * EncodePng clears the surface to the background, then visits the items in list order with Paints,
 * so later items cover earlier ones. Lines, shapes and markers lay down a path and hand it to
 * FillAndStroke, which paints and clears it; text is placed and drawn by itself. The encoder then
 * feeds AppendPiece, which gathers the bytes. PngRendererProblem is a separate check through
 * fontconfig that draws nothing.
 */
#include "plot/plotpng.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>
#include <variant>

namespace check {

namespace {

// The release function is part of the type, so the deleter holds no data and a default-constructed
// one already knows what to call. The aliases below release on every way out, including the throws
// in EncodePng.
template <typename T, void (*Release)(T*)>
struct Releaser {
    void operator()(T* p) const { Release(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Releaser<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Releaser<cairo_t, cairo_destroy>>;
using Pattern = std::unique_ptr<FcPattern, Releaser<FcPattern, FcPatternDestroy>>;

// Cairo takes channels from 0 to 1 and alpha not yet multiplied in: an alpha of 51 becomes 0.2.
void SetColour(cairo_t* cr, const Colour& c) {
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

// The shape is the current path: filled first, then outlined over the fill, as the other
// renderers do. Square caps and bevelled joins, the pen the plot was first drawn with.
void FillAndStroke(cairo_t* cr, const Paint& pen) {
    if (pen.Fill) {
        SetColour(cr, *pen.Fill);
        cairo_fill_preserve(cr);
    }
    if (pen.Stroke) {
        SetColour(cr, *pen.Stroke);
        cairo_set_line_width(cr, pen.StrokeWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
        // Cairo measures dashes in user units, so they are scaled by the pen's width here: a width
        // of 1.5 gives 6 on and 3 off.
        if (pen.Dashed) {
            const double pattern[] = {4 * pen.StrokeWidth, 2 * pen.StrokeWidth};
            cairo_set_dash(cr, pattern, 2, 0);
        } else {
            // The dash stays set in the context from one primitive to the next; without this reset
            // a solid line after a dashed one would come out dashed.
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_stroke_preserve(cr);
    }
    // Both calls above keep the path, so it is dropped here, even when the pen had neither fill
    // nor stroke. Otherwise the next primitive would be added to this shape and paint it again.
    cairo_new_path(cr);
}

// Only adds to the current path; the caller paints it. Closing draws the last side back to the
// first corner with a join there, where an open path would have two caps. An empty list adds
// nothing.
void PathThrough(cairo_t* cr, const std::vector<Point>& points, bool closed) {
    bool first = true;
    for (const Point& p : points) {
        if (first) {
            cairo_move_to(cr, p.X, p.Y);
            first = false;
        } else {
            cairo_line_to(cr, p.X, p.Y);
        }
    }
    if (closed && !points.empty()) {
        cairo_close_path(cr);
    }
}

// The visitor for std::visit, with one overload per kind of primitive; a new kind needs its own
// here before EncodePng compiles. The context is borrowed from EncodePng.
struct Paints {
    cairo_t* cr;

    void operator()(const LinePrimitive& l) const {
        cairo_move_to(cr, l.From.X, l.From.Y);
        cairo_line_to(cr, l.To.X, l.To.Y);
        // The fill is left empty on purpose: cairo would fill an open path as if it were closed.
        // The polyline below does the same.
        FillAndStroke(cr, Paint{std::nullopt, l.Pen.Stroke, l.Pen.StrokeWidth, l.Pen.Dashed});
    }
    void operator()(const PolylinePrimitive& l) const {
        PathThrough(cr, l.Points, false);
        FillAndStroke(cr, Paint{std::nullopt, l.Pen.Stroke, l.Pen.StrokeWidth, l.Pen.Dashed});
    }
    void operator()(const RectPrimitive& r) const {
        cairo_rectangle(cr, r.Left, r.Top, r.Width, r.Height);
        FillAndStroke(cr, r.Pen);
    }
    void operator()(const PolygonPrimitive& g) const {
        PathThrough(cr, g.Corners, true);
        FillAndStroke(cr, g.Pen);
    }
    void operator()(const MarkerPrimitive& m) const {
        switch (m.Shape) {
        case MarkerShape::Circle:
            // An arc is joined by a straight line to the current point if there is one; a new
            // sub-path makes sure there is none.
            cairo_new_sub_path(cr);
            cairo_arc(cr, m.At.X, m.At.Y, m.Radius, 0, 2 * std::numbers::pi);
            break;
        case MarkerShape::Square:
            cairo_rectangle(cr, m.At.X - m.Radius, m.At.Y - m.Radius, 2 * m.Radius, 2 * m.Radius);
            break;
        case MarkerShape::Diamond:
        case MarkerShape::Triangle:
            PathThrough(cr, MarkerCorners(m), true);
            break;
        }
        FillAndStroke(cr, m.Pen);
    }
    void operator()(const TextPrimitive& t) const {
        cairo_select_font_face(cr, PlotFontFamily, CAIRO_FONT_SLANT_NORMAL,
                               t.Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, t.Size);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, t.Text.c_str(), &extents);
        // Text is drawn rightwards from its origin, so the anchor becomes a shift back along the
        // baseline: for an advance of 40, Middle gives -20 and End gives -40.
        const double shift = t.Anchor == TextAnchor::Start    ? 0
                             : t.Anchor == TextAnchor::Middle ? -extents.x_advance / 2
                                                              : -extents.x_advance;
        cairo_save(cr);
        // Move first, then turn, so that the text turns about its own anchor and the shift follows
        // the turned baseline. At (100, 50) with a rotation of -90 and a shift of -20, the text
        // starts at y 70 and runs up to 30, still centred on 50.
        cairo_translate(cr, t.At.X, t.At.Y);
        cairo_rotate(cr, t.Rotation * std::numbers::pi / 180);
        cairo_move_to(cr, shift, 0);
        SetColour(cr, t.Ink);
        cairo_show_text(cr, t.Text.c_str());
        // Showing text leaves a current point behind it, and cairo_restore brings back the matrix
        // and colour but not the path, so the path is cleared separately.
        cairo_new_path(cr);
        cairo_restore(cr);
    }
};

// Cairo hands the encoded file over in pieces; they are gathered here so that the file is written
// whole, or not at all, by the caller.
cairo_status_t AppendPiece(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY; // no exception may cross cairo's C frames
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<std::string> PngRendererProblem() {
    // Cairo's text goes through fontconfig: without a font file for the family every label
    // would be left out of the picture, silently.
    if (FcInit() == FcFalse) {
        return "fontconfig could not be initialised";
    }
    Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>(PlotFontFamily)));
    if (!wanted) {
        return "fontconfig could not read the font name";
    }
    // Both substitutions have to come before the match: they apply the configured aliases and fill
    // in the defaults that FcFontMatch relies on.
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
    FcChar8* file = nullptr;
    // The match is the closest font, not necessarily the named family, so a substitute passes. The
    // file name belongs to the found pattern and is not freed here.
    if (!found || result != FcResultMatch ||
        FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return std::string("no font for ") + PlotFontFamily + " is installed";
    }
    return std::nullopt;
}

std::string EncodePng(const Drawing& drawing) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawing.Width, drawing.Height));
    // Cairo returns an error object rather than null when it cannot create a surface, so the
    // status is what has to be tested.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("no memory for the image");
    }
    Context cr(cairo_create(surface.get()));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
    SetColour(cr.get(), drawing.Background);
    cairo_paint(cr.get());
    for (const Primitive& item : drawing.Items) {
        std::visit(Paints{cr.get()}, item);
    }
    // An error sticks to the context and turns later drawing calls into no-ops, so one test after
    // the loop covers every item.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("the image could not be drawn: ") +
                                 cairo_status_to_string(cairo_status(cr.get())));
    }
    cairo_surface_flush(surface.get());
    std::string bytes;
    const cairo_status_t encoded =
        cairo_surface_write_to_png_stream(surface.get(), AppendPiece, &bytes);
    if (encoded != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("the image could not be encoded: ") +
                                 cairo_status_to_string(encoded));
    }
    return bytes;
}

} // namespace check
