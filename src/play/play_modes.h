#pragma once

namespace mp3skelno {

// "Перемешать": Выкл, Треки, Альбомы.
enum class TShuffle { Off, Tracks, Albums };
// "Повтор": Выкл, Трек, Группа.
enum class TRepeat { Off, Track, Group };

// How playing on goes: the modes the listener set. The defaults play the order as it stands.
struct TPlayModes {
    TShuffle shuffle = TShuffle::Off;
    TRepeat repeat = TRepeat::Off;
    // "Остановить после текущего": the track playing ends and nothing follows; spent once it did.
    bool stop_after = false;

    bool operator==(const TPlayModes&) const = default;
};

}  // namespace mp3skelno
