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

bool DirectoryIsWritable(const QString& dir) {
    if (!QFileInfo(dir).isDir()) return false;
    QTemporaryFile probe(dir + QStringLiteral("/.vesk-write-test-XXXXXX"));
    return probe.open();  // removed again when probe goes
}

QString ChooseSettingsDirectory(const QString& executableDir, const QString& xdgConfigHome,
                                const QString& home) {
    if (!executableDir.isEmpty() && DirectoryIsWritable(executableDir)) return executableDir;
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
