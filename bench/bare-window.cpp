// bare-window: the floor the player's start is measured against, a Qt 6
// Widgets application that shows one empty window of the player window's
// size, titled "Vesk" so that startup-probe sees its map as the player's.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vesk"));
    window.setFixedSize(441, 323);
    window.show();
    return QApplication::exec();
}
