#include "mpris/cover_art.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>

#include "metadata/file_path.h"
#include "metadata/file_uri.h"
#include "metadata/folder_cover.h"
#include "metadata/track_picture.h"

namespace mp3skelno {
namespace {

QString ExtensionOf(const std::string& mime_type) {
    if (mime_type == "image/png") {
        return QStringLiteral(".png");
    }
    if (mime_type == "image/jpeg" || mime_type == "image/jpg") {
        return QStringLiteral(".jpg");
    }
    return QStringLiteral(".img");  // the desktop sniffs the content; the name only must differ
}

// The picture's copy, written once: the same picture later finds it by its name. Written
// through a temporary file renamed in place, so a panel never reads half a picture.
QString CopyOf(const TId3v2Picture& picture) {
    const QByteArray bytes(reinterpret_cast<const char*>(picture.Bytes.data()),
                           static_cast<qsizetype>(picture.Bytes.size()));
    const QString folder = CoverCacheFolder();
    const QString path =
        folder + QStringLiteral("/cover-") +
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) +
        ExtensionOf(picture.MimeType);
    const QFileInfo existing(path);
    // The name holds the hash of the bytes, so a matching size is check enough and the content is
    // not read again; a file of another length is written anew.
    if (existing.isFile() && existing.size() == bytes.size()) {
        return path;
    }
    if (!QDir().mkpath(folder)) {
        return {};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return {};
    }
    return path;
}

}  // namespace

QString CoverCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // The variable holds raw file name bytes, so decodeName reads them here and encodeName in
    // UrlFor turns them back for the URL.
    if (cache != nullptr && cache[0] == '/') {
        return QFile::decodeName(cache) + QStringLiteral("/mp3skelno");
    }
    return QDir::homePath() + QStringLiteral("/.cache/mp3skelno");
}

QString TCoverArt::UrlFor(const std::string& track_path) {
    // An empty answer is kept too: a track without a cover is not searched again until another
    // path has been asked for.
    if (track_path == last_path_) {
        return last_url_;
    }
    QString url;
    if (track_path.empty()) {
        // no track, no cover
    } else if (const auto picture = ReadTrackPicture(track_path, TPictureRead::kBytes)) {
        const QString copy = CopyOf(*picture);
        if (!copy.isEmpty()) {
            url = QString::fromStdString(FileUriFor(QFile::encodeName(copy).toStdString()));
        }
    } else if (const std::string image = FindFolderCover(std::string(FolderOfFile(track_path)));
               !image.empty()) {
        url = QString::fromStdString(FileUriFor(image));
    }
    last_path_ = track_path;
    last_url_ = url;
    return url;
}

}  // namespace mp3skelno
