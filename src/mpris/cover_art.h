#pragma once

#include <QString>
#include <string>

namespace mp3skelno {

// The cover a desktop panel shows for the current track, as MPRIS's mpris:artUrl: the folder's
// image where it lies, or for a picture kept in the file a copy in the program's cache folder
// ($XDG_CACHE_HOME/mp3skelno), named by a hash of the picture so that every track of an album
// shares one. The service asks for it on every property read, so the last answer is kept.
class TCoverArt {
  public:
    // A file:// URL, or empty when the track has no cover or the copy cannot be written.
    QString UrlFor(const std::string& track_path);

  private:
    std::string last_path_;
    QString last_url_;
};

// $XDG_CACHE_HOME/mp3skelno, or ~/.cache/mp3skelno when XDG_CACHE_HOME is unset or not absolute.
QString CoverCacheFolder();

}  // namespace mp3skelno
