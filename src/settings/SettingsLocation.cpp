#include "SettingsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace vesk {

namespace {

// Makes dir and any missing parent, each new one readable by its owner only.
bool MakePrivatePath(const QString& dir) {
    if (QFileInfo(dir).isDir()) return true;
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent != dir && !MakePrivatePath(parent)) return false;
    return QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(dir).isDir();
}

}  // namespace

bool IsSystemFolder(const QString& dir, const QString& packageLists) {
    const QString clean = QDir::cleanPath(dir);
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    for (const QString& path : {clean, canonical})
        for (const QString& root : {QStringLiteral("/usr"), QStringLiteral("/opt")})
            if (path == root || path.startsWith(root + u'/')) return true;
    // A folder of the package's own, wherever it was built to install: its
    // lists name every folder and file the package holds, one a line.
    const QStringList lists =
        QDir(packageLists)
            .entryList({QStringLiteral("vesk.list"), QStringLiteral("vesk:*.list")}, QDir::Files);
    for (const QString& name : lists) {
        QFile list(packageLists + u'/' + name);
        if (!list.open(QIODevice::ReadOnly)) continue;
        while (!list.atEnd()) {
            QString line = QString::fromUtf8(list.readLine());
            if (line.endsWith(u'\n')) line.chop(1);
            if (line == clean || (!canonical.isEmpty() && line == canonical)) return true;
        }
    }
    return false;
}

bool DirectoryIsWritable(const QString& dir) {
    if (!QFileInfo(dir).isDir()) return false;
    QTemporaryFile probe(dir + QStringLiteral("/.vesk-write-test-XXXXXX"));
    return probe.open();  // removed again when probe goes
}

QString ChooseSettingsDirectory(const QString& executableDir, const QString& xdgConfigHome,
                                const QString& home, const QString& packageLists) {
    // Settings beside an installed executable would be a file the package
    // manager knows nothing of: purging the package leaves it, and every user
    // who may write there (root) would share it.
    if (!executableDir.isEmpty() && !IsSystemFolder(executableDir, packageLists) &&
        DirectoryIsWritable(executableDir))
        return executableDir;
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory
    // rules say.
    const QString configHome =
        QDir::isAbsolutePath(xdgConfigHome)
            ? xdgConfigHome
            : (home.isEmpty() ? QDir::homePath() : home) + QStringLiteral("/.config");
    return QDir::cleanPath(configHome + QStringLiteral("/vesk"));
}

QString SettingsDirectory() { return SettingsDirectory(QCoreApplication::applicationDirPath()); }

QString SettingsDirectory(const QString& executableDir) {
    const QString dir = ChooseSettingsDirectory(
        executableDir, qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME"));
    if (dir != executableDir) MakePrivatePath(dir);
    return dir;
}

}  // namespace vesk
