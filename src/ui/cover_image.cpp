#include "ui/cover_image.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <fstream>

#include "metadata/file_path.h"
#include "metadata/folder_cover.h"
#include "metadata/id3v2_picture.h"
#include "metadata/track_picture.h"

namespace mp3skelno {
namespace {

// Read through std: QFile cannot open every name that is not UTF-8. No larger than a picture
// kept in a tag may be.
QByteArray ReadImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxPictureFrameBytes) {
        return {};
    }
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    in.seekg(0);
    if (!in.read(bytes.data(), size)) {
        return {};
    }
    return bytes;
}

}  // namespace

QImage DecodeCoverImage(const QByteArray& bytes, QSize box) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The header's size, before any pixel is decoded; a format that cannot tell it is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxCoverSide ||
        size.height() > kMaxCoverSide) {
        return {};
    }
    reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

TCoverImage LoadCoverImage(const std::string& path, QSize box) {
    if (auto picture = ReadTrackPicture(path, TPictureRead::kBytes)) {
        const QByteArray bytes(reinterpret_cast<const char*>(picture->Bytes.data()),
                               static_cast<qsizetype>(picture->Bytes.size()));
        return {QStringLiteral("tag:") +
                    QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()),
                DecodeCoverImage(bytes, box)};
    }
    const std::string image = FindFolderCover(std::string(FolderOfFile(path)));
    if (image.empty()) {
        return {};
    }
    // Latin-1 keeps every byte of a name that is not UTF-8 apart.
    return {QStringLiteral("folder:") + QString::fromLatin1(QByteArray::fromStdString(image)),
            DecodeCoverImage(ReadImageFile(image), box)};
}

}  // namespace mp3skelno
