#include "frmAdd.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cmath>
#include <memory>

#include "ControlTable.h"
#include "Twips.h"
#include "WindowFont.h"
#include "X11Hints.h"

namespace vesk {

namespace {

constexpr int kPathRole = Qt::UserRole;

bool CanBrowse(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QString ChildPath(const QString& parent, const QString& name) {
    return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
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
    connect(this, &QComboBox::currentIndexChanged, this, &DriveListBox::changed);
}

QString DriveListBox::Drive() const { return currentText(); }

QString DriveListBox::RootOf(const QString& path) {
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

int DriveListBox::IndexOfRoot(const QString& root) const { return findText(root); }

void DriveListBox::Select(const QString& root) {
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

bool DirListBox::SetPath(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (!CanBrowse(absolute)) return false;
    if (absolute == path_) return true;
    path_ = absolute;
    Fill();
    emit changed();
    return true;
}

void DirListBox::Open(QListWidgetItem* item) {
    // A directory that has gone or cannot be read leaves everything as it was,
    // the highlight included.
    if (!SetPath(item->data(kPathRole).toString())) setCurrentRow(ownRow_);
}

void DirListBox::Fill() {
    clear();
    // The chain from the root, each entry indented one step more than its parent.
    QString walked = QStringLiteral("/");
    int depth = 0;
    const auto addEntry = [this, &depth](const QString& text, const QString& path) {
        auto item = std::make_unique<QListWidgetItem>(QString(depth * 2, QLatin1Char(' ')) + text);
        item->setData(kPathRole, path);
        addItem(item.release());  // the list owns its items
    };
    addEntry(walked, walked);
    for (const QString& name : path_.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        ++depth;
        walked = ChildPath(walked, name);
        addEntry(name, walked);
    }
    ownRow_ = count() - 1;
    ++depth;
    const QStringList subdirectories = QDir(path_).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subdirectories) addEntry(name, ChildPath(path_, name));
    setCurrentRow(ownRow_);
}

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void FileListBox::SetPath(const QString& path) {
    path_ = path;
    clear();
    addItems(QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase));
}

QString FileListBox::FileName() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text();
}

frmAdd::frmAdd(double twipsPerPixel) {
    UseWindowFont(*this);
    setWindowTitle(QStringLiteral("Add Mp3's To Playlist"));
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
    const QString start = QDir::currentPath();
    drive_ = DriveListBox::RootOf(start);
    Drive1.Select(drive_);
    if (!Dir1.SetPath(start)) Dir1.SetPath(drive_);
    File1.SetPath(Dir1.Path());

    connect(&Drive1, &DriveListBox::changed, this, &frmAdd::Drive1_Change);
    connect(&Dir1, &DirListBox::changed, this, &frmAdd::Dir1_Change);
    connect(&cmdAdd, &QPushButton::clicked, this, &frmAdd::cmdAdd_Click);
    connect(&File1, &QListWidget::itemDoubleClicked, this, &frmAdd::File1_DblClick);
}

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
    QWidget::showEvent(event);
}

void frmAdd::Dir1_Change() { File1.SetPath(Dir1.Path()); }

QString frmAdd::ChosenEntry() const { return Dir1.Path() + QLatin1Char('/') + File1.FileName(); }

void frmAdd::cmdAdd_Click() { emit addToPlaylist(ChosenEntry()); }

void frmAdd::File1_DblClick() { emit addToPlaylist(ChosenEntry()); }

}  // namespace vesk
