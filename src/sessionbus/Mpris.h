#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "MprisCalls.h"

namespace vesk {

class frmMain;
class MprisPlayer;

// Whether the session has a bus: an address in the environment (but the
// "disabled:" that says there is none), or the user's bus socket.
bool SessionBusKnown();

// The session bus, or a connection that is not connected when there is
// plainly none.
QDBusConnection SessionBusIfAny();

// Media keys and the desktop's media widgets: an MPRIS 2 service on the
// session bus (name org.mpris.MediaPlayer2.vesk, object
// /org/mpris/MediaPlayer2) over the player window's own commands. It adds a
// way in; every method runs the command the matching button runs.
//
// Changes are not polled for: the service looks again after each event the
// window tells of (a command has ended, the track or the volume changed, the
// position tick ran, a seek) and after its own methods, and emits
// PropertiesChanged for what differs. The look is made once the event
// has run to its end, so a command that changes several things at once
// reports them together, with their final values.
class Mpris : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_DISABLE_COPY(Mpris)

public:
    // Registers on the session bus. Without one (a CI machine, a bare
    // console) it does nothing, silently, and the player works without it.
    explicit Mpris(frmMain& window);
    // The same on a given connection (tests use a private bus).
    Mpris(frmMain& window, QDBusConnection bus);
    ~Mpris() override;

    // The bus name it holds, empty when not registered.
    QString ServiceName() const { return serviceName_; }

    // Volume: the volume slider's hundredths of a decibel (between the media
    // player's kVolumeQuietest and kVolumeFull) and
    // the linear gain 0.0 ... 1.0 that media widgets show.
    static double GainFromSlider(int value);
    static int SliderFromGain(double gain);

    // What the Player interface reports.
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    qlonglong PositionMicroseconds() const;
    double Volume() const;
    bool CanSeek() const;

    // What the methods do. Raise, Quit and the volume act at once; the others
    // wait in a queue that runs when the event loop next turns, or a little
    // later right after a run (see Mpris.cpp), and runs as one: their outcome
    // is that of each call in turn, with one load at most.
    void Raise();
    void Quit();
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offsetMicroseconds);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds);
    // Adds a local MP3 file at the end of the playlist, as dropping it there
    // does, and plays it, as a double-click on it does. False, at once, when
    // the file is not taken (not a local file, not there).
    bool OpenUri(const QString& uri);
    void SetVolume(double gain);

    // Looks for changes once the current event has run to its end.
    void LookSoon();
    // Whether calls wait in the queue to run.
    bool HasQueued() const { return !queued_.empty() || running_; }

    // The most calls that wait at a time.
    static constexpr std::size_t kMostQueued = 4096;

private:
    void Watch();
    void Look();
    template <typename Command>
    void Run(Command&& command);
    void Queue(QueuedCall call);
    void RunQueued();
    PlayerStand Stand() const;
    void Carry(const CallPlan& plan);
    void EmitChanged(const QString& interface, const QVariantMap& changed);

    frmMain& w_;
    QDBusConnection bus_;
    QString serviceName_;
    MprisPlayer* player_ = nullptr;  // owned as a child
    QTimer lookSoon_;                // single shot, 0 ms: after the event that started it
    bool seeked_ = false;
    std::vector<QueuedCall> queued_;
    QTimer runQueued_;  // single shot
    bool running_ = false;
    bool warning_ = false;  // the warning of a play command with nothing selected is up
    QElapsedTimer sinceRun_;
    static constexpr int kRunSpacingMs = 100;
    // The identity of the current track and what was last reported.
    mutable QString trackKey_;
    mutable int trackNumber_ = 0;
    mutable QString albumPath_, album_;
    // What the last track's metadata was made of, and what it gave.
    struct MetadataOf {
        std::string path;
        double duration;
        QString title, artist;
        bool operator==(const MetadataOf&) const = default;
    };
    mutable std::optional<MetadataOf> metadataOf_;
    mutable QVariantMap metadata_;
    QString lastStatus_;
    QVariantMap lastMetadata_;
    double lastVolume_ = -1;
    bool lastCanSeek_ = false;
};

// org.mpris.MediaPlayer2
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_DISABLE_COPY(MprisRoot)
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ Fullscreen)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRoot(Mpris& service);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool CanSetFullscreen() const { return false; }
    bool Fullscreen() const { return false; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Vesk"); }
    QString DesktopEntry() const { return QStringLiteral("org.vesk.Vesk"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const { return {QStringLiteral("audio/mpeg")}; }

public slots:
    void Raise() { service_.Raise(); }
    void Quit() { service_.Quit(); }

private:
    Mpris& service_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_DISABLE_COPY(MprisPlayer)
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisPlayer(Mpris& service);

    QString PlaybackStatus() const { return service_.PlaybackStatus(); }
    double Rate() const { return 1.0; }
    void SetRate(double) {}  // one rate only
    QVariantMap Metadata() const { return service_.Metadata(); }
    double Volume() const { return service_.Volume(); }
    void SetVolume(double gain) { service_.SetVolume(gain); }
    qlonglong Position() const { return service_.PositionMicroseconds(); }
    bool CanSeek() const { return service_.CanSeek(); }
    bool CanControl() const { return true; }

public slots:
    void Play() { service_.Play(); }
    void Pause() { service_.Pause(); }
    void PlayPause() { service_.PlayPause(); }
    void Stop() { service_.Stop(); }
    void Next() { service_.Next(); }
    void Previous() { service_.Previous(); }
    void Seek(qlonglong offset) { service_.Seek(offset); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        service_.SetPosition(trackId, position);
    }
    void OpenUri(const QString& uri) { service_.OpenUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    Mpris& service_;
};

}  // namespace vesk
