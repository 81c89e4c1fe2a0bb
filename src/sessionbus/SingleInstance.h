#pragma once

#include <QByteArrayList>
#include <QDBusConnection>
#include <QObject>
#include <string>
#include <vector>

namespace vesk {

class frmMain;

// One player per session. The first launch takes the bus name
// org.vesk.Vesk on the session bus and answers later launches there; a later
// launch finds the name taken, hands its files to that player (appended, the
// first played) or, without files, brings its window back, and ends.
// Taking the name is what decides, so two launches at the same moment cannot
// both become the player. Without a session bus every launch is a player.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vesk.Vesk")
    Q_DISABLE_COPY(SingleInstance)

public:
    explicit SingleInstance(QDBusConnection bus);
    ~SingleInstance() override;

    // Whether another player of this session holds the name.
    bool OtherIsRunning() const { return otherRunning_; }

    // Hands the files (none: bring the window back) to the running player.
    // False when it did not answer; this launch then plays them itself.
    bool HandOver(const std::vector<std::string>& files);

    // From now on files handed over go to this window; those that came
    // before it had loaded are taken now.
    void Serve(frmMain& window);

public slots:
    // What a later launch calls: exact bytes of each path.
    Q_SCRIPTABLE void Open(const QByteArrayList& paths);
    Q_SCRIPTABLE void Activate();

private:
    QDBusConnection bus_;
    bool owner_ = false;
    bool otherRunning_ = false;
    frmMain* window_ = nullptr;
    std::vector<std::vector<std::string>> pending_;
    bool activatePending_ = false;
};

}  // namespace vesk
