/*
 * Turns file: URLs into byte paths, keeps them as list entries and draws each on one line.
 * DroppedPaths filters a drop through LocalPathOfUrl, AppendPaths makes the entries and PathOf
 * reads the bytes back; those last two share kPathBytesRole, which is set just where the text
 * alone would lose bytes. PathDelegate works from an entry's text, through MarkControls and then
 * ElidePath, so drawing never alters the stored path.
 */
#include "PlaylistPaths.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListWidget>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <utility>

#include "Widgets.h"

namespace vesk {

namespace {

// The exact bytes of an entry whose path its text cannot spell.
constexpr int kPathBytesRole = Qt::UserRole;

}  // namespace

std::optional<std::string> LocalPathOfUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The encoded form keeps bytes that are no UTF-8 as %XX; decoding it
    // as bytes, not as text, gives them back.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A decoded %00 is turned down because a zero byte ends a C string: "/a%00b" would reach a
    // file call as "/a".
    if (!path.startsWith('/') || path.contains('\0')) return std::nullopt;
    return path.toStdString();
}

std::vector<std::string> DroppedPaths(const QMimeData& data) {
    std::vector<std::string> paths;
    if (!data.hasUrls()) return paths;
    // URLs that name no local file are skipped, so the result can be shorter than the drop.
    for (const QUrl& url : data.urls())
        if (std::optional<std::string> path = LocalPathOfUrl(url))
            paths.push_back(std::move(*path));
    return paths;
}

void AppendPaths(QListWidget& list, const std::vector<std::string>& paths) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(paths.size()));
    std::vector<std::pair<int, QByteArray>> exact;
    for (const std::string& path : paths) {
        const QByteArray bytes = QByteArray::fromStdString(path);
        QString text = QFile::decodeName(bytes);
        // Decoding and encoding back shows whether the text can reproduce the name. The offset is
        // read before the text is appended, so it is this path's own index within the batch.
        if (QFile::encodeName(text) != bytes) exact.emplace_back(texts.size(), bytes);
        texts << std::move(text);
    }
    // Counted before the insertion, so offsets become rows: with 10 entries listed, the third new
    // path has offset 2 and row 12.
    const int first = list.count();
    list.addItems(texts);  // in one go: one layout for the lot
    for (const auto& [offset, bytes] : exact)
        list.item(first + offset)->setData(kPathBytesRole, bytes);
}

std::string PathOf(const QListWidgetItem& item) {
    const QVariant bytes = item.data(kPathBytesRole);
    // An invalid variant means no bytes were stored, so the text is known to encode back to the
    // exact path.
    if (bytes.isValid()) return bytes.toByteArray().toStdString();
    return QFile::encodeName(item.text()).toStdString();
}

QString MarkControls(const QString& text) {
    QString marked;
    marked.reserve(text.size());
    // Each control character is replaced by exactly one mark, so the length stays the same; a tab
    // (0x09) becomes 0x2409.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            marked += QChar(0x21B5);  // ↵
        else if (u < 0x20)
            marked += QChar(0x2400 + u);  // the control pictures: ␉, ␍ ...
        else if (u == 0x7F)
            marked += QChar(0x2421);  // ␡
        else
            marked += c;
    }
    return marked;
}

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const QString ellipsis(QChar(0x2026));
    const QStringList parts = path.split(QLatin1Char('/'));
    // parts: "", "home", ..., the file name for an absolute path.
    if (parts.size() >= 4) {
        const QString head = parts[0] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + ellipsis;
        // Tries the longest tail first. "/home/u/CD/a.mp3" splits into five parts, so keep starts
        // at 2 and gives "/home/…/CD/a.mp3", then "/home/…/a.mp3". Starting at size - 3 means that
        // at least one folder is really dropped.
        for (qsizetype keep = parts.size() - 3; keep >= 1; --keep) {
            const QString candidate =
                head + QLatin1Char('/') + parts.mid(parts.size() - keep).join(QLatin1Char('/'));
            if (metrics.horizontalAdvance(candidate) <= width) return candidate;
        }
    }
    // Next the first folder goes too, leaving "…/a.mp3".
    if (parts.size() >= 2) {
        const QString candidate = ellipsis + QLatin1Char('/') + parts.last();
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    // Even the file name is too wide here, so it may be cut as well.
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

void PathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QStyle* style = option->widget ? option->widget->style() : nullptr;
    // The text rectangle loses this margin on both sides, hence the doubling below; 3 pixels stand
    // in when there is no widget to ask for a style.
    const int margin =
        style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1 : 3;
    option->text = ShownText(index, option->fontMetrics, option->rect.width() - 2 * margin);
}

QString PathDelegate::ShownText(const QModelIndex& index, const QFontMetrics& metrics, int width) {
    // Marks go in before measuring, since their widths differ from those of the characters they
    // replace.
    return ElidePath(MarkControls(index.data(Qt::DisplayRole).toString()), metrics, width);
}

QString PathDelegate::ToolTip(const QModelIndex& index) {
    return MarkControls(index.data(Qt::DisplayRole).toString());
}

QSize PathDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(0);  // as wide as the list, whatever the path
    // As high as a line of the list's own font: a style's roomier rows
    // (Adwaita's 19 pixels) would leave two and a half of them in sight.
    size.setHeight(option.fontMetrics.height() + 1);
    return size;
}

bool PathDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Other help events and points outside the entries keep the base behaviour; a tool tip request
    // is answered here and reported as handled.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    ShowToolTip(event->globalPos(), ToolTip(index), view->viewport(), view->visualRect(index));
    return true;
}

}  // namespace vesk
