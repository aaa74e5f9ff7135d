#pragma once

#include <QString>

class QDBusConnection;
class QDBusMessage;

namespace mp3skelno {

// Whether the call `message`, received on `bus`, comes from the user running this program. A
// session bus belongs to one user, but a bus can be opened to others, and the program's bus
// services make it read and play files: every one of them asks this before acting.
bool CalledByThisUser(const QDBusConnection& bus, const QDBusMessage& message);

// The error text the services answer other users with.
QString NotThisUserText();

}  // namespace mp3skelno
