#include "HandOver.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "PlayerName.h"

namespace vesk {

namespace {

using playername::kAnswerMs;
using playername::kInterface;
using playername::kName;
using playername::kPath;

// The session bus's address, as SessionBusIfAny() finds the bus: the
// environment's, or the user's bus socket in XDG_RUNTIME_DIR. Empty: no bus.
// libdbus's own search is not used, since it may start a bus (autolaunch).
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0) return {};
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped) return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

struct ConnectionClose {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class Error {
public:
    Error() { dbus_error_init(&error_); }
    ~Error() { dbus_error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &error_; }
    bool Is(const char* name) const { return dbus_error_has_name(&error_, name); }

private:
    DBusError error_;
};

// Open's one argument, the paths' exact bytes: "aay", as Qt sends a QByteArrayList.
bool AppendPaths(DBusMessage* call, const std::vector<std::string>& files) {
    DBusMessageIter args, list;
    dbus_message_iter_init_append(call, &args);
    if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "ay", &list)) return false;
    for (const std::string& file : files) {
        DBusMessageIter bytes;
        const unsigned char* data = reinterpret_cast<const unsigned char*>(file.data());
        if (!dbus_message_iter_open_container(&list, DBUS_TYPE_ARRAY, "y", &bytes) ||
            !dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                                  static_cast<int>(file.size())) ||
            !dbus_message_iter_close_container(&list, &bytes)) {
            dbus_message_iter_abandon_container(&args, &list);
            return false;
        }
    }
    return dbus_message_iter_close_container(&args, &list);
}

// A private connection to the session bus, registered; none when there is no
// bus. Nothing of it outlives the call it is made for, and Qt's own
// connection, should this launch become the player, is a fresh one.
Connection SessionBus() {
    const std::string address = SessionBusAddress();
    if (address.empty()) return nullptr;
    Error error;
    Connection bus(dbus_connection_open_private(address.c_str(), error.get()));
    if (!bus) return nullptr;
    dbus_connection_set_exit_on_disconnect(bus.get(), false);
    if (!dbus_bus_register(bus.get(), error.get())) return nullptr;
    return bus;
}

// Sends the call and waits for its answer. No player is started for the
// name it goes to: without one, there is none.
HandOverResult Send(DBusConnection* bus, DBusMessage* call) {
    dbus_message_set_auto_start(call, false);
    Error error;
    Message reply(dbus_connection_send_with_reply_and_block(bus, call, kAnswerMs, error.get()));
    if (reply) return HandOverResult::kHandedOver;
    if (error.Is(DBUS_ERROR_SERVICE_UNKNOWN) || error.Is(DBUS_ERROR_NAME_HAS_NO_OWNER))
        return HandOverResult::kNoPlayer;
    return HandOverResult::kNoAnswer;
}

}  // namespace

HandOverResult HandOverToRunningPlayer(const std::vector<std::string>& files) {
    const Connection bus = SessionBus();
    if (!bus) return HandOverResult::kNoPlayer;
    Message call(dbus_message_new_method_call(kName, kPath, kInterface,
                                              files.empty() ? "Activate" : "Open"));
    if (!call || (!files.empty() && !AppendPaths(call.get(), files)))
        return HandOverResult::kNoPlayer;
    // Without a player holding the name this launch is the player.
    return Send(bus.get(), call.get());
}

HandOverResult SendToRunningPlayer(const char* method) {
    const Connection bus = SessionBus();
    if (!bus) return HandOverResult::kNoPlayer;
    Message call(dbus_message_new_method_call(playername::kMediaName, playername::kMediaPath,
                                              playername::kMediaPlayerInterface, method));
    if (!call) return HandOverResult::kNoPlayer;
    return Send(bus.get(), call.get());
}

int TellRunningPlayer(const char* method) {
    switch (SendToRunningPlayer(method)) {
        case HandOverResult::kHandedOver:
            return 0;
        case HandOverResult::kNoPlayer:
            std::fprintf(stderr, "vesk: no player is running in this session\n");
            return 1;
        case HandOverResult::kNoAnswer:
            break;
    }
    std::fprintf(stderr, "vesk: the running player did not take the command\n");
    return 1;
}

}  // namespace vesk
