// The code-page detector, the decoding by its verdict and the repair of Windows-1251 stored as
// Latin-1. What must hold: every text comes out as valid UTF-8, ASCII and valid UTF-8 come
// through unchanged whatever the other texts of the file are, and the repair either leaves a
// text alone or gives exactly its characters' bytes in Windows-1251.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/code_page.h"
#include "metadata/code_page_detector.h"
#include "metadata/tag_text.h"

using namespace mp3skelno;

namespace {

// As many texts as a file has fields without a stated encoding, or so.
constexpr std::size_t kTexts = 4;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Up to kTexts texts parted at runs of NUL bytes, as an ID3v1 tag's padded fields are; the last
// keeps the rest, NULs and all, so that the detector's own cut at the first NUL is met too.
std::vector<std::string_view> SplitTexts(std::string_view bytes) {
    std::vector<std::string_view> texts;
    while (texts.size() + 1 < kTexts) {
        const std::size_t nul = bytes.find('\0');
        if (nul == std::string_view::npos) {
            break;
        }
        texts.push_back(bytes.substr(0, nul));
        bytes.remove_prefix(std::min(bytes.find_first_not_of('\0', nul), bytes.size()));
    }
    texts.push_back(bytes);
    return texts;
}

bool HasCharAboveLatin1(std::string_view utf8) {
    for (const char c : utf8) {
        if (static_cast<std::uint8_t>(c) > 0xC3) {  // leads of U+0100 and above
            return true;
        }
    }
    return false;
}

std::string CheckRepair(const std::string& utf8) {
    std::string repaired = RepairLatin1Cyrillic(utf8);
    Check(IsValidUtf8(repaired));
    if (HasCharAboveLatin1(utf8)) {
        Check(repaired == utf8);
    }
    return repaired;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> texts = SplitTexts(bytes);
    const TCodePageVerdict verdict = DetectCodePage(texts);
    bool all_utf8 = true;
    for (const std::string_view text : texts) {
        const std::string shown = DecodeTagText(text, verdict);
        Check(IsValidUtf8(shown));
        Check(shown.find('\0') == std::string::npos);
        const std::string_view head = text.substr(0, text.find('\0'));
        if (IsValidUtf8(head)) {
            Check(shown == head);  // ASCII among them
        } else {
            all_utf8 = false;
        }
    }
    // Texts that are all UTF-8 say nothing of a page; any other verdict is a single-byte page.
    Check(all_utf8 == (verdict == TCodePageVerdict{TCodePage::kUtf8, true}));
    Check(verdict.Page != TCodePage::kUtf8 || verdict.Confident);

    // Each byte as the Latin-1 character of its value: the shape of the fault the repair mends.
    // Mended, the text is those same bytes in Windows-1251; else it is left as it was.
    std::string latin1;
    for (const char c : bytes) {
        AppendUtf8(latin1, static_cast<std::uint8_t>(c));
    }
    const std::string repaired = CheckRepair(latin1);
    Check(repaired == latin1 || repaired == DecodeCodePage(bytes, TCodePage::kWindows1251));
    Check(RepairLatin1Cyrillic(repaired) == repaired);  // mended once, never again
    // The input's own UTF-8, invalid sequences replaced: characters above U+00FF stop the repair.
    CheckRepair(ToValidUtf8(bytes));
    return 0;
}
