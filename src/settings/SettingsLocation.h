#pragma once

#include <QString>

namespace vesk {

// Where settings.ini lives. Beside the executable when that folder can be
// written and is no system folder (a player unpacked into a folder of one's
// own keeps its settings with it); otherwise in $XDG_CONFIG_HOME/vesk
// (default ~/.config/vesk), so that "Save Options" still works for a player
// installed where its user cannot write, and an installed player leaves no
// file among the system's, also when root, who can write there, runs it.
// Reading and saving use the same folder.
//
// The chosen configuration folder is created (mode 0700, as the base
// directory rules ask) when it is missing, so the first save finds it.
QString SettingsDirectory();
// The same for a given executable folder, with the environment's values.
QString SettingsDirectory(const QString& executableDir);

// The package manager's lists of the files of the installed vesk package:
// vesk.list, or vesk:ARCH.list for a package of one architecture, in here.
inline constexpr char kPackageLists[] = "/var/lib/dpkg/info";

// The choice itself, with the facts it depends on passed in (the seam the
// tests use). xdgConfigHome and home are the environment's values, empty when
// unset.
QString ChooseSettingsDirectory(const QString& executableDir, const QString& xdgConfigHome,
                                const QString& home, const QString& packageLists = kPackageLists);

// Whether dir is a system folder: one below /usr or /opt (where the package
// manager and the administrator put programs for everyone), also when reached
// through a symbolic link, or one that the installed vesk package holds
// according to the package manager's lists in packageLists.
bool IsSystemFolder(const QString& dir, const QString& packageLists = kPackageLists);

// Whether a file can be made in dir, found by making and removing one:
// permission bits alone say nothing for root, a read-only mount or a
// directory that is not there.
bool DirectoryIsWritable(const QString& dir);

}  // namespace vesk
