// quillo-viewer FILE [--slots 1|4]: opens a recording and plays it with sound.
#include <QApplication>
#include <cstdio>

#include "app/PlayerWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo Viewer"));
    quillo::PlayerWindow window;
    const QStringList args = QApplication::arguments();
    QString path;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--slots") && i + 1 < args.size()) {
            window.ShowSlots(args[++i].toInt());
        } else {
            path = args[i];
            path.remove(QLatin1Char('"'));
        }
    }
    window.show();
    if (!path.isEmpty() && !window.Open(path)) {
        std::fprintf(stderr, "quillo-viewer: cannot open %s\n", qPrintable(path));
    }
    return app.exec();
}
