#include "metadata/code_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "iconv_text.h"
#include "metadata/code_page_detector.h"
#include "metadata/id3v2_text.h"
#include "metadata/tag_text.h"
#include "metadata/track_file.h"
#include "metadata/track_record.h"
#include "tag_builder.h"

namespace mp3skelno {
namespace {

std::string Encode(const std::string& utf8, TCodePage page) {
    const std::optional<std::string> bytes =
        test::ConvertWithIconv(utf8, "UTF-8", CodePageName(page).data());
    EXPECT_TRUE(bytes) << utf8 << " has no form in " << CodePageName(page);
    return bytes.value_or("");
}

TEST(CodePage, EveryByteDecodesAsIconvDecodesIt) {
    for (const TCodePage page : kSingleBytePages) {
        for (int byte = 0; byte < 256; ++byte) {
            const std::string one(1, static_cast<char>(byte));
            const std::optional<std::string> expected =
                test::ConvertWithIconv(one, CodePageName(page).data(), "UTF-8");
            // A byte iconv refuses is one the page leaves unassigned.
            EXPECT_EQ(DecodeCodePage(one, page), expected.value_or("\uFFFD"))
                << CodePageName(page) << " byte " << byte;
        }
    }
}

struct DetectCase {
    const char* name;
    TCodePage page;
    std::vector<std::string> texts;  // UTF-8; encoded into `page` for the test
};

const std::vector<std::string> kRussianShort = {"Кино"};
const std::vector<std::string> kRussianFile = {"Скованные одной цепью", "Наутилус Помпилиус",
                                               "Разлука", "Лучшие песни"};
const std::vector<std::string> kWesternFile = {"Sigur Rós", "Hoppípolla", "Takk"};

const std::vector<DetectCase> kDetectCases = {
    {"Windows1251Short", TCodePage::kWindows1251, kRussianShort},
    {"Windows1251File", TCodePage::kWindows1251, kRussianFile},
    {"Koi8RShort", TCodePage::kKoi8R, kRussianShort},
    {"Koi8RFile", TCodePage::kKoi8R, kRussianFile},
    {"Koi8UWithUkrainianLetters", TCodePage::kKoi8U, {"Океан Ельзи", "Обійми", "Є сенс"}},
    {"Cp866Short", TCodePage::kCp866, {"Ария"}},
    {"Cp866File", TCodePage::kCp866, kRussianFile},
    {"Iso88595Short", TCodePage::kIso88595, {"Звезда по имени Солнце"}},
    {"Iso88595File", TCodePage::kIso88595, kRussianFile},
    {"MacCyrillicShort", TCodePage::kMacCyrillic, {"Чайф"}},
    {"MacCyrillicFile", TCodePage::kMacCyrillic, kRussianFile},
    {"Windows1252Short", TCodePage::kWindows1252, {"Café"}},
    {"Windows1252Name", TCodePage::kWindows1252, {"Björk", "Jóga"}},
    {"Windows1252File", TCodePage::kWindows1252, kWesternFile},
    {"Windows1252German", TCodePage::kWindows1252, {"Die Ärzte", "Schrei nach Liebe"}},
};

class DetectTable : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, FindsThePageAndDecodesEveryText) {
    const DetectCase& c = GetParam();
    std::vector<std::string> bytes;
    for (const std::string& text : c.texts) {
        bytes.push_back(Encode(text, c.page));
    }
    const std::vector<std::string_view> views(bytes.begin(), bytes.end());
    const TCodePageVerdict verdict = DetectCodePage(views);
    EXPECT_TRUE(verdict.Confident);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(DecodeTagText(bytes[i], verdict), c.texts[i]) << CodePageName(verdict.Page);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePage, DetectTable, testing::ValuesIn(kDetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A field filled with one byte: no language makes that, whatever the page.
const std::string kRepeatedByte(30, '\xFF');

struct UnchangedCase {
    const char* name;
    std::vector<std::string_view> texts;
};

// Texts the detector must leave to the display rule: ASCII and UTF-8 stay as they are, and what
// reads badly in every page (or is too short to tell) gets the Windows-1251 of the rule.
const std::vector<UnchangedCase> kUnchangedCases = {
    {"Ascii", {"Hello", "World 1999"}},
    {"Utf8", {"Кино", "Café"}},
    {"Utf8BesideEmpty", {"", "Sigur Rós"}},
    {"OneHighByte", {"\xC0"}},
    {"RepeatedByte", {kRepeatedByte}},
    {"CutAtNul", {std::string_view("\xCA\xE8\xED\xEE\0\x81", 6)}},
};

class UnchangedTable : public testing::TestWithParam<UnchangedCase> {};

TEST_P(UnchangedTable, DecodesAsTheDisplayRuleDoes) {
    const TCodePageVerdict verdict = DetectCodePage(GetParam().texts);
    for (const std::string_view text : GetParam().texts) {
        EXPECT_EQ(DecodeTagText(text, verdict), DecodeTagText(text));
    }
}

INSTANTIATE_TEST_SUITE_P(CodePage, UnchangedTable, testing::ValuesIn(kUnchangedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, AsciiAndUtf8AreJudgedUtf8) {
    const std::string_view texts[] = {"Hello", "Звезда", ""};
    const TCodePageVerdict verdict = DetectCodePage(texts);
    EXPECT_EQ(verdict, (TCodePageVerdict{TCodePage::kUtf8, true}));
    // A field left out of the judgement (the year) and not UTF-8 still comes out as valid UTF-8:
    // the display rule's Windows-1251, never the bytes as they are (found by fuzzing).
    EXPECT_EQ(DecodeTagText("\xCA\xFF\xFF{", verdict), "Кяя{");
}

TEST(CodePage, NoisyTextIsNotTrusted) {
    const std::string_view texts[] = {kRepeatedByte};
    EXPECT_FALSE(DetectCodePage(texts).Confident);
}

struct RepairCase {
    const char* name;
    std::string text;
    std::string expected;
};

const std::vector<RepairCase> kRepairCases = {
    {"Windows1251AsLatin1", "Êèíî", "Кино"},
    {"LongerTitle", "Ñêîâàííûå îäíîé öåïüþ", "Скованные одной цепью"},
    {"WithAscii", "Ãðóïïà êðîâè (1988)", "Группа крови (1988)"},
    {"LatinWord", "Café", "Café"},
    {"LatinName", "Björk", "Björk"},
    {"LatinBand", "Sigur Rós", "Sigur Rós"},
    {"LatinUmlauts", "Mötley Crüe", "Mötley Crüe"},
    {"Ascii", "Kino", "Kino"},
    {"AboveLatin1", "Êèíî €", "Êèíî €"},
    {"AlreadyCyrillic", "Кино", "Кино"},
};

class RepairTable : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairTable, MendsOnlyWindows1251StoredAsLatin1) {
    EXPECT_EQ(RepairLatin1Cyrillic(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(CodePage, RepairTable, testing::ValuesIn(kRepairCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> Body(std::uint8_t encoding, std::string_view bytes) {
    std::vector<std::uint8_t> body(bytes.size() + 1, encoding);
    std::copy(bytes.begin(), bytes.end(), body.begin() + 1);
    return body;
}

TEST(CodePage, Id3v2FramesShowTheDetectedText) {
    EXPECT_EQ(DecodeId3v2Text(Body(0, Encode("Скованные одной цепью", TCodePage::kKoi8R))),
              "Скованные одной цепью");
    EXPECT_EQ(DecodeId3v2Text(Body(0, "Caf\xE9")), "Café");
    // UTF-16LE with a byte-order mark holding "Êèíî", Windows-1251 bytes as code points.
    EXPECT_EQ(DecodeId3v2Text(Body(1, std::string_view("\xFF\xFE\xCA\0\xE8\0\xED\0\xEE\0", 10))),
              "Кино");
    EXPECT_EQ(DecodeId3v2Text(Body(3, "Bj\xC3\xB6rk")), "Björk");
}

TEST(CodePage, MergedRecordJudgesTheId3v1FieldsTogetherAndKeepsTheirBytes) {
    TMP3Tag tag;
    const std::string title = Encode("Скованные одной цепью", TCodePage::kKoi8R);
    const std::string artist = Encode("Наутилус", TCodePage::kKoi8R);
    tag.Title = title;
    tag.Artist = artist;
    const TTrackRecord record = MergeTrackRecord(tag, true, std::nullopt);
    EXPECT_EQ(record.Title, "Скованные одной цепью");
    EXPECT_EQ(record.Artist, "Наутилус");
    EXPECT_EQ(std::string_view(record.Tag.Title), title);
}

TEST(CodePage, FileNameDefaultsWithoutId3v1KeepTheDisplayRule) {
    // Without an ID3v1 tag the title is the file's name: file-system bytes, not a tagger's.
    TMP3Tag tag;
    const std::string name = Encode("Скованные одной цепью", TCodePage::kKoi8R);
    tag.Title = name;
    EXPECT_EQ(MergeTrackRecord(tag, false, std::nullopt).Title, DecodeTagText(name));
}

// A file's bytes: its ID3v2 tag, one frame, its ID3v1 block.
test::Bytes FileOf(const test::Bytes& id3v2, const test::Bytes& id3v1) {
    test::Bytes bytes = id3v2;
    const test::Bytes frame = test::MpegFrame();
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.insert(bytes.end(), id3v1.begin(), id3v1.end());
    return bytes;
}

TTrackRecord RecordOf(const test::Bytes& bytes, std::optional<TCodePage> page = std::nullopt) {
    return MergeTrackRecord(ReadTrackBytes(bytes, "/m/01 x.mp3", TTrackParts::kTags), page);
}

// A two-letter title alone reads as well in several pages; the file's other texts, in the
// ID3v2 frames marked Latin-1 and in the ID3v1 tag, tell which.
TEST(CodePage, Id3v2FramesWithoutEncodingAreJudgedWithTheWholeFile) {
    const TCodePage koi = TCodePage::kKoi8R;
    const test::Bytes v2 = test::Id3v2Builder(3)
                               .Text("TIT2", Encode("Ля", koi), 0)
                               .Text("TPE1", Encode("Кино", koi), 0)
                               .Text("TRCK", "7/12")
                               .Build();
    const test::Bytes v1 = test::Id3v1Block("", "", Encode("Группа крови на рукаве", koi));
    const TTrackRecord record = RecordOf(FileOf(v2, v1));
    EXPECT_EQ(record.Title, "Ля");
    EXPECT_EQ(record.Artist, "Кино");
    EXPECT_EQ(record.Album, "Группа крови на рукаве");
    EXPECT_EQ(record.Encoding, koi);
    EXPECT_TRUE(record.EncodingConfident);
    EXPECT_EQ(record.Track, 7);

    // The ID3v1.1 track number when the ID3v2 tag has none.
    EXPECT_EQ(RecordOf(FileOf({}, test::Id3v1Block("A", "B", "C", "", "", 3))).Track, 3);
}

TEST(CodePage, TheRecordSaysWhichPageItsTextsWereReadIn) {
    struct Case {
        const char* name;
        test::Bytes v2;
        test::Bytes v1;
        std::optional<TCodePage> encoding;
    };
    const Case cases[] = {
        {"ascii", {}, test::Id3v1Block("Title", "Band", "Album"), std::nullopt},
        {"stated_utf16", test::Id3v2Builder(3).Text("TIT2", "Кино", 1).Build(), {}, std::nullopt},
        {"utf8_in_id3v1", {}, test::Id3v1Block("Кино", "", ""), TCodePage::kUtf8},
        {"latin1",
         {},
         test::Id3v1Block("Caf\xE9 de la gare", "Fran\xE7oise", ""),
         TCodePage::kWindows1252},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordOf(FileOf(c.v2, c.v1)).Encoding, c.encoding) << c.name;
    }
}

// The user's choice reads every text without a stated encoding in the page, valid UTF-8 or not;
// texts whose encoding the tag states stay.
TEST(CodePage, AChosenPageOverrulesTheJudgement) {
    const std::string cp1251 = Encode("Кино", TCodePage::kWindows1251);
    const test::Bytes v2 = test::Id3v2Builder(3).Text("TPE1", "Цой", 1).Build();
    const test::Bytes file = FileOf(v2, test::Id3v1Block(cp1251, "", "Ab"));
    const TTrackRecord chosen = RecordOf(file, TCodePage::kKoi8R);
    EXPECT_EQ(chosen.Title, DecodeCodePage(cp1251, TCodePage::kKoi8R));
    EXPECT_EQ(chosen.Artist, "Цой");
    EXPECT_EQ(chosen.Album, "Ab");
    EXPECT_EQ(chosen.Encoding, TCodePage::kKoi8R);

    // Read again as its folder was judged: the same texts as a read in that page.
    TTrackRecord judged = RecordOf(file);
    EXPECT_EQ(judged.Title, "Кино");
    ReadAgainInCodePage(judged, TCodePage::kKoi8R);
    EXPECT_EQ(judged.Title, chosen.Title);
    EXPECT_EQ(judged.Artist, "Цой");

    // UTF-8 chosen is the display rule: valid UTF-8 as it is, other bytes in Windows-1251.
    EXPECT_EQ(RecordOf(file, TCodePage::kUtf8).Title, "Кино");
}

}  // namespace
}  // namespace mp3skelno
