#pragma once

#include <memory>
#include <string>

#include "play/now_playing.h"

namespace mp3skelno {

// A track's place in a play order. The play logic keeps places and hands them back to the order
// they came from; what one holds is the order's own.
class TOrderPlace {
  public:
    virtual ~TOrderPlace() = default;
};
// No place: no track, or a file with no neighbours.
using TPlace = std::shared_ptr<const TOrderPlace>;

// The order play steps through: today the tracks of a group as the view shows them; a play
// queue, a playlist, shuffle or repeat are orders too. Places given to it are its own, or
// places without neighbours that the window made for a file of its own (TPlayView::LooseFile).
class TPlayOrder {
  public:
    // The track after or before `place`; none at the ends, or where `place` is no longer in the
    // order (a row filtered out or gone).
    virtual TPlace After(const TPlace& place) const = 0;
    virtual TPlace Before(const TPlace& place) const = 0;
    // Whether `a` and `b` stand for one place of the order; two places that stand in none are
    // one too.
    virtual bool Same(const TPlace& a, const TPlace& b) const = 0;
    // The track at `place`, as a listener outside is told it; nothing for no place.
    virtual TTrackInfo Track(const TPlace& place) const = 0;
    // The file that `place` plays, as the file system's bytes; empty while it is out of reach.
    virtual std::string PlayablePath(const TPlace& place) const = 0;
    // The place of the file at `path` in the order, made visible there; none when the order
    // holds no such file.
    virtual TPlace Find(const std::string& path) = 0;
    // What makes consecutive tracks one album for a shuffle by albums: equal keys. The album's
    // text unless the order knows better.
    virtual std::string AlbumKey(const TPlace& place) const { return Track(place).album; }

  protected:
    ~TPlayOrder() = default;
};

}  // namespace mp3skelno
