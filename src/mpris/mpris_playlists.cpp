/*
 * Converts the shelf's playlists to the values that go over the bus, and back. The stream
 * operators give QtDBus the wire layout, and RegisterPlaylistTypes must run before such values are
 * sent. PlaylistObjectPath and PlaylistIdOfPath are inverses for ids from zero up, so a path
 * handed out by ListPlaylists leads back to its playlist.
 */
#include "mpris/mpris_playlists.h"

#include <QDBusMetaType>
#include <algorithm>

#include "library/search/collation.h"

namespace mp3skelno {
namespace {

const char kPlaylistPathPrefix[] = "/org/mp3skelno/playlist/p";
const char kAlphabetical[] = "Alphabetical";
const char kUserDefined[] = "UserDefined";

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const TMprisPlaylist& playlist) {
    argument.beginStructure();
    // The order of the fields is the wire format: the reading operator below must take them in the
    // same order.
    argument << playlist.id << playlist.name << playlist.icon;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TMprisPlaylist& playlist) {
    argument.beginStructure();
    argument >> playlist.id >> playlist.name >> playlist.icon;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const TMprisMaybePlaylist& maybe) {
    argument.beginStructure();
    argument << maybe.valid << maybe.playlist;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TMprisMaybePlaylist& maybe) {
    argument.beginStructure();
    argument >> maybe.valid >> maybe.playlist;
    argument.endStructure();
    return argument;
}

void RegisterPlaylistTypes() {
    qDBusRegisterMetaType<TMprisPlaylist>();
    qDBusRegisterMetaType<TMprisPlaylistList>();
    qDBusRegisterMetaType<TMprisMaybePlaylist>();
}

QStringList PlaylistOrderings() {
    return {QString::fromLatin1(kAlphabetical), QString::fromLatin1(kUserDefined)};
}

QString PlaylistObjectPath(std::int64_t id) {
    return QString::fromLatin1(kPlaylistPathPrefix) + QString::number(id);
}

std::optional<std::int64_t> PlaylistIdOfPath(const QString& path) {
    const QString prefix = QString::fromLatin1(kPlaylistPathPrefix);
    if (!path.startsWith(prefix)) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(path).mid(prefix.size());
    // Digits only, as PlaylistObjectPath writes them: no sign, no spaces, no leading zero.
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == u'0') ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    bool ok = false;
    // Digits alone may still not fit: 9223372036854775807 is accepted, while 9223372036854775808
    // clears ok and gives none.
    const qlonglong id = digits.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(id) : std::nullopt;
}

TMprisPlaylist MprisPlaylistOf(const TPlaylistSummary& playlist) {
    return {QDBusObjectPath(PlaylistObjectPath(playlist.id)), QString::fromStdString(playlist.name),
            QString()};
}

std::optional<TMprisPlaylistList> ListPlaylists(std::vector<TPlaylistSummary> playlists,
                                                unsigned index, unsigned max_count,
                                                const QString& order, bool reverse) {
    // The list is taken by value, so sorting leaves the caller's order alone. Names that collate
    // as equal keep the user's order between them.
    if (order == QLatin1String(kAlphabetical)) {
        // As the window sorts its names, whatever the locale of the run.
        std::stable_sort(playlists.begin(), playlists.end(),
                         [](const TPlaylistSummary& a, const TPlaylistSummary& b) {
                             return CollateCompare(a.name, b.name) < 0;
                         });
    } else if (order != QLatin1String(kUserDefined)) {
        // None, unlike an empty list, tells the caller that the ordering is unknown, which
        // GetPlaylists answers with InvalidArgs.
        return std::nullopt;
    }
    // Reversed before the cut, so that index counts from the reversed start: of A, B, C, D with
    // index 1 and max_count 2, the answer is C, B and not the reverse of B, C.
    if (reverse) {
        std::reverse(playlists.begin(), playlists.end());
    }
    TMprisPlaylistList listed;
    // An index past the end or a max_count of 0 gives an empty list.
    for (std::size_t i = index; i < playlists.size() && listed.size() < qsizetype{max_count}; ++i) {
        listed.push_back(MprisPlaylistOf(playlists[i]));
    }
    return listed;
}

}  // namespace mp3skelno
