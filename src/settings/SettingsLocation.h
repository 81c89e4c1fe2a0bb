#pragma once

#include <QString>

namespace vesk {

// Where settings.ini lives. Beside the executable when that folder can be
// written (a player unpacked into a folder of its own keeps its settings with
// it); otherwise, as for a player installed into a system folder the user
// cannot write, in $XDG_CONFIG_HOME/vesk (default ~/.config/vesk), so that
// "Save Options" still works. Reading and saving use the same folder.
//
// The chosen configuration folder is created (mode 0700, as the base
// directory rules ask) when it is missing, so the first save finds it.
QString SettingsDirectory();
// The same for a given executable folder, with the environment's values.
QString SettingsDirectory(const QString& executableDir);

// The choice itself, with the facts it depends on passed in (the seam the
// tests use). xdgConfigHome and home are the environment's values, empty when
// unset.
QString ChooseSettingsDirectory(const QString& executableDir, const QString& xdgConfigHome,
                                const QString& home);

// Whether a file can be made in dir, found by making and removing one:
// permission bits alone say nothing for root, a read-only mount or a
// directory that is not there.
bool DirectoryIsWritable(const QString& dir);

}  // namespace vesk
