// Playlist editing (the add window, drops, Remove, the Delete key, Clear, the
// double-click) and the volume and balance sliders of the player window.

#include <QDragEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "PlaylistPaths.h"
#include "PlaylistRule.h"
#include "WindowFrame.h"
#include "frmAdd.h"
#include "frmMain.h"

namespace vesk {

namespace {

// How many entries of a dragged list of URLs are looked at to decide.
constexpr int kEntriesLooked = 16;

// Asked once when a drag enters the list; its moves reuse the answer, since
// data from another program is fetched anew on every call. The answer comes
// from the data's type and its first entries, read from the list's own bytes:
// turning every URL of a drag of 100,000 files into a QUrl would take about
// a hundred megabytes while the pointer merely passes over the list. A drag
// whose first entries name no local file is taken to carry none.
bool CarriesFiles(const QMimeData* data) {
    const QString uriList = QStringLiteral("text/uri-list");
    if (!data || !data->hasFormat(uriList)) return false;
    const QByteArray list = data->data(uriList);
    int looked = 0;
    for (qsizetype at = 0; at < list.size() && looked < kEntriesLooked;) {
        qsizetype end = list.indexOf('\n', at);
        if (end < 0) end = list.size();
        const QByteArray line = list.sliced(at, end - at).trimmed();
        at = end + 1;
        if (line.isEmpty() || line.startsWith('#')) continue;  // comments are no entries
        ++looked;
        if (LocalPathOfUrl(QUrl::fromEncoded(line))) return true;
    }
    return false;
}

}  // namespace

void frmMain::SetUpPlaylist() {
    // With rows of one height the list lays out 100,000 entries in no time;
    // otherwise it measures every row on each change, about a second a time.
    playList.setUniformItemSizes(true);
    // Paths shortened in the middle to the list's width, whole in the tool
    // tip: no sideways scrolling, and four entries stay visible.
    playList.setItemDelegate(new PathDelegate(&playList));
    playList.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    playList.setTextElideMode(Qt::ElideMiddle);
}

bool frmMain::PlaylistEvent(QObject* watched, QEvent* event) {
    if (watched == &playList && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Delete:
                playList_DeleteKey();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                playList_EnterKey();
                return true;
            default:
                return false;
        }
    }
    if (watched != playList.viewport()) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The list's own drop handling knows only its own items; files are
            // handled here, and always as a copy, so the source never deletes
            // what it dropped.
            auto* drag = static_cast<QDropEvent*>(event);
            if (event->type() == QEvent::DragEnter)
                dragCarriesFiles_ = CarriesFiles(drag->mimeData());
            if (!(drag->possibleActions() & Qt::CopyAction) || !dragCarriesFiles_) {
                drag->ignore();
                return true;
            }
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            if (event->type() == QEvent::Drop) playList_Drop(*drag->mimeData());
            return true;
        }
        default:
            return false;
    }
}

void frmMain::ShowAddWindow() {
    if (!AddWindow()) {
        addWindow_ = std::make_unique<frmAdd>(twipsPerPixel_);
        connect(addWindow_.get(), &frmAdd::addToPlaylist, this,
                [this](const QByteArray& entry) { AppendPaths(playList, {entry.toStdString()}); });
    }
    BringBack(*addWindow_);
}

frmAdd* frmMain::AddWindow() const {
    frmAdd* window = addWindow_.get();
    return window && window->isVisible() ? window : nullptr;
}

void frmMain::ClearCommand() { playList.clear(); }

void frmMain::RemoveCommand() {
    if (ListIndex() == -1) {
        desktop.ShowMessage(Desktop::Icon::Warning, QStringLiteral("No File Selected"),
                            QStringLiteral("Error"));
        return;
    }
    playList_DeleteKey();
}

void frmMain::playList_DeleteKey() {
    const int index = ListIndex();
    if (index == -1) return;
    delete playList.takeItem(index);
    // The list would move its highlight to a neighbour; nothing stays selected.
    SetListIndex(-1);
}

bool frmMain::TakesDroppedPath(const std::string& path) { return PlaylistTakesPath(path); }

void frmMain::playList_Drop(const QMimeData& data) { AddToPlaylist(DroppedPaths(data)); }

void frmMain::AddToPlaylist(const std::vector<std::string>& paths) {
    std::vector<std::string> added;
    for (const std::string& path : paths)
        if (TakesDroppedPath(path)) added.push_back(path);
    AppendPaths(playList, added);
}

std::string frmMain::EntryPath(int index) const {
    const QListWidgetItem* item = playList.item(index);
    return item ? PathOf(*item) : std::string();
}

void frmMain::AddAndPlay(const std::vector<std::string>& paths) {
    const int first = playList.count();
    AddToPlaylist(paths);
    if (playList.count() == first) return;
    // The first of them, as a double-click on it plays it; one that cannot be
    // played is passed over for the next one given with it, as the end of a
    // track passes over such entries. They are the last entries of the list.
    SetListIndex(first);
    PlayPassingOver(+1, false, &frmMain::ShowUnplayable);
}

void frmMain::playList_EnterKey() {
    // The keyboard's double-click: plays the selected entry; with none
    // selected there is no entry to play, as below the last one.
    if (ListIndex() != -1) playList_DblClick(playList.item(ListIndex()));
}

void frmMain::playList_DblClick(QListWidgetItem* item) {
    // The click has selected the entry under the pointer; play it.
    if (item) SetListIndex(playList.row(item));
    PlayCommand();
}

void frmMain::scrollVolume_Change() {
    volume_ = scrollVolume.value();
    // Only the two ends are sent here; values in between reach the control
    // while the thumb is dragged.
    if (scrollVolume.value() == MediaPlayer::kVolumeQuietest)
        MediaPlayer1.SetVolume(MediaPlayer::kVolumeQuietest);
    if (scrollVolume.value() == MediaPlayer::kVolumeFull)
        MediaPlayer1.SetVolume(MediaPlayer::kVolumeFull);
    emit volumeChanged(volume_);
}

void frmMain::scrollVolume_Scroll(int value) {
    volume_ = value;
    MediaPlayer1.SetVolume(value);
    emit volumeChanged(value);
}

void frmMain::SetVolume(int value) {
    // The drag sends the value, the release moves the slider there.
    scrollVolume_Scroll(value);
    scrollVolume.SetValue(value);
}

void frmMain::scrollBalance_Change() {
    if (scrollBalance.value() == kBalanceLeftPosition)
        MediaPlayer1.SetBalance(MediaPlayer::kBalanceLeftOnly);
    if (scrollBalance.value() == kBalanceCentrePosition)
        MediaPlayer1.SetBalance(MediaPlayer::kBalanceCentre);
    if (scrollBalance.value() == kBalanceRightPosition)
        MediaPlayer1.SetBalance(MediaPlayer::kBalanceRightOnly);
}

void frmMain::lblMinVolume_Click() { scrollVolume.SetValue(MediaPlayer::kVolumeQuietest); }

void frmMain::lblMaxVolume_Click() { scrollVolume.SetValue(MediaPlayer::kVolumeFull); }

void frmMain::lblBalanceLeft_Click() { scrollBalance.SetValue(kBalanceLeftPosition); }

void frmMain::lblBalanceCenter_Click() { scrollBalance.SetValue(kBalanceCentrePosition); }

void frmMain::lblBalanceRight_Click() { scrollBalance.SetValue(kBalanceRightPosition); }

}  // namespace vesk
