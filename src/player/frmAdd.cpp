/*
 * Lets the user browse from drive to folder to file and emits the chosen file's path as bytes. A
 * pick in Drive1 moves Dir1, whose changed signal makes frmAdd refill File1; cmdAdd or a
 * double-click then joins the folder and file name and emits addToPlaylist. Moves that cannot be
 * followed are refused by DirListBox before it changes anything, and the callers put their
 * highlight back. The list entries carry raw bytes beside the shown text, so paths are never
 * rebuilt from what is displayed.
 */
#include "frmAdd.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ControlTable.h"
#include "PlaylistPaths.h"
#include "Twips.h"
#include "Widgets.h"
#include "WindowFont.h"
#include "X11Hints.h"

namespace vesk {

namespace {

// Holds the full path in DirListBox entries but the bare file name in FileListBox entries.
constexpr int kPathRole = Qt::UserRole;

bool CanBrowse(const QByteArray& path) {
    struct stat st;
    // Listing a folder takes read permission; reaching the entries inside it, as Entries does with
    // stat, takes search permission (X_OK).
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.constData(), R_OK | X_OK) == 0;
}

bool CanBrowse(const QString& path) { return CanBrowse(QFile::encodeName(path)); }

QByteArray ChildPath(const QByteArray& parent, const QByteArray& name) {
    // The root already ends with a slash, so "/" and "etc" give "/etc", not "//etc".
    return parent.endsWith('/') ? parent + name : parent + '/' + name;
}

// A name as the lists show it: decoded for the eye, with a line break or any
// other control character drawn as a mark.
QString Shown(const QByteArray& name) { return MarkControls(QFile::decodeName(name)); }

// The absolute form of a path, "." and ".." worked out, in bytes.
QByteArray AbsoluteClean(const QByteArray& path) {
    QByteArray full = path;
    // A relative path is put under the working directory, or under the root if that cannot be
    // found out.
    if (!full.startsWith('/')) {
        char cwd[PATH_MAX];
        full = QByteArray(::getcwd(cwd, sizeof cwd) ? cwd : "/") + '/' + full;
    }
    QByteArrayList parts;
    // Works on the text alone, without resolving symbolic links: "/a/./b/../c/" keeps a, adds b,
    // drops b, adds c and gives "/a/c". A ".." at the root has nothing to remove and is ignored.
    for (const QByteArray& part : full.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            if (!parts.isEmpty()) parts.removeLast();
        } else {
            parts << part;
        }
    }
    return '/' + parts.join('/');
}

// The entries of a folder of the wanted kind, sorted by name as shown,
// regardless of case.
QByteArrayList Entries(const QByteArray& dir, bool folders) {
    QByteArrayList names;
    DIR* d = ::opendir(dir.constData());
    // A folder that cannot be opened yields an empty list, the same as one with no matching
    // entries.
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        struct stat st;
        // stat follows symbolic links, so a link to a folder counts as a folder, and a link whose
        // target is missing is skipped.
        if (::stat(ChildPath(dir, name).constData(), &st) != 0) continue;
        // Devices, sockets and pipes are neither kind and appear in neither list.
        if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names << name;
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        return QString::compare(QFile::decodeName(a), QFile::decodeName(b), Qt::CaseInsensitive) <
               0;
    });
    return names;
}

}  // namespace

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && CanBrowse(volume.rootPath()))
            roots << volume.rootPath();
    }
    roots.sort();
    roots.removeDuplicates();
    addItems(roots);
    // Connected after the items are in, so filling the box does not raise changed.
    connect(this, &QComboBox::currentIndexChanged, this, &DriveListBox::changed);
}

QString DriveListBox::Drive() const { return currentText(); }

QString DriveListBox::RootOf(const QString& path) {
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

int DriveListBox::IndexOfRoot(const QString& root) const { return findText(root); }

void DriveListBox::Select(const QString& root) {
    // Blocks this box's signals until the function returns. Drive1_Change relies on it: restoring
    // the old drive would otherwise call that handler again.
    const QSignalBlocker quiet(this);
    int index = IndexOfRoot(root);
    if (index < 0) {
        addItem(root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &DirListBox::Open);
}

QString DirListBox::Path() const { return QFile::decodeName(path_); }

bool DirListBox::SetPath(const QString& path) { return SetPathBytes(QFile::encodeName(path)); }

bool DirListBox::SetPathBytes(const QByteArray& path) {
    const QByteArray absolute = AbsoluteClean(path);
    // Checked before the comparison below, so even the current folder is refused once it can no
    // longer be read.
    if (!CanBrowse(absolute)) return false;
    if (absolute == path_) return true;
    path_ = absolute;
    Fill();
    // Raised last, when the path and the entries are both new, because listeners read PathBytes()
    // at once.
    emit changed();
    return true;
}

void DirListBox::Open(QListWidgetItem* item) {
    // A directory that has gone or cannot be read leaves everything as it was,
    // the highlight included.
    if (!SetPathBytes(item->data(kPathRole).toByteArray())) setCurrentRow(ownRow_);
}

void DirListBox::Fill() {
    clear();
    // The chain from the root, each entry indented one step more than its parent.
    QByteArray walked = "/";
    int depth = 0;
    // Indents by two spaces for each level; the spaces are in the text only, while the role keeps
    // the plain path.
    const auto addEntry = [this, &depth](const QString& text, const QByteArray& path) {
        auto item = std::make_unique<QListWidgetItem>(QString(depth * 2, QLatin1Char(' ')) + text);
        item->setData(kPathRole, path);
        addItem(item.release());  // the list owns its items
    };
    addEntry(QStringLiteral("/"), walked);
    // For "/home/u" the rows are "/", "home" and "u" at depths 0, 1 and 2, so ownRow_ is 2 and the
    // subfolders follow at depth 3. For the root the split gives only empty parts, and ownRow_
    // stays 0.
    for (const QByteArray& name : path_.split('/')) {
        if (name.isEmpty()) continue;
        ++depth;
        walked = ChildPath(walked, name);
        addEntry(Shown(name), walked);
    }
    ownRow_ = count() - 1;
    ++depth;
    for (const QByteArray& name : Entries(path_, true))
        addEntry(Shown(name), ChildPath(path_, name));
    // Highlights the folder itself; Open returns to this row after a refused move.
    setCurrentRow(ownRow_);
}

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

QString FileListBox::Path() const { return QFile::decodeName(path_); }

void FileListBox::SetPath(const QString& path) { SetPathBytes(QFile::encodeName(path)); }

void FileListBox::SetPathBytes(const QByteArray& path) {
    // The path is taken as given, with no check or cleaning as in DirListBox; an unreadable folder
    // simply shows no files.
    path_ = path;
    clear();
    for (const QByteArray& name : Entries(path, false)) {
        auto item = std::make_unique<QListWidgetItem>(Shown(name));
        item->setData(kPathRole, name);
        addItem(item.release());
    }
}

QByteArray FileListBox::FileNameBytes() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // Reads the stored bytes, not the item text, which may contain marks in place of control
    // characters.
    return selected.isEmpty() ? QByteArray() : selected.front()->data(kPathRole).toByteArray();
}

QString FileListBox::FileName() const { return QFile::decodeName(FileNameBytes()); }

frmAdd::frmAdd(double twipsPerPixel) {
    UseWindowFont(*this);
    KeepTextsWhenInactive(*this);
    setWindowTitle(QStringLiteral("Add Mp3's To Playlist"));
    SetWindowRole(*this, QAccessible::Dialog);
    // A tool window: small title bar with a close box only, no taskbar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(TwipsToPixels(7845, twipsPerPixel), TwipsToPixels(3345, twipsPerPixel));

    // clang-format off
    const Control controls[] = {
        {&Drive1, "Drive1", {{120, 120, 2655, 315}},   {}, "Drive"},
        {&Dir1,   "Dir1",   {{120, 600, 2655, 2340}},  {}, "Folder"},
        {&File1,  "File1",  {{2880, 120, 4935, 2820}}, {}, "File"},
        {&cmdAdd, "cmdAdd", {{120, 3000, 975, 255}},   {}, "Add the chosen file to the playlist"},
    };
    // clang-format on
    ApplyControls(controls, twipsPerPixel);
    setTabOrder(&Drive1, &Dir1);
    setTabOrder(&Dir1, &File1);
    setTabOrder(&File1, &cmdAdd);

    // Start at the current directory of the process, quietly: the handlers are
    // connected only afterwards.
    char cwd[PATH_MAX];
    const QByteArray start = ::getcwd(cwd, sizeof cwd) ? QByteArray(cwd) : QByteArray("/");
    drive_ = DriveListBox::RootOf(QFile::decodeName(start));
    Drive1.Select(drive_);
    // If the working directory cannot be browsed, the folder list starts at the root of its drive
    // instead.
    if (!Dir1.SetPathBytes(start)) Dir1.SetPath(drive_);
    // Filled by hand, as Dir1's changed signal is not connected yet.
    File1.SetPathBytes(Dir1.PathBytes());

    connect(&Drive1, &DriveListBox::changed, this, &frmAdd::Drive1_Change);
    connect(&Dir1, &DirListBox::changed, this, &frmAdd::Dir1_Change);
    connect(&cmdAdd, &QPushButton::clicked, this, &frmAdd::cmdAdd_Click);
    connect(&File1, &QListWidget::itemDoubleClicked, this, &frmAdd::File1_DblClick);
}

// On success SetPath has already refilled File1 through Dir1_Change by the time drive_ is updated.
// On refusal drive_ still names the last drive that was followed, and Select shows it again
// without a signal.
void frmAdd::Drive1_Change() {
    // A drive that cannot be read leaves the lists where they were.
    if (Dir1.SetPath(Drive1.Drive()))
        drive_ = Drive1.Drive();
    else
        Drive1.Select(drive_);
}

void frmAdd::showEvent(QShowEvent* event) {
    // Before the window is mapped: a tool window has no taskbar button.
    SetSkipTaskbar(*this);
    SetFrameHints(*this, {.closes = true});
    QWidget::showEvent(event);
}

void frmAdd::Dir1_Change() { File1.SetPathBytes(Dir1.PathBytes()); }

// The separator is added unconditionally: "/music" and "a.mp3" give "/music/a.mp3", while a file
// in the root gives "//a.mp3". With no file selected the result is the folder and a trailing
// slash.
QByteArray frmAdd::ChosenPath() const { return Dir1.PathBytes() + '/' + File1.FileNameBytes(); }

QString frmAdd::ChosenEntry() const { return QFile::decodeName(ChosenPath()); }

void frmAdd::cmdAdd_Click() { emit addToPlaylist(ChosenPath()); }

// Emits the same path as the Add button; the double-click has already selected the file that
// ChosenPath reads.
void frmAdd::File1_DblClick() { emit addToPlaylist(ChosenPath()); }

}  // namespace vesk
