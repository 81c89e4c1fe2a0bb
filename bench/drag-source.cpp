// The other end of a drag for bench/playlist-bench: a small window that starts
// a drag of N file: URLs when the mouse is pressed on it, as a file manager
// does with a big selection, so the player meets the drag the way users meet
// it: over XDND from another process, its data fetched across.
//
//   drag-source N [FIRST LAST]   prints "ready" once its window is mapped;
//                                FIRST and LAST, when given, are the first
//                                and the last of the N files (N >= 2)
//
// After each drag it prints what the target did with it: "drop: copy" for a
// drop taken as a copy, "drop: none" for a drag that ended without one; then
// "drag done" once the drag's data is no longer needed.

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
    Source(int count, QString first, QString last)
        : count_(count), first_(std::move(first)), last_(std::move(last)) {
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
        if (!first_.isEmpty() && count_ >= 2) {
            urls.front() = QUrl::fromLocalFile(first_);
            urls.back() = QUrl::fromLocalFile(last_);
        }
        auto* data = new QMimeData;  // the drag owns it
        data->setUrls(urls);
        // On the heap, and not deleted here: over XDND the target asks for the
        // data after the drop, when exec() has already returned. Qt deletes the
        // drag once the target reports the drop finished (or gives up on it).
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        connect(drag, &QObject::destroyed, [] { Say("drag done"); });
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        Say(action == Qt::CopyAction ? "drop: copy" : "drop: none");
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(100, [] { Say("ready"); });
    }

private:
    static void Say(const char* what) {
        std::printf("%s\n", what);
        std::fflush(stdout);
    }

    int count_;
    QString first_, last_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Source source(argc > 1 ? std::atoi(argv[1]) : 10000,
                  argc > 3 ? QString::fromLocal8Bit(argv[2]) : QString(),
                  argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    source.show();
    return QApplication::exec();
}
