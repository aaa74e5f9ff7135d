// The 128-byte ID3v1 block as ReadMP3Tag parses it, then every field through the display rule.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "metadata/mp3_tag.h"
#include "metadata/tag_text.h"

using namespace mp3skelno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, kTagBlockSize> block{};
    std::copy_n(data, std::min(size, block.size()), block.begin());
    TMP3Tag tag;
    if (!ParseTagBlock(block, tag)) {
        return 0;
    }
    for (std::string_view field : {tag.Title.view(), tag.Artist.view(), tag.Album.view(),
                                   tag.Year.view(), tag.Comment.view()}) {
        if (!TrimTagText(field).empty() && (field.back() == '\0' || field.back() == ' ')) {
            std::abort();  // a trailing NUL or space survived the trim
        }
        if (!IsValidUtf8(DecodeTagText(field))) {
            std::abort();
        }
    }
    return 0;
}
