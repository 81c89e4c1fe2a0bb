// Where settings.ini lives: beside the executable when that folder can be
// written and is no system folder, else in the user's configuration folder,
// for reading and saving.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FakeDesktop.h"
#include "Media.h"
#include "SettingsLocation.h"
#include "frmOptions.h"

namespace vesk {
namespace {

using testmedia::TempDir;

QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST(SettingsLocation, WritableExecutableFolderKeepsTheSettingsAndNoTraceOfTheProbe) {
    TempDir exe;
    EXPECT_EQ(ChooseSettingsDirectory(Q(exe.Path()), "/elsewhere/config", "/home/x"),
              Q(exe.Path()));
    // Hidden entries are listed too, so a leftover probe file with a leading dot would also fail
    // the test.
    EXPECT_TRUE(QDir(Q(exe.Path()))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// Folders that cannot take a file whoever runs the test, root included:
// permission bits would not stop root.
TEST(SettingsLocation, UnwritableExecutableFolderUsesTheConfigFolder) {
    TempDir tmp;
    const QString plainFile = Q(tmp.File("plain"));
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The first three rows fail for root as well: /proc takes no new files, "plain" is a file and
    // can have nothing beneath it, and "gone" is never created here.
    const struct {
        const char* name;
        QString executableDir;
    } folders[] = {
        {"read-only file system", "/proc"},
        {"a path through a regular file", plainFile + "/bin"},
        {"a folder that is not there", Q(tmp.File("gone"))},
        {"no folder at all", ""},
    };
    // A relative "cfg" must give the same folder as an unset variable, since the XDG specification
    // accepts only absolute paths.
    const struct {
        const char* name;
        QString xdg, home, expected;
    } envs[] = {
        {"XDG_CONFIG_HOME set", "/cfg", "/home/u", "/cfg/vesk"},
        {"XDG_CONFIG_HOME with a trailing slash", "/cfg/", "/home/u", "/cfg/vesk"},
        {"XDG_CONFIG_HOME unset", "", "/home/u", "/home/u/.config/vesk"},
        {"XDG_CONFIG_HOME relative, which is ignored", "cfg", "/home/u", "/home/u/.config/vesk"},
    };
    for (const auto& folder : folders)
        for (const auto& env : envs)
            EXPECT_EQ(ChooseSettingsDirectory(folder.executableDir, env.xdg, env.home),
                      env.expected)
                << folder.name << ", " << env.name;
}

// An installed player keeps its settings in the configuration folder also
// when its folder can be written (by root, or through a link of one's own):
// a file beside it would be one the package manager does not know. Folders
// named only like a system folder, or listed by another package, are not.
TEST(SettingsLocation, SystemFolderUsesTheConfigFolderThoughWritable) {
    TempDir tmp;
    const QString own = Q(tmp.File("own")), listed = Q(tmp.File("listed")),
                  archListed = Q(tmp.File("arch-listed")), others = Q(tmp.File("others"));
    for (const QString& dir : {own, listed, archListed, others}) ASSERT_TRUE(QDir().mkdir(dir));
    ASSERT_EQ(::symlink("/usr/bin", tmp.File("to-usr-bin").c_str()), 0);
    const QString lists = Q(tmp.File("lists"));
    ASSERT_TRUE(QDir().mkdir(lists));
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(lists + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("vesk.list", "/.\n" + listed.toUtf8() + "\n" + own.toUtf8() + "/bin\n");
    write("vesk:amd64.list", archListed.toUtf8());  // the last line, without a line break
    write("other.list", others.toUtf8() + "\n");
    write("vesk.md5sums", own.toUtf8() + "\n");

    const struct {
        QString dir;
        bool system;
    } cases[] = {
        {"/usr", true},
        {"/usr/bin", true},
        {"/usr/local/bin/", true},
        {"/opt/vesk/bin", true},
        {Q(tmp.File("to-usr-bin")), true},
        {listed, true},
        {archListed, true},
        {"/usr/../home/u/vesk", false},
        {"/usrlocal/bin", false},
        {"/optical", false},
        {own, false},  // only a folder inside it is the package's
        {others, false},
        {Q(tmp.Path()), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSystemFolder(c.dir, lists), c.system) << c.dir.toStdString();
        // Also where the test, as root, could write.
        if (c.system) {
            EXPECT_EQ(ChooseSettingsDirectory(c.dir, "/cfg", "/home/u", lists), "/cfg/vesk")
                << c.dir.toStdString();
        }
    }
    EXPECT_EQ(ChooseSettingsDirectory(own, "/cfg", "/home/u", lists), own);
    EXPECT_EQ(ChooseSettingsDirectory(listed, "", "/root", lists), "/root/.config/vesk");
}

TEST(SettingsLocation, ConfigFolderIsMadePrivateAndTheOptionsSaveAndReadThere) {
    TempDir home;
    // Neither "config" nor "deeper" exists yet, so the call has to make the whole chain of
    // folders.
    const QString configHome = Q(home.File("config/deeper"));
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const QString dir = SettingsDirectory("/proc");
    // Cleared before the first ASSERT, which leaves the test on failure and would otherwise pass
    // the variable on to later tests in this process.
    qunsetenv("XDG_CONFIG_HOME");

    ASSERT_EQ(dir, configHome + "/vesk");
    ASSERT_TRUE(QFileInfo(dir).isDir());
    // Qt gives each class of user its own hex digit: 0x0070 is the group, 0x0007 everyone else,
    // and owner bits are not tested.
    EXPECT_EQ(QFileInfo(dir).permissions() & 0x0077, 0) << "readable by others";
    EXPECT_EQ(QFileInfo(configHome).permissions() & 0x0077, 0) << "readable by others";

    FakeDesktop desktop;
    {
        frmOptions options(desktop, dir);
        // Unchecked is 0 while a missing file reads as 1, so the 0 at the end shows that the saved
        // file was read.
        options.chkPopUp->setCheckState(Qt::Unchecked);
        options.cmdSave_Click();
    }
    EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front().text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + "/settings.ini"));
    frmOptions again(desktop, dir);
    EXPECT_EQ(again.PopUpState(), 0);
}

}  // namespace
}  // namespace vesk
