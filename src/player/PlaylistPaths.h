#pragma once

// File paths as the playlist keeps and shows them. A path is bytes as the
// file system has them; most are UTF-8 and are kept as the entry's text alone.
// A name that is not valid UTF-8 cannot be spelled by a QString, so such an
// entry also keeps its exact bytes beside the text, and those are what is
// handed to the media player control.

#include <QStyledItemDelegate>
#include <optional>
#include <string>
#include <vector>

class QFontMetrics;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QUrl;

namespace vesk {

// The local path a file: URL names, as bytes: percent-encoded bytes are
// taken as they are, whether they spell UTF-8 or not. Hosts other than none
// or "localhost" name no local file.
std::optional<std::string> LocalPathOfUrl(const QUrl& url);

// The local files dropped data carries, in its order, or none.
std::vector<std::string> DroppedPaths(const QMimeData& data);

// Appends entries for these paths at the end of the list, in one go.
void AppendPaths(QListWidget& list, const std::vector<std::string>& paths);

// The path an entry stands for.
std::string PathOf(const QListWidgetItem& item);

// The text with every control character drawn as a visible mark (a line
// break as "↵"), so that a name holding one can be told from others and
// stays on one line.
QString MarkControls(const QString& text);

// A path shortened in the middle to fit `width` pixels: the first folder,
// "…", and as many of the last parts as fit, the file name whole where it can
// be ("/home/…/CD 1/07 Song.mp3").
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

// Draws each entry of a path list on one line shortened in the middle, and
// gives the whole path as its tool tip. Entries ask for no width of their own,
// so the list never scrolls sideways.
class PathDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY(PathDelegate)

public:
    explicit PathDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    // What an entry shows in `width` pixels of this font, and its tool tip.
    static QString ShownText(const QModelIndex& index, const QFontMetrics& metrics, int width);
    static QString ToolTip(const QModelIndex& index);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace vesk
