#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace vesk {

// The drives of this platform: the roots of the mounted file systems that can
// be browsed, each item's text being its root path.
class DriveListBox : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY(DriveListBox)

public:
    explicit DriveListBox(QWidget* parent);

    // Root path of the chosen drive.
    QString Drive() const;
    // Picks the drive with this root without raising `changed`: for the start,
    // and to go back after a pick that could not be followed. A root the list
    // does not offer is added.
    void Select(const QString& root);
    // Root of the file system that holds `path`.
    static QString RootOf(const QString& path);

signals:
    // The user or the program picked another drive.
    void changed();

private:
    int IndexOfRoot(const QString& root) const;
};

// The path of one directory shown as the chain of directories from the file
// system's root down to it, followed by its subdirectories. Opening an entry
// (double-click or Enter) makes it the path.
//
// Paths are bytes as the file system has them, so a folder whose name is no
// UTF-8 can be listed and entered; the QString forms are for showing.
class DirListBox : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY(DirListBox)

public:
    explicit DirListBox(QWidget* parent);

    // Absolute path; only the root ends with a separator.
    QString Path() const;
    const QByteArray& PathBytes() const { return path_; }
    // Moves to `path` and raises `changed` when it differs from the current
    // one. A directory that cannot be read is refused: the list and the path
    // stay as they were and false is returned.
    bool SetPath(const QString& path);
    bool SetPathBytes(const QByteArray& path);

signals:
    void changed();

private:
    void Fill();
    void Open(QListWidgetItem* item);
    QByteArray path_;
    int ownRow_ = -1;  // the entry of `path_` itself
};

// Every file of one directory, with no pattern, sorted by name. Nothing is
// selected after a move to another directory.
class FileListBox : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY(FileListBox)

public:
    explicit FileListBox(QWidget* parent);

    QString Path() const;
    void SetPath(const QString& path);
    void SetPathBytes(const QByteArray& path);
    // The selected file's name without its directory; empty when none is
    // selected. Shown, and as the file system has it.
    QString FileName() const;
    QByteArray FileNameBytes() const;

private:
    QByteArray path_;
};

// The add window: browse drives, directories and files and hand the chosen
// file's path to the playlist. It is modeless and without an owner; whoever
// shows it connects `addToPlaylist`.
class frmAdd : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(frmAdd)

public:
    // twipsPerPixel converts the designed geometry to pixels.
    explicit frmAdd(double twipsPerPixel);

    // The entry Add forms: the directory's path, the separator and the selected
    // file's name, joined unaltered; as shown, and as the file system has it.
    QString ChosenEntry() const;
    QByteArray ChosenPath() const;

    // Handlers, public so that tests can drive them as the user does.
    void Drive1_Change();
    void Dir1_Change();
    void cmdAdd_Click();
    void File1_DblClick();

    DriveListBox Drive1{this};
    DirListBox Dir1{this};
    FileListBox File1{this};
    QPushButton cmdAdd{QStringLiteral("Add"), this};

signals:
    void addToPlaylist(const QByteArray& entry);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString drive_;  // the drive the directory list last moved to
};

}  // namespace vesk
