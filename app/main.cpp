// quillo-viewer FILE: opens a recording and plays it with sound.
#include <QApplication>
#include <cstdio>

#include "app/PlayerWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo Viewer"));
    quillo::PlayerWindow window;
    window.show();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        QString path = args.at(1);
        path.remove(QLatin1Char('"'));
        if (!window.Open(path)) std::fprintf(stderr, "quillo-viewer: cannot open %s\n", qPrintable(path));
    }
    return app.exec();
}
