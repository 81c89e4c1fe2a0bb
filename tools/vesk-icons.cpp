// vesk-icons: writes the player's icon as PNGs for the hicolor theme.
//
//   vesk-icons OUTPUT_DIR
//
// The icon is drawn in code (PlayerPixmap), so the installed pictures are
// made from the same drawing at build time rather than kept as files that
// could drift from it. Writes OUTPUT_DIR/<size>x<size>/apps/org.vesk.Vesk.png,
// named by the player's desktop id like its menu entry.

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "Icons.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesk-icons OUTPUT_DIR\n");
        return 2;
    }
    // Drawing needs a GUI application, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        const QString file = dir + QStringLiteral("/org.vesk.Vesk.png");
        if (!QDir().mkpath(dir) || !vesk::PlayerPixmap(size).save(file, "PNG")) {
            std::fprintf(stderr, "vesk-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
