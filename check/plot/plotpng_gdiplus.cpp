/*
 * Paints a Drawing into a GDI+ bitmap in memory and returns it encoded as PNG bytes. EncodePng
 * starts the shared session, clears the bitmap, visits the items in list order with Paints, then
 * saves into a memory stream and copies the bytes out. Paints sends its shapes through Draw, which
 * makes the brush and pen, while text is measured and placed separately. PngRendererProblem tries
 * the session, encoder and font lookups that EncodePng also depends on. Any GDI+ object has to be
 * created after Session() and be gone before the program's static objects are destroyed.
 */
#include "plot/plotpng.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace check {

namespace {

namespace gp = Gdiplus;

// GDI+ is started once, when first needed, and kept until the program ends: its generic font
// families are cached by the wrapper and would not outlive a shutdown.
class GdiplusSession {
public:
    // When startup fails the exception leaves the object unconstructed, so the destructor does not
    // run and nothing is shut down that was never started.
    GdiplusSession() {
        gp::GdiplusStartupInput input;
        if (gp::GdiplusStartup(&token_, &input, nullptr) != gp::Ok) {
            throw std::runtime_error("GDI+ could not be started");
        }
    }
    ~GdiplusSession() { gp::GdiplusShutdown(token_); }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    ULONG_PTR token_ = 0;
};

// Turns UTF-8 into the UTF-16 that GDI+ takes. The first call only counts and the second fills:
// the two bytes of "é" become one unit, a four-byte character becomes two. Empty text returns
// early because MultiByteToWideChar treats a length of 0 as an error.
std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

CLSID PngEncoder() {
    UINT count = 0;
    UINT bytes = 0;
    if (gp::GetImageEncodersSize(&count, &bytes) != gp::Ok || bytes == 0) {
        throw std::runtime_error("GDI+ has no image encoders");
    }
    // A plain byte buffer rather than a vector of ImageCodecInfo, because the reported size also
    // covers the strings the entries point to, which GDI+ stores in the same block. The CLSID is
    // returned by value, so it outlives the buffer.
    std::vector<unsigned char> buffer(bytes);
    auto* encoders = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
    if (gp::GetImageEncoders(count, bytes, encoders) != gp::Ok) {
        throw std::runtime_error("GDI+ has no image encoders");
    }
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(encoders[i].MimeType) == L"image/png") {
            return encoders[i].Clsid;
        }
    }
    throw std::runtime_error("GDI+ has no PNG encoder");
}

// The first sans-serif face the system has: Windows' own, or what a Wine prefix offers (which
// may have no face for the generic family).
std::unique_ptr<gp::FontFamily> SansSerif() {
    // Tried in order, so the first name that is installed wins; the generic family is asked for
    // only when none of them is.
    for (const wchar_t* name : {L"Arial", L"Segoe UI", L"Liberation Sans", L"DejaVu Sans",
                                L"Tahoma", L"Microsoft Sans Serif"}) {
        auto family = std::make_unique<gp::FontFamily>(name);
        if (family->GetLastStatus() == gp::Ok && family->IsAvailable()) {
            return family;
        }
    }
    if (const gp::FontFamily* generic = gp::FontFamily::GenericSansSerif();
        generic != nullptr && generic->IsAvailable()) {
        // The generic family belongs to GDI+'s own cache, so the caller gets a clone that its
        // unique_ptr may delete.
        return std::unique_ptr<gp::FontFamily>(generic->Clone());
    }
    throw std::runtime_error("GDI+ finds no sans-serif font");
}

gp::Color ToGdiplus(const Colour& c) {
    // GDI+ takes alpha first, then red, green and blue.
    return gp::Color(c.A, c.R, c.G, c.B);
}

std::vector<gp::PointF> Points(const std::vector<Point>& points) {
    std::vector<gp::PointF> out;
    for (const Point& p : points) {
        out.emplace_back(static_cast<gp::REAL>(p.X), static_cast<gp::REAL>(p.Y));
    }
    return out;
}

// Many GDI+ calls are overloaded for INT and REAL, and a double fits neither exactly; converting
// here picks the REAL one and keeps fractions of a pixel.
gp::REAL R(double v) {
    return static_cast<gp::REAL>(v);
}

// The visitor for std::visit, with one overload per kind of primitive. It holds references only,
// so the graphics and the font family have to outlive it; EncodePng makes one for each item.
struct Paints {
    gp::Graphics& g;
    const gp::FontFamily& family;

    // Fill first, then the outline over it, as the other renderers do.
    template <typename FillShape, typename StrokeShape>
    void Draw(const Paint& pen, FillShape fill, StrokeShape stroke) const {
        if (pen.Fill) {
            gp::SolidBrush brush(ToGdiplus(*pen.Fill));
            fill(brush);
        }
        if (pen.Stroke) {
            gp::Pen line(ToGdiplus(*pen.Stroke), R(pen.StrokeWidth));
            if (pen.Dashed) {
                // GDI+ counts dashes in multiples of the pen's width, so no scaling is needed: a
                // width of 1.5 gives 6 on and 3 off, the lengths the cairo renderer works out
                // itself.
                const gp::REAL pattern[] = {4, 2};
                line.SetDashPattern(pattern, 2);
            }
            stroke(line);
        }
    }

    // The empty fill step means an open line is only ever stroked, whatever its pen holds; the
    // polyline below does the same.
    void operator()(const LinePrimitive& l) const {
        Draw(
            l.Pen, [](gp::Brush&) {},
            [&](gp::Pen& p) { g.DrawLine(&p, R(l.From.X), R(l.From.Y), R(l.To.X), R(l.To.Y)); });
    }
    void operator()(const PolylinePrimitive& l) const {
        const auto points = Points(l.Points);
        Draw(
            l.Pen, [](gp::Brush&) {},
            [&](gp::Pen& p) { g.DrawLines(&p, points.data(), static_cast<INT>(points.size())); });
    }
    void Rectangle(double left, double top, double width, double height, const Paint& pen) const {
        Draw(
            pen, [&](gp::Brush& b) { g.FillRectangle(&b, R(left), R(top), R(width), R(height)); },
            [&](gp::Pen& p) { g.DrawRectangle(&p, R(left), R(top), R(width), R(height)); });
    }
    void Polygon(const std::vector<Point>& corners, const Paint& pen) const {
        const auto points = Points(corners);
        const auto n = static_cast<INT>(points.size());
        Draw(
            pen, [&](gp::Brush& b) { g.FillPolygon(&b, points.data(), n); },
            [&](gp::Pen& p) { g.DrawPolygon(&p, points.data(), n); });
    }
    void operator()(const RectPrimitive& r) const {
        Rectangle(r.Left, r.Top, r.Width, r.Height, r.Pen);
    }
    void operator()(const PolygonPrimitive& p) const { Polygon(p.Corners, p.Pen); }
    void operator()(const MarkerPrimitive& m) const {
        const double r = m.Radius;
        switch (m.Shape) {
        case MarkerShape::Circle:
            Draw(
                m.Pen,
                [&](gp::Brush& b) {
                    // GDI+ takes the box around the ellipse, not its centre: a radius of 4 at (50,
                    // 20) gives a box from (46, 16), 8 wide and 8 high.
                    g.FillEllipse(&b, R(m.At.X - r), R(m.At.Y - r), R(2 * r), R(2 * r));
                },
                [&](gp::Pen& p) {
                    g.DrawEllipse(&p, R(m.At.X - r), R(m.At.Y - r), R(2 * r), R(2 * r));
                });
            return;
        case MarkerShape::Square:
            Rectangle(m.At.X - r, m.At.Y - r, 2 * r, 2 * r, m.Pen);
            return;
        case MarkerShape::Diamond:
        case MarkerShape::Triangle:
            Polygon(MarkerCorners(m), m.Pen);
            return;
        }
    }
    void operator()(const TextPrimitive& t) const {
        const INT style = t.Bold ? gp::FontStyleBold : gp::FontStyleRegular;
        // UnitPixel makes the size the em height in pixels, which the ascent worked out below
        // depends on; in points it would vary with the resolution.
        gp::Font font(&family, R(t.Size), style, gp::UnitPixel);
        const std::wstring text = Wide(t.Text);
        const auto length = static_cast<INT>(text.size());
        // The typographic format leaves out the padding GDI+ otherwise adds around text, which
        // would push anchored labels off their place. The same format measures and draws, so the
        // two agree.
        gp::StringFormat format(gp::StringFormat::GenericTypographic());
        gp::RectF box;
        g.MeasureString(text.c_str(), length, &font, gp::PointF(0, 0), &format, &box);
        const double shift = t.Anchor == TextAnchor::Start    ? 0
                             : t.Anchor == TextAnchor::Middle ? -box.Width / 2
                                                              : -box.Width;
        // DrawString places the top of the line; the primitive gives its baseline.
        const double ascent =
            t.Size * family.GetCellAscent(style) / std::max<UINT16>(1, family.GetEmHeight(style));
        // The primitive's move and turn are undone by Restore, or every later item would be
        // displaced as well. The turn applies about the text's own anchor, so both the shift and
        // the ascent are measured along the turned axes. For a size of 20 and an ascent of 1800 in
        // an em of 2000, the top of the line goes 18 pixels above the baseline.
        const gp::GraphicsState state = g.Save();
        g.TranslateTransform(R(t.At.X), R(t.At.Y));
        g.RotateTransform(R(t.Rotation));
        gp::SolidBrush ink(ToGdiplus(t.Ink));
        g.DrawString(text.c_str(), length, &font, gp::PointF(R(shift), R(-ascent)), &format, &ink);
        g.Restore(state);
    }
};

// Started by the first call and shared by later ones. If the constructor throws, the static stays
// uninitialised and the next call tries again.
const GdiplusSession& Session() {
    static const GdiplusSession session;
    return session;
}

} // namespace

// Runs the steps that can fail for want of something on the system and turns what they throw into
// the answer. The session comes first because the encoder and font lookups need GDI+ running.
std::optional<std::string> PngRendererProblem() {
    try {
        Session();
        PngEncoder();
        SansSerif();
    } catch (const std::exception& e) {
        return std::string("no PNG can be made here: ") + e.what();
    }
    return std::nullopt;
}

std::string EncodePng(const Drawing& drawing) {
    Session();
    gp::Bitmap image(drawing.Width, drawing.Height, PixelFormat32bppARGB);
    if (image.GetLastStatus() != gp::Ok) {
        throw std::runtime_error("no memory for the image");
    }
    {
        // The inner block ends the Graphics before the image is saved, so that drawing is finished
        // and the bitmap is no longer in use by it.
        gp::Graphics graphics(&image);
        graphics.SetSmoothingMode(gp::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(gp::TextRenderingHintAntiAlias);
        // Puts whole coordinates on the edges between pixels, as cairo has them; by default GDI+
        // puts them at pixel centres, half a pixel away.
        graphics.SetPixelOffsetMode(gp::PixelOffsetModeHalf);
        graphics.Clear(ToGdiplus(drawing.Background));
        const std::unique_ptr<gp::FontFamily> family = SansSerif();
        for (const Primitive& item : drawing.Items) {
            std::visit(Paints{graphics, *family}, item);
        }
    }
    // Encoded into memory, so the file is written by the checked calls of wholefile_win32.cpp.
    IStream* raw = nullptr;
    // TRUE hands the memory block to the stream, which frees it at its last Release. The handle
    // fetched below is therefore only borrowed and is not freed here.
    if (CreateStreamOnHGlobal(nullptr, TRUE, &raw) != S_OK || raw == nullptr) {
        throw std::runtime_error("no memory for the image's bytes");
    }
    const std::unique_ptr<IStream, void (*)(IStream*)> stream(raw,
                                                              [](IStream* s) { s->Release(); });
    const CLSID png = PngEncoder();
    if (image.Save(stream.get(), &png, nullptr) != gp::Ok) {
        throw std::runtime_error("the image could not be encoded");
    }
    STATSTG stat{};
    HGLOBAL memory = nullptr;
    // The length comes from the stream because the memory block may be larger than what was
    // written to it. STATFLAG_NONAME keeps Stat from allocating a name that would have to be
    // freed.
    if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK ||
        GetHGlobalFromStream(stream.get(), &memory) != S_OK) {
        throw std::runtime_error("the image's bytes could not be read");
    }
    const void* bytes = GlobalLock(memory);
    if (bytes == nullptr) {
        throw std::runtime_error("the image's bytes could not be read");
    }
    // Copied with an explicit length, since PNG data contains zero bytes, and before the unlock,
    // after which the pointer may no longer be used.
    std::string png_bytes(static_cast<const char*>(bytes),
                          static_cast<std::size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return png_bytes;
}

} // namespace check
