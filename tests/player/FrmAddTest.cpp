#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "AsUser.h"
#include "frmAdd.h"

namespace vesk {
namespace {

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList texts(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text().trimmed();
    return out;
}

int rowOfPath(const QListWidget& list, const QString& path) {
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->data(Qt::UserRole).toString() == path) return i;
    return -1;
}

void openDir(DirListBox& dir, const QString& path) {
    const int row = rowOfPath(dir, path);
    ASSERT_GE(row, 0) << path.toStdString();
    QListWidgetItem* item = dir.item(row);
    dir.setCurrentItem(item);
    emit dir.itemActivated(item);
}

void selectFile(FileListBox& files, const QString& name) {
    const QList<QListWidgetItem*> found = files.findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    files.setCurrentItem(found.front());
}

// A directory tree of its own, made the process's current directory while a
// test runs, since that is where the add window starts.
class FrmAddTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tree.isValid());
        root = QDir(tree.path()).canonicalPath();
        for (const char* dir : {"sub.d", "Zed", "sub.d/deeper"})
            ASSERT_TRUE(QDir(root).mkpath(dir));
        for (const char* file : {"b.mp3", "A.txt", "noext", ".hidden", "sub.d/x.mp3"})
            touch(root + "/" + file);
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root));
    }
    void TearDown() override { QDir::setCurrent(previous); }

    QTemporaryDir tree;
    QString root;
    QString previous;
};

TEST_F(FrmAddTest, IsAFixedToolWindowWithItsControlsInTabOrder) {
    frmAdd window(15);
    EXPECT_EQ(window.windowTitle(), "Add Mp3's To Playlist");
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(window.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.minimumSize(), QSize(523, 223));  // 7845 x 3345 twips
    EXPECT_EQ(window.maximumSize(), QSize(523, 223));
    EXPECT_EQ(window.Drive1.geometry(), QRect(8, 8, 177, 21));
    EXPECT_EQ(window.Dir1.geometry(), QRect(8, 40, 177, 156));
    EXPECT_EQ(window.File1.geometry(), QRect(192, 8, 329, 188));
    EXPECT_EQ(window.cmdAdd.geometry(), QRect(8, 200, 65, 17));
    EXPECT_EQ(window.cmdAdd.text(), "Add");
    std::vector<QWidget*> tabOrder;
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) tabOrder.push_back(w);
    EXPECT_EQ(tabOrder,
              (std::vector<QWidget*>{&window.Drive1, &window.Dir1, &window.File1, &window.cmdAdd}));
}

TEST_F(FrmAddTest, StartsAtTheCurrentDirectoryListingEveryFile) {
    frmAdd window(15);
    EXPECT_EQ(window.Drive1.Drive(), DriveListBox::RootOf(root));
    EXPECT_EQ(window.Dir1.Path(), root);
    EXPECT_EQ(window.File1.Path(), root);
    EXPECT_EQ(texts(window.File1), QStringList({".hidden", "A.txt", "b.mp3", "noext"}));
    EXPECT_EQ(window.File1.FileName(), "");

    // The chain from "/" down to the directory, highlighted, then its subdirectories.
    const int own = rowOfPath(window.Dir1, root);
    ASSERT_GE(own, 0);
    EXPECT_EQ(rowOfPath(window.Dir1, "/"), 0);
    EXPECT_EQ(window.Dir1.currentRow(), own);
    EXPECT_EQ(texts(window.Dir1).mid(own + 1), QStringList({"sub.d", "Zed"}));
}

TEST_F(FrmAddTest, AddJoinsPathSeparatorAndNameUnaltered) {
    frmAdd window(15);
    QStringList added;
    QObject::connect(&window, &frmAdd::addToPlaylist,
                     [&](const QByteArray& e) { added << QFile::decodeName(e); });

    window.cmdAdd.click();  // nothing selected: the path and the separator
    selectFile(window.File1, "b.mp3");
    window.cmdAdd.click();
    window.cmdAdd.click();  // the same file again: a second equal entry
    selectFile(window.File1, "noext");
    window.cmdAdd.click();  // no extension test here: any file can be added

    EXPECT_EQ(added, QStringList({root + "/", root + "/b.mp3", root + "/b.mp3", root + "/noext"}));
    // The window keeps its place in the lists.
    EXPECT_EQ(window.Dir1.Path(), root);
    EXPECT_EQ(window.File1.FileName(), "noext");
}

// Names are bytes: a folder and a file whose names are no UTF-8 are listed,
// the folder can be entered, and Add hands on the file's exact bytes. A name
// holding a line break shows a mark in its place.
TEST_F(FrmAddTest, NamesThatAreNoUtf8AreListedEnteredAndAddedByteForByte) {
    const QByteArray base = QFile::encodeName(root);
    const QByteArray folder = base + "/caf\xE9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray& file : {folder + "/\xFF song.mp3", folder + "/two\nlines.mp3"}) {
        std::FILE* f = std::fopen(file.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    frmAdd window(15);
    QByteArrayList added;
    QObject::connect(&window, &frmAdd::addToPlaylist, [&](const QByteArray& e) { added << e; });

    int row = -1;
    for (int i = 0; i < window.Dir1.count(); ++i)
        if (window.Dir1.item(i)->data(Qt::UserRole).toByteArray() == folder) row = i;
    ASSERT_GE(row, 0) << "the folder is listed";
    emit window.Dir1.itemActivated(window.Dir1.item(row));
    EXPECT_EQ(window.Dir1.PathBytes(), folder);
    ASSERT_EQ(window.File1.count(), 2) << texts(window.File1).join(", ").toStdString();
    EXPECT_EQ(window.File1.item(0)->text(), "two↵lines.mp3");

    window.File1.setCurrentRow(0);
    window.cmdAdd.click();
    window.File1.setCurrentRow(1);
    window.cmdAdd.click();
    EXPECT_EQ(added, QByteArrayList({folder + "/two\nlines.mp3", folder + "/\xFF song.mp3"}));
    for (const QByteArray& file : added) std::remove(file.constData());
    ::rmdir(folder.constData());
}

TEST_F(FrmAddTest, FromTheRootTheSeparatorDoubles) {
    frmAdd window(15);
    ASSERT_TRUE(window.Dir1.SetPath("/"));
    EXPECT_EQ(window.File1.Path(), "/");
    EXPECT_EQ(window.ChosenEntry(), "//");
    if (window.File1.count() > 0) {
        const QString name = window.File1.item(0)->text();
        window.File1.setCurrentRow(0);
        EXPECT_EQ(window.ChosenEntry(), "//" + name);
    }
}

TEST_F(FrmAddTest, DoubleClickOnAFileAddsIt) {
    frmAdd window(15);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(&window, &frmAdd::addToPlaylist);
    const QList<QListWidgetItem*> found = window.File1.findItems("A.txt", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    const QPoint at = window.File1.visualItemRect(found.front()).center();
    // A double click as the platform delivers it: press, release, double click, release.
    QTest::mouseClick(window.File1.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(window.File1.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), root + "/A.txt");
}

TEST_F(FrmAddTest, OpeningADirectoryMovesTheFileList) {
    frmAdd window(15);
    selectFile(window.File1, "b.mp3");

    openDir(window.Dir1, root + "/sub.d");
    EXPECT_EQ(window.Dir1.Path(), root + "/sub.d");
    EXPECT_EQ(window.File1.Path(), root + "/sub.d");
    EXPECT_EQ(texts(window.File1), QStringList({"x.mp3"}));
    EXPECT_EQ(window.File1.FileName(), "");  // the old selection does not carry over
    EXPECT_EQ(texts(window.Dir1).mid(window.Dir1.currentRow() + 1), QStringList({"deeper"}));

    openDir(window.Dir1, root);  // back up through the chain
    EXPECT_EQ(window.Dir1.Path(), root);
    EXPECT_EQ(texts(window.File1), QStringList({".hidden", "A.txt", "b.mp3", "noext"}));
}

TEST_F(FrmAddTest, PickingADriveMovesToItsRoot) {
    frmAdd window(15);
    const QString other = root + "/Zed";
    touch(other + "/z.mp3");
    window.Drive1.addItem(other);  // stands in for another mounted file system
    window.Drive1.setCurrentIndex(window.Drive1.count() - 1);
    EXPECT_EQ(window.Dir1.Path(), other);
    EXPECT_EQ(texts(window.File1), QStringList({"z.mp3"}));
}

TEST_F(FrmAddTest, WhatCannotBeReadLeavesThePathAsItWas) {
    frmAdd window(15);
    const QString startDrive = window.Drive1.Drive();

    // A subdirectory that went away after it was listed.
    ASSERT_TRUE(QDir(root + "/Zed").removeRecursively());
    openDir(window.Dir1, root + "/Zed");
    EXPECT_EQ(window.Dir1.Path(), root);
    EXPECT_EQ(window.Dir1.currentRow(), rowOfPath(window.Dir1, root));
    EXPECT_EQ(window.File1.count(), 4);

    // A subdirectory denied to everyone, tried as a user the permission bits
    // apply to (root reads it anyway).
    const QFile::Permissions was = QFile::permissions(root + "/sub.d");
    ASSERT_TRUE(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(root + "/sub.d", {}));
    {
        const test::AsNobody nobody;
        openDir(window.Dir1, root + "/sub.d");
    }
    QFile::setPermissions(root + "/sub.d", was);  // so that the tree can go
    EXPECT_EQ(window.Dir1.Path(), root);
    EXPECT_EQ(window.Dir1.currentRow(), rowOfPath(window.Dir1, root));
    EXPECT_EQ(window.File1.count(), 4);

    // A drive whose root cannot be read.
    window.Drive1.addItem(root + "/gone");
    window.Drive1.setCurrentIndex(window.Drive1.count() - 1);
    EXPECT_EQ(window.Drive1.Drive(), startDrive);
    EXPECT_EQ(window.Dir1.Path(), root);
    EXPECT_EQ(window.File1.Path(), root);
}

}  // namespace
}  // namespace vesk
