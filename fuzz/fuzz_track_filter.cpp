// The collection filter: a query as the user types it, and a track's texts as the tags gave
// them. What must hold: any query and any texts are parsed, folded and matched without a fault
// or a hang, the answer is the same when asked twice, an empty query finds every track, and a
// plain ASCII word found in the title finds the track whatever its case.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/model/track_entry.h"
#include "library/search/search_fold.h"
#include "library/search/track_filter.h"

using namespace mp3skelno;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The next piece of `rest` up to a NUL byte (the query, then each text of the track).
std::string_view Take(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return piece;
}

bool PlainAsciiWord(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view query = Take(rest);
    std::string_view texts[6];
    for (std::string_view& text : texts) {
        text = Take(rest);
    }
    const TTrackEntry track(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]);

    const TTrackFilter filter(query);
    const bool matches = filter.Matches(track);
    Check(filter.Matches(track) == matches);
    Check(!filter.Empty() || matches);
    (void)FoldForSearch(query);

    if (PlainAsciiWord(query) && texts[1].find(query) != std::string_view::npos) {
        Check(matches);
        std::string upper(query);
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        Check(TTrackFilter(upper).Matches(track));
    }
    return 0;
}
