#pragma once
// The accelerated presentation of the display model through OpenGL.
//
// A video texture receives one converted picture at a time (re-created when the picture size
// changes), the widget's own framebuffer object (the size of the view, kept between paints) is
// the back buffer that the slots are stretched and composed onto, and an OSD texture carries one
// slot's text line, composed with black as the transparent key. Each paint composes only what
// changed; Qt's composition of the window copies the back buffer to the screen.
//
// A picture is converted on the player thread straight into a pixel buffer that this view keeps
// mapped for its slot between paints; a paint unmaps it and makes it the source of the texture
// upload. Without buffer mapping (OpenGL before 3.0, or QUILLO_GL_UPLOAD=copy) pictures are
// converted into the display's own memory and copied from there.
//
// The model decides when the device steps run (AcceleratedDevice); while its accelerated path is
// not ready this view paints the painter path itself, so switching shows no gap.
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "playback/AcceleratedDevice.h"
#include "playback/DisplayWindow.h"

class QOpenGLShaderProgram;
class QSurfaceFormat;

namespace quillo {

// The surface format a context with these buffer sizes draws in.
SurfacePixelFormat SurfaceFormatOf(const QSurfaceFormat& format);

class GLVideoView : public QOpenGLWidget, protected QOpenGLFunctions, public AcceleratedDevice {
    Q_OBJECT
public:
    explicit GLVideoView(DisplayWindow& model, QWidget* parent = nullptr);
    ~GLVideoView() override;

    // Whether this process can make an OpenGL context at all (asked once).
    static bool ContextAvailable();
    // Why ContextAvailable is false, in the viewer's language (empty while it is true).
    static QString UnavailableReason();

    // Tests: sees (and may change) the copied target's bytes before the hardware test compares.
    using HardwareTestHook = std::function<void(std::vector<uint8_t>& copy)>;
    static void SetHardwareTestHook(HardwareTestHook hook);
    // Tests: the context's format as CreatePrimary would report it.
    using FormatHook = std::function<void(SurfacePixelFormat& format)>;
    static void SetFormatHook(FormatHook hook);

    // Asks for a paint, presented at most once per refresh of the screen: pictures of several
    // channels that arrive within one refresh are composed and shown together, and a request
    // made soon after a paint waits for the next refresh instead of presenting at once.
    void RequestPaint();
    // Paints so far (each one a present of the window).
    int PaintCount() const { return paints_; }
    // The shortest time between two paints that RequestPaint keeps, in nanoseconds.
    qint64 RefreshInterval() const;

    QSize VideoTextureSize() const { return videoSize_; }
    QSize BackBufferSize() const { return backSize_; }

    bool Exists() const override;
    bool WindowExists() const override;
    bool CreatePrimary(SurfacePixelFormat& format) override;
    HardwareTestResult HardwareTest() override;
    bool CreateSurfaces(int videoWidth, int videoHeight, int backWidth, int backHeight, int osdWidth, int osdHeight,
                        int pixelFormat) override;
    void ReleaseSurfaces() override;
    PictureUpload Upload() const override { return upload_; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    struct Quad {
        float x0, y0, x1, y1;  // target pixels, top-left origin
        float s0, t0, s1, t1;  // texture coordinates at the top-left and bottom-right corners
    };

    bool Compose();
    bool CreateVideoTexture(int width, int height);
    // Puts slot j's picture into the video texture.
    bool UploadSlot(int j, int width, int height);
    bool MapSlotBuffers();
    void DrawQuad(unsigned texture, const Quad& quad, int targetWidth, int targetHeight, bool keyed);
    void FillRect(const Rect& r, int targetHeight, float red, float green, float blue);
    void Scissor(const Rect& r, int targetHeight);
    void FreeGl();
    void ContextLost();

    DisplayWindow& model_;
    bool initialised_ = false;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    PictureUpload upload_ = PictureUpload::kConverted;
    unsigned videoTexture_ = 0;
    unsigned slotBuffers_[DisplayWindow::kMaxSlots] = {};  // pixel buffers of PictureUpload::kMapped
    bool slotBufferMapped_[DisplayWindow::kMaxSlots] = {};
    unsigned osdTexture_ = 0;
    unsigned logoTexture_ = 0;
    QSize videoSize_;
    QSize backSize_;
    QSize framebufferSize_;
    bool backFilled_ = false;
    QSize osdSize_;
    int pixelFormat_ = 0;
    QImage logo_;
    int logoId_ = -1;
    int logoTextureId_ = -1;
    QImage osdLine_;
    QElapsedTimer sincePaint_;
    QTimer nextRefresh_;
    int paints_ = 0;
};

}  // namespace quillo
