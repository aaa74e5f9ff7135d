// Tags changed through the collection: the files written, refused or left, the tree and the
// stored collection following at once, and an undo that puts the old tags back.

#include "library/tag_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "iconv_text.h"
#include "library/collection.h"
#include "metadata/track_file.h"
#include "metadata/unicode_tags.h"
#include "run_program.h"
#include "temp_tree.h"
#include "tree_render.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using Outcome = TTagWriteResult::Outcome;
using Reason = TTagWriteResult::Reason;

std::string Cp1251(const std::string& utf8) {
    return test::ConvertWithIconv(utf8, "UTF-8", "CP1251").value();
}

Bytes Audio() {
    Bytes audio;
    for (int i = 0; i < 6; ++i) {
        const Bytes frame = test::MpegFrame(128, static_cast<std::uint8_t>(i * 9 + 1));
        audio.insert(audio.end(), frame.begin(), frame.end());
    }
    return audio;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const Bytes& bytes) {
    testing::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The audio and an ID3v1 block of CP1251 texts: what an old tagger left.
Bytes Id3v1Only(const std::string& title, const std::string& artist, const std::string& album) {
    Bytes bytes = Audio();
    const Bytes block =
        test::Id3v1Block(Cp1251(title), Cp1251(artist), Cp1251(album), "1999", {}, 0, 12);
    bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

// A 2.3 tag whose frames say Latin-1 but hold CP1251 bytes, with room to grow in place.
Bytes Latin1Marked(const std::string& title, const std::string& artist, const std::string& album) {
    const auto frame = [](const std::string& utf8) {
        const std::string bytes = Cp1251(utf8);
        Bytes body{0};
        body.insert(body.end(), bytes.begin(), bytes.end());
        return body;
    };
    Bytes bytes = test::Id3v2Builder(3)
                      .Frame("TIT2", frame(title))
                      .Frame("TPE1", frame(artist))
                      .Frame("TALB", frame(album))
                      .Padding(256)
                      .Build();
    const Bytes audio = Audio();
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    return bytes;
}

TTagChanges Set(TTagField field, std::string text) {
    TTagChanges changes;
    changes[field] = TFieldChange::Set(std::move(text));
    return changes;
}

std::string Mutagen(const std::string& path) {
    return test::RunProgram(MP3SKELNO_MUTAGEN_FRAMES, {path}).out;
}

class TagEditsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Put(music_ + "/a.mp3", Id3v1Only("Звезда по имени Солнце", "Кино", "Звезда"));
        Put(music_ + "/b.mp3", Latin1Marked("Пачка сигарет", "Кино", "Звезда"));
        Put(music_ + "/c.mp3", Id3v1Only("Группа крови", "Кино", "Звезда"));
        for (const char* name : {"a", "b", "c"}) {
            original_.push_back(ReadBytes(Path(name)));
        }
    }
    std::string Path(const std::string& name) const { return music_ + "/" + name + ".mp3"; }
    static std::string Album(const TCollection& collection, std::string_view album) {
        return test::AlbumTitles(collection.Tree(), album);
    }

    test::ScratchDir dir_;
    std::string music_ = dir_.MakeDir("music");
    std::string file_ = dir_.path() + "/collection.sqlite";
    std::vector<Bytes> original_;
};

// An edit is written, the nodes regroup at once, the store follows across a reopen, and an
// undo puts every byte back and regroups again.
TEST_F(TagEditsTest, AnEditRegroupsIsStoredAndIsUndone) {
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        ASSERT_EQ(Album(collection, "Звезда"), "Группа крови|Звезда по имени Солнце|Пачка сигарет");
        const auto results =
            collection.ChangeTags({{Path("b"), Set(TTagField::kAlbum, "Группа крови")},
                                   {Path("c"), Set(TTagField::kAlbum, "Группа крови")}});
        ASSERT_EQ(results.size(), 2u);
        for (const TTagWriteResult& result : results) {
            EXPECT_EQ(result.What, Outcome::kWritten) << result.Path;
        }
        EXPECT_EQ(Album(collection, "Звезда"), "Звезда по имени Солнце");
        EXPECT_EQ(Album(collection, "Группа крови"), "Группа крови|Пачка сигарет");
        EXPECT_TRUE(collection.HasOriginalTags(Path("b")));
        EXPECT_FALSE(collection.HasOriginalTags(Path("a")));
        EXPECT_EQ(collection.OriginalsSize(),
                  static_cast<std::int64_t>(original_[1].size() - Audio().size() + 128));
    }
    TCollection reopened;
    reopened.Open(file_);
    EXPECT_EQ(Album(reopened, "Группа крови"), "Группа крови|Пачка сигарет");
    // A second change keeps the first originals: the undo goes back to the start.
    ASSERT_EQ(reopened.ChangeTags({{Path("b"), Set(TTagField::kTitle, "Пачка")}})[0].What,
              Outcome::kWritten);
    const auto undone = reopened.UndoTagChanges({Path("a"), Path("b"), Path("c")});
    ASSERT_EQ(undone.size(), 3u);
    EXPECT_EQ(undone[0].Why, Reason::kNothingKept);
    EXPECT_EQ(undone[1].What, Outcome::kWritten);
    EXPECT_EQ(undone[2].What, Outcome::kWritten);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadBytes(Path(std::string(1, static_cast<char>('a' + i)))), original_[i]);
    }
    EXPECT_EQ(Album(reopened, "Звезда"), "Группа крови|Звезда по имени Солнце|Пачка сигарет");
    EXPECT_EQ(reopened.OriginalsSize(), 0);
    EXPECT_FALSE(reopened.HasOriginalTags(Path("b")));
}

// A file changed since the collection read it is refused and left as it is; a stop after the
// first file leaves the rest untouched; an undo of a file changed since the edit is refused.
TEST_F(TagEditsTest, RefusesFilesChangedSinceAndStopsWhenAsked) {
    TCollection collection;
    collection.AddDirectory(music_);
    Bytes changed = Id3v1Only("Другая", "Кино", "Звезда");
    Put(Path("a"), changed);
    std::vector<TTagEdit> edits;
    for (const char* name : {"a", "b", "c"}) {
        edits.push_back({Path(name), Set(TTagField::kGenre, "Rock")});
    }
    std::size_t calls = 0;
    const auto results = collection.ChangeTags(edits, [&](std::size_t done) {
        ++calls;
        return done < 2;
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(results[0].Why, Reason::kChangedSince);
    EXPECT_EQ(ReadBytes(Path("a")), changed);
    EXPECT_EQ(results[1].What, Outcome::kWritten);
    EXPECT_EQ(ReadBytes(Path("c")), original_[2]);  // after the stop: untouched

    // Changed by another program after the edit: the undo would lose that change.
    Bytes later = ReadBytes(Path("b"));
    later.push_back(0);
    Put(Path("b"), later);
    const auto undone = collection.UndoTagChanges({Path("b")});
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0].Why, Reason::kChangedSince);
    EXPECT_EQ(ReadBytes(Path("b")), later);
    EXPECT_TRUE(collection.HasOriginalTags(Path("b")));
}

// The split steps: prepared here, written on another thread, applied here.
TEST_F(TagEditsTest, TheWritesRunOnAnotherThread) {
    TCollection collection;
    collection.AddDirectory(music_);
    TTagEditBatch batch = collection.PrepareTagEdits({{Path("a"), Set(TTagField::kAlbum, "Ночь")}});
    std::thread([&batch] { batch.Write(); }).join();
    ASSERT_EQ(collection.ApplyTagEdits(batch).at(0).What, Outcome::kWritten);
    EXPECT_EQ(Album(collection, "Ночь"), "Звезда по имени Солнце");
}

// An ID3v1-only CP1251 file and a Latin-1-marked CP1251 ID3v2 file become Unicode in ID3v2, as
// another reader reads them; the ID3v1 block stays as it was; the undo gives the old bytes back.
TEST_F(TagEditsTest, ConvertsToUnicodeLeavingId3v1AndIsUndone) {
    TCollection collection;
    collection.Open(file_);
    collection.AddDirectory(music_);
    std::vector<TTagEdit> edits;
    for (const char* name : {"a", "b"}) {
        const TUnicodeConversion conversion =
            UnicodeConversion(ReadTrackFile(Path(name), TTrackParts::kTags));
        ASSERT_FALSE(conversion.Texts.empty()) << name;
        edits.push_back({Path(name), conversion.Changes});
    }
    const TUnicodeConversion title =
        UnicodeConversion(ReadTrackFile(Path("b"), TTrackParts::kTags));
    ASSERT_EQ(title.Texts.size(), 3u);  // title, performer, album: the year is empty
    EXPECT_EQ(title.Texts[0].Text, "Пачка сигарет");
    EXPECT_EQ(title.Texts[0].Shown, "Ïà÷êà ñèãàðåò");

    TTagEditSettings settings;
    settings.LeaveId3v1 = true;
    for (const TTagWriteResult& result : collection.ChangeTags(edits, {}, settings)) {
        EXPECT_EQ(result.What, Outcome::kWritten) << result.Path;
    }
    const Bytes a = ReadBytes(Path("a"));
    EXPECT_TRUE(std::equal(a.end() - 128, a.end(), original_[0].end() - 128));
    for (const char* name : {"a", "b"}) {
        EXPECT_TRUE(UnicodeConversion(ReadTrackFile(Path(name), TTrackParts::kTags)).Texts.empty())
            << name;
    }
    if (test::RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status == 0) {
        const std::string a_frames = Mutagen(Path("a"));
        EXPECT_NE(a_frames.find("TIT2=Звезда по имени Солнце"), std::string::npos) << a_frames;
        EXPECT_NE(a_frames.find("TPE1=Кино"), std::string::npos) << a_frames;
        EXPECT_NE(a_frames.find("TDRC=1999"), std::string::npos) << a_frames;
        const std::string b_frames = Mutagen(Path("b"));
        EXPECT_NE(b_frames.find("TIT2=Пачка сигарет"), std::string::npos) << b_frames;
        EXPECT_NE(b_frames.find("TALB=Звезда"), std::string::npos) << b_frames;
    } else {
        std::cerr << "python3-mutagen is missing: the files are not read by mutagen\n";
    }
    for (const TTagWriteResult& result : collection.UndoTagChanges({Path("a"), Path("b")})) {
        EXPECT_EQ(result.What, Outcome::kWritten) << result.Path;
    }
    EXPECT_EQ(ReadBytes(Path("a")), original_[0]);
    EXPECT_EQ(ReadBytes(Path("b")), original_[1]);
}

// Unicode frames the reader shows right only by mending them: CP1251 bytes as Latin-1 code
// points in UTF-16 and in UTF-8, UTF-16 without a byte-order mark. The conversion takes them,
// says what another player shows, and writes them as proper Unicode, which mutagen reads; a
// well-stored UTF-16 text beside them is left alone.
TEST_F(TagEditsTest, ConvertsMisStoredUnicodeTexts) {
    const auto code_points = [](const std::string& utf8) { return Latin1Shown(Cp1251(utf8)); };
    const auto body = [](std::uint8_t encoding, const Bytes& text) {
        Bytes out{encoding};
        out.insert(out.end(), text.begin(), text.end());
        return out;
    };
    Bytes no_mark = test::EncodeId3v2Text(1, "Кино");
    no_mark.erase(no_mark.begin(), no_mark.begin() + 2);
    Bytes v23 = test::Id3v2Builder(3)
                    .Text("TIT2", code_points("Пачка сигарет"), 1)
                    .Frame("TPE1", body(1, no_mark))
                    .Text("TALB", "Звезда", 1)
                    .Padding(256)
                    .Build();
    Bytes v24 = test::Id3v2Builder(4)
                    .Text("TALB", code_points("Группа крови"), 3)
                    .Comment("", code_points("Мой любимый"), 1)
                    .Build();  // no room: written whole
    for (Bytes* tag : {&v23, &v24}) {
        const Bytes audio = Audio();
        tag->insert(tag->end(), audio.begin(), audio.end());
    }
    Put(Path("v23"), v23);
    Put(Path("v24"), v24);

    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Texts;  // shown before, the text
        std::vector<const char*> Frames;                         // as mutagen reads them after
    };
    const TCase cases[] = {
        {"v23",
         {{"Ïà÷êà ñèãàðåò", "Пачка сигарет"}, {"Кино", "Кино"}},
         {"TIT2=Пачка сигарет", "TPE1=Кино", "TALB=Звезда"}},
        {"v24",
         {{"Ãðóïïà êðîâè", "Группа крови"}, {"Ìîé ëþáèìûé", "Мой любимый"}},
         {"TALB=Группа крови", "Мой любимый"}},
    };
    std::vector<TTagEdit> edits;
    for (const TCase& item : cases) {
        const TUnicodeConversion conversion =
            UnicodeConversion(ReadTrackFile(Path(item.Name), TTrackParts::kTags));
        ASSERT_EQ(conversion.Texts.size(), item.Texts.size()) << item.Name;
        for (std::size_t i = 0; i < item.Texts.size(); ++i) {
            EXPECT_EQ(conversion.Texts[i].Shown, item.Texts[i].first) << item.Name;
            EXPECT_EQ(conversion.Texts[i].Text, item.Texts[i].second) << item.Name;
        }
        edits.push_back({Path(item.Name), conversion.Changes});
    }
    TTagEditSettings settings;
    settings.LeaveId3v1 = true;
    for (const TTagWriteResult& result : ChangeFileTags(edits, settings)) {
        EXPECT_EQ(result.What, Outcome::kWritten) << result.Path;
    }
    const bool mutagen = test::RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status == 0;
    for (const TCase& item : cases) {
        EXPECT_TRUE(
            UnicodeConversion(ReadTrackFile(Path(item.Name), TTrackParts::kTags)).Texts.empty())
            << item.Name;
        if (mutagen) {
            const std::string frames = Mutagen(Path(item.Name));
            for (const char* frame : item.Frames) {
                EXPECT_NE(frames.find(frame), std::string::npos) << frame << "\n" << frames;
            }
        }
    }
    if (!mutagen) {
        std::cerr << "python3-mutagen is missing: the files are not read by mutagen\n";
    }
}

// Without a collection: the file is read for its stamp and page, and written the same way.
TEST_F(TagEditsTest, FilesOutsideACollectionAreWrittenInTheirJudgedPage) {
    const auto results =
        ChangeFileTags({{Path("a"), Set(TTagField::kTitle, "Война")}}, TTagEditSettings{});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].What, Outcome::kWritten);
    const Bytes a = ReadBytes(Path("a"));
    const std::string v1(a.end() - 125, a.end() - 95);
    EXPECT_EQ(v1.substr(0, v1.find('\0')), Cp1251("Война"));
}

}  // namespace
}  // namespace mp3skelno
