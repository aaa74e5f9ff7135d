#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string>

namespace mp3skelno {

// The largest image a cover may be decoded from, in pixels each way: a crafted header cannot
// make the program allocate more.
inline constexpr int kMaxCoverSide = 8192;

// An image's bytes decoded to fit `box` (its aspect kept); a null image when the bytes are no
// image Qt reads, or one larger than kMaxCoverSide either way.
QImage DecodeCoverImage(const QByteArray& bytes, QSize box);

// A track's cover as the panel shows it, and what it is known by: the hash of a picture kept in
// a tag (so that the tracks of an album carrying the same picture share it) or the folder
// image's path. Key empty: the track has no cover; image null: it cannot be shown.
struct TCoverImage {
    QString Key;
    QImage Image;
};

// The album cover of the track at `path` (bytes as the file system has them): the picture kept
// in its tag, else the folder's image (see FindFolderCover), decoded to fit `box`. Blocks on the
// files: run it away from the window.
TCoverImage LoadCoverImage(const std::string& path, QSize box);

}  // namespace mp3skelno
