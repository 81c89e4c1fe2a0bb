/*
 * Claims a name on the session bus or finds it taken, and carries file lists from a later launch
 * to the process holding it. The constructor settles which side this process is on: otherRunning_
 * lets HandOver make its blocking call, while an owner receives Open and Activate. Requests
 * arriving before Serve sets window_ wait in pending_ and activatePending_, which Serve then
 * empties.
 */
#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "PlayerName.h"
#include "frmMain.h"

namespace vesk {

namespace {

const QString kName = QLatin1String(playername::kName);
const QString kPath = QLatin1String(playername::kPath);
const QString kInterface = QLatin1String(playername::kInterface);
using playername::kAnswerMs;

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus) : bus_(std::move(bus)) {
    qDBusRegisterMetaType<QByteArrayList>();
    if (!bus_.isConnected() || !bus_.interface()) return;
    // The object first, so that a launch that finds the name finds it too.
    if (!bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) return;
    // Without queueing, a taken name is reported at once instead of leaving this process in line
    // to inherit it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(kName, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply leaves both flags false, so HandOver then refuses too.
    owner_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    otherRunning_ =
        reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered;
    if (!owner_) bus_.unregisterObject(kPath);
}

SingleInstance::~SingleInstance() {
    if (owner_) {
        bus_.unregisterObject(kPath);
        bus_.interface()->unregisterService(kName);
    }
}

bool SingleInstance::HandOver(const std::vector<std::string>& files) {
    if (!otherRunning_) return false;
    QDBusMessage call;
    if (files.empty()) {
        call = QDBusMessage::createMethodCall(kName, kPath, kInterface, QStringLiteral("Activate"));
    } else {
        QByteArrayList paths;
        // Raw bytes, because a D-Bus string must be UTF-8 and a file name need not be.
        for (const std::string& file : files) paths << QByteArray::fromStdString(file);
        call = QDBusMessage::createMethodCall(kName, kPath, kInterface, QStringLiteral("Open"));
        call << QVariant::fromValue(paths);
    }
    // A timeout or an error reply comes back as an ErrorMessage, hence false.
    return bus_.call(call, QDBus::Block, kAnswerMs).type() == QDBusMessage::ReplyMessage;
}

// The window is not owned and must outlive the calls that reach it.
void SingleInstance::Serve(frmMain& window) {
    window_ = &window;
    // One AddAndPlay per stored Open, in arrival order: two launches' lists stay two calls.
    for (const auto& files : pending_) window.AddAndPlay(files);
    pending_.clear();
    if (activatePending_) window.Restore();
    activatePending_ = false;
}

void SingleInstance::Open(const QByteArrayList& paths) {
    std::vector<std::string> files;
    for (const QByteArray& path : paths) files.push_back(path.toStdString());
    if (!window_) {
        pending_.push_back(std::move(files));
        return;
    }
    // After the answer has gone: the launch that sent the files ends without
    // waiting for the track to load.
    QMetaObject::invokeMethod(
        this, [this, files = std::move(files)] { window_->AddAndPlay(files); },
        Qt::QueuedConnection);
}

void SingleInstance::Activate() {
    if (!window_) {
        // A flag, so repeated early calls end in one Restore.
        activatePending_ = true;
        return;
    }
    window_->Restore();
}

}  // namespace vesk
