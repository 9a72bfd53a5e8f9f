// Draws every bitmap of the viewer's artwork into res/ (PNG) and writes res/quillo.qrc and
// res/RESOURCES.md. The output is committed; run this only when the artwork changes.
//
// Button and slider images are drawn over the very skin rows they will sit on in the main window,
// so four-image strips (copied unchanged) and anti-aliased edges of masked strips blend with the
// window. Mask images are black where the button is drawn and white where the skin shows.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Entry {
    int id;
    QString file;
    QString what;
};

std::vector<Entry> g_entries;
QString g_outDir;

bool Save(const QImage& image, int id, const QString& name, const QString& what) {
    const QString file = QString("bitmaps/%1_%2.png").arg(id).arg(name);
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Palette images keep the committed files small; our art uses few colours.
    if (!image.hasAlphaChannel()) {
        QImage indexed = out.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        if (indexed.colorCount() <= 256 && indexed.convertToFormat(QImage::Format_RGB32) == out)
            out = indexed;
    }
    if (!out.save(g_outDir + "/" + file, "PNG", 9)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    g_entries.push_back({id, file, what});
    return true;
}

// ---- palette --------------------------------------------------------------------------------
const QColor kBorder(0x0e, 0x10, 0x13);
const QColor kHighlight(0x4a, 0x52, 0x5e);
const QColor kBehindVideo(0x1b, 0x1e, 0x23);
const QColor kAccent(0x3f, 0xb5, 0xff);       // the status strip's light blue
const QColor kAccentDark(0x17, 0x40, 0x67);   // the status strip's dark blue

// ---- skin (363, 58 x 160) -------------------------------------------------------------------
// Rows 0..79 are the top of the window, rows 80..159 the bottom (skin row k sits at window row
// H - 161 + k). The middle columns are stretched, so every row is uniform from column 2 to 55.
QImage MakeSkin() {
    QImage img(58, 160, QImage::Format_RGB32);
    QPainter p(&img);
    // Caption bar.
    QLinearGradient top(0, 1, 0, 26);
    top.setColorAt(0, QColor(0x3c, 0x43, 0x4e));
    top.setColorAt(1, QColor(0x25, 0x29, 0x30));
    p.fillRect(0, 0, 58, 27, top);
    p.fillRect(0, 27, 58, 59, kBehindVideo);
    p.fillRect(0, 26, 58, 1, kAccentDark);
    // Control bar.
    QLinearGradient bottom(0, 86, 0, 159);
    bottom.setColorAt(0, QColor(0x2c, 0x31, 0x39));
    bottom.setColorAt(0.45, QColor(0x25, 0x29, 0x30));
    bottom.setColorAt(1, QColor(0x1c, 0x1f, 0x24));
    p.fillRect(0, 86, 58, 74, bottom);
    p.fillRect(0, 86, 58, 1, kAccentDark);
    p.fillRect(0, 121, 58, 1, QColor(0x1a, 0x1d, 0x21));
    p.fillRect(0, 122, 58, 1, QColor(0x33, 0x39, 0x42));
    // Frame: dark outline and a one-pixel bevel inside it.
    p.fillRect(0, 0, 58, 1, kBorder);
    p.fillRect(0, 159, 58, 1, kBorder);
    p.fillRect(0, 0, 1, 160, kBorder);
    p.fillRect(57, 0, 1, 160, kBorder);
    p.fillRect(1, 1, 56, 1, kHighlight);
    p.fillRect(1, 1, 1, 158, QColor(0x3a, 0x40, 0x4a));
    p.fillRect(56, 1, 1, 158, QColor(0x16, 0x18, 0x1c));
    p.fillRect(1, 158, 56, 1, QColor(0x16, 0x18, 0x1c));
    // Resize grip in the lower-right corner (window 16 x 16 square).
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i <= d; ++i) {
            const int x = 52 - 4 * i, y = 154 - 4 * (d - i);
            p.fillRect(x, y, 2, 2, QColor(0x5a, 0x63, 0x70));
            p.fillRect(x + 1, y + 1, 1, 1, QColor(0x12, 0x14, 0x17));
        }
    }
    return img;
}

QImage g_skin;

// Skin pixels under a control of w x h whose top edge lies at skin row `row`.
QImage SkinUnder(int row, int w, int h) {
    QImage bg(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const QRgb c = g_skin.pixel(30, std::min(159, row + y));
        for (int x = 0; x < w; ++x)
            bg.setPixel(x, y, c);
    }
    return bg;
}

// ---- buttons --------------------------------------------------------------------------------
enum State { kNormal = 0, kPressed = 1, kHot = 2, kDisabled = 3 };

struct Look {
    QColor fillTop, fillBottom, edge, glyph;
};

Look LookFor(State s) {
    switch (s) {
    case kPressed: return {QColor(0x16, 0x19, 0x1e), QColor(0x26, 0x2b, 0x33), QColor(0x0c, 0x0e, 0x11), kAccent};
    case kHot: return {QColor(0x4c, 0x56, 0x64), QColor(0x33, 0x3a, 0x45), kAccent, QColor(0xff, 0xff, 0xff)};
    case kDisabled: return {QColor(0x2d, 0x31, 0x37), QColor(0x2a, 0x2e, 0x34), QColor(0x37, 0x3c, 0x44), QColor(0x58, 0x5f, 0x69)};
    default: return {QColor(0x40, 0x48, 0x54), QColor(0x2b, 0x30, 0x38), QColor(0x12, 0x15, 0x19), QColor(0xdc, 0xe8, 0xf3)};
    }
}

// Draws a glyph into box (already offset for the pressed look) with the given colour.
using Glyph = std::function<void(QPainter&, const QRectF& box, const QColor& c, State s)>;

QPainterPath Body(int w, int h, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    return path;
}

QImage ButtonStrip(int w, int h, int frames, int skinRow, double radius, const Glyph& glyph,
                   int glyphSize = 0, const QColor& hotFill = QColor()) {
    QImage strip(w * frames, h, QImage::Format_RGB32);
    const QImage bg = SkinUnder(skinRow, w, h);
    QPainter p(&strip);
    const int g = glyphSize > 0 ? glyphSize : std::min(w, h) - 10;
    for (int f = 0; f < 4; ++f) {
        const State s = static_cast<State>(f);
        const Look look = LookFor(s);
        p.save();
        p.translate(f * w, 0);
        p.drawImage(0, 0, bg);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, look.fillTop);
        fill.setColorAt(1, look.fillBottom);
        if (s == kHot && hotFill.isValid()) {
            fill.setColorAt(0, hotFill.lighter(115));
            fill.setColorAt(1, hotFill.darker(130));
        }
        p.setPen(QPen(look.edge, 1));
        p.setBrush(fill);
        p.drawPath(Body(w, h, radius));
        if (s == kNormal || s == kHot) {  // top sheen
            p.setPen(QPen(QColor(255, 255, 255, s == kHot ? 60 : 36), 1));
            p.drawLine(QPointF(radius, 1.5), QPointF(w - radius, 1.5));
        }
        const double off = s == kPressed ? 1.0 : 0.0;
        const QRectF box((w - g) / 2.0 + off, (h - g) / 2.0 + off, g, g);
        p.setPen(Qt::NoPen);
        glyph(p, box, look.glyph, s);
        p.restore();
    }
    if (frames == 5) {
        p.save();
        p.translate(4 * w, 0);
        p.fillRect(0, 0, w, h, Qt::white);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        QPainterPath body;
        body.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
        p.drawPath(body);
        p.restore();
    }
    return strip;
}

// Glyph helpers in a unit box (0..1) scaled to the glyph box.
QPointF U(const QRectF& b, double x, double y) { return {b.left() + x * b.width(), b.top() + y * b.height()}; }

void Poly(QPainter& p, const QRectF& b, const QColor& c, std::initializer_list<std::pair<double, double>> pts) {
    QPolygonF poly;
    for (auto [x, y] : pts)
        poly << U(b, x, y);
    p.setBrush(c);
    p.drawPolygon(poly);
}

void Bar(QPainter& p, const QRectF& b, const QColor& c, double x0, double y0, double x1, double y1) {
    p.setBrush(c);
    p.drawRect(QRectF(U(b, x0, y0), U(b, x1, y1)));
}

void Text(QPainter& p, const QRectF& r, const QColor& c, const QString& t, int px, bool bold = true) {
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, t);
    p.setPen(Qt::NoPen);
}

const Glyph kPlay = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{0.2, 0.05}, {0.9, 0.5}, {0.2, 0.95}});
};
const Glyph kReverse = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{0.8, 0.05}, {0.1, 0.5}, {0.8, 0.95}});
};
const Glyph kPause = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Bar(p, b, c, 0.18, 0.08, 0.4, 0.92);
    Bar(p, b, c, 0.6, 0.08, 0.82, 0.92);
};
const Glyph kStop = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Bar(p, b, c, 0.15, 0.15, 0.85, 0.85);
};
const Glyph kFastForward = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{0.0, 0.15}, {0.5, 0.5}, {0.0, 0.85}});
    Poly(p, b, c, {{0.5, 0.15}, {1.0, 0.5}, {0.5, 0.85}});
};
const Glyph kFastRewind = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{1.0, 0.15}, {0.5, 0.5}, {1.0, 0.85}});
    Poly(p, b, c, {{0.5, 0.15}, {0.0, 0.5}, {0.5, 0.85}});
};
const Glyph kNextFrame = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{0.1, 0.12}, {0.68, 0.5}, {0.1, 0.88}});
    Bar(p, b, c, 0.72, 0.12, 0.9, 0.88);
};
const Glyph kPrevFrame = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{0.9, 0.12}, {0.32, 0.5}, {0.9, 0.88}});
    Bar(p, b, c, 0.1, 0.12, 0.28, 0.88);
};
const Glyph kOpen = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    // Folder with the eject arrow's spirit: a tab and an open flap.
    Poly(p, b, c, {{0.0, 0.18}, {0.38, 0.18}, {0.48, 0.3}, {1.0, 0.3}, {1.0, 0.42}, {0.0, 0.42}});
    Poly(p, b, c, {{0.0, 0.48}, {1.0, 0.48}, {1.0, 0.9}, {0.0, 0.9}});
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRect(QRectF(U(b, 0.0, 0.42), U(b, 1.0, 0.48)));
};
const Glyph kSnapshot = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    // Camera body, viewfinder hump and lens.
    Poly(p, b, c, {{0.3, 0.2}, {0.42, 0.08}, {0.66, 0.08}, {0.76, 0.2}});
    p.setBrush(c);
    p.drawRoundedRect(QRectF(U(b, 0.0, 0.2), U(b, 1.0, 0.88)), 2, 2);
    p.setBrush(QColor(0x1b, 0x1e, 0x23));
    p.drawEllipse(QPointF(U(b, 0.5, 0.54)), b.width() * 0.25, b.height() * 0.25);
    p.setBrush(c);
    p.drawEllipse(QPointF(U(b, 0.5, 0.54)), b.width() * 0.13, b.height() * 0.13);
};
Glyph Grid(int n) {
    return [n](QPainter& p, const QRectF& b, const QColor& c, State) {
        const double gap = n == 1 ? 0 : (n == 2 ? 0.12 : 0.1);
        const double cell = (1.0 - gap * (n - 1)) / n;
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < n; ++k) {
                const double x = k * (cell + gap), y = r * (cell + gap);
                Bar(p, b, c, x, y, x + cell, y + cell);
            }
        if (n == 1) {  // a screen outline, not a blob
            p.setBrush(QColor(0x1b, 0x1e, 0x23));
            p.drawRect(QRectF(U(b, 0.14, 0.14), U(b, 0.86, 0.86)));
        }
    };
}
const Glyph kRecord = [](QPainter& p, const QRectF& b, const QColor& c, State s) {
    const QColor red = s == kDisabled ? c : (s == kHot ? QColor(0xff, 0x5a, 0x4a) : QColor(0xe8, 0x2c, 0x1c));
    p.setBrush(red);
    p.drawEllipse(b.adjusted(b.width() * 0.12, b.height() * 0.12, -b.width() * 0.12, -b.height() * 0.12));
};
const Glyph kConnect = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    // Two linked network nodes under a monitor: "connect to the DVR".
    p.setBrush(c);
    p.drawRoundedRect(QRectF(U(b, 0.05, 0.0), U(b, 0.95, 0.6)), 1.5, 1.5);
    p.setBrush(QColor(0x1b, 0x1e, 0x23));
    p.drawRect(QRectF(U(b, 0.15, 0.1), U(b, 0.85, 0.5)));
    p.setBrush(c);
    Bar(p, b, c, 0.44, 0.6, 0.56, 0.8);
    Bar(p, b, c, 0.1, 0.8, 0.9, 0.92);
    // A small "link" spark inside the screen.
    Poly(p, b, c, {{0.52, 0.14}, {0.32, 0.34}, {0.48, 0.34}, {0.42, 0.47}, {0.66, 0.26}, {0.5, 0.26}});
};
const Glyph kDisconnect = [](QPainter& p, const QRectF& b, const QColor& c, State s) {
    // The connect monitor with a red cross over its screen: "end the connection".
    p.setBrush(c);
    p.drawRoundedRect(QRectF(U(b, 0.05, 0.0), U(b, 0.95, 0.6)), 1.5, 1.5);
    p.setBrush(QColor(0x1b, 0x1e, 0x23));
    p.drawRect(QRectF(U(b, 0.15, 0.1), U(b, 0.85, 0.5)));
    p.setBrush(c);
    Bar(p, b, c, 0.44, 0.6, 0.56, 0.8);
    Bar(p, b, c, 0.1, 0.8, 0.9, 0.92);
    const QColor red = s == kDisabled ? c : (s == kHot ? QColor(0xff, 0x5a, 0x4a) : QColor(0xe8, 0x2c, 0x1c));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(red, b.width() * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(U(b, 0.33, 0.17), U(b, 0.67, 0.43));
    p.drawLine(U(b, 0.67, 0.17), U(b, 0.33, 0.43));
    p.setPen(Qt::NoPen);
};
Glyph Digit(int n) {
    return [n](QPainter& p, const QRectF& b, const QColor& c, State) {
        Text(p, b.adjusted(-4, -3, 4, 3), c, QString::number(n), 16);
    };
}
const Glyph kSequence = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    // Circular arrow: channels in turn.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, b.width() * 0.16, Qt::SolidLine, Qt::FlatCap));
    const QRectF ring = b.adjusted(b.width() * 0.14, b.height() * 0.14, -b.width() * 0.14, -b.height() * 0.14);
    p.drawArc(ring, 90 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    Poly(p, b, c, {{0.5, -0.06}, {0.82, 0.14}, {0.5, 0.34}});
};
const Glyph kMenu = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Bar(p, b, c, 0.05, 0.12, 0.95, 0.26);
    Bar(p, b, c, 0.05, 0.43, 0.95, 0.57);
    Bar(p, b, c, 0.05, 0.74, 0.95, 0.88);
};
const Glyph kUp = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{0.5, 0.15}, {0.95, 0.8}, {0.05, 0.8}});
};
const Glyph kDown = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Poly(p, b, c, {{0.05, 0.2}, {0.95, 0.2}, {0.5, 0.85}});
};
const Glyph kSelect = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Text(p, b.adjusted(-5, -3, 5, 3), c, "OK", 11);
};
const Glyph kSpeaker = [](QPainter& p, const QRectF& b, const QColor& c, State s) {
    Poly(p, b, c, {{0.0, 0.35}, {0.22, 0.35}, {0.5, 0.08}, {0.5, 0.92}, {0.22, 0.65}, {0.0, 0.65}});
    if (s == kPressed) {  // pressed is also the checked (muted) look: a red cross instead of waves
        p.setPen(QPen(QColor(0xf0, 0x40, 0x30), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(U(b, 0.62, 0.3), U(b, 0.98, 0.7));
        p.drawLine(U(b, 0.98, 0.3), U(b, 0.62, 0.7));
    } else {
        p.setPen(QPen(c, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(U(b, 0.3, 0.25), U(b, 0.78, 0.75)), -50 * 16, 100 * 16);
        p.drawArc(QRectF(U(b, 0.18, 0.05), U(b, 1.0, 0.95)), -50 * 16, 100 * 16);
    }
    p.setPen(Qt::NoPen);
};
const Glyph kMinimise = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    Bar(p, b, c, 0.1, 0.7, 0.9, 0.9);
};
const Glyph kClose = [](QPainter& p, const QRectF& b, const QColor& c, State) {
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(U(b, 0.12, 0.12), U(b, 0.88, 0.88));
    p.drawLine(U(b, 0.88, 0.12), U(b, 0.12, 0.88));
    p.setPen(Qt::NoPen);
};
void QuilloMark(QPainter& p, const QRectF& b, const QColor& ring, const QColor& tail) {
    // The product mark: a ring with a lens dot and a quill-like tail (a "Q").
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ring, b.width() * 0.14));
    const QRectF r = b.adjusted(b.width() * 0.1, b.height() * 0.1, -b.width() * 0.1, -b.height() * 0.1);
    p.drawEllipse(r);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(r.center(), r.width() * 0.14, r.height() * 0.14);
    Poly(p, b, tail, {{0.55, 0.62}, {0.7, 0.56}, {1.02, 1.0}, {0.84, 1.0}});
}
const Glyph kAppMark = [](QPainter& p, const QRectF& b, const QColor& c, State s) {
    QuilloMark(p, b, s == kDisabled ? c : (s == kNormal ? kAccent : c), c);
};
Glyph Label(const QString& text) {
    return [text](QPainter& p, const QRectF& b, const QColor& c, State) {
        Text(p, b.adjusted(-40, 0, 40, 0), c, text, 11);
    };
}

// ---- sliders --------------------------------------------------------------------------------
const QColor kMagenta(0xff, 0x00, 0xff);

// Position track: stretched over the whole width, so it is uniform along x.
QImage PositionTrack(bool active) {
    QImage img = SkinUnder(109, 8, 12);
    QPainter p(&img);
    p.fillRect(0, 3, 8, 1, QColor(0x0c, 0x0e, 0x11));
    if (active) {
        QLinearGradient g(0, 4, 0, 8);
        g.setColorAt(0, QColor(0x7c, 0xcf, 0xff));
        g.setColorAt(1, QColor(0x1f, 0x86, 0xd0));
        p.fillRect(0, 4, 8, 4, g);
    } else {
        p.fillRect(0, 4, 8, 4, QColor(0x11, 0x13, 0x17));
    }
    p.fillRect(0, 8, 8, 1, QColor(0x3a, 0x41, 0x4b));
    return img;
}

QImage Knob(int w, int h, bool active) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kMagenta);
    // Drawn without anti-aliasing: magenta becomes transparent, blends would leave pink seams.
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, active ? QColor(0xff, 0xff, 0xff) : QColor(0xe6, 0xec, 0xf2));
    g.setColorAt(1, active ? QColor(0x9f, 0xdb, 0xff) : QColor(0x8c, 0x96, 0xa3));
    p.setPen(QPen(active ? kAccent : QColor(0x20, 0x24, 0x2a), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 3, 3);
    return img;
}

// Volume track: a rising wedge between the 4-pixel margins, magenta around it.
QImage VolumeTrack(bool active) {
    QImage img(60, 16, QImage::Format_RGB32);
    img.fill(kMagenta);
    QPainter p(&img);
    QPolygon wedge;
    wedge << QPoint(4, 12) << QPoint(55, 3) << QPoint(55, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(active ? kAccent : QColor(0x12, 0x15, 0x19));
    p.drawPolygon(wedge);
    p.setPen(active ? QColor(0xa8, 0xe0, 0xff) : QColor(0x44, 0x4c, 0x57));
    p.drawLine(4, 13, 55, 13);
    return img;
}

// ---- status strip (320, 386 x 96) -----------------------------------------------------------
// Only black, the dark blue and the light blue are mapped by the panel; icons use those exactly.
QImage StatusStrip() {
    QImage img(386, 96, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    auto icon = [&](int row, const std::function<void(const QRectF&)>& draw) {
        p.save();
        draw(QRectF(2, row * 16 + 2, 12, 12));
        p.restore();
    };
    p.setPen(Qt::NoPen);
    // State icons, x 0..15: row 0 unknown, 1 play, 2 reverse, 3 pause, 4 ready/stop, 5 search.
    icon(0, [&](const QRectF& b) { p.setBrush(kAccentDark); p.drawRect(b.adjusted(4, 4, -4, -4)); });
    icon(1, [&](const QRectF& b) { Poly(p, b, kAccent, {{0.15, 0.0}, {1.0, 0.5}, {0.15, 1.0}}); });
    icon(2, [&](const QRectF& b) { Poly(p, b, kAccent, {{0.85, 0.0}, {0.0, 0.5}, {0.85, 1.0}}); });
    icon(3, [&](const QRectF& b) { Bar(p, b, kAccent, 0.1, 0.0, 0.4, 1.0); Bar(p, b, kAccent, 0.6, 0.0, 0.9, 1.0); });
    icon(4, [&](const QRectF& b) { Bar(p, b, kAccent, 0.08, 0.08, 0.92, 0.92); });
    icon(5, [&](const QRectF& b) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kAccent, 2));
        p.drawEllipse(QRectF(b.left(), b.top(), 8, 8));
        p.drawLine(QPointF(b.left() + 7, b.top() + 7), QPointF(b.right(), b.bottom()));
    });
    // Connection labels, x 16..117, one row per connection state 0..5.
    const char* labels[6] = {"OFFLINE", "CONNECTING", "LOGIN", "ONLINE", "DDNS", "DDNS WAIT"};
    for (int r = 0; r < 6; ++r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentDark);
        p.drawRect(16, r * 16 + 1, 101, 14);
        QFont f("DejaVu Sans");
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(r == 3 ? kAccent : QColor(0xa0, 0xb8, 0xcc));
        p.drawText(QRect(16, r * 16, 102, 16), Qt::AlignCenter, labels[r]);
    }
    // Channel cells from x 128, 24 wide, nine channels; rows: 0 off, 1 on, 2 recording,
    // 3 motion, 4 motion while recording, 5 alarm.
    const QColor cellFill[6] = {QColor(0, 0, 0), kAccentDark, QColor(0x8a, 0x12, 0x0c), QColor(0x7a, 0x60, 0x00),
                                QColor(0x8a, 0x3a, 0x00), QColor(0xd0, 0x1a, 0x10)};
    const QColor cellText[6] = {kAccentDark, kAccent, QColor(0xff, 0xc0, 0xb8), QColor(0xff, 0xe0, 0x60),
                                QColor(0xff, 0xd0, 0x90), QColor(0xff, 0xff, 0xff)};
    for (int ch = 0; ch < 9; ++ch) {
        for (int r = 0; r < 6; ++r) {
            const QRect cell(128 + 24 * ch + 1, r * 16 + 1, 22, 14);
            p.setPen(r == 0 ? kAccentDark : cellText[r]);
            p.setBrush(cellFill[r]);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            QFont f("DejaVu Sans");
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.setPen(cellText[r]);
            p.drawText(cell, Qt::AlignCenter, QString::number(ch + 1));
        }
    }
    // Further indicator, x 356..376, rows 0 off, 1 on, 2 active: a lamp.
    const QColor lamp[3] = {kAccentDark, kAccent, QColor(0x60, 0xff, 0x60)};
    for (int r = 0; r < 3; ++r) {
        p.setPen(Qt::NoPen);
        p.setBrush(lamp[r]);
        p.drawEllipse(QRect(361, r * 16 + 3, 10, 10));
    }
    return img;
}

// ---- logo (389, 152 x 33), event icons, application icon --------------------------------------
QImage Logo() {
    QImage img(152, 33, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QuilloMark(p, QRectF(3, 2, 29, 29), kAccent, QColor(0xdc, 0xe8, 0xf3));
    QFont f("DejaVu Sans");
    f.setPixelSize(24);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(f);
    p.setPen(QColor(0xe8, 0xf0, 0xf8));
    p.drawText(QRect(38, 0, 114, 26), Qt::AlignLeft | Qt::AlignVCenter, "Quillo");
    QFont s("DejaVu Sans");
    s.setPixelSize(8);
    s.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
    p.setFont(s);
    p.setPen(kAccent);
    p.drawText(QRect(40, 23, 112, 10), Qt::AlignLeft | Qt::AlignVCenter, "VIEWER");
    return img;
}

QImage EventIcon(const QColor& c, const std::function<void(QPainter&)>& symbol) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(12, 10), 22);
    g.setColorAt(0, c.lighter(135));
    g.setColorAt(1, c.darker(125));
    p.setPen(QPen(c.darker(170), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    symbol(p);
    return img;
}

QImage AppIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor(0x3c, 0x43, 0x4e));
    g.setColorAt(1, QColor(0x16, 0x19, 0x1e));
    p.setPen(QPen(kBorder, s / 32));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.2, s * 0.2);
    QuilloMark(p, QRectF(s * 0.14, s * 0.12, s * 0.72, s * 0.72), kAccent, QColor(0xe8, 0xf0, 0xf8));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_artwork RES_DIR\n");
        return 2;
    }
    g_outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_outDir + "/bitmaps");

    bool ok = true;
    g_skin = MakeSkin();
    ok &= Save(g_skin, 363, "skin", "main window skin, 58 x 160");

    // Button rows in skin coordinates: bottom bar buttons at window y = H - 38 (skin row 123),
    // mute at H - 71 (row 90), title buttons at rows 4 and 6.
    struct B {
        int id;
        const char* name;
        int w, h, frames, row;
        Glyph glyph;
        const char* what;
        int glyphSize;
    };
    const QColor closeRed(0xc8, 0x30, 0x24);
    const std::vector<B> buttons = {
        {393, "app", 24, 20, 5, 4, kAppMark, "application button", 16},
        {261, "minimise", 16, 16, 4, 6, kMinimise, "minimise", 10},
        {264, "close", 16, 16, 4, 6, kClose, "close", 8},
        {359, "mode_player", 76, 20, 5, 30, Label("Player"), "Player mode", 0},
        {360, "mode_net", 76, 20, 5, 30, Label("NetViewer"), "NetViewer mode", 0},
        {281, "open", 36, 26, 5, 123, kOpen, "open file", 18},
        {200, "play", 29, 26, 5, 123, kPlay, "play", 14},
        {227, "pause", 29, 26, 5, 123, kPause, "pause", 14},
        {230, "fast_rewind", 29, 26, 5, 123, kFastRewind, "fast rewind", 16},
        {231, "fast_forward", 29, 26, 5, 123, kFastForward, "fast forward", 16},
        {282, "play_reverse", 29, 26, 5, 123, kReverse, "play reverse", 14},
        {236, "next_frame", 29, 26, 5, 123, kNextFrame, "next frame", 14},
        {237, "prev_frame", 29, 26, 5, 123, kPrevFrame, "previous frame", 14},
        {242, "snapshot", 29, 26, 5, 123, kSnapshot, "snapshot", 17},
        {371, "mute", 16, 16, 5, 90, kSpeaker, "mute (pressed image = muted)", 12},
        {300, "split1", 29, 26, 5, 123, Grid(1), "one slot", 14},
        {245, "split4", 29, 26, 5, 123, Grid(2), "four slots", 14},
        {248, "split9", 29, 26, 5, 123, Grid(3), "nine slots", 14},
        {306, "connect", 36, 26, 5, 123, kConnect, "connect", 18},
        {333, "disconnect", 36, 26, 5, 123, kDisconnect, "disconnect", 18},
        {326, "stop", 29, 26, 5, 123, kStop, "DVR stop", 13},
        {316, "record", 29, 26, 5, 123, kRecord, "DVR record", 14},
        {369, "sequence", 29, 26, 5, 123, kSequence, "channel sequence", 15},
        {312, "menu", 29, 26, 5, 123, kMenu, "DVR menu", 14},
        {313, "up", 29, 26, 5, 123, kUp, "DVR up", 14},
        {314, "down", 29, 26, 5, 123, kDown, "DVR down", 14},
        {315, "select", 29, 26, 5, 123, kSelect, "DVR select", 14},
    };
    for (const B& b : buttons) {
        const QColor hot = b.id == 264 ? closeRed : QColor();
        ok &= Save(ButtonStrip(b.w, b.h, b.frames, b.row, b.w <= 16 ? 3 : 5, b.glyph, b.glyphSize, hot), b.id,
                   b.name, QString("%1, %2 images of %3 x %4").arg(b.what).arg(b.frames).arg(b.w).arg(b.h));
    }
    const int channelIds[9] = {308, 309, 310, 311, 364, 365, 366, 367, 368};
    for (int i = 0; i < 9; ++i)
        ok &= Save(ButtonStrip(29, 26, 5, 123, 5, Digit(i + 1), 14), channelIds[i],
                   QString("channel%1").arg(i + 1), QString("channel %1, 5 images of 29 x 26").arg(i + 1));

    ok &= Save(PositionTrack(false), 215, "position_track", "position slider track (stretched)");
    ok &= Save(PositionTrack(true), 216, "position_track_active", "position slider track left of the thumb");
    ok &= Save(Knob(10, 12, false), 218, "position_thumb", "position slider thumb, magenta transparent");
    ok &= Save(Knob(10, 12, true), 217, "position_thumb_active", "position slider thumb while dragged");
    ok &= Save(VolumeTrack(false), 277, "volume_track", "volume slider track, magenta transparent");
    ok &= Save(VolumeTrack(true), 276, "volume_track_active", "volume slider track left of the thumb");
    ok &= Save(Knob(8, 14, false), 275, "volume_thumb", "volume slider thumb, magenta transparent");
    ok &= Save(Knob(8, 14, true), 278, "volume_thumb_active", "volume slider thumb while dragged");

    ok &= Save(StatusStrip(), 320, "status_strip", "status panel strip, 386 x 96, six 16-pixel rows");
    ok &= Save(Logo(), 389, "logo", "product logo shown in empty video slots, 152 x 33");

    ok &= Save(EventIcon(QColor(133, 194, 0), [](QPainter& p) {
                   p.drawLine(QPointF(9.5, 16.5), QPointF(14, 21));
                   p.drawLine(QPointF(14, 21), QPointF(22.5, 11));
               }), 381, "event_start", "event icon: power on, recording start, schedule");
    ok &= Save(EventIcon(QColor(241, 18, 0), [](QPainter& p) {
                   p.drawLine(QPointF(11, 11), QPointF(21, 21));
                   p.drawLine(QPointF(21, 11), QPointF(11, 21));
               }), 382, "event_error", "event icon: error or invalid entry");
    ok &= Save(EventIcon(QColor(236, 180, 0), [](QPainter& p) {
                   p.drawLine(QPointF(16, 8.5), QPointF(16, 18));
                   p.setPen(Qt::NoPen);
                   p.drawEllipse(QPointF(16, 23), 2, 2);
               }), 383, "event_alarm", "event icon: sensor, motion");
    ok &= Save(EventIcon(QColor(18, 160, 249), [](QPainter& p) {
                   p.setPen(Qt::NoPen);
                   p.drawRoundedRect(QRectF(11, 11, 10, 10), 1.5, 1.5);
               }), 384, "event_stop", "event icon: power off, recording stop");

    ok &= Save(AppIcon(64), 128, "app_icon", "application icon, 64 x 64");
    // The sizes of the hicolor icon theme that desktops look for (menus 16-48, docks and
    // file managers 64-256); each is drawn at its size rather than scaled from another.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = QString("icons/quillo-viewer-%1.png").arg(size);
        QDir().mkpath(g_outDir + "/icons");
        ok &= AppIcon(size).save(g_outDir + "/" + file, "PNG", 9);
    }

    // Resource file and the id table.
    QFile qrc(g_outDir + "/quillo.qrc");
    QFile table(g_outDir + "/RESOURCES.md");
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate) || !table.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream q(&qrc), t(&table);
    q << "<!-- Written by res/gen/gen_artwork; do not edit. -->\n<RCC>\n  <qresource prefix=\"/bitmap\">\n";
    t << "# Bitmap resources\n\nWritten by `res/gen/gen_artwork`. Controls load them with "
         "`quillo::LoadBitmap(id)` (`:/bitmap/<id>`).\n\n| Id | File | Image |\n|---|---|---|\n";
    std::sort(g_entries.begin(), g_entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    for (const Entry& e : g_entries) {
        q << "    <file alias=\"" << e.id << "\">" << e.file << "</file>\n";
        t << "| " << e.id << " | " << e.file << " | " << e.what << " |\n";
    }
    q << "  </qresource>\n  <qresource prefix=\"/icon\">\n"
      << "    <file alias=\"32\">icons/quillo-viewer-32.png</file>\n"
      << "    <file alias=\"256\">icons/quillo-viewer-256.png</file>\n"
      << "  </qresource>\n</RCC>\n";
    t << "\nApplication icons for the desktop entry: `icons/quillo-viewer-N.png` for N = 16, 22, 24, 32, 48, 64, "
         "128, 256 and 512 (installed into the hicolor theme); 32 and 256 also as `:/icon/32`, `:/icon/256`.\n";
    return ok ? 0 : 1;
}
