// The other end of a drag for bench/playlist-bench: a small window that starts
// a drag of N file: URLs when the mouse is pressed on it, as a file manager
// does with a big selection, so the player meets the drag the way users meet
// it: over XDND from another process, its data fetched across.
//
//   drag-source N     prints "ready" once its window is mapped

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class Source : public QWidget {
public:
    explicit Source(int count) : count_(count) {
        setWindowTitle(QStringLiteral("drag-source"));
        setGeometry(800, 600, 200, 200);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        QList<QUrl> urls;
        urls.reserve(count_);
        for (int i = 0; i < count_; ++i)
            urls << QUrl::fromLocalFile(QStringLiteral("/music/Some Artist/Some Album/%1 Track.mp3")
                                            .arg(i, 6, 10, QLatin1Char('0')));
        auto* data = new QMimeData;  // the drag owns it
        data->setUrls(urls);
        QDrag drag(this);
        drag.setMimeData(data);
        drag.exec(Qt::CopyAction);
        std::printf("drag ended\n");
        std::fflush(stdout);
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(100, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

private:
    int count_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Source source(argc > 1 ? std::atoi(argv[1]) : 10000);
    source.show();
    return QApplication::exec();
}
