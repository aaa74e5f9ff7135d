#include "metadata/genre.h"

#include <array>
#include <optional>

namespace mp3skelno {
namespace {

// Index = the ID3v1 genre byte. The names are spelled as the common taggers spell them, so a
// genre read from a number matches the same genre typed out by another tool.
constexpr std::array<std::string_view, 192> kGenres = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alt. Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta Rap",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast-Fusion",
    "Bebop",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Cappella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
    "Abstract",
    "Art Rock",
    "Baroque",
    "Bhangra",
    "Big Beat",
    "Breakbeat",
    "Chillout",
    "Downtempo",
    "Dub",
    "EBM",
    "Eclectic",
    "Electro",
    "Electroclash",
    "Emo",
    "Experimental",
    "Garage",
    "Global",
    "IDM",
    "Illbient",
    "Industro-Goth",
    "Jam Band",
    "Krautrock",
    "Leftfield",
    "Lounge",
    "Math Rock",
    "New Romantic",
    "Nu-Breakz",
    "Post-Punk",
    "Post-Rock",
    "Psytrance",
    "Shoegaze",
    "Space Rock",
    "Trop Rock",
    "World Music",
    "Neoclassical",
    "Audiobook",
    "Audio Theatre",
    "Neue Deutsche Welle",
    "Podcast",
    "Indie Rock",
    "G-Funk",
    "Dubstep",
    "Garage Rock",
    "Psybient",
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A genre number of the list, or nothing when `text` is not digits alone. More digits than the
// list can need name no genre of it (and cannot overflow).
std::optional<int> GenreNumber(std::string_view text) {
    constexpr std::size_t kMaxDigits = 3;
    if (text.empty()) {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    return text.size() <= kMaxDigits ? number : static_cast<int>(kGenres.size());
}

// What a reference names: a genre number, or the two words ID3v2 adds to the list. Nothing when
// `text` is no reference at all.
std::optional<std::string_view> ReferenceName(std::string_view text) {
    if (const auto number = GenreNumber(text)) {
        return GenreName(*number);
    }
    if (text == "RX") {
        return "Remix";
    }
    if (text == "CR") {
        return "Cover";
    }
    return std::nullopt;
}

}  // namespace

std::string_view GenreName(int number) {
    if (number < 0 || number >= static_cast<int>(kGenres.size())) {
        return {};
    }
    return kGenres[static_cast<std::size_t>(number)];
}

std::string GenreOfContentType(std::string_view value) {
    value = Trimmed(value);
    // 2.3 writes references in parentheses before the refinement: "(17)(18)Rock". The first
    // reference is the genre when no refinement follows.
    std::optional<std::string_view> referenced;
    bool any_reference = false;
    while (value.size() >= 2 && value[0] == '(' && value[1] != '(') {
        const std::size_t close = value.find(')');
        if (close == std::string_view::npos) {
            break;
        }
        const auto name = ReferenceName(value.substr(1, close - 1));
        if (!name) {
            break;  // "(Live) Rock": text of its own, parentheses and all
        }
        if (!referenced || referenced->empty()) {
            referenced = name;
        }
        any_reference = true;
        value = Trimmed(value.substr(close + 1));
    }
    if (value.starts_with("((")) {
        return std::string(value.substr(1));
    }
    if (!value.empty()) {
        // 2.4 writes the reference bare ("17", "RX"); after parentheses it is text.
        if (!any_reference) {
            if (const auto name = ReferenceName(value)) {
                return std::string(*name);
            }
        }
        return std::string(value);
    }
    return referenced ? std::string(*referenced) : std::string();
}

}  // namespace mp3skelno
