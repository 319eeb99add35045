#include "plotpng.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

#include <clocale>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <variant>

namespace check {

namespace {

// The Qt application the painting classes need for fonts, on the offscreen platform.
void EnsureGuiApplication() {
    // Qt allows one application object per process, so one that already exists is used as it is.
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    // Has to be set before the application is constructed, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the desktop session (no runtime folder, say) mean nothing to a check run
    // from a script; only its errors reach standard error.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "ltr11-synch-check: %s\n", message.toLocal8Bit().constData());
        }
    });
    // Qt keeps referring to argc and argv for as long as the application lives, so they are static
    // and not locals.
    static int argc = 1;
    static char name[] = "ltr11-synch-check";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
    // The application takes the user's locale; numbers here never depend on it.
    std::setlocale(LC_NUMERIC, "C");
}

QColor ToQt(const Colour& c) {
    return QColor(c.R, c.G, c.B, c.A);
}

// Sets both pen and brush every time, switching the absent one off explicitly; otherwise an
// outlined marker would be filled with the colour of the shape before it.
void Apply(QPainter& p, const Paint& pen) {
    if (pen.Stroke) {
        p.setPen(
            QPen(ToQt(*pen.Stroke), pen.StrokeWidth, pen.Dashed ? Qt::DashLine : Qt::SolidLine));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(pen.Fill ? QBrush(ToQt(*pen.Fill)) : QBrush(Qt::NoBrush));
}

QPolygonF Polygon(const std::vector<Point>& points) {
    QPolygonF polygon;
    for (const Point& point : points) {
        polygon << QPointF(point.X, point.Y);
    }
    return polygon;
}

struct Paints {
    QPainter& p;

    void operator()(const LinePrimitive& l) const {
        Apply(p, l.Pen);
        p.drawLine(QPointF(l.From.X, l.From.Y), QPointF(l.To.X, l.To.Y));
    }
    void operator()(const PolylinePrimitive& l) const {
        Apply(p, l.Pen);
        std::vector<QLineF> lines;
        for (std::size_t i = 1; i < l.Points.size(); ++i) {
            lines.emplace_back(l.Points[i - 1].X, l.Points[i - 1].Y, l.Points[i].X, l.Points[i].Y);
        }
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    void operator()(const RectPrimitive& r) const {
        Apply(p, r.Pen);
        p.drawRect(QRectF(r.Left, r.Top, r.Width, r.Height));
    }
    void operator()(const PolygonPrimitive& g) const {
        Apply(p, g.Pen);
        p.drawPolygon(Polygon(g.Corners));
    }
    void operator()(const MarkerPrimitive& m) const {
        Apply(p, m.Pen);
        const QPointF at(m.At.X, m.At.Y);
        switch (m.Shape) {
        case MarkerShape::Circle:
            p.drawEllipse(at, m.Radius, m.Radius);
            return;
        case MarkerShape::Square:
            p.drawRect(QRectF(at.x() - m.Radius, at.y() - m.Radius, 2 * m.Radius, 2 * m.Radius));
            return;
        case MarkerShape::Diamond:
        case MarkerShape::Triangle:
            p.drawPolygon(Polygon(MarkerCorners(m)));
            return;
        }
    }
    void operator()(const TextPrimitive& t) const {
        QFont font = p.font();
        font.setPixelSize(static_cast<int>(t.Size));
        font.setBold(t.Bold);
        p.setFont(font);
        p.setPen(ToQt(t.Ink));
        const QString text = QString::fromStdString(t.Text);
        const double advance = QFontMetricsF(font).horizontalAdvance(text);
        const double shift = t.Anchor == TextAnchor::Start    ? 0
                             : t.Anchor == TextAnchor::Middle ? -advance / 2
                                                              : -advance;
        p.save();
        p.translate(t.At.X, t.At.Y);
        p.rotate(t.Rotation);
        p.drawText(QPointF(shift, 0), text);
        p.restore();
    }
};

} // namespace

std::optional<std::string> PngRendererProblem() {
    // Qt's PNG writer is built into Qt Gui, and the offscreen platform needs no display. Asked
    // before the run, this also starts Qt and finds the plot's face, which takes a second or
    // two, so the end of the run is not held by it.
    EnsureGuiApplication();
    if (QFontMetricsF(QFont(PlotFontFamily)).height() <= 0) {
        return std::string("no font for the plot's text");
    }
    return std::nullopt;
}

std::string EncodePng(const Drawing& drawing) {
    EnsureGuiApplication();
    QImage image(drawing.Width, drawing.Height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw std::runtime_error("no memory for the image");
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, 0, drawing.Width, drawing.Height), ToQt(drawing.Background));
        painter.setFont(QFont(PlotFontFamily));
        for (const Primitive& item : drawing.Items) {
            std::visit(Paints{painter}, item);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        throw std::runtime_error("the image could not be encoded");
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace check
