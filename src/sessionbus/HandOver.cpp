#include "HandOver.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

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

}  // namespace

HandOverResult HandOverToRunningPlayer(const std::vector<std::string>& files) {
    const std::string address = SessionBusAddress();
    if (address.empty()) return HandOverResult::kNoPlayer;
    Error error;
    // A private connection: nothing of it outlives this call, and Qt's own
    // connection, should this launch become the player, is a fresh one.
    Connection bus(dbus_connection_open_private(address.c_str(), error.get()));
    if (!bus) return HandOverResult::kNoPlayer;
    dbus_connection_set_exit_on_disconnect(bus.get(), false);
    if (!dbus_bus_register(bus.get(), error.get())) return HandOverResult::kNoPlayer;

    Message call(dbus_message_new_method_call(kName, kPath, kInterface,
                                              files.empty() ? "Activate" : "Open"));
    if (!call || (!files.empty() && !AppendPaths(call.get(), files)))
        return HandOverResult::kNoPlayer;
    // No player is started for the name: without one this launch is the player.
    dbus_message_set_auto_start(call.get(), false);
    Message reply(
        dbus_connection_send_with_reply_and_block(bus.get(), call.get(), kAnswerMs, error.get()));
    if (reply) return HandOverResult::kHandedOver;
    if (error.Is(DBUS_ERROR_SERVICE_UNKNOWN) || error.Is(DBUS_ERROR_NAME_HAS_NO_OWNER))
        return HandOverResult::kNoPlayer;
    return HandOverResult::kNoAnswer;
}

}  // namespace vesk
