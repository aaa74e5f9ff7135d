/*
 * Lets a second start of the program pass its paths over the session bus to the one already
 * running. The running side takes the bus name, exports Open, checks the caller and then the
 * paths, and emits OpenRequested from a zero timer tied to the object. The starting side builds
 * the matching call and blocks until a reply, an error or the timeout. Both sides register the
 * path list type with Qt's D-Bus layer before they use it.
 */
#include "instance/instance_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QTimer>

#include "desktop/session_caller.h"
#include "metadata/file_uri.h"

namespace mp3skelno {
namespace {

// A running window answers at once (the opening itself happens later); a holder that does not
// answer within this is taken as hung, and the new start opens a window of its own.
constexpr int kHandOverTimeoutMs = 5000;

void RegisterPathListType() {
    qDBusRegisterMetaType<QByteArrayList>();
}

}  // namespace

const QString TInstanceService::kServiceName = QStringLiteral("org.mp3skelno.Skelno");
const QString TInstanceService::kObjectPath = QStringLiteral("/org/mp3skelno/Skelno");
const QString TInstanceService::kInterface = QStringLiteral("org.mp3skelno.Skelno");

TInstanceService::TInstanceService(QDBusConnection bus) : bus_(std::move(bus)) {
    RegisterPathListType();
}

TInstanceService::~TInstanceService() {
    if (registered_) {
        bus_.unregisterObject(kObjectPath);
        bus_.unregisterService(kServiceName);
    }
}

bool TInstanceService::Register() {
    if (!bus_.isConnected() || bus_.interface() == nullptr) {
        return false;
    }
    // Without queueing, a name already held is refused at once instead of being granted later,
    // when its holder leaves; disallowing replacement keeps another program from taking it over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        return false;
    }
    if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        // A name held with no object behind it would draw hand-overs that can only fail.
        bus_.unregisterService(kServiceName);
        return false;
    }
    registered_ = true;
    return true;
}

void TInstanceService::Open(const QByteArrayList& paths) {
    // A direct C++ call carries no D-Bus message, so there is no sender to check or answer.
    if (!calledFromDBus()) {
        return;
    }
    if (!CalledByThisUser(connection(), message())) {
        sendErrorReply(QDBusError::AccessDenied, NotThisUserText());
        return;
    }
    std::vector<std::string> request;
    request.reserve(static_cast<std::size_t>(paths.size()));
    // One bad path refuses the whole request, since the signal is scheduled only after the loop;
    // an empty list passes and is emitted as an empty request.
    for (const QByteArray& path : paths) {
        if (path.isEmpty() || path.front() != '/' || path.contains('\0') ||
            PathTooLong(
                std::string_view(path.constData(), static_cast<std::size_t>(path.size())))) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Paths must be absolute, hold no NUL byte and be "
                                          "shorter than the system's limit"));
            return;
        }
        request.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    // The reply goes out when this returns; the request is taken up from the event loop after.
    QTimer::singleShot(0, this,
                       [this, request = std::move(request)] { emit OpenRequested(request); });
}

bool HandOverToRunningInstance(const QDBusConnection& bus, const std::vector<std::string>& paths) {
    if (!bus.isConnected()) {
        return false;
    }
    RegisterPathListType();
    QByteArrayList list;
    list.reserve(static_cast<qsizetype>(paths.size()));
    for (const std::string& path : paths) {
        list.append(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        TInstanceService::kServiceName, TInstanceService::kObjectPath, TInstanceService::kInterface,
        QStringLiteral("Open"));
    call << QVariant::fromValue(list);
    // Without auto-start: a bus that could start some other program under this name must not.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    // An error reply, such as a refusal by Open, gives false just as a timeout does.
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace mp3skelno
