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

bool canBrowse(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QString childPath(const QString& parent, const QString& name) {
    return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
}

}  // namespace

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && canBrowse(volume.rootPath()))
            roots << volume.rootPath();
    }
    roots.sort();
    roots.removeDuplicates();
    addItems(roots);
    connect(this, &QComboBox::currentIndexChanged, this, &DriveListBox::changed);
}

QString DriveListBox::drive() const { return currentText(); }

QString DriveListBox::rootOf(const QString& path) {
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

int DriveListBox::indexOfRoot(const QString& root) const { return findText(root); }

void DriveListBox::select(const QString& root) {
    const QSignalBlocker quiet(this);
    int index = indexOfRoot(root);
    if (index < 0) {
        addItem(root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &DirListBox::open);
}

bool DirListBox::setPath(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (!canBrowse(absolute)) return false;
    if (absolute == path_) return true;
    path_ = absolute;
    fill();
    emit changed();
    return true;
}

void DirListBox::open(QListWidgetItem* item) {
    // A directory that has gone or cannot be read leaves everything as it was,
    // the highlight included.
    if (!setPath(item->data(kPathRole).toString())) setCurrentRow(ownRow_);
}

void DirListBox::fill() {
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
        walked = childPath(walked, name);
        addEntry(name, walked);
    }
    ownRow_ = count() - 1;
    ++depth;
    const QStringList subdirectories = QDir(path_).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subdirectories) addEntry(name, childPath(path_, name));
    setCurrentRow(ownRow_);
}

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void FileListBox::setPath(const QString& path) {
    path_ = path;
    clear();
    addItems(QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase));
}

QString FileListBox::fileName() const {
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
    drive_ = DriveListBox::rootOf(start);
    Drive1.select(drive_);
    if (!Dir1.setPath(start)) Dir1.setPath(drive_);
    File1.setPath(Dir1.path());

    connect(&Drive1, &DriveListBox::changed, this, &frmAdd::Drive1_Change);
    connect(&Dir1, &DirListBox::changed, this, &frmAdd::Dir1_Change);
    connect(&cmdAdd, &QPushButton::clicked, this, &frmAdd::cmdAdd_Click);
    connect(&File1, &QListWidget::itemDoubleClicked, this, &frmAdd::File1_DblClick);
}

void frmAdd::Drive1_Change() {
    // A drive that cannot be read leaves the lists where they were.
    if (Dir1.setPath(Drive1.drive()))
        drive_ = Drive1.drive();
    else
        Drive1.select(drive_);
}

void frmAdd::showEvent(QShowEvent* event) {
    // Before the window is mapped: a tool window has no taskbar button.
    SetSkipTaskbar(*this);
    QWidget::showEvent(event);
}

void frmAdd::Dir1_Change() { File1.setPath(Dir1.path()); }

QString frmAdd::chosenEntry() const { return Dir1.path() + QLatin1Char('/') + File1.fileName(); }

void frmAdd::cmdAdd_Click() { emit addToPlaylist(chosenEntry()); }

void frmAdd::File1_DblClick() { emit addToPlaylist(chosenEntry()); }

}  // namespace vesk
