/*
 * Compares the user id the bus reports for a call's sender with this process's own.
 */
#include "desktop/session_caller.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace mp3skelno {

bool CalledByThisUser(const QDBusConnection& bus, const QDBusMessage& message) {
    if (bus.interface() == nullptr) {
        return false;
    }
    const QDBusReply<uint> caller_uid = bus.interface()->serviceUid(message.service());
    // A failed lookup, as when the caller has left the bus already, counts as another user.
    return caller_uid.isValid() && caller_uid.value() == static_cast<uint>(getuid());
}

QString NotThisUserText() {
    return QStringLiteral("Not the session's user");
}

}  // namespace mp3skelno
