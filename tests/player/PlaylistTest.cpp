/*
 * Drives a playlist window with real drag, key, mouse and slider events, and checks what reaches
 * the list, the selection, a recording media player and a recording desktop. The fixture builds
 * the window over the two fakes and a temporary settings folder, and gtest makes a new fixture for
 * each test, so no list or selection carries over. A typical test fills the list, sets the
 * selection, clears the recorded calls, performs one user action and then compares the calls with
 * an exact expectation. That order matters: setup steps can themselves record calls, which would
 * otherwise be counted with the action's own. Inside table-driven loops the window is shared by
 * the rows, so those loops reset whatever their expectations depend on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <cstdio>

#include "FakeDesktop.h"
#include "FakeMediaPlayer.h"
#include "PlaylistPaths.h"
#include "frmAdd.h"
#include "frmID3Tag.h"
#include "frmMain.h"
#include "frmOptions.h"

namespace vesk {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads the items' own text, which stays the full path even where the delegate draws a shortened
// one, so the result can be compared with the paths put in.
QStringList entries(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

// Drags `data` over the playlist and drops it, as the platform does: enter,
// move, drop, all on the list's viewport. Returns the action reported back to
// the drag's source (IgnoreAction when the drop was refused).
Qt::DropAction dragAndDrop(frmMain& window, const QMimeData& data,
                           Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
    // A scroll area receives its drag events through the viewport, not through the outer list
    // widget, so sending them to the list itself would not take the same route.
    QWidget* target = window.playList.viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    // Mirrors the toolkit, which sends neither moves nor a drop to a widget that refused the
    // enter. A test that gets IgnoreAction therefore can't tell from it alone which of the three
    // steps refused.
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    // A drop event carries a proposed action from its construction on, so dropAction() means
    // something only once the event was accepted.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// The caller must keep the returned object alive for the whole drag, because the events hold only
// a pointer to it. The paths need not exist, since fromLocalFile() only builds a URL.
std::unique_ptr<QMimeData> fileDrop(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A file the play command gets through: a frame header and an ID3v1 tag.
QString taggedFile(const QTemporaryDir& dir, const QString& name) {
    // The frame header is these four bytes; the 256 zero bytes after it keep it apart from the
    // tag, so the whole file is 4 + 256 + 128 = 388 bytes.
    QByteArray bytes("\xFF\xFB\x90\x64", 4);
    bytes.append(256, '\0');
    QByteArray tag("TAG");
    tag.append(QByteArray("Title").leftJustified(30, '\0'));
    tag.append(QByteArray("Artist").leftJustified(30, '\0'));
    // Fills the tag to its fixed size: 3 for "TAG", 30 for the title, 30 for the artist and 65
    // here make 128. An ID3v1 reader looks for the tag in exactly the last 128 bytes, so a wrong
    // count here would hide it.
    tag.append(QByteArray(30 + 4 + 30 + 1, '\0'));
    bytes.append(tag);
    const QString path = dir.filePath(name);
    QFile file(path);
    // An empty path reports a failed open or a short write. On success the file is closed and
    // flushed as `file` goes out of scope, before the caller can use the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// Shared setup for the tests on the main window; the helpers below act on the window directly,
// while the two fakes record what the window asked of them.
class PlaylistTest : public ::testing::Test {
protected:
    // The check sits here because ASSERT macros can't be used in a constructor. A fatal failure in
    // SetUp makes gtest skip the test body.
    void SetUp() override { ASSERT_TRUE(settings.isValid()); }

    // Puts entries straight into the widget, past the filter a drop goes through, and appends to
    // what is there. It then forgets the player's calls so far, but not the desktop's messages or
    // beeps, which a test has to reset itself.
    void fill(const QStringList& paths) {
        window.playList.addItems(paths);
        player.calls.clear();
    }
    // Needed by tests that rely on real geometry or focus. A failed wait is a fatal failure but
    // returns only from this helper, not from the calling test.
    void showWindow() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The window must be shown first, so that the rows have a layout. Scrolling comes before the
    // rectangle is read, as an entry outside the viewport would give a point no click can hit. The
    // plain click precedes the double-click because a user's first press is what selects the row.
    void doubleClick(int row) {
        QListWidget& list = window.playList;
        list.scrollToItem(list.item(row));
        const QPoint at = list.visualItemRect(list.item(row)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    }
    // Keeps the order of the calls and drops the rest, so a slider test can demand an exact
    // sequence without being upset by unrelated player calls.
    std::vector<std::string> volumeAndBalanceCalls() const {
        std::vector<std::string> out;
        for (const std::string& call : player.calls)
            if (call.starts_with("SetVolume") || call.starts_with("SetBalance"))
                out.push_back(call);
        return out;
    }

    // Some tests also write their tagged tracks here; the folder is deleted with the fixture.
    QTemporaryDir settings;
    FakeMediaPlayer player;
    FakeDesktop desktop;
    // Declared last on purpose: the window is built from the fakes and the settings path above,
    // and members are destroyed in reverse order, so the window is gone before the things it
    // refers to.
    frmMain window{player, desktop, nullptr, settings.path()};
};

// --- Drop -------------------------------------------------------------------

TEST_F(PlaylistTest, DropAppendsPathsWithADotInTheOrderGiven) {
    fill({"/music/first.mp3"});
    window.SetListIndex(0);
    // Three of the five paths are taken. "no extension" and "Readme" have no dot and are left out,
    // while "album.d" counts although it is no music file. b.mp3 stays ahead of a.mp3, which shows
    // that nothing is sorted.
    const auto data = fileDrop(
        {"/music/b.mp3", "/music/no extension", "/music/a.mp3", "/music/album.d", "/music/Readme"});
    EXPECT_EQ(dragAndDrop(window, *data), Qt::CopyAction);  // never a move
    EXPECT_EQ(entries(window.playList),
              QStringList({"/music/first.mp3", "/music/b.mp3", "/music/a.mp3", "/music/album.d"}));
    EXPECT_EQ(window.ListIndex(), 0);
    EXPECT_THAT(player.calls, IsEmpty());  // nothing is played
}

TEST_F(PlaylistTest, DropOnAnEmptyListSelectsNothing) {
    const auto data = fileDrop({"/music/a.mp3", "/music/b.mp3"});
    EXPECT_EQ(dragAndDrop(window, *data), Qt::CopyAction);
    EXPECT_EQ(window.playList.count(), 2);
    // -1 stands for no selection; adding entries must not make the first of them current.
    EXPECT_EQ(window.ListIndex(), -1);
}

TEST_F(PlaylistTest, DropThatCarriesNoLocalFilesAddsNothing) {
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
    };
    // The plain text row holds a path that would be taken from a URL list, so it is refused for
    // its type and not for its content.
    const Case cases[] = {
        {"plain text", [](QMimeData& d) { d.setText("/music/a.mp3"); }},
        {"remote address", [](QMimeData& d) { d.setUrls({QUrl("http://example.org/a.mp3")}); }},
        {"nothing at all", [](QMimeData&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        // This is the row's own function, which loads the drag data, not the fixture's fill() for
        // the list. The list needs no reset between rows because each row expects it to stay
        // empty.
        c.fill(data);
        EXPECT_EQ(dragAndDrop(window, data), Qt::IgnoreAction);
        EXPECT_THAT(entries(window.playList), IsEmpty());
    }
    // A mixed list takes its local files only.
    QMimeData mixed;
    // One local file is enough for the drag to be accepted; the remote address is then left out
    // when the entries are added.
    mixed.setUrls({QUrl("http://example.org/x.mp3"), QUrl::fromLocalFile("/music/y.mp3")});
    EXPECT_EQ(dragAndDrop(window, mixed), Qt::CopyAction);
    EXPECT_EQ(entries(window.playList), QStringList({"/music/y.mp3"}));
}

TEST_F(PlaylistTest, DroppedFilesAreLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.mp3");
    {
        // The inner scope closes the file, so its bytes are on disk before the drop and the later
        // read compares against them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    const auto data = fileDrop({path});
    // The source offers a move as well. If it were told MoveAction, it could delete its originals,
    // so the answer has to be CopyAction even when both are on offer.
    EXPECT_EQ(dragAndDrop(window, *data, Qt::MoveAction | Qt::CopyAction), Qt::CopyAction);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "ID3");
    EXPECT_EQ(entries(window.playList), QStringList({path}));
}

// Dropped file: URIs name files by their bytes: a name that is no UTF-8 is
// percent-encoded byte for byte, and the entry keeps those bytes for the
// media player control whatever its text can spell.
TEST_F(PlaylistTest, DropKeepsTheExactBytesOfEachName) {
    struct Row {
        const char* uri;
        std::string path;  // empty: not taken
    };
    // Six of the eight rows are taken. "localhost" counts as this machine, while another host name
    // does not. Escapes are decoded once, so "100%25.mp3" becomes "100%.mp3" and "caf%E9" ends in
    // the single byte E9. An escaped zero byte is refused, since a C path would end there.
    const Row rows[] = {
        {"file:///music/caf%E9.mp3", "/music/caf\xE9.mp3"},  // Latin-1, no UTF-8
        {"file:///music/%FF%FE/x.mp3", "/music/\xFF\xFE/x.mp3"},
        {"file:///music/caf%C3%A9.mp3", "/music/caf\xC3\xA9.mp3"},
        {"file://localhost/music/a%20b.mp3", "/music/a b.mp3"},
        {"file:///music/line%0Abreak.mp3", "/music/line\nbreak.mp3"},
        {"file:///music/100%25.mp3", "/music/100%.mp3"},
        {"file://elsewhere/music/remote.mp3", ""},
        {"file:///music/nul%00.mp3", ""},
    };
    QByteArray list;
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        // Lines of a URI list end in CRLF. The list is built as raw bytes because going through a
        // QString path could not express a name such as the one with the lone byte E9.
        list += QByteArray(r.uri) + "\r\n";
        if (!r.path.empty()) expected.push_back(r.path);
    }
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), list);
    EXPECT_EQ(dragAndDrop(window, data), Qt::CopyAction);
    std::vector<std::string> got;
    // Compares the stored bytes and not the item text, which can't represent names that are no
    // UTF-8.
    for (int i = 0; i < window.playList.count(); ++i) got.push_back(window.EntryPath(i));
    EXPECT_EQ(got, expected);
}

// A file whose name is no UTF-8, dropped and double-clicked: the control is
// handed the name's bytes and the tag of that very file is read.
TEST_F(PlaylistTest, FileWithANameThatIsNoUtf8PlaysFromADrop) {
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xE9 \xFF.mp3";
    const QString tagged = taggedFile(dir, "tagged.mp3");
    // The file is first made under a plain name through QFile and then renamed with the C call,
    // because QFile takes a QString and can't be given these bytes.
    ASSERT_EQ(std::rename(QFile::encodeName(tagged).constData(), name.constData()), 0);
    QMimeData data;
    // The slash is excluded from the encoding so that the path keeps its structure; the rest turns
    // into escapes, for example the last part into "caf%E9%20%FF.mp3".
    data.setData(QStringLiteral("text/uri-list"), "file://" + name.toPercentEncoding("/") + "\r\n");
    ASSERT_EQ(dragAndDrop(window, data), Qt::CopyAction);
    ASSERT_EQ(window.playList.count(), 1);
    EXPECT_EQ(window.EntryPath(0), name.toStdString());
    // Calls the handler directly, so the window need not be shown and no click position is
    // involved.
    window.playList_DblClick(window.playList.item(0));
    EXPECT_THAT(player.calls, ::testing::Contains("SetFileName(" + name.toStdString() + ")"));
    // "Title" is what taggedFile() wrote. It can only appear if the tag was read through the
    // name's exact bytes, not through its lossy text.
    EXPECT_EQ(window.ID3Tag().txtTitle.text(), "Title") << "the tag of the file itself";
    std::remove(name.constData());  // a name the temporary folder cannot spell
}

// Data from another program is fetched again each time its list is asked
// for: the drag is judged once when it enters, not on every move.
TEST_F(PlaylistTest, DragIsJudgedOnceWhenItEnters) {
    // QMimeData's getters fetch their content through retrieveData(), so counting there catches a
    // read of the list by urls() and by data() alike. The counter is mutable because that method
    // is const.
    class CountingData : public QMimeData {
    public:
        mutable int fetches = 0;

    protected:
        QVariant retrieveData(const QString& type, QMetaType meta) const override {
            if (type == QLatin1String("text/uri-list")) ++fetches;
            return QMimeData::retrieveData(type, meta);
        }
    };
    // Both outcomes are tried, since a refused drag must be remembered just as an accepted one is.
    // No leave event is sent in between, so the second enter has to replace the first verdict.
    for (const bool files : {true, false}) {
        SCOPED_TRACE(files ? "files" : "no files");
        CountingData data;
        data.setUrls({files ? QUrl::fromLocalFile("/music/a.mp3") : QUrl("http://example.org/a")});
        QWidget* target = window.playList.viewport();
        // The events are sent by hand here because dragAndDrop() gives no chance to read the
        // counter between the enter and the moves.
        QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_EQ(enter.isAccepted(), files);
        // Only the moves are limited: however many fetches the enter needed, this is the baseline
        // they must not exceed.
        const int afterEnter = data.fetches;
        for (int i = 0; i < 50; ++i) {
            // The height runs through 0 to 19 again and again, so that each move is at a different
            // point from the one before and is not a mere repeat.
            QDragMoveEvent move(QPoint(5, i % 20), Qt::CopyAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &move);
            EXPECT_EQ(move.isAccepted(), files);
        }
        EXPECT_EQ(data.fetches, afterEnter) << "no fetch on a move";
    }
}

// The drag is judged from the data's type and its first entries, read as the
// list's bytes: a drag of 100,000 files is not turned into 100,000 URLs while
// it merely passes over the list.
TEST_F(PlaylistTest, DragIsJudgedFromItsFirstEntries) {
    // Records the form in which the list is requested. data() asks for a byte array, whereas
    // urls() asks for a list of URL objects, which is the costly conversion a passing drag must
    // avoid.
    class RecordingData : public QMimeData {
    public:
        mutable std::vector<int> asked;  // the types the list was asked for in

    protected:
        QVariant retrieveData(const QString& type, QMetaType meta) const override {
            if (type == QLatin1String("text/uri-list")) asked.push_back(meta.id());
            return QMimeData::retrieveData(type, meta);
        }
    };
    QByteArray many;
    for (int i = 0; i < 100000; ++i) many += "file:///music/" + QByteArray::number(i) + ".mp3\r\n";
    // Sixteen entries without a local file. In the row that uses them the only file is entry
    // seventeen, past the ones that are looked at, so the drag is refused although the list does
    // hold a file.
    const QByteArray web = QByteArray("http://example.org/a.mp3\r\n").repeated(16);
    struct Row {
        const char* name;
        const char* type;
        QByteArray bytes;
        bool taken;
    };
    // The rows fix the reading of the list: comment lines and blank lines are skipped, a bare
    // newline or no line end at all is accepted, and a file may follow a web address. A file URL
    // with a foreign host does not count as a file.
    const Row rows[] = {
        {"a file", "text/uri-list", "file:///music/a.mp3\r\n", true},
        {"after a comment and a blank line", "text/uri-list", "# from\r\n\r\nfile:///m/a.mp3",
         true},
        {"a file after a web address", "text/uri-list", "http://e.org/a\r\nfile:///m/a.mp3\n",
         true},
        {"sixteen web addresses first", "text/uri-list", web + "file:///music/a.mp3\r\n", false},
        {"another host's file", "text/uri-list", "file://elsewhere/music/a.mp3\r\n", false},
        {"an empty list", "text/uri-list", "", false},
        {"a path as plain text", "text/plain", "/music/a.mp3", false},
        {"100,000 files", "text/uri-list", many, true},
    };
    QWidget* target = window.playList.viewport();
    for (const Row& r : rows) {
        RecordingData data;
        data.setData(QLatin1String(r.type), r.bytes);
        QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_EQ(enter.isAccepted(), r.taken) << r.name;
        // A row that never asked for the list passes as well, as the plain text row may.
        for (const int type : data.asked)
            EXPECT_EQ(type, QMetaType::QByteArray) << r.name << ": asked for URL objects";
    }
    EXPECT_THAT(entries(window.playList), IsEmpty()) << "a drag that only enters adds nothing";
}

// --- How the entries look -------------------------------------------------------

TEST(PlaylistPaths, LongPathsAreShortenedInTheMiddle) {
    // The widths in the rows are measured from the expected strings in this same font, so the
    // expectations hold whatever font the platform supplies.
    const QFontMetrics fm(QApplication::font());
    const QString path = "/home/someone/Music/Some Artist/Some Album (Deluxe)/CD 1/07 Song.mp3";
    const auto width = [&](const QString& text) { return fm.horizontalAdvance(text); };
    struct Row {
        const char* name;
        int width;
        QString shown;
    };
    // Each width is exactly that of the expected text, so text that just fits must be kept. With
    // more room, folders come back from the right, next to the file name, while the first folder
    // stays. In the last row even "/home/" gives way to the file name.
    const Row rows[] = {
        {"fits", width(path), path},
        {"the last folders that fit", width("/home/…/CD 1/07 Song.mp3"),
         "/home/…/CD 1/07 Song.mp3"},
        {"more room keeps more folders", width("/home/…/Some Album (Deluxe)/CD 1/07 Song.mp3"),
         "/home/…/Some Album (Deluxe)/CD 1/07 Song.mp3"},
        {"the file name alone", width("…/07 Song.mp3"), "…/07 Song.mp3"},
    };
    for (const Row& r : rows) EXPECT_EQ(ElidePath(path, fm, r.width), r.shown) << r.name;
    // Here the room is only seven characters' worth, less than the file name needs, so the name
    // itself must be cut. Where it is cut is left open: the result must contain the ellipsis and
    // must fit.
    const QString narrow = ElidePath(path, fm, width("/home…3"));
    EXPECT_TRUE(narrow.contains(QChar(0x2026)) && width(narrow) <= width("/home…3"))
        << narrow.toStdString();

    // Each control character becomes one visible symbol, so an entry with a line break still takes
    // a single row.
    EXPECT_EQ(MarkControls("/a/line\nbreak\tand\rmore.mp3"), "/a/line↵break␉and␍more.mp3");
}

TEST_F(PlaylistTest, EntriesShowShortenedWithTheWholePathAsToolTip) {
    window.Load();
    // 98 characters in all, with two long middle folders, so the list has to shorten it and the
    // folders to lose are known.
    const QString longPath =
        "/home/someone/Music/" + QString(20, 'x') + "/" + QString(40, 'y') + "/CD 1/07 Song.mp3";
    const QString broken = "/music/line\nbreak.mp3";
    window.AddToPlaylist({longPath.toStdString(), broken.toStdString()});
    // Lets pending layout work finish, as the geometry read below would otherwise be out of date.
    QApplication::processEvents();

    EXPECT_EQ(window.playList.item(0)->text(), longPath) << "the entry's text stays whole";
    EXPECT_FALSE(window.playList.horizontalScrollBar()->isVisible());
    // A hidden scroll bar could still leave the list scrollable by key or wheel; a maximum of 0
    // rules that out.
    EXPECT_EQ(window.playList.horizontalScrollBar()->maximum(), 0) << "nothing to scroll to";
    // Integer division counts whole rows only, so four entries must fit completely.
    EXPECT_GE(window.playList.viewport()->height() / window.playList.sizeHintForRow(0), 4)
        << "four entries visible";
    // Allows four pixels for margins; a row as wide as its full text would fail the scroll checks
    // above, a narrower one fails here.
    EXPECT_GE(window.playList.visualItemRect(window.playList.item(0)).width(),
              window.playList.viewport()->width() - 4)
        << "an entry is drawn across the list";
    const QModelIndex first = window.playList.model()->index(0, 0);
    const QString shown = PathDelegate::ShownText(first, window.playList.fontMetrics(),
                                                  window.playList.viewport()->width());
    EXPECT_TRUE(shown.startsWith("/home/…/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/CD 1/07 Song.mp3")) << shown.toStdString();
    EXPECT_EQ(PathDelegate::ToolTip(first), longPath);

    // The tool tip the list actually shows.
    QHelpEvent help(QEvent::ToolTip,
                    window.playList.visualItemRect(window.playList.item(0)).center(),
                    window.playList.viewport()->mapToGlobal(
                        window.playList.visualItemRect(window.playList.item(0)).center()));
    // Sends the event the toolkit raises when the pointer rests on an entry, so the tool tip comes
    // from the list's own handling and not from a direct call to the delegate.
    QCoreApplication::sendEvent(window.playList.viewport(), &help);
    // The tool tip breaks the long path with line separator characters; once they are taken out,
    // the full path must remain.
    EXPECT_EQ(QToolTip::text().remove(QChar::LineSeparator), longPath) << "in lines, whole";

    const QModelIndex second = window.playList.model()->index(1, 0);
    // A width of 10000 leaves no need to shorten, so the replaced line break is the only
    // difference from the path.
    EXPECT_EQ(PathDelegate::ShownText(second, window.playList.fontMetrics(), 10000),
              "/music/line↵break.mp3");
    EXPECT_EQ(window.EntryPath(1), "/music/line\nbreak.mp3") << "the entry keeps the break";
}

// --- Remove, Delete, Clear ----------------------------------------------------

const FakeDesktop::Message kNoFileSelected{Desktop::Icon::Warning, "No File Selected", "Error"};

TEST_F(PlaylistTest, RemoveTakesOutTheSelectedEntryAndSelectsNothing) {
    // The same path stands twice, so the removal has to go by row. Taking out row 1 must leave
    // both copies of /a.mp3.
    fill({"/a.mp3", "/b.mp3", "/a.mp3"});
    window.SetListIndex(1);
    window.cmdRemove.click();
    EXPECT_EQ(entries(window.playList), QStringList({"/a.mp3", "/a.mp3"}));
    // The selection does not pass to a neighbour. A second click therefore finds nothing selected
    // and brings the warning instead of removing another entry.
    EXPECT_EQ(window.ListIndex(), -1);
    EXPECT_THAT(desktop.messages, IsEmpty());

    window.cmdRemove.click();  // nothing selected now
    EXPECT_THAT(desktop.messages, ElementsAre(kNoFileSelected));
    EXPECT_EQ(window.playList.count(), 2);
}

TEST_F(PlaylistTest, RemoveAndDeleteOnTheLastEntryLeaveAnEmptyList) {
    struct Case {
        const char* name;
        std::function<void(frmMain&)> remove;
        std::vector<FakeDesktop::Message> messagesAfterSecond;
    };
    // With nothing left to remove, the button warns but the Delete key stays silent, whichever
    // modifier is held.
    const Case cases[] = {
        {"Remove", [](frmMain& w) { w.cmdRemove.click(); }, {kNoFileSelected}},
        {"Delete", [](frmMain& w) { QTest::keyClick(&w.playList, Qt::Key_Delete); }, {}},
        {"Shift+Delete",
         [](frmMain& w) { QTest::keyClick(&w.playList, Qt::Key_Delete, Qt::ShiftModifier); },
         {}},
        {"Ctrl+Delete",
         [](frmMain& w) { QTest::keyClick(&w.playList, Qt::Key_Delete, Qt::ControlModifier); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one window, and the button's second click leaves a message behind, so
        // list and messages are reset here; fill() takes care of the player's calls.
        window.playList.clear();
        desktop.messages.clear();
        fill({"/only.mp3"});
        window.SetListIndex(0);
        c.remove(window);
        EXPECT_EQ(window.playList.count(), 0);
        EXPECT_EQ(window.ListIndex(), -1);
        EXPECT_THAT(desktop.messages, IsEmpty());
        c.remove(window);  // again, with nothing left
        EXPECT_EQ(desktop.messages, c.messagesAfterSecond);
        EXPECT_THAT(player.calls, IsEmpty());
    }
}

TEST_F(PlaylistTest, OtherKeysStillMoveTheSelection) {
    fill({"/a.mp3", "/b.mp3"});
    window.SetListIndex(0);
    // The list treats Delete specially, and this shows that other keys still get its normal
    // handling: Down goes from row 0 to row 1 and removes nothing.
    QTest::keyClick(&window.playList, Qt::Key_Down);
    EXPECT_EQ(window.ListIndex(), 1);
    EXPECT_EQ(window.playList.count(), 2);
}

TEST_F(PlaylistTest, EnterOnAnEntryPlaysItAsADoubleClickDoes) {
    showWindow();
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected;  // -1: none
        bool plays;
    };
    // The main Enter key arrives as Key_Return, while the one on the keypad arrives as Key_Enter
    // with the keypad modifier, so both need handling. The two playing rows use different entries,
    // so playing a fixed row would fail.
    const Row rows[] = {
        {"Return", Qt::Key_Return, {}, 1, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, true},
        {"Return with nothing selected", Qt::Key_Return, {}, -1, false},
    };
    for (const Row& r : rows) {
        window.playList.clear();
        fill({"/a.mp3", "/b.mp3"});
        window.SetListIndex(r.selected);
        // fill() leaves the beep count alone, so it is reset by hand; otherwise the second row
        // would see two beeps.
        desktop.beeps = 0;
        QTest::keyClick(&window.playList, r.key, r.modifiers);
        if (r.plays) {
            EXPECT_THAT(player.calls, ::testing::Contains(r.selected == 1 ? "SetFileName(/b.mp3)"
                                                                          : "SetFileName(/a.mp3)"))
                << r.name;
        } else {
            EXPECT_THAT(player.calls, IsEmpty()) << r.name;
        }
        EXPECT_EQ(desktop.beeps, r.plays ? 1 : 0) << r.name;
        EXPECT_THAT(desktop.messages, IsEmpty()) << r.name;
        EXPECT_EQ(window.ListIndex(), r.selected) << r.name;
    }
}

TEST_F(PlaylistTest, MenuKeyAndShiftF10OpenTheMenuAtTheFocusedControl) {
    showWindow();
    // Keyboard focus takes effect only in the active window, so the keys below would go astray
    // without this wait.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    fill({"/a.mp3", "/b.mp3", "/c.mp3"});
    // The last of three entries is selected so that its place differs from the list's own corner,
    // which makes the position check below meaningful.
    window.SetListIndex(2);
    struct Row {
        const char* name;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Row rows[] = {
        {"Menu on a button", &window.cmdPlay, Qt::Key_Menu, {}, true},
        {"Shift+F10 on a button", &window.cmdOpen, Qt::Key_F10, Qt::ShiftModifier, true},
        {"Menu on a slider", &window.scrollVolume, Qt::Key_Menu, {}, true},
        {"Shift+F10 on the list", &window.playList, Qt::Key_F10, Qt::ShiftModifier, true},
        {"Menu on the list", &window.playList, Qt::Key_Menu, {}, true},
        {"F10 alone", &window.cmdPlay, Qt::Key_F10, {}, false},
    };
    for (const Row& r : rows) {
        r.focus->setFocus();
        // The key goes to the window and not to a named widget, so the toolkit itself passes it to
        // whatever has the focus.
        QTest::keyClick(window.windowHandle(), r.key, r.modifiers);
        EXPECT_EQ(window.mnuMain.isVisible(), r.opens) << r.name;
        if (r.opens) {
            // At the control: for the list, at the selected entry.
            QRect control(r.focus->mapToGlobal(QPoint(0, 0)), r.focus->size());
            // An entry's rectangle is relative to the viewport, and the menu's position is in
            // screen coordinates, so the rectangle is mapped before the two are compared.
            if (r.focus == &window.playList)
                control =
                    QRect(window.playList.viewport()->mapToGlobal(
                              window.playList.visualItemRect(window.playList.item(2)).topLeft()),
                          window.playList.visualItemRect(window.playList.item(2)).size());
            EXPECT_TRUE(control.contains(window.mnuMain.pos())) << r.name;
        }
        // An open popup takes the keyboard, so the next row's key would land in the menu if it
        // stayed open.
        window.mnuMain.hide();
    }
    EXPECT_THAT(player.calls, IsEmpty()) << "opening the menu runs nothing";
}

TEST_F(PlaylistTest, EveryMenuEntryIsReachedWithTheKeyboardAlone) {
    // Down through the menu from its top: Playback, then (past the line)
    // Credits, Options, Restore; Return chooses.
    showWindow();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.cmdPlay.setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Menu);
    ASSERT_TRUE(window.mnuMain.isVisible());
    // The first Down enters the menu at Playback, the second skips the line to Credits and the
    // third reaches Options.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&window.mnuMain, Qt::Key_Down);
    EXPECT_EQ(window.mnuMain.activeAction(), &window.mnuOptions);
    QTest::keyClick(&window.mnuMain, Qt::Key_Return);
    EXPECT_FALSE(window.mnuMain.isVisible());
    EXPECT_TRUE(window.Options().isVisible());
    // The options window may have become the active one, so it is hidden and the main window
    // activated again before the next key is sent.
    window.Options().hide();

    // The last entry is Exit, one up from the top.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(window.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(window.mnuMain.isVisible());
    // With no entry active yet, Up wraps to the bottom. The menu is then hidden without choosing,
    // so Exit does not run.
    QTest::keyClick(&window.mnuMain, Qt::Key_Up);
    EXPECT_EQ(window.mnuMain.activeAction(), &window.mnuExit);
    window.mnuMain.hide();
}

TEST_F(PlaylistTest, ClearEmptiesTheList) {
    window.cmdClear.click();  // on an empty list: nothing to see
    EXPECT_EQ(window.playList.count(), 0);
    fill({"/a.mp3", "/b.mp3"});
    window.SetListIndex(1);
    window.cmdClear.click();
    EXPECT_EQ(window.playList.count(), 0);
    EXPECT_EQ(window.ListIndex(), -1);
    // Unlike Remove, Clear gives no warning, neither on the empty list at the start nor here.
    EXPECT_THAT(desktop.messages, IsEmpty());
}

TEST_F(PlaylistTest, EditingLeavesTheTrackPlaying) {
    // Real tagged files are needed here, because the play command has to get as far as the playing
    // state. The settings folder serves as the place for them.
    fill({taggedFile(settings, "a.mp3"), taggedFile(settings, "b.mp3")});
    window.SetListIndex(0);
    window.PlayCommand();
    ASSERT_EQ(player.GetState(), MediaPlayer::kPlaying);
    const QString songLine = window.lblSongInfo.text();
    const QString duration = window.lblDurationTime.text();
    player.calls.clear();

    window.cmdRemove.click();  // the playing entry
    window.cmdClear.click();
    // Exact emptiness matters: even a Stop followed by a new Play would show up here, although the
    // state and the labels might look unchanged.
    EXPECT_THAT(player.calls, IsEmpty());
    EXPECT_EQ(player.GetState(), MediaPlayer::kPlaying);
    EXPECT_EQ(window.lblSongInfo.text(), songLine);
    EXPECT_EQ(window.lblDurationTime.text(), duration);
}

// --- Double-click ------------------------------------------------------------

TEST_F(PlaylistTest, DoubleClickSelectsTheEntryAndPlaysIt) {
    showWindow();
    fill({"/a.mp3", "/b.mp3"});
    doubleClick(1);
    EXPECT_EQ(window.ListIndex(), 1);
    EXPECT_THAT(player.calls, ::testing::Contains("SetFileName(/b.mp3)"));
    EXPECT_EQ(desktop.beeps, 1);
}

// The selection moves to the clicked entry, yet the track that resumes is the paused one, so
// selection and loaded file differ afterwards.
TEST_F(PlaylistTest, DoubleClickWhilePausedResumesThePausedTrack) {
    showWindow();
    const QString first = taggedFile(settings, "a.mp3");
    fill({first, taggedFile(settings, "b.mp3")});
    window.SetListIndex(0);
    window.PlayCommand();
    player.Pause();
    ASSERT_EQ(player.GetState(), MediaPlayer::kPaused);
    player.calls.clear();

    doubleClick(1);
    EXPECT_EQ(window.ListIndex(), 1);
    // Exactly one call is allowed. A SetFileName before it would mean that the clicked entry had
    // been loaded in place of resuming.
    EXPECT_THAT(player.calls, ElementsAre("Play"));
    EXPECT_EQ(player.fileName, first.toStdString());
}

// --- Adding from outside (media keys, the command line) ---------------------

// The intent takes what a drop takes, spelt in the file system's bytes, and
// plays the first entry it added, as a double-click on it does.
TEST_F(PlaylistTest, AddAndPlayAppendsAsADropDoesAndPlaysTheFirstAdded) {
    fill({"/music/first.mp3"});
    const std::string cafe = "/music/caf\xc3\xa9.mp3";  // the bytes of "café" in UTF-8
    window.AddAndPlay({"/music/no extension", cafe, "/music/b.mp3"});
    ASSERT_EQ(window.playList.count(), 3);
    EXPECT_EQ(window.playList.item(1)->text(), QString::fromUtf8("/music/caf\u00e9.mp3"));
    EXPECT_EQ(window.playList.item(2)->text(), "/music/b.mp3");
    // One entry stood in the list before and "no extension" is left out, so the first one added
    // has index 1, and that is the one to be selected and played.
    EXPECT_EQ(window.ListIndex(), 1);
    EXPECT_THAT(player.calls, ::testing::Contains("SetFileName(" + cafe + ")"));

    player.calls.clear();
    // An empty request and one whose only path has no dot both add nothing. The earlier selection
    // must stay and must not be played again in place of a new entry.
    for (const std::vector<std::string>& nothing :
         {std::vector<std::string>{}, std::vector<std::string>{"/music/Readme"}}) {
        window.AddAndPlay(nothing);
        EXPECT_EQ(window.playList.count(), 3);
        EXPECT_EQ(window.ListIndex(), 1);
    }
    EXPECT_THAT(player.calls, IsEmpty()) << "nothing taken, nothing played";
}

// --- The add window ----------------------------------------------------------

class AddWindowTest : public PlaylistTest {
protected:
    // Gives the add window a small known tree: two empty files and an empty folder "sub", with the
    // process's current directory set to its top. Empty files will do, as these tests add them but
    // never play them.
    void SetUp() override {
        PlaylistTest::SetUp();
        ASSERT_TRUE(tree.isValid());
        // The temporary folder may be reached through a symbolic link. The tests compare paths as
        // text, so the resolved form is used throughout.
        root = QDir(tree.path()).canonicalPath();
        ASSERT_TRUE(QDir(root).mkpath("sub"));
        for (const char* name : {"a.mp3", "b.mp3"}) {
            QFile file(root + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The current directory belongs to the whole process, so it is kept here for TearDown to
        // restore.
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root));
    }
    // Runs before the members are destroyed, so the process has left the tree by the time it is
    // deleted, and later tests don't start inside a missing folder.
    void TearDown() override { QDir::setCurrent(previous); }

    // Demands exactly one match before using it, as an empty result has no front(). The return
    // type is void because the ASSERT macros return without a value.
    static void choose(frmAdd& add, const QString& name) {
        const auto found = add.File1.findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        add.File1.setCurrentItem(found.front());
    }

    QTemporaryDir tree;
    QString root;
    QString previous;
};

TEST_F(AddWindowTest, AddAppendsToThePlaylistWithoutTouchingTheSelection) {
    fill({"/first.mp3"});
    window.SetListIndex(0);
    window.cmdAdd.click();
    frmAdd* add = window.AddWindow();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isVisible());

    choose(*add, "b.mp3");
    add->cmdAdd.click();
    // The second click is deliberate: the file stays chosen after an add, and the playlist accepts
    // the same path twice.
    add->cmdAdd.click();
    EXPECT_EQ(entries(window.playList),
              QStringList({"/first.mp3", root + "/b.mp3", root + "/b.mp3"}));
    EXPECT_EQ(window.ListIndex(), 0);
    EXPECT_THAT(player.calls, IsEmpty());
    EXPECT_TRUE(add->isVisible());  // it stays open for more
}

TEST_F(AddWindowTest, OpenAgainBringsItForwardAsLeftOrAfreshOnceClosed) {
    window.ShowAddWindow();
    frmAdd* add = window.AddWindow();
    ASSERT_NE(add, nullptr);
    // Moves away from the starting folder, so that a window left as it was can be told from one
    // opened afresh, which starts at the root.
    ASSERT_TRUE(add->Dir1.SetPath(root + "/sub"));

    window.ShowAddWindow();  // while open: the same window, where the user left it
    EXPECT_EQ(window.AddWindow(), add);
    EXPECT_EQ(add->Dir1.Path(), root + "/sub");

    // After closing, AddWindow() gives null, so the old pointer must not be used any more; the
    // checks below ask for the window again.
    add->close();
    EXPECT_EQ(window.AddWindow(), nullptr);
    window.ShowAddWindow();  // after closing: afresh at the current directory
    ASSERT_NE(window.AddWindow(), nullptr);
    EXPECT_EQ(window.AddWindow()->Dir1.Path(), root);
    EXPECT_TRUE(window.AddWindow()->isVisible());
}

// --- Volume and balance ------------------------------------------------------

// Drags a slider's thumb through `positions` and lets it go, the way the
// toolkit reports a real drag.
void drag(Slider& slider, std::initializer_list<int> positions) {
    // While the slider counts as held down, position changes are reported as moves of the thumb;
    // clearing the flag reports the release. Setting the value directly would skip both and look
    // like a change made by the program.
    slider.setSliderDown(true);
    for (int p : positions) slider.setSliderPosition(p);
    slider.setSliderDown(false);
}

TEST_F(PlaylistTest, NothingIsSentAtStartUp) {
    window.Load();
    EXPECT_THAT(volumeAndBalanceCalls(), IsEmpty());
    // 0 is the loud end of the volume range from -4000 to 0, and 1 is the middle of the balance
    // positions 0, 1 and 2. Loading sets both sliders without passing their values to the player.
    EXPECT_EQ(window.scrollVolume.value(), 0);
    EXPECT_EQ(window.scrollBalance.value(), 1);
}

TEST_F(PlaylistTest, VolumeDragSendsEveryValueAndTheReleaseNothingMore) {
    // Four positions give four calls. The last one is not an end of the range, so the release adds
    // nothing; a drag to -4000 does add one, as the next test shows.
    drag(window.scrollVolume, {-1, -2, -1000, -2000});
    EXPECT_THAT(volumeAndBalanceCalls(), ElementsAre("SetVolume(-1)", "SetVolume(-2)",
                                                     "SetVolume(-1000)", "SetVolume(-2000)"));
    EXPECT_EQ(window.scrollVolume.value(), -2000);
}

TEST_F(PlaylistTest, VolumeChangeSendsOnlyTheEnds) {
    showWindow();
    using Move = std::function<void(Slider&)>;
    // This is a single step of 1, unlike the arrow keys, which move by 200. It raises a plain
    // change, and a plain change is sent only when it lands on 0 or -4000.
    const Move arrowLeft = [](Slider& s) { s.triggerAction(QAbstractSlider::SliderSingleStepSub); };
    const Move arrowRight = [](Slider& s) {
        s.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    };
    const Move keyLeft = [](Slider& s) { QTest::keyClick(&s, Qt::Key_Left); };
    const Move keyRight = [](Slider& s) { QTest::keyClick(&s, Qt::Key_Right); };
    struct Case {
        const char* name;
        int from;
        Move move;
        std::vector<std::string> sent;
    };
    // A key press or a drag is sent as a move, and the change that follows is sent once more if it
    // ends on -4000. So the key from -3900, cut off at -4000 instead of reaching -4100, sends that
    // value twice, while the one from -4000 to -3800 sends once.
    const Case cases[] = {
        {"arrow from 0 to -1", 0, arrowLeft, {}},
        {"arrow from -1 to 0", -1, arrowRight, {"SetVolume(0)"}},
        {"arrow from -3999 to -4000", -3999, arrowLeft, {"SetVolume(-4000)"}},
        // A key steps 2 dB, heard at once, as a short drag is.
        {"key from -4000 to -3800", -4000, keyRight, {"SetVolume(-3800)"}},
        {"key from -3900 to the end", -3900, keyLeft, {"SetVolume(-4000)", "SetVolume(-4000)"}},
        {"drag to the left end",
         -10,
         [](Slider& s) { drag(s, {-4000}); },
         {"SetVolume(-4000)", "SetVolume(-4000)"}},
        {"drag back to the start",
         -10,
         [](Slider& s) {
             drag(s, {-20, -10});
         },
         {"SetVolume(-20)", "SetVolume(-10)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.scrollVolume.setValue(c.from);
        // Setting the start value is itself a change and can send a call, for example when it
        // lands on an end, so the calls are cleared only afterwards.
        player.calls.clear();
        c.move(window.scrollVolume);
        EXPECT_EQ(volumeAndBalanceCalls(), c.sent);
    }
}

// The sliders are reached as a keyboard user reaches them: Tab from the
// Options button goes to the volume, the balance and the seek bar in turn, and
// the keys then move the slider that has the focus. The volume's arrow and
// page keys step 2 and 10 dB and are heard at once, as a short drag is; on
// the balance and the seek bar a key raises Change only (it does not seek).
TEST_F(PlaylistTest, KeysMoveTheSliderTheTabKeyReached) {
    showWindow();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Tab skips disabled widgets, so the seek bar has to be enabled to be reached. The value 50 of
    // 100 leaves room for a step either way without touching the maximum, which counts as the end
    // of the track.
    window.scrollPos.setEnabled(true);  // as the play command leaves it
    window.scrollPos.SetMaximum(100);
    window.scrollPos.SetValue(50);
    window.cmdOpt.setFocus();
    player.calls.clear();
    struct Step {
        Qt::Key key;
        Slider* focus;  // who has the focus afterwards
        int value;      // that slider's value afterwards
        std::vector<std::string> sent;
    };
    Slider* const volume = &window.scrollVolume;
    Slider* const balance = &window.scrollBalance;
    Slider* const seek = &window.scrollPos;
    // The steps build on each other, each starting from the value the last one left. Page Down
    // takes -200 to -1200, and later -3800 is cut off at -4000 and sent twice. Home and End jump
    // there as plain changes and send once. Balance positions 0, 1 and 2 are sent as -4000, 0 and
    // 4000.
    const Step steps[] = {
        {Qt::Key_Tab, volume, 0, {}},
        {Qt::Key_Left, volume, -200, {"SetVolume(-200)"}},
        {Qt::Key_PageDown, volume, -1200, {"SetVolume(-1200)"}},
        {Qt::Key_End, volume, 0, {"SetVolume(0)"}},
        {Qt::Key_Home, volume, -4000, {"SetVolume(-4000)"}},
        {Qt::Key_Right, volume, -3800, {"SetVolume(-3800)"}},
        {Qt::Key_PageDown, volume, -4000, {"SetVolume(-4000)", "SetVolume(-4000)"}},
        {Qt::Key_Tab, balance, 1, {}},
        {Qt::Key_Left, balance, 0, {"SetBalance(-4000)"}},
        {Qt::Key_End, balance, 2, {"SetBalance(4000)"}},
        {Qt::Key_Left, balance, 1, {"SetBalance(0)"}},
        {Qt::Key_Tab, seek, 50, {}},
        {Qt::Key_Right, seek, 51, {}},  // no seek: only a drag seeks
        {Qt::Key_Left, seek, 50, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QTest::toString(step.key));
        player.calls.clear();
        QTest::keyClick(window.windowHandle(), step.key);
        // Fatal, because the following steps assume this focus and would only produce misleading
        // failures; the message names the widget that has it instead.
        ASSERT_EQ(QApplication::focusWidget(), step.focus)
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : "nothing");
        EXPECT_EQ(step.focus->value(), step.value);
        std::vector<std::string> sent;
        // Calls that begin with "Get" only read the player's state, so they are left out and the
        // comparison covers commands alone.
        for (const std::string& call : player.calls)
            if (!call.starts_with("Get")) sent.push_back(call);
        EXPECT_EQ(sent, step.sent);
    }

    // End brings the seek bar to its maximum: the end of the track, and with
    // an empty playlist the Stop command, which disables the bar; the focus
    // moves on.
    player.calls.clear();
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    EXPECT_EQ(seek->value(), 0);
    EXPECT_FALSE(seek->isEnabled());
    // These calls are compared unfiltered, so both the number of Stop calls and the absence of
    // anything else are fixed.
    EXPECT_THAT(player.calls, ElementsAre("Stop", "Stop"));
    EXPECT_EQ(QApplication::focusWidget(), &window.cmdPrevious);

    // A click takes the focus too, and Shift+Tab goes back.
    QTest::mouseClick(&window.scrollBalance, Qt::LeftButton, {},
                      window.scrollBalance.rect().center());
    EXPECT_EQ(QApplication::focusWidget(), balance);
    // Shift+Tab reaches widgets as Key_Backtab with the Shift modifier, not as Key_Tab.
    QTest::keyClick(window.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), volume);
}

TEST_F(PlaylistTest, MinAndMaxMoveTheVolumeToItsEnds) {
    struct Case {
        const char* name;
        int from;
        Label& label;
        int to;
        std::vector<std::string> sent;
    };
    // A click on a label that leaves the slider where it is sends nothing, while a move by a
    // single unit onto the end does send.
    const Case cases[] = {
        {"Min from the middle", -2000, window.lblMinVolume, -4000, {"SetVolume(-4000)"}},
        {"Min again", -4000, window.lblMinVolume, -4000, {}},
        {"Min one step above the end", -3999, window.lblMinVolume, -4000, {"SetVolume(-4000)"}},
        {"Max from the middle", -2000, window.lblMaxVolume, 0, {"SetVolume(0)"}},
        {"Max again", 0, window.lblMaxVolume, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.scrollVolume.setValue(c.from);
        player.calls.clear();
        QTest::mouseClick(&c.label, Qt::LeftButton);
        EXPECT_EQ(window.scrollVolume.value(), c.to);
        EXPECT_EQ(volumeAndBalanceCalls(), c.sent);
    }
}

TEST_F(PlaylistTest, BalanceSendsOnceItsThumbIsReleased) {
    // The thumb passes 0 on its way, but no SetBalance(-4000) is sent for it: unlike the volume,
    // only the final position counts.
    drag(window.scrollBalance, {0, 2});
    EXPECT_THAT(volumeAndBalanceCalls(), ElementsAre("SetBalance(4000)"));
    player.calls.clear();
    drag(window.scrollBalance, {1, 0, 2});  // released where it started
    EXPECT_THAT(volumeAndBalanceCalls(), IsEmpty());
    EXPECT_EQ(window.scrollBalance.value(), 2);
}

TEST_F(PlaylistTest, BalanceLabelsMoveTheSliderAndSendItsValue) {
    struct Case {
        Label& label;
        int position;
        std::vector<std::string> sent;
    };
    // The slider is not reset between rows, so their order matters. A repeated label finds the
    // slider already in place and sends nothing.
    const Case cases[] = {
        {window.lblBalanceLeft, 0, {"SetBalance(-4000)"}},
        {window.lblBalanceLeft, 0, {}},
        {window.lblBalanceRight, 2, {"SetBalance(4000)"}},
        {window.lblBalanceCenter, 1, {"SetBalance(0)"}},
        {window.lblBalanceCenter, 1, {}},
        {window.lblBalanceRight, 2, {"SetBalance(4000)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.text().toStdString() + " to " + std::to_string(c.position));
        player.calls.clear();
        QTest::mouseClick(&c.label, Qt::LeftButton);
        EXPECT_EQ(window.scrollBalance.value(), c.position);
        EXPECT_EQ(volumeAndBalanceCalls(), c.sent);
    }
}

// --- A long list ---------------------------------------------------------------

TEST_F(PlaylistTest, HoldsAndEditsMoreEntriesThanASixteenBitIndex) {
    // Larger than both 32767 and 65535, so an index kept in 16 bits, signed or not, would point to
    // the wrong entry.
    constexpr int kCount = 100000;
    QStringList paths;
    for (int i = 0; i < kCount; ++i) paths << QStringLiteral("/music/%1.mp3").arg(i);
    const auto data = fileDrop(paths);
    ASSERT_EQ(dragAndDrop(window, *data), Qt::CopyAction);
    ASSERT_EQ(window.playList.count(), kCount);
    EXPECT_EQ(window.playList.item(kCount - 1)->text(), "/music/99999.mp3");

    window.SetListIndex(40000);
    window.cmdRemove.click();
    EXPECT_EQ(window.playList.count(), kCount - 1);
    // Row 40000 now holds what was row 40001. From here on, rows from 40000 up hold the file
    // numbered one higher, and the last row is 99998 with 99999.mp3, which the table below relies
    // on.
    EXPECT_EQ(window.playList.item(40000)->text(), "/music/40001.mp3");

    // Next, Previous and the end of a track around the old 16-bit edge and at
    // the far end: the entry they select is the one that is loaded.
    const auto next = [](frmMain& w) { w.NextCommand(); };
    const auto previous = [](frmMain& w) { w.PreviousCommand(); };
    // Bringing the seek bar to its maximum is what the window takes as the end of a track, so no
    // playback is needed.
    const auto endOfTrack = [](frmMain& w) {
        w.scrollPos.setMaximum(10);
        w.scrollPos.setValue(10);
    };
    struct Case {
        const char* name;
        int from;
        std::function<void(frmMain&)> command;
        int to;
        std::string loaded;  // empty: nothing is loaded
    };
    // Next and Previous wrap around between the last row, kCount - 2 after the removal, and row 0.
    // The end of the last track does not wrap: the selection stays and nothing is loaded.
    const Case cases[] = {
        {"Next across 32767", 32767, next, 32768, "/music/32768.mp3"},
        {"Previous across 32767", 32768, previous, 32767, "/music/32767.mp3"},
        {"Next from the last", kCount - 2, next, 0, "/music/0.mp3"},
        {"Previous from the first", 0, previous, kCount - 2, "/music/99999.mp3"},
        {"end of track across 32767", 32767, endOfTrack, 32768, "/music/32768.mp3"},
        {"end of the last track", kCount - 2, endOfTrack, kCount - 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the fake directly so that each row starts from the same state and none inherits a
        // track from the row before; the call this records is cleared below.
        player.Stop();
        window.SetListIndex(c.from);
        player.calls.clear();
        c.command(window);
        EXPECT_EQ(window.ListIndex(), c.to);
        // Looks for the first load only, as the commands may make other player calls too. If none
        // is found, the comparison uses an empty string, which matches the row that expects no
        // load.
        const auto load =
            std::find_if(player.calls.begin(), player.calls.end(),
                         [](const std::string& call) { return call.starts_with("SetFileName"); });
        EXPECT_EQ(load == player.calls.end() ? "" : *load,
                  c.loaded.empty() ? "" : "SetFileName(" + c.loaded + ")");
    }

    window.cmdClear.click();
    EXPECT_EQ(window.playList.count(), 0);
}

}  // namespace
}  // namespace vesk
