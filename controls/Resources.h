#pragma once
// Bitmap resources of the viewer, compiled in from res/quillo.qrc. Ids are the resource numbers the
// windows refer to; res/RESOURCES.md lists what each image is.
#include <QIcon>
#include <QImage>
#include <QString>

namespace quillo {

namespace res {
// Main window and its controls.
constexpr int kAppIcon = 128;
constexpr int kSkin = 363;
constexpr int kStatusStrip = 320;
constexpr int kLogo = 389;
constexpr int kPositionTrack = 215;
constexpr int kPositionTrackActive = 216;
constexpr int kPositionThumb = 218;
constexpr int kPositionThumbActive = 217;
constexpr int kVolumeTrack = 277;
constexpr int kVolumeTrackActive = 276;
constexpr int kVolumeThumb = 275;
constexpr int kVolumeThumbActive = 278;
// Event list icons.
constexpr int kEventStart = 381;
constexpr int kEventError = 382;
constexpr int kEventAlarm = 383;
constexpr int kEventStop = 384;
}  // namespace res

// ":/bitmap/<id>".
QString BitmapPath(int id);
// The bitmap as stored (RGB32 for opaque art, ARGB32 for icons); a null image for an unknown id.
QImage LoadBitmap(int id);
bool HasBitmap(int id);
// The application icon with every size the resources hold.
QIcon AppIcon();

}  // namespace quillo
