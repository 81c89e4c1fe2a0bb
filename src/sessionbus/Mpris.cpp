#include "Mpris.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "PlayerName.h"
#include "PlaylistPaths.h"
#include "TrackFacts.h"
#include "frmMain.h"

namespace vesk {

namespace {

const QString kObjectPath = QLatin1String(playername::kMediaPath);
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QLatin1String(playername::kMediaPlayerInterface);
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

}  // namespace

bool SessionBusKnown() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) return address != "disabled:";
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Asking the bus library to find a bus that is not there costs a failed
// attempt (and memory it never frees) for nothing.
QDBusConnection SessionBusIfAny() {
    if (!SessionBusKnown()) return QDBusConnection(QStringLiteral("vesk-no-session-bus"));
    return QDBusConnection::sessionBus();
}

namespace {

QueuedCall Call(QueuedCall::Kind kind) {
    QueuedCall call;
    call.kind = kind;
    return call;
}

}  // namespace

Mpris::Mpris(frmMain& window) : Mpris(window, SessionBusIfAny()) {}

Mpris::Mpris(frmMain& window, QDBusConnection bus) : w_(window), bus_(std::move(bus)) {
    lookSoon_.setSingleShot(true);
    lookSoon_.setInterval(0);
    connect(&lookSoon_, &QTimer::timeout, this, &Mpris::Look);
    runQueued_.setSingleShot(true);
    connect(&runQueued_, &QTimer::timeout, this, &Mpris::RunQueued);
    Watch();
    if (!bus_.isConnected()) return;  // no session bus: the player goes on without

    new MprisRoot(*this);  // adaptors are owned by this object, their parent
    player_ = new MprisPlayer(*this);
    if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return;
    // A second player running at the same time takes a name of its own, as
    // the media-player naming rules ask.
    QString name = QLatin1String(playername::kMediaName);
    if (!bus_.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus_.registerService(name)) {
            bus_.unregisterObject(kObjectPath);
            return;
        }
    }
    serviceName_ = name;
    // What is reported from now on is measured against the state at start.
    lastStatus_ = PlaybackStatus();
    lastMetadata_ = Metadata();
    lastVolume_ = Volume();
    lastCanSeek_ = CanSeek();
}

Mpris::~Mpris() {
    if (serviceName_.isEmpty()) return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(kObjectPath);
}

void Mpris::Watch() {
    // What the window tells after its commands, the tick and the volume;
    // whatever control or route ran the command.
    connect(&w_, &frmMain::trackChanged, this, &Mpris::LookSoon);
    connect(&w_, &frmMain::playbackStateChanged, this, &Mpris::LookSoon);
    connect(&w_, &frmMain::positionChanged, this, &Mpris::LookSoon);
    connect(&w_, &frmMain::volumeChanged, this, &Mpris::LookSoon);
    connect(&w_, &frmMain::seeked, this, [this] {
        seeked_ = true;
        LookSoon();
    });
}

void Mpris::LookSoon() {
    if (!serviceName_.isEmpty() && !lookSoon_.isActive()) lookSoon_.start();
}

void Mpris::Look() {
    QVariantMap changed;
    if (const QString status = PlaybackStatus(); status != lastStatus_) {
        lastStatus_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (const QVariantMap metadata = Metadata(); metadata != lastMetadata_) {
        lastMetadata_ = metadata;
        changed.insert(QStringLiteral("Metadata"), metadata);
    }
    if (const double volume = Volume(); volume != lastVolume_) {
        lastVolume_ = volume;
        changed.insert(QStringLiteral("Volume"), volume);
    }
    if (const bool canSeek = CanSeek(); canSeek != lastCanSeek_) {
        lastCanSeek_ = canSeek;
        changed.insert(QStringLiteral("CanSeek"), canSeek);
    }
    if (!changed.isEmpty()) EmitChanged(kPlayerInterface, changed);
    if (seeked_) {
        seeked_ = false;
        if (player_) emit player_->Seeked(PositionMicroseconds());
    }
}

void Mpris::EmitChanged(const QString& interface, const QVariantMap& changed) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    bus_.send(signal);
}

double Mpris::GainFromSlider(int value) {
    return GainFromHundredthsDb(
        std::clamp(value, MediaPlayer::kVolumeQuietest, MediaPlayer::kVolumeFull));
}

int Mpris::SliderFromGain(double gain) {
    if (!(gain > 0)) return MediaPlayer::kVolumeQuietest;  // 0, negative, NaN: as quiet as it goes
    if (gain >= 1) return MediaPlayer::kVolumeFull;
    const double value = std::round(HundredthsDbFromGain(gain));
    return value < MediaPlayer::kVolumeQuietest ? MediaPlayer::kVolumeQuietest
                                                : static_cast<int>(value);
}

QString Mpris::PlaybackStatus() const {
    const int state = w_.PlaybackState();
    if (state == MediaPlayer::kPlaying) return QStringLiteral("Playing");
    if (state == MediaPlayer::kPaused) return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QVariantMap Mpris::Metadata() const {
    const int state = w_.PlaybackState();
    const std::string path = w_.CurrentFile();
    const double duration = w_.Duration();
    if (path.empty() || state == MediaPlayer::kNothingOpen)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};

    // The tick asks every second while a track plays: the map is made again
    // only when what it is made of has changed.
    MetadataOf of{path, duration, w_.lblSongName, w_.lblArtist};
    if (of == metadataOf_) return metadata_;
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    const QString title = of.title;
    const QString artist = of.artist;
    // A new id for each new track, so a widget can tell a track from the next.
    const QString key = file + QChar(0) + title + QChar(0) + artist;
    if (key != trackKey_) {
        trackKey_ = key;
        ++trackNumber_;
    }
    // The album is in the tag only; the window shows it nowhere but in the
    // editable tag window, so it is read from the file, once a file.
    if (file != albumPath_) {
        albumPath_ = file;
        TrackFile track(path);  // one open for both tags
        const TagInfo tag = track.ID3Tag();
        std::optional<TagInfo> texts;
        if (tag.status.empty())  // a cut ID3v1 copy gives way, as in the window
            texts = tag.filled ? WholeTexts(tag, track.OtherTag()) : tag;
        else if (tag.status == kStatusTooShort || tag.status == kStatusNoTag)
            texts = track.OtherTag();  // where the play command took the title from
        album_ = texts ? QString::fromStdString(texts->album) : QString();
    }

    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(
                 QDBusObjectPath(QStringLiteral("/org/vesk/Track/%1").arg(trackNumber_))));
    if (std::isfinite(duration) && duration > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(duration * 1e6)));
    // From the path's bytes: a name that is no UTF-8 is percent-encoded byte
    // for byte, so the address names the very file.
    m.insert(
        QStringLiteral("xesam:url"),
        QString::fromLatin1("file://" + QByteArray::fromStdString(path).toPercentEncoding("/")));
    m.insert(QStringLiteral("xesam:title"),
             title.isEmpty() ? QFileInfo(file).completeBaseName() : title);
    if (!artist.isEmpty()) m.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (!album_.isEmpty()) m.insert(QStringLiteral("xesam:album"), album_);
    metadataOf_ = std::move(of);
    metadata_ = m;
    return m;
}

qlonglong Mpris::PositionMicroseconds() const {
    const double position = w_.Position();
    return std::isfinite(position) && position > 0 ? std::llround(position * 1e6) : 0;
}

double Mpris::Volume() const { return GainFromSlider(w_.Volume()); }

bool Mpris::CanSeek() const { return w_.CanSeek(); }

// Each method runs a command of the window; a failure of the media player
// control there must not reach the bus's dispatch, and what changed is
// reported afterwards.
template <typename Command>
void Mpris::Run(Command&& command) {
    try {
        command();
    } catch (const std::exception&) {
    }
    LookSoon();
}

void Mpris::Raise() {
    Run([this] { w_.Restore(); });
}

void Mpris::Quit() {
    // After the reply has gone: the exit leaves the event loop at once.
    QTimer::singleShot(0, &w_, [this] { w_.ExitCommand(); });
}

// Play, Pause, Stop, Next, Previous, OpenUri and seeking wait in a queue
// that runs once the calls already delivered have been taken in: a client
// that sends faster than tracks load (media keys held down, a script) gets
// the outcome of all its calls, with only the last load run, and the window
// stays free for its user meanwhile. Reads and the volume are answered at
// once.
void Mpris::Play() { Queue(Call(QueuedCall::kPlay)); }

void Mpris::Pause() { Queue(Call(QueuedCall::kPause)); }

void Mpris::PlayPause() { Queue(Call(QueuedCall::kPlayPause)); }

void Mpris::Stop() { Queue(Call(QueuedCall::kStop)); }

void Mpris::Next() { Queue(Call(QueuedCall::kNext)); }

void Mpris::Previous() { Queue(Call(QueuedCall::kPrevious)); }

void Mpris::Seek(qlonglong offsetMicroseconds) {
    QueuedCall call = Call(QueuedCall::kSeek);
    call.microseconds = offsetMicroseconds;
    Queue(std::move(call));
}

void Mpris::SetPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds) {
    QueuedCall call = Call(QueuedCall::kSetPosition);
    call.trackId = trackId.path().toStdString();
    call.microseconds = positionMicroseconds;
    Queue(std::move(call));
}

void Mpris::Queue(QueuedCall call) {
    if (queued_.size() >= kMostQueued) {
        // Only a player held up for long (its warning box left open under a
        // flood) gets here; what comes beyond the bound is refused.
        if (calledFromDBus() && message().isReplyRequired())
            sendErrorReply(QDBusError::LimitsExceeded,
                           QStringLiteral("Too many calls are waiting to run"));
        return;
    }
    call.duringWarning = warning_;
    queued_.push_back(std::move(call));
    if (!running_ && !runQueued_.isActive()) {
        // A run follows the one before only after a little while: a flood
        // then costs the window and the engine a few changes a second, not
        // all of their time, and a lone call still runs at once.
        const qint64 since = sinceRun_.isValid() ? sinceRun_.elapsed() : kRunSpacingMs;
        runQueued_.start(static_cast<int>(std::max<qint64>(0, kRunSpacingMs - since)));
    }
}

void Mpris::RunQueued() {
    if (running_) return;
    running_ = true;
    std::vector<QueuedCall> calls;
    calls.swap(queued_);
    std::size_t from = 0;
    while (from < calls.size()) {
        const CallPlan plan = PlanCalls(Stand(), calls, from);
        Run([&] { Carry(plan); });
        from = plan.end;
        if (!plan.warns) break;
        // The play command with nothing selected, for its warning. The calls
        // after it in this run are answered by that one warning, as are
        // those that come while it is up.
        warning_ = true;
        Run([this] { w_.PlayCommand(); });
        warning_ = false;
        for (std::size_t i = ++from; i < calls.size(); ++i) calls[i].duringWarning = true;
    }
    running_ = false;
    sinceRun_.start();
    // Those that came while this ran (inside the warning's own event loop).
    if (!queued_.empty() && !runQueued_.isActive()) runQueued_.start(kRunSpacingMs);
}

PlayerStand Mpris::Stand() const {
    PlayerStand stand;
    const int state = w_.PlaybackState();
    stand.status = state == MediaPlayer::kPlaying  ? PlayerStand::kPlaying
                   : state == MediaPlayer::kPaused ? PlayerStand::kPaused
                                                   : PlayerStand::kStopped;
    stand.selected = w_.ListIndex();
    stand.entries = w_.ListCount();
    return stand;
}

void Mpris::Carry(const CallPlan& plan) {
    const PlayerStand stand = Stand();
    if (!plan.added.empty()) w_.AddToPlaylist(plan.added);
    if (plan.load) {
        if (plan.stopFirst)
            w_.StopCommand();
        else if (plan.resumeFirst)
            w_.PauseCommand();
        w_.SetListIndex(*plan.load);
        w_.PlayCommand();
        if (plan.status == PlayerStand::kPaused) w_.PauseCommand();
        if (plan.stopLast) w_.StopCommand();
    } else if (plan.stopLast) {
        w_.StopCommand();
    } else if (plan.status != stand.status) {
        w_.PauseCommand();  // pauses or resumes: the calls only toggled
    }
    if (w_.ListIndex() != plan.selected) w_.SetListIndex(plan.selected);

    // The seeks, each from where the one before led, as the seek bar allows;
    // one move of the control for the lot.
    if (plan.seeks.empty() || !CanSeek()) return;
    const double duration = w_.Duration();
    const QVariantMap metadata = Metadata();
    const QString current =
        metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    const qlonglong length = metadata.value(QStringLiteral("mpris:length")).toLongLong();
    double target = w_.Position();
    bool moved = false;
    for (const QueuedCall& seek : plan.seeks) {
        if (seek.kind == QueuedCall::kSeek) {
            // Never before the start or beyond the end, where the end-of-track
            // rule then takes over at the next tick.
            target += seek.microseconds / 1e6;
            if (std::isfinite(duration) && duration > 0 && target > duration) target = duration;
            if (!(target > 0)) target = 0;
            moved = true;
        } else if (QString::fromStdString(seek.trackId) == current && seek.microseconds >= 0 &&
                   !(length > 0 && seek.microseconds > length)) {
            // A position for a track that is no longer current is stale: ignored.
            target = seek.microseconds / 1e6;
            moved = true;
        }
    }
    if (moved) w_.SeekTo(target);
}

bool Mpris::OpenUri(const QString& uri) {
    // A local path has at most PATH_MAX bytes, each at most three characters in a
    // URI: anything longer names no file, and parsing it (or echoing it in the
    // error) would hold the window for a while.
    constexpr qsizetype kLongestUri = 16 + 3 * PATH_MAX;
    if (uri.size() > kLongestUri) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("A URI of %1 characters names no file").arg(uri.size()));
        return false;
    }
    // The path as bytes: a percent-encoded name that is no UTF-8 names its
    // file, and file://localhost/ is this machine.
    const std::optional<std::string> path = LocalPathOfUrl(QUrl(uri));
    struct stat st;
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !frmMain::TakesDroppedPath(*path)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Not a local file that can be played: %1").arg(uri));
        return false;
    }
    QueuedCall call = Call(QueuedCall::kOpen);
    call.path = *path;
    Queue(std::move(call));
    return true;
}

void Mpris::SetVolume(double gain) {
    const int value = SliderFromGain(gain);
    Run([&] { w_.SetVolume(value); });
}

MprisRoot::MprisRoot(Mpris& service) : QDBusAbstractAdaptor(&service), service_(service) {}

MprisPlayer::MprisPlayer(Mpris& service) : QDBusAbstractAdaptor(&service), service_(service) {}

}  // namespace vesk
