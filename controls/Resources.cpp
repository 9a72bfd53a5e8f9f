#include "controls/Resources.h"

#include <QFile>

// The resources live in a static library: nothing references their registration object, so the
// linker would drop it unless it is pulled in here by name.
static void InitQuilloResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(quillo);
        return true;
    }();
    (void)done;
}

namespace quillo {

QString BitmapPath(int id) {
    return QStringLiteral(":/bitmap/%1").arg(id);
}

bool HasBitmap(int id) {
    InitQuilloResources();
    return QFile::exists(BitmapPath(id));
}

QImage LoadBitmap(int id) {
    InitQuilloResources();
    QImage image(BitmapPath(id));
    if (image.isNull())
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QIcon AppIcon() {
    InitQuilloResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icon/32"));
    icon.addFile(BitmapPath(res::kAppIcon));
    icon.addFile(QStringLiteral(":/icon/256"));
    return icon;
}

}  // namespace quillo
