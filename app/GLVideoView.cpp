/*
 * Draws the display's slots with OpenGL into the widget's own framebuffer, as the accelerated
 * device registered with a DisplayWindow model. CreatePrimary settles the pixel format and upload
 * method, HardwareTest checks copying between framebuffers, and CreateSurfaces makes the textures
 * and pixel buffers. In a paint, the model is serviced first; Compose then takes the model's lock
 * and draws the changed slots, each as picture or logo with the OSD line on top. When Compose
 * returns false, the same paint is done by the painter path. A lost context frees the GL objects,
 * and initializeGL starts again on the new one.
 */
#include "app/GLVideoView.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QScreen>
#include <QSurfaceFormat>
#include <algorithm>
#include <iterator>

#include "app/DisplayPainting.h"
#include "app/Language.h"
#include "res/strings_view.h"
#include "codec/ColourConversion.h"

#ifndef GL_BGR
// These values are the standard ones of the OpenGL headers, given for headers that lack them, as
// those of OpenGL ES 2.0 do; a definition already present wins.
#define GL_BGR 0x80E0
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_SHORT_5_6_5_REV
#define GL_UNSIGNED_SHORT_5_6_5_REV 0x8364
#endif
#ifndef GL_UNSIGNED_SHORT_1_5_5_5_REV
#define GL_UNSIGNED_SHORT_1_5_5_5_REV 0x8366
#endif
#ifndef GL_RGB8
#define GL_RGB8 0x8051
#endif
#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif
#ifndef GL_PIXEL_UNPACK_BUFFER
#define GL_PIXEL_UNPACK_BUFFER 0x88EC
#endif
#ifndef GL_STREAM_DRAW
#define GL_STREAM_DRAW 0x88E0
#endif
#ifndef GL_MAP_WRITE_BIT
#define GL_MAP_WRITE_BIT 0x0002
#endif

namespace quillo {

namespace {

// The side of the test targets in pixels; HardwareTest divides it into four squares of 32.
constexpr int kTestSize = 64;
// The fill of a fresh back buffer: a raw 0x0A0A0A.
constexpr float kFill = 10.0f / 255.0f;

// A format of 0 means that the pixel format has no OpenGL counterpart here; CreateVideoTexture
// then fails.
struct UploadFormat {
    GLenum format = 0;
    GLenum type = 0;
};

// The layouts of the conversion's pixel formats as OpenGL reads them.
UploadFormat UploadFormatFor(int pixelFormat) {
    switch (pixelFormat) {
        // In a _REV type the first component lies in the lowest bits: blue in bits 0 to 4, green
        // in 5 to 9, red in 10 to 14. That agrees with the red mask 0x7C00 in SurfaceFormatOf.
        case kPixelRgb555:
            return {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        case kPixelRgb565:
            return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        // The same 5-6-5 split as above with red in the lowest five bits instead of the highest.
        case kPixelBgr565:
            return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV};
        // Blue comes first in memory, so the bytes are read as BGR, and below as BGRA.
        case kPixelRgb24:
            return {GL_BGR, GL_UNSIGNED_BYTE};
        case kPixelRgb32:
            return {GL_BGRA, GL_UNSIGNED_BYTE};
        default:
            return {};
    }
}

// Maps pixels with a top-left origin to clip space, turning y over. On a 640 by 480 target the
// point (320, 120) becomes x = 320 * 2 / 640 - 1 = 0 and y = 1 - 120 * 2 / 480 = 0.5, a quarter of
// the way down.
const char kVertexShader[] = R"(
attribute vec2 position;
attribute vec2 texcoord;
uniform vec2 target;
varying vec2 v;
void main() {
    v = texcoord;
    gl_Position = vec4(position.x * 2.0 / target.x - 1.0, 1.0 - position.y * 2.0 / target.y, 0.0, 1.0);
}
)";

// keyed: black is the transparent colour, as the OSD's source colour key.
const char kFragmentShader[] = R"(
uniform sampler2D image;
uniform int keyed;
varying vec2 v;
void main() {
    vec4 c = texture2D(image, v);
    if (keyed == 1 && c.r == 0.0 && c.g == 0.0 && c.b == 0.0) discard;
    gl_FragColor = vec4(c.rgb, 1.0);
}
)";

// QUILLO_GL_UPLOAD=copy: the pictures from the display's memory, as without buffer mapping.
PictureUpload RequestedUpload() {
    return qgetenv("QUILLO_GL_UPLOAD") == "copy" ? PictureUpload::kConverted : PictureUpload::kMapped;
}

// One hook for all views, made on first use. HardwareTest checks that it is set before calling it,
// and CreatePrimary does the same with the format hook below.
GLVideoView::HardwareTestHook& TestHook() {
    static GLVideoView::HardwareTestHook hook;
    return hook;
}

GLVideoView::FormatHook& FormatHookRef() {
    static GLVideoView::FormatHook hook;
    return hook;
}

QColor ToQColor(Colour c) { return QColor(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

}  // namespace

// Turns channel sizes into the depth and red mask that describe the surface. Eight bits a channel
// give 24, or 32 with alpha. A 10-10-10-2 format also adds up to 32 but has redMask 0, so the
// depth alone does not tell whether a format is usable. Sizes that Qt reports as -1 count as 0.
SurfacePixelFormat SurfaceFormatOf(const QSurfaceFormat& format) {
    const int r = format.redBufferSize();
    const int g = format.greenBufferSize();
    const int b = format.blueBufferSize();
    const int a = std::max(0, format.alphaBufferSize());
    SurfacePixelFormat out;
    if (r == 5 && g == 5 && b == 5) {
        out.bitsPerPixel = 15;
        out.redMask = 0x7C00;
    } else if (r == 5 && g == 6 && b == 5) {
        out.bitsPerPixel = 16;
        out.redMask = 0xF800;
    } else if (r == 8 && g == 8 && b == 8) {
        out.bitsPerPixel = a > 0 ? 32 : 24;
        out.redMask = 0xFF0000;
    } else {
        // Deeper or unknown channels: nothing the conversion can write.
        out.bitsPerPixel = std::max(0, r) + std::max(0, g) + std::max(0, b) + a;
        out.redMask = 0;
    }
    return out;
}

GLVideoView::GLVideoView(DisplayWindow& model, QWidget* parent) : QOpenGLWidget(parent), model_(model) {
    setFocusPolicy(Qt::NoFocus);
    // The widget's framebuffer is the back buffer: it keeps what was composed, so a paint
    // composes only the slots that changed, and Qt's composition of the window is the copy to
    // the screen.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    // Double-clicks go to the host, which hands them to the model.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The model is held by reference and keeps this pointer until the destructor takes it back, so
    // the model must outlive the view.
    model_.SetAcceleratedDevice(this);
    nextRefresh_.setSingleShot(true);
    // A coarse timer may be off by some percent, too much for waits shorter than one refresh.
    nextRefresh_.setTimerType(Qt::PreciseTimer);
    connect(&nextRefresh_, &QTimer::timeout, this, [this] { update(); });
}

// Nanoseconds between two refreshes: 16666666 at 60 Hz. Without a screen, or with a rate below 1
// Hz, 60 Hz is assumed, which also avoids a division by zero.
qint64 GLVideoView::RefreshInterval() const {
    const QScreen* s = screen();
    const double hz = s ? s->refreshRate() : 0.0;
    return static_cast<qint64>(1e9 / (hz >= 1.0 ? hz : 60.0));
}

// Limits painting to about one paint a refresh. sincePaint_ is started by paintGL, so before the
// first paint the update is requested at once.
void GLVideoView::RequestPaint() {
    if (nextRefresh_.isActive()) return;  // the paint at the next refresh takes this change too
    const qint64 interval = RefreshInterval();
    const qint64 since = sincePaint_.isValid() ? sincePaint_.nsecsElapsed() : interval;
    if (since >= interval) {
        update();
        return;
    }
    // Rounded up to whole milliseconds so that the timer does not aim before the refresh. At 60
    // Hz, 10 ms after a paint, 6666666 ns remain and the timer gets 7 ms.
    nextRefresh_.start(static_cast<int>((interval - since + 999999) / 1000000));
}

GLVideoView::~GLVideoView() {
    // The order matters: the model lets go of the view first, then the context's signals are cut
    // so that ContextLost cannot run on a view being destroyed, and the GL objects are freed last,
    // with the context current.
    model_.SetAcceleratedDevice(nullptr);
    if (QOpenGLContext* ctx = context()) QObject::disconnect(ctx, nullptr, this, nullptr);
    if (initialised_) {
        makeCurrent();
        FreeGl();
        doneCurrent();
    }
}

bool GLVideoView::ContextAvailable() {
    // Probed once and kept for the whole process, so the first call needs the application object
    // to exist already.
    static const bool available = [] {
        // These platforms make contexts but cannot compose an OpenGL widget into a window.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
        QOpenGLContext probe;
        return probe.create();
    }();
    return available;
}

// Repeats the platform test of ContextAvailable to choose the message; a platform name added there
// belongs here too. The string is empty when OpenGL can be used.
QString GLVideoView::UnavailableReason() {
    if (ContextAvailable()) return QString();
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return Tr(strings::kGlNotUsedPlatform).arg(platform);
    }
    return Tr(strings::kGlNotUsedNoContext);
}

void GLVideoView::SetHardwareTestHook(HardwareTestHook hook) { TestHook() = std::move(hook); }

void GLVideoView::SetFormatHook(FormatHook hook) { FormatHookRef() = std::move(hook); }

bool GLVideoView::Exists() const { return ContextAvailable(); }

// Stricter than Exists: it needs initializeGL to have run on a context that is still valid. The
// methods that create surfaces or run the test check it before they touch OpenGL.
bool GLVideoView::WindowExists() const { return initialised_ && context() && context()->isValid(); }

// Qt calls this with the context current, once for each new context. If the shaders do not build,
// program_ stays null, which makes CreatePrimary and Compose return false and leaves the drawing
// to the painter path.
void GLVideoView::initializeGL() {
    initializeOpenGLFunctions();
    program_ = std::make_unique<QOpenGLShaderProgram>();
    if (!program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) || !program_->link()) {
        program_.reset();
    }
    // A context can go (a new screen, a new native window); the next drawing makes everything again.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GLVideoView::ContextLost, Qt::DirectConnection);
    // Set before the model is serviced, because WindowExists is false without it and
    // CreatePrimary, HardwareTest and CreateSurfaces would refuse.
    initialised_ = true;
    model_.ServiceAccelerated();
}

// Runs directly inside the context's signal, while the context can still be made current to free
// its objects.
void GLVideoView::ContextLost() {
    makeCurrent();
    model_.AcceleratedLost();
    FreeGl();
    // Cleared only after FreeGl: ReleaseSurfaces does nothing once this is false, and the textures
    // and buffers would keep stale names.
    initialised_ = false;
    doneCurrent();
}

// Needs the context to be current. It may run twice without harm, since names are zeroed once
// deleted. The id of -1 says that no logo is uploaded, so Compose makes the texture again on the
// next context.
void GLVideoView::FreeGl() {
    ReleaseSurfaces();
    if (logoTexture_) glDeleteTextures(1, &logoTexture_);
    logoTexture_ = 0;
    logoTextureId_ = -1;
    program_.reset();
}

// Fills format for the caller; a format hook may change it first. It also picks upload_, which
// CreateSurfaces reads to decide whether to make pixel buffers.
bool GLVideoView::CreatePrimary(SurfacePixelFormat& format) {
    if (!WindowExists()) return false;
    makeCurrent();
    if (!program_) return false;
    format = SurfaceFormatOf(context()->format());
    if (FormatHookRef()) FormatHookRef()(format);
    // Buffer mapping is OpenGL (ES) 3.0.
    upload_ = RequestedUpload();
    if (upload_ == PictureUpload::kMapped && context()->format().majorVersion() < 3) upload_ = PictureUpload::kConverted;
    return true;
}

// Paints a pattern into one framebuffer, copies it to a second and compares the pixels read back
// from both. kNoTargets means that the test could not run, kMismatch that it ran and failed.
HardwareTestResult GLVideoView::HardwareTest() {
    if (!WindowExists()) return HardwareTestResult::kNoTargets;
    makeCurrent();
    QOpenGLFramebufferObject first(kTestSize, kTestSize);
    QOpenGLFramebufferObject second(kTestSize, kTestSize);
    if (!first.isValid() || !second.isValid()) return HardwareTestResult::kNoTargets;

    // OpenGL counts scissor rows from the bottom. The square at (32, 32) gets y = 64 - 32 - 32 =
    // 0, the lower right corner; the one at (0, 0) gets y = 32, the upper left.
    const auto fill = [this](int x, int y, int w, int h, float v) {
        // Top-left origin, as the squares are given.
        glScissor(x, kTestSize - y - h, w, h);
        glClearColor(v, v, v, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    second.bind();
    glEnable(GL_SCISSOR_TEST);
    // The second target starts black, which occurs nowhere in the pattern, so a copy that does
    // nothing shows up as a mismatch.
    fill(0, 0, kTestSize, kTestSize, 0.0f);
    first.bind();
    fill(0, 0, kTestSize, kTestSize, kFill);
    fill(0, 0, 32, 32, 254.0f / 255.0f);
    fill(32, 32, 32, 32, 254.0f / 255.0f);
    glDisable(GL_SCISSOR_TEST);
    QOpenGLFramebufferObject::blitFramebuffer(&second, &first, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFinish();

    const size_t bytes = size_t(kTestSize) * kTestSize * 4;
    std::vector<uint8_t> source(bytes), copy(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    first.bind();
    glReadPixels(0, 0, kTestSize, kTestSize, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    second.bind();
    glReadPixels(0, 0, kTestSize, kTestSize, GL_RGBA, GL_UNSIGNED_BYTE, copy.data());
    QOpenGLFramebufferObject::bindDefault();
    if (TestHook()) TestHook()(copy);
    // A GL error fails the test even when the pixels agree.
    const bool failed = glGetError() != GL_NO_ERROR;
    return !failed && source == copy ? HardwareTestResult::kPassed : HardwareTestResult::kMismatch;
}

// pixelFormat_ must be set before this. videoSize_ is cleared first and set only on success, so
// after a failure UploadSlot finds a different size and tries again.
bool GLVideoView::CreateVideoTexture(int width, int height) {
    if (videoTexture_) glDeleteTextures(1, &videoTexture_);
    videoTexture_ = 0;
    videoSize_ = QSize();
    const UploadFormat upload = UploadFormatFor(pixelFormat_);
    if (upload.format == 0) return false;
    glGenTextures(1, &videoTexture_);
    glBindTexture(GL_TEXTURE_2D, videoTexture_);
    // Nearest: the stretch of the painter path, no smoothing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer only reserves storage. It is taken as a pointer only while no pixel buffer
    // is bound, which is why the methods that bind one unbind it again.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, upload.format, upload.type, nullptr);
    if (glGetError() != GL_NO_ERROR) return false;
    videoSize_ = QSize(width, height);
    return true;
}

// Maps the slot buffers that are not mapped and gives their memory to the model. Buffers still
// mapped are skipped, so it can be called after every composition. When a mapping fails the model
// gets null for that slot, the result is false, and the next call tries that buffer again.
bool GLVideoView::MapSlotBuffers() {
    QOpenGLExtraFunctions* f = context()->extraFunctions();
    bool all = true;
    for (int j = 0; j < DisplayWindow::kMaxSlots; ++j) {
        if (!slotBuffers_[j] || slotBufferMapped_[j]) continue;
        f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slotBuffers_[j]);
        // Not invalidated: a picture already in it is composed again from it until the next one.
        void* memory = f->glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, DisplayWindow::kSlotSurfaceBytes, GL_MAP_WRITE_BIT);
        slotBufferMapped_[j] = memory != nullptr;
        all = all && memory;
        model_.SetSlotSurfaceMemoryLocked(j, static_cast<uint8_t*>(memory));
    }
    f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return all;
}

// Puts one slot's picture into videoTexture_. The slots share that texture, so a picture must be
// drawn before the next slot is uploaded; a slot of another size makes the texture anew.
bool GLVideoView::UploadSlot(int j, int w, int h) {
    if (videoSize_ != QSize(w, h) && !CreateVideoTexture(w, h)) return false;
    // Rows follow each other without padding: a 24-bit row of 3 pixels takes 9 bytes, where the
    // default alignment of 4 would read 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const UploadFormat upload = UploadFormatFor(pixelFormat_);
    glBindTexture(GL_TEXTURE_2D, videoTexture_);
    if (model_.SlotSurfaceMapped(j) && slotBuffers_[j]) {
        // The picture is in the slot's pixel buffer: unmapped, it is the upload's source.
        QOpenGLExtraFunctions* f = context()->extraFunctions();
        f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slotBuffers_[j]);
        // OpenGL does not read from a buffer that is mapped this way, so it is unmapped first.
        // Compose maps it again before it lets go of the lock.
        if (slotBufferMapped_[j]) f->glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        slotBufferMapped_[j] = false;
        // With a pixel buffer bound, the last argument is an offset into it, so null means its
        // first byte.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, upload.format, upload.type, nullptr);
        f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return true;
    }
    // Without a mapped buffer the pixels are copied straight from the model's memory for the slot.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, upload.format, upload.type, model_.SlotSurface(j));
    return true;
}

bool GLVideoView::CreateSurfaces(int videoWidth, int videoHeight, int backWidth, int backHeight, int osdWidth,
                                 int osdHeight, int pixelFormat) {
    if (!WindowExists()) return false;
    makeCurrent();
    // Surfaces of an earlier call go first. If this call fails halfway, what it made stays until
    // the next ReleaseSurfaces.
    ReleaseSurfaces();
    // Empties the error queue, so that the checks below report only errors of this call.
    while (glGetError() != GL_NO_ERROR) {
    }
    pixelFormat_ = pixelFormat;
    if (!CreateVideoTexture(videoWidth, videoHeight)) return false;

    // Filled at the next paint, when the widget's framebuffer is bound.
    backSize_ = QSize(std::max(1, backWidth), std::max(1, backHeight));
    backFilled_ = false;

    glGenTextures(1, &osdTexture_);
    glBindTexture(GL_TEXTURE_2D, osdTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Black is what the keyed shader drops, so the texture starts out fully transparent.
    const std::vector<uint8_t> black(size_t(osdWidth) * osdHeight * 4, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, osdWidth, osdHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    osdSize_ = QSize(osdWidth, osdHeight);
    // One OSD line is painted here at a time: as wide as the texture but only one box high.
    osdLine_ = QImage(osdWidth, DisplayWindow::kOsdBoxHeight, QImage::Format_RGBA8888);

    if (upload_ == PictureUpload::kMapped) {
        // One pixel buffer a slot, kept mapped for the player thread's conversion between paints.
        QOpenGLExtraFunctions* f = context()->extraFunctions();
        f->glGenBuffers(DisplayWindow::kMaxSlots, slotBuffers_);
        // The buffers need storage before MapSlotBuffers can map them; all have the same fixed
        // size, whatever the video's.
        for (unsigned buffer : slotBuffers_) {
            f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
            f->glBufferData(GL_PIXEL_UNPACK_BUFFER, DisplayWindow::kSlotSurfaceBytes, nullptr, GL_STREAM_DRAW);
        }
        if (!MapSlotBuffers()) return false;
    }
    return glGetError() == GL_NO_ERROR;
}

// Does nothing before initializeGL or after the context is lost. The sizes are cleared too: an
// invalid backSize_ is what stops Compose from drawing without surfaces.
void GLVideoView::ReleaseSurfaces() {
    if (!initialised_) return;
    makeCurrent();
    // The buffers are generated and deleted together, so the first one stands for them all.
    if (slotBuffers_[0]) {
        QOpenGLExtraFunctions* f = context()->extraFunctions();
        for (int j = 0; j < DisplayWindow::kMaxSlots; ++j) {
            if (!slotBufferMapped_[j]) continue;
            f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slotBuffers_[j]);
            // This ends the memory that MapSlotBuffers gave to the model; nothing may write
            // through those pointers afterwards.
            f->glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
            slotBufferMapped_[j] = false;
        }
        f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        f->glDeleteBuffers(DisplayWindow::kMaxSlots, slotBuffers_);
        std::fill(std::begin(slotBuffers_), std::end(slotBuffers_), 0u);
    }
    if (videoTexture_) glDeleteTextures(1, &videoTexture_);
    if (osdTexture_) glDeleteTextures(1, &osdTexture_);
    videoTexture_ = 0;
    osdTexture_ = 0;
    videoSize_ = QSize();
    backSize_ = QSize();
    backFilled_ = false;
    osdSize_ = QSize();
}

void GLVideoView::DrawQuad(unsigned texture, const Quad& q, int targetWidth, int targetHeight, bool keyed) {
    // The corners run top left, top right, bottom left, bottom right, the order a triangle strip
    // needs for two triangles. Both arrays are read from here by glDrawArrays, so they must live
    // until that call.
    const GLfloat positions[] = {q.x0, q.y0, q.x1, q.y0, q.x0, q.y1, q.x1, q.y1};
    const GLfloat texcoords[] = {q.s0, q.t0, q.s1, q.t0, q.s0, q.t1, q.s1, q.t1};
    program_->bind();
    program_->setUniformValue("target", GLfloat(targetWidth), GLfloat(targetHeight));
    program_->setUniformValue("keyed", keyed ? 1 : 0);
    program_->setUniformValue("image", 0);
    program_->enableAttributeArray("position");
    program_->enableAttributeArray("texcoord");
    program_->setAttributeArray("position", positions, 2);
    program_->setAttributeArray("texcoord", texcoords, 2);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program_->disableAttributeArray("position");
    program_->disableAttributeArray("texcoord");
    program_->release();
}

void GLVideoView::Scissor(const Rect& r, int targetHeight) {
    // Scissor boxes are in framebuffer pixels, bottom-left origin.
    const qreal ratio = devicePixelRatioF();
    glScissor(int(r.left * ratio), int((targetHeight - r.bottom) * ratio), int(r.Width() * ratio),
              int(r.Height() * ratio));
}

void GLVideoView::FillRect(const Rect& r, int targetHeight, float red, float green, float blue) {
    // The viewport does not limit glClear, only the scissor box does. The test is switched off
    // again so that later clears and quads reach the whole framebuffer.
    glEnable(GL_SCISSOR_TEST);
    Scissor(r, targetHeight);
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Composes the slots that changed onto the back buffer. False when the accelerated path is not
// ready; a failing call also drops the surfaces.
bool GLVideoView::Compose() {
    const QImage logo = LoadModelLogo(model_, logo_, logoId_);
    const QFont font = MakeOsdFont(model_.GetOsdFont());
    const QColor text = ToQColor(model_.GetTextColor());
    const QColor outline = ToQColor(model_.GetOutlineColor());

    auto lock = model_.Lock();
    if (!model_.AcceleratedActiveLocked() || !backSize_.isValid() || !program_) return false;
    // The slots' pixel buffers unmapped for their upload are mapped again before the player
    // thread can convert into them.
    struct Remap {
        // Declared after the lock and so destroyed before it: the mapping is done while the lock
        // is still held, on each way out from here on.
        GLVideoView* view;
        ~Remap() {
            if (view->upload_ == PictureUpload::kMapped) view->MapSlotBuffers();
        }
    } remap{this};
    while (glGetError() != GL_NO_ERROR) {
    }
    // The texture is made again only when the logo's id changes. A null logo leaves logoTexture_
    // at 0, and empty slots are then plain black.
    if (logoTextureId_ != logoId_) {
        if (logoTexture_) glDeleteTextures(1, &logoTexture_);
        logoTexture_ = 0;
        logoTextureId_ = logoId_;
        if (!logo.isNull()) {
            const QImage rgba = logo.convertToFormat(QImage::Format_RGBA8888);
            glGenTextures(1, &logoTexture_);
            glBindTexture(GL_TEXTURE_2D, logoTexture_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba.constBits());
        }
    }

    bool erase = false;
    // Bit j stands for slot j. Slots whose bit is not set keep the pixels of an earlier paint.
    uint32_t dirty = model_.TakeAcceleratedWorkLocked(erase);
    const int bw = backSize_.width();
    const int bh = backSize_.height();
    const qreal ratio = devicePixelRatioF();
    // In device pixels, unlike backSize_: a widget 640 wide at a ratio of 1.5 has a framebuffer
    // 960 wide. The quads keep using bw and bh, and the viewport scales them.
    const QSize framebuffer(int(width() * ratio), int(height() * ratio));
    // The state is set afresh for each composition, since a QPainter on this widget or
    // HardwareTest may have left another behind.
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glViewport(0, 0, framebuffer.width(), framebuffer.height());
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    // Qt makes a new framebuffer when the widget is resized or its window changes: what was
    // composed is gone, so everything is composed again.
    if (!backFilled_ || framebuffer != framebufferSize_) {
        glClearColor(kFill, kFill, kFill, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        backFilled_ = true;
        framebufferSize_ = framebuffer;
        // Sets one bit for each slot: with four slots, (1 << 4) - 1 = 15, binary 1111.
        dirty = (1u << DisplayWindow::kMaxSlots) - 1;
    }
    if (erase) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    for (int j = 0; j < model_.SlotCountLocked(); ++j) {
        if (!(dirty & (1u << j)) || !model_.SlotVisible(j)) continue;
        const Rect r = model_.SlotRect(j);
        if (r.Width() <= 0 || r.Height() <= 0) continue;
        const int w = model_.SlotSurfaceWidth(j);
        const int h = model_.SlotSurfaceHeight(j);
        if (model_.SlotHasPicture(j) && w > 0 && h > 0) {
            if (!UploadSlot(j, w, h)) break;
            const Rect p = model_.PictureRect(j);
            // With the shape kept, the bars beside or above and below the picture are black.
            if (!(p == r)) FillRect(r, bh, 0.0f, 0.0f, 0.0f);
            // Texture coordinates from 0 to 1 take in the whole picture, because the texture has
            // exactly the slot's surface size.
            DrawQuad(videoTexture_, Quad{float(p.left), float(p.top), float(p.right), float(p.bottom), 0, 0, 1, 1}, bw,
                     bh, false);
        } else {
            // Black under the logo, as the painter path leaves an empty slot.
            FillRect(r, bh, 0.0f, 0.0f, 0.0f);
            if (logoTexture_) {
                const Rect l = model_.LogoRect(j);
                // Clips the logo to its slot, so that one larger than the slot does not run into
                // its neighbours.
                glEnable(GL_SCISSOR_TEST);
                Scissor(r, bh);
                DrawQuad(logoTexture_, Quad{float(l.left), float(l.top), float(l.right), float(l.bottom), 0, 0, 1, 1},
                         bw, bh, false);
                glDisable(GL_SCISSOR_TEST);
            }
        }
        const std::string line = model_.OsdTextLocked(j);
        // Nothing needs erasing when the line is empty: the picture or black just drawn has
        // already covered the old text.
        if (line.empty() || osdLine_.isNull()) continue;
        const Rect box = model_.OsdBox(j);
        // A box wider than the texture is cut to it. With a texture 800 wide, a box of 400 is
        // drawn with s1 = 0.5, and one of 900 as 800 with s1 = 1.
        const int boxWidth = std::min(box.Width(), osdSize_.width());
        osdLine_.fill(Qt::black);
        {
            // The inner block ends the painter before the image's bits are read for the upload.
            QPainter painter(&osdLine_);
            painter.setFont(font);
            painter.setClipRect(0, 0, boxWidth, DisplayWindow::kOsdBoxHeight);
            int x = 0, y = 0;
            model_.OsdOrigin(j, x, y);
            // OsdOrigin and the box are in display coordinates; subtracting the box's corner gives
            // the place inside the image. An origin at x = 110 in a box starting at 100 is painted
            // at 10.
            DrawOsdLine(painter, QString::fromStdString(line), x - box.left, y - box.top, text, outline);
        }
        glBindTexture(GL_TEXTURE_2D, osdTexture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, osdLine_.width(), osdLine_.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        osdLine_.constBits());
        const float s1 = float(boxWidth) / float(osdSize_.width());
        const float t1 = float(DisplayWindow::kOsdBoxHeight) / float(osdSize_.height());
        // Drawn keyed: pixels of exactly 0, 0, 0 are dropped and the picture shows through, while
        // the text and its outline cover it.
        DrawQuad(osdTexture_,
                 Quad{float(box.left), float(box.top), float(box.left + boxWidth),
                      float(box.top + DisplayWindow::kOsdBoxHeight), 0, 0, s1, t1},
                 bw, bh, true);
    }
    return glGetError() == GL_NO_ERROR;
}

void GLVideoView::paintGL() {
    // Restarted at the beginning of a paint, so RequestPaint measures from one start to the next
    // and the time spent drawing is included.
    sincePaint_.start();
    ++paints_;
    // Comes before Compose, which draws only if the model's accelerated path is active by then.
    model_.ServiceAccelerated();
    if (Compose()) return;
    // Not ready, or a failed upload or draw, which drops the surfaces (the next picture has them
    // made again): this paint is the painter path's, so nothing is missing from the screen.
    if (model_.IsAcceleratedActive()) model_.AcceleratedLost();
    QPainter painter(this);
    PaintDisplay(painter, model_, rect(), LoadModelLogo(model_, logo_, logoId_));
}

}  // namespace quillo
