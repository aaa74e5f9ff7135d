#pragma once

// The structures of MPRIS's playlists interface as QtDBus marshals them, and the listing that
// GetPlaylists answers with, apart from the bus so that it reads as plain values.

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "play/playlist_shelf.h"

namespace mp3skelno {

// (oss): the playlist's object path, its name and its icon's URI (none: empty).
struct TMprisPlaylist {
    QDBusObjectPath id;
    QString name;
    QString icon;

    // Known to QMetaType, so that QVariants holding one compare by value.
    friend bool operator==(const TMprisPlaylist&, const TMprisPlaylist&) = default;
};
using TMprisPlaylistList = QList<TMprisPlaylist>;

// (b(oss)): whether a playlist is active, and which; an invalid one still carries a playlist
// structure, as the signature asks.
struct TMprisMaybePlaylist {
    bool valid = false;
    TMprisPlaylist playlist;

    friend bool operator==(const TMprisMaybePlaylist&, const TMprisMaybePlaylist&) = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TMprisPlaylist& playlist);
const QDBusArgument& operator>>(const QDBusArgument& argument, TMprisPlaylist& playlist);
QDBusArgument& operator<<(QDBusArgument& argument, const TMprisMaybePlaylist& maybe);
const QDBusArgument& operator>>(const QDBusArgument& argument, TMprisMaybePlaylist& maybe);

// Registers the three types with QtDBus; once is enough, more does no harm.
void RegisterPlaylistTypes();

// The orderings offered: the names' order, and the user's own (the window's).
QStringList PlaylistOrderings();

// The object path of the playlist `id`, made of the id alone: a name may hold any character, and
// a rename must not change what a client holds.
QString PlaylistObjectPath(std::int64_t id);
// The id in an object path made by PlaylistObjectPath; none for any other path.
std::optional<std::int64_t> PlaylistIdOfPath(const QString& path);

TMprisPlaylist MprisPlaylistOf(const TPlaylistSummary& playlist);

// At most `max_count` of `playlists` (in the user's order) from `index` on, in the ordering named
// `order` (one of PlaylistOrderings), reversed when `reverse`; none for another ordering.
std::optional<TMprisPlaylistList> ListPlaylists(std::vector<TPlaylistSummary> playlists,
                                                unsigned index, unsigned max_count,
                                                const QString& order, bool reverse);

}  // namespace mp3skelno

Q_DECLARE_METATYPE(mp3skelno::TMprisPlaylist)
Q_DECLARE_METATYPE(mp3skelno::TMprisMaybePlaylist)
