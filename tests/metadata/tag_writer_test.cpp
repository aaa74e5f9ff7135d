#include "metadata/tag_writer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "metadata/id3v2_frames.h"
#include "metadata/id3v2_text.h"
#include "metadata/tag_journal.h"
#include "metadata/track_file.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tag_builder.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Id3v2Builder;
using Outcome = TTagWriteResult::Outcome;
using Reason = TTagWriteResult::Reason;

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Frames that differ from each other, so a byte moved or lost shows.
Bytes Audio(int frames = 24) {
    Bytes audio;
    for (int i = 0; i < frames; ++i) {
        const Bytes frame = test::MpegFrame(128, static_cast<std::uint8_t>(i * 7 + 1));
        audio.insert(audio.end(), frame.begin(), frame.end());
    }
    return audio;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
    }
    return bytes;
}

Bytes LittleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// An APE tag of 40 bytes of items with its footer; a Lyrics3v2 block.
Bytes ApeTag() {
    Bytes footer = Join({Ascii("APETAGEX"), LittleEndian(2000), LittleEndian(40 + 32),
                         LittleEndian(1), LittleEndian(0)});
    footer.resize(32, 0);
    return Join({Bytes(40, 0x41), footer});
}
Bytes Lyrics3v2() {
    Bytes block = Join({Ascii("LYRICSBEGIN"), Bytes(30, 'l')});
    const std::string size = std::to_string(block.size());
    return Join({block, Ascii(std::string(6 - size.size(), '0') + size + "LYRICS200")});
}

std::string_view Values(std::string_view joined) {
    return joined;  // "a\0b" spelled with its size: the builder joins values with NUL
}

Id3v2Builder CommonFrames(std::uint8_t version) {
    const std::uint8_t text = version == 4 ? 3 : 1;
    Id3v2Builder tag(version);
    tag.Text(version == 2 ? "TT2" : "TIT2", "Old title", 0)
        .Text(version == 2 ? "TP1" : "TPE1", "Кино", text)
        .Text(version == 2 ? "TAL" : "TALB", "Группа крови", text)
        .Comment("", "old comment", 0)
        .Picture(version == 2 ? "PNG" : "image/png", 3, Pattern(700, 3));
    if (version != 2) {
        tag.Frame("PRIV", Join({Ascii("owner@example"), Bytes{0}, Pattern(60, 9)}))
            .Text("TXXX", Values(std::string_view("REPLAYGAIN_TRACK_GAIN\0-6.50 dB", 30)), 0)
            .Frame("CHAP", Join({Ascii("ch1"), Bytes{0}, Bytes(16, 0)}));
    }
    return tag;
}

// One file of the table: its leading tags, the audio, the tags after the audio.
struct TFileCase {
    const char* name;
    Bytes head;
    Bytes tail;
    std::uint8_t written_version;  // of the tag after the write
};

std::vector<TFileCase> FileCases() {
    const Bytes id3v1 = test::Id3v1Block("Old title", "Artist", "Album", "1999", "comment", 3);
    return {
        {"v2.3", CommonFrames(3).Padding(300).Build(), {}, 3},
        {"v2.4", CommonFrames(4).Padding(300).Build(), {}, 4},
        {"v2.2", CommonFrames(2).Padding(300).Build(), {}, 3},
        {"v2.4 with a footer", CommonFrames(4).Padding(300).Footer().Build(), {}, 4},
        {"unsynchronised",
         CommonFrames(3)
             .Frame("GEOB", Bytes{0xFF, 0xE0, 0xFF, 0x00, 0xFF})
             .Padding(300)
             .Unsynchronised()
             .Build(),
         {},
         3},
        {"v2.4 unsynchronised",
         CommonFrames(4)
             .Frame("GEOB", Bytes{0xFF, 0xE0, 0xFF, 0x00, 0xFF})
             .Padding(300)
             .Unsynchronised()
             .Build(),
         {},
         4},
        {"v2.3 extended header", CommonFrames(3).ExtendedHeader().Padding(300).Build(), {}, 3},
        {"v2.4 extended header", CommonFrames(4).ExtendedHeader().Padding(300).Build(), {}, 4},
        {"100 KB picture",
         CommonFrames(3).Picture("image/jpeg", 0, Pattern(100 * 1024, 5)).Padding(300).Build(),
         {},
         3},
        {"unknown frames",
         CommonFrames(4)
             .Frame("XYZW", Pattern(50, 1))
             .Frame("ZZZ9", Pattern(20, 2), 0x20)
             .Padding(300)
             .Build(),
         {},
         4},
        {"two stacked tags",
         Join({CommonFrames(3).Padding(300).Build(),
               Id3v2Builder(3).Text("TIT2", "An older title", 0).Padding(40).Build()}),
         {},
         3},
        {"ID3v1 only", {}, id3v1, 3},
        {"no tags", {}, {}, 3},
        {"APE and Lyrics3 at the end", CommonFrames(3).Padding(300).Build(),
         Join({ApeTag(), Lyrics3v2(), id3v1}), 3},
    };
}

std::string Mutagen(const std::string& path) {
    const test::ProgramRun run = test::RunProgram(MP3SKELNO_MUTAGEN_FRAMES, {path});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

bool HasMutagen() {
    return test::RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status == 0;
}

// mutagen's lines without the title's (the one field changed) and, for a 2.2 original or one
// without ID3v2 (which mutagen reads from ID3v1 as "2.1"), without the version and the picture's
// image format, which 2.3 spells as a MIME type.
std::vector<std::string> MutagenLines(const std::string& out, bool drop_version) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        if (line.starts_with("TIT2") || line == "none" ||
            (drop_version && line.starts_with("version"))) {
            continue;
        }
        if (drop_version && line.starts_with("APIC")) {
            line = line.substr(0, 5) + line.substr(line.find(' ', 6));  // the MIME type out
        }
        lines.push_back(line);
    }
    return lines;
}

class TagWriterTest : public ::testing::Test {
  protected:
    TTagWriteOptions Options() const {
        TTagWriteOptions options;
        options.JournalFolder = journal_;
        return options;
    }
    static TTagWriteJob Job(const std::string& path, const TTagChanges& changes,
                            const TTagWriteOptions& options) {
        TTagWriteJob job;
        job.Path = &path;
        job.Changes = &changes;
        job.Options = &options;
        return job;
    }
    static TTagChanges Title(std::string text) {
        TTagChanges changes;
        changes[TTagField::kTitle] = TFieldChange::Set(std::move(text));
        return changes;
    }
    std::string Put(const Bytes& bytes, const std::string& name = "song.mp3") const {
        const std::string path = dir_ / name;
        test::WriteFile(path, bytes);
        return path;
    }
    // Only the file itself in its folder: no copy left behind.
    void ExpectAlone(const std::string& path) const {
        for (const auto& item : fs::directory_iterator(fs::path(path).parent_path())) {
            EXPECT_TRUE(item.path() == path || item.path().filename().string()[0] != '.')
                << "left behind: " << item.path();
        }
    }

    test::ScratchDir dir_;
    std::string journal_ = dir_.MakeDir("journal");
};

// Every file of the table, edited in place and whole: the audio and the trailing tags are the
// same bytes, every frame but the title's is kept byte for byte in its place, the version is
// kept (2.2 becomes 2.3), and the project's reader and mutagen read the new title.
TEST_F(TagWriterTest, EditsEveryKindOfFileInPlaceAndWhole) {
    const bool mutagen = HasMutagen();
    if (!mutagen) {
        std::cerr << "python3-mutagen is missing: files are not read by mutagen\n";
    }
    const Bytes audio = Audio();
    for (const TFileCase& file : FileCases()) {
        for (const bool in_place : {true, false}) {
            if (in_place && file.head.empty()) {
                continue;  // a file without ID3v2 gets its first tag by a whole write
            }
            SCOPED_TRACE(std::string(file.name) + (in_place ? ", in place" : ", whole"));
            const Bytes original = Join({file.head, audio, file.tail});
            const std::string path = Put(original);
            const std::string copy = Put(original, "original.mp3");
            const std::string title = in_place ? "New title" : std::string(900, 'w');

            const TTagWriteResult result = WriteTag(path, Title(title), Options());
            ASSERT_EQ(result.What, Outcome::kWritten) << static_cast<int>(result.Why);
            EXPECT_EQ(result.InPlace, in_place);
            const Bytes written = ReadBytes(path);
            if (in_place) {
                EXPECT_EQ(written.size(), original.size());
            }

            // One tag, then the audio and the trailing tags as they were.
            TMemoryStream stream(written);
            TStreamSource source(stream, 0, std::ssize(written));
            const TId3v2Tags tags = ReadId3v2Tags(source, false);
            ASSERT_EQ(tags.Count, 1);
            const auto end = static_cast<std::size_t>(tags.End);
            ASSERT_EQ(written.size(), end + audio.size() + file.tail.size());
            EXPECT_TRUE(std::equal(audio.begin(), audio.end(), written.begin() + end));
            Bytes tail(written.begin() + static_cast<std::ptrdiff_t>(end + audio.size()),
                       written.end());
            Bytes expected_tail = file.tail;
            if (!expected_tail.empty()) {  // ID3v1's title follows, the rest stays
                const std::size_t at = expected_tail.size() - 128 + 3;
                std::fill_n(expected_tail.begin() + at, 30, 0);
                std::copy_n(title.begin(), std::min<std::size_t>(30, title.size()),
                            expected_tail.begin() + at);
            }
            EXPECT_EQ(tail, expected_tail);

            // The frames: all but the title's kept, in their order, byte for byte.
            const auto after = ParseId3v2Frames(written);
            ASSERT_TRUE(after && after->Complete);
            EXPECT_EQ(after->MajorVersion, file.written_version);
            std::vector<TId3v2Frame> kept;
            std::vector<std::string> dropped;
            if (!file.head.empty()) {
                auto before = ParseId3v2Frames(file.head);
                ASSERT_TRUE(before);
                if (before->MajorVersion == 2) {
                    before = ConvertV22Frames(*before, dropped);
                }
                kept = before->Frames;
            }
            EXPECT_TRUE(dropped.empty());
            std::erase_if(kept, [](const TId3v2Frame& f) { return f.Id == "TIT2"; });
            std::vector<TId3v2Frame> now = after->Frames;
            const auto title_frame = std::find_if(
                now.begin(), now.end(), [](const TId3v2Frame& f) { return f.Id == "TIT2"; });
            ASSERT_NE(title_frame, now.end());
            EXPECT_EQ(DecodeId3v2Text(title_frame->Data), title);
            now.erase(title_frame);
            EXPECT_EQ(now, kept);

            const TTrackFile read = ReadTrackFile(path, TTrackParts::kTags);
            ASSERT_TRUE(read.Id3v2);
            EXPECT_EQ(read.Id3v2->Title, title);
            EXPECT_EQ(result.OldId3v2, file.head);
            if (mutagen) {
                const bool other = file.head.empty() || file.head[3] == 2;
                const std::string now_read = Mutagen(path);
                EXPECT_EQ(MutagenLines(now_read, other), MutagenLines(Mutagen(copy), other));
                EXPECT_NE(now_read.find("TIT2=" + title + "\n"), std::string::npos);
                EXPECT_TRUE(now_read.starts_with("version 2." +
                                                 std::to_string(file.written_version) + "\n"));
            }
            ExpectAlone(path);
            ReleaseTagJournals();  // this program's idle journal: what stays is an open entry
            EXPECT_TRUE(fs::is_empty(journal_));
            fs::remove(copy);
        }
    }
}

std::optional<TId3v2Frame> FrameOf(const Bytes& file, std::string_view id) {
    const auto list = ParseId3v2Frames(file);
    if (!list) {
        return std::nullopt;
    }
    for (const TId3v2Frame& frame : list->Frames) {
        if (frame.Id == id) {
            return frame;
        }
    }
    return std::nullopt;
}

// Each field in the frame and encoding of the file's version; a file without ID3v2 gets the
// version asked for, and only the fields set.
TEST_F(TagWriterTest, WritesEachFieldInTheFilesVersion) {
    struct Case {
        const char* name;
        Bytes head;
        std::uint8_t new_tag_version;
        std::uint8_t version;
    };
    const Case cases[] = {
        {"2.3 stays 2.3", Id3v2Builder(3).Text("TIT2", "x", 0).Padding(64).Build(), 4, 3},
        {"2.4 stays 2.4", Id3v2Builder(4).Text("TIT2", "x", 0).Padding(64).Build(), 3, 4},
        {"no tag: 2.3 unless asked", {}, 3, 3},
        {"no tag: 2.4 asked", {}, 4, 4},
    };
    TTagChanges changes;
    changes[TTagField::kTitle] = TFieldChange::Set("Звезда по имени Солнце");
    changes[TTagField::kArtist] = TFieldChange::Set("Кино");
    changes[TTagField::kAlbum] = TFieldChange::Set("Звезда по имени Солнце");
    changes[TTagField::kAlbumArtist] = TFieldChange::Set("Виктор Цой");
    changes[TTagField::kYear] = TFieldChange::Set("1989");
    changes[TTagField::kTrack] = TFieldChange::Set("1/10");
    changes[TTagField::kDisc] = TFieldChange::Set("1/2");
    changes[TTagField::kGenre] = TFieldChange::Set("Rock");
    changes[TTagField::kComment] = TFieldChange::Set("Ленинград, 1989");
    const bool mutagen = HasMutagen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(Join({c.head, Audio(4)}));
        TTagWriteOptions options = Options();
        options.NewTagVersion = c.new_tag_version;
        ASSERT_EQ(WriteTag(path, changes, options).What, Outcome::kWritten);
        const Bytes written = ReadBytes(path);
        const auto list = ParseId3v2Frames(written);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->MajorVersion, c.version);
        EXPECT_EQ(list->Frames.size(), 9U);
        const auto title = FrameOf(written, "TIT2");
        ASSERT_TRUE(title);
        // 2.3 knows no UTF-8: UTF-16 with a byte-order mark; 2.4 UTF-8.
        EXPECT_EQ(title->Data[0], c.version == 3 ? 1 : 3);
        EXPECT_EQ(FrameOf(written, c.version == 3 ? "TYER" : "TDRC").has_value(), true);
        EXPECT_EQ(FrameOf(written, c.version == 3 ? "TDRC" : "TYER").has_value(), false);
        const auto comment = FrameOf(written, "COMM");
        ASSERT_TRUE(comment);
        EXPECT_EQ(std::string(comment->Data.begin() + 1, comment->Data.begin() + 4), "XXX");

        const TTrackFile read = ReadTrackFile(path, TTrackParts::kTags);
        ASSERT_TRUE(read.Id3v2);
        EXPECT_EQ(read.Id3v2->Title, "Звезда по имени Солнце");
        EXPECT_EQ(read.Id3v2->Artist, "Кино");
        EXPECT_EQ(read.Id3v2->Year, "1989");
        EXPECT_EQ(read.Id3v2->Track, "1");
        EXPECT_EQ(read.Id3v2->Comment, "Ленинград, 1989");
        EXPECT_EQ(DecodeId3v2Text(FrameOf(written, "TPE2")->Data), "Виктор Цой");
        EXPECT_EQ(DecodeId3v2Text(FrameOf(written, "TPOS")->Data), "1/2");
        if (mutagen) {
            const std::string out = Mutagen(path);
            for (const char* line : {"TPE2=Виктор Цой\n", "TPOS=1/2\n", "TCON=Rock\n",
                                     "TRCK=1/10\n", "COMM==XXX=Ленинград, 1989\n"}) {
                EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
            }
        }
    }
}

// A field set to what it holds changes nothing, a second write of the same change neither, and
// no write leaves two tags; removing a field takes away every frame the reader would show.
TEST_F(TagWriterTest, WritesOnlyWhatChanged) {
    const Bytes head = Id3v2Builder(3)
                           .Text("TIT2", "Same", 0)
                           .Comment("", "plain", 0)
                           .Comment("Songs-DB_Custom1", "described", 0)
                           .Comment("iTunNORM", " 000001", 0)
                           .Padding(64)
                           .Build();
    for (const Bytes& start : {head, Bytes()}) {
        const std::string path = Put(Join({start, Audio(4)}));
        if (start.empty()) {
            EXPECT_EQ(WriteTag(path, Title("Same"), Options()).What, Outcome::kWritten);
        }
        const Bytes before = ReadBytes(path);
        const TFileStamp stamp = StampOf(path).Stamp;
        EXPECT_EQ(WriteTag(path, Title("Same"), Options()).What, Outcome::kUnchanged);
        TTagChanges nothing;
        nothing[TTagField::kAlbum] = TFieldChange::Remove();  // there is none
        EXPECT_EQ(WriteTag(path, nothing, Options()).What, Outcome::kUnchanged);
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(StampOf(path).Stamp, stamp);
        for (int i = 0; i < 2; ++i) {
            const auto what = WriteTag(path, Title(std::string(200, 'x')), Options()).What;
            EXPECT_EQ(what, i == 0 ? Outcome::kWritten : Outcome::kUnchanged);
        }
        const Bytes after = ReadBytes(path);
        TMemoryStream stream(after);
        TStreamSource source(stream, 0, std::ssize(after));
        EXPECT_EQ(ReadId3v2Tags(source, false).Count, 1);
    }

    const std::string path = Put(Join({head, Audio(4)}));
    TTagChanges remove;
    remove[TTagField::kComment] = TFieldChange::Remove();
    ASSERT_EQ(WriteTag(path, remove, Options()).What, Outcome::kWritten);
    const auto list = ParseId3v2Frames(ReadBytes(path));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Frames.size(), 2U);  // the title and iTunes' own data
    EXPECT_EQ(DecodeId3v2Comment(list->Frames[1].Data).Description, "iTunNORM");
    EXPECT_EQ(ReadTrackFile(path, TTrackParts::kTags).Id3v2->Comment, "");
}

// An ID3v1 tag follows in the page its texts were judged in, cut to its field; a text the page
// cannot hold leaves that field and says so.
TEST(TagPlan, UpdatesId3v1InItsCodePage) {
    struct Case {
        const char* name;
        TCodePage page;
        TTagField field;
        std::string text;
        std::size_t offset;
        std::string bytes;  // the field's bytes after, NUL-padded to its width
        bool kept;
    };
    const std::string old_title = "Old title";
    const Case cases[] = {
        {"Windows-1251", TCodePage::kWindows1251, TTagField::kTitle, "Кино", 3, "\xCA\xE8\xED\xEE",
         false},
        {"KOI8-R", TCodePage::kKoi8R, TTagField::kTitle, "Кино", 3, "\xEB\xC9\xCE\xCF", false},
        {"UTF-8 cut at a character", TCodePage::kUtf8, TTagField::kArtist,
         std::string(14, 'a') + "жжжжжжжж", 33, std::string(14, 'a') + "жжжжжжжж", false},
        {"cut to 30 bytes", TCodePage::kWindows1251, TTagField::kAlbum, std::string(40, 'b'), 63,
         std::string(30, 'b'), false},
        {"year cut to 4", TCodePage::kWindows1251, TTagField::kYear, "1989-04-01", 93, "1989",
         false},
        {"a page without the letters", TCodePage::kWindows1251, TTagField::kTitle, "日本", 3,
         old_title, true},
        {"comment beside a track", TCodePage::kWindows1251, TTagField::kComment,
         std::string(30, 'c'), 97, std::string(28, 'c'), false},
    };
    const Bytes block = test::Id3v1Block(old_title, "Artist", "Album", "1999", "comment", 3);
    std::array<std::uint8_t, kTagBlockSize> id3v1{};
    std::copy(block.begin(), block.end(), id3v1.begin());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTagChanges changes;
        changes[c.field] = TFieldChange::Set(c.text);
        TTagWriteOptions options;
        options.Id3v1Page = c.page;
        const TTagPlan plan = PlanTagChange({}, id3v1, changes, options);
        const std::size_t width = c.field == TTagField::kYear      ? 4
                                  : c.field == TTagField::kComment ? 28
                                                                   : 30;
        std::string expected = c.bytes;
        expected.resize(width, '\0');
        EXPECT_EQ(std::string(plan.Id3v1.begin() + c.offset, plan.Id3v1.begin() + c.offset + width),
                  expected);
        EXPECT_EQ(plan.Id3v1Kept == std::vector{c.field}, c.kept);
        EXPECT_EQ(plan.Id3v1Changed, !c.kept);
        EXPECT_EQ(plan.Id3v1[126], 3);  // the track stays
    }
}

// On a tag change the frames marked to be dropped are dropped (2.3 and 2.4 mark them in
// different bits), and 2.2 frames without a 2.3 form; each is named in the result.
TEST(TagPlan, DropsWhatCannotOrMustNotBeKept) {
    struct Case {
        const char* name;
        Bytes head;
        std::vector<std::string> dropped;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"2.3 tag-alter bit",
         Id3v2Builder(3).Frame("XDRP", {1}, 0x80).Frame("XKP1", {2}, 0x40).Build(),
         {"XDRP"},
         {"XKP1", "TIT2"}},
        {"2.4 tag-alter bit",
         Id3v2Builder(4).Frame("XDRP", {1}, 0x40).Frame("XKP1", {2}, 0x80).Build(),
         {"XDRP"},
         {"XKP1", "TIT2"}},
        {"2.2 without a 2.3 form",
         Id3v2Builder(2)
             .Frame("XYZ", {1})
             .Frame("PIC", Join({Bytes{0}, Ascii("-->"), Bytes{3, 0}, Ascii("http://x")}))
             .Frame("TCM", {0, 'c'})
             .Build(),
         {"XYZ", "PIC"},
         {"TCOM", "TIT2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTagChanges changes;
        changes[TTagField::kTitle] = TFieldChange::Set("t");
        const TTagPlan plan = PlanTagChange(c.head, std::nullopt, changes, {});
        EXPECT_TRUE(plan.Id3v2Changed);
        EXPECT_EQ(plan.DroppedFrames, c.dropped);
        std::vector<std::string> ids;
        for (const TId3v2Frame& frame : plan.Frames) {
            ids.push_back(frame.Id);
        }
        EXPECT_EQ(ids, c.kept);
        // Without a change nothing is dropped, or converted.
        EXPECT_FALSE(PlanTagChange(c.head, std::nullopt, {}, {}).Id3v2Changed);
    }
}

// Each refusal leaves its file as it was, and no copy beside it.
TEST_F(TagWriterTest, RefusesWithAReasonAndLeavesTheFile) {
    struct Case {
        const char* name;
        Bytes head;
        std::string title;
        std::function<void(const std::string& path, TTagWriteOptions&)> before;
        Reason why;
    };
    const Bytes tag = Id3v2Builder(3).Text("TIT2", "Old", 0).Padding(16).Build();
    const std::string fits = "New";
    const std::string grows(100, 'g');
    const auto stamp_then_change = [](const std::string& path, TTagWriteOptions& options) {
        options.Stamp = StampOf(path).Stamp;
        ::usleep(10000);  // a later modification time even on a coarse clock
        Bytes bytes = ReadBytes(path);
        bytes.back() ^= 1;
        test::WriteFile(path, bytes);
    };
    const Case cases[] = {
        {"changed since read", tag, fits, stamp_then_change, Reason::kChangedSince},
        {"read-only file", tag, fits,
         [](const std::string& path, TTagWriteOptions&) { ::chmod(path.c_str(), 0444); },
         Reason::kReadOnly},
        {"vanished", tag, fits,
         [](const std::string& path, TTagWriteOptions&) { fs::rename(path, path + ".away"); },
         Reason::kGone},
        {"hard link, tag grows", tag, grows,
         [](const std::string& path, TTagWriteOptions&) {
             fs::create_hard_link(path, path + ".2");
         },
         Reason::kHardLinks},
        {"bytes in the tag that are no frame",
         Join({Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20}, Ascii("TIT2"), Bytes{0, 0, 0, 1, 0, 0},
               Ascii("x"), Ascii("junk!")}),
         fits, nullptr, Reason::kDamagedTag},
        {"a text that is not UTF-8", tag, "\xC0\xAF", nullptr, Reason::kInvalidText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ScratchDir folder;
        const std::string path = folder / "song.mp3";
        test::WriteFile(path, Join({c.head, Audio(2)}));
        TTagWriteOptions options = Options();
        if (c.before) {
            c.before(path, options);
        }
        const std::string real = fs::exists(path) ? path : path + ".away";
        const Bytes before = ReadBytes(real);
        const TTagWriteResult result = WriteTag(path, Title(c.title), options);
        EXPECT_EQ(result.What, Outcome::kRefused);
        EXPECT_EQ(result.Why, c.why);
        EXPECT_EQ(ReadBytes(real), before);
        EXPECT_FALSE(fs::exists(path) && real != path);
        ExpectAlone(real);
    }
}

// A file of several names is changed when its tag fits in place: all its names see it.
TEST_F(TagWriterTest, ChangesAFileOfSeveralNamesInPlace) {
    const std::string path =
        Put(Join({Id3v2Builder(4).Text("TIT2", "Old").Padding(64).Build(), Audio(2)}));
    fs::create_hard_link(path, path + ".2");
    const TTagWriteResult result = WriteTag(path, Title("Новое"), Options());
    EXPECT_EQ(result.What, Outcome::kWritten);
    EXPECT_TRUE(result.InPlace);
    EXPECT_EQ(ReadTrackFile(path + ".2", TTrackParts::kTags).Id3v2->Title, "Новое");
}

// A file named through a symbolic link is written whole beside the file the link leads to: the
// link stays a link.
TEST_F(TagWriterTest, KeepsASymbolicLinkALink) {
    const std::string path = Put(Join({Id3v2Builder(4).Text("TIT2", "Old").Build(), Audio(2)}));
    const std::string link = dir_ / "link.mp3";
    fs::create_symlink(path, link);
    const TTagWriteResult result = WriteTag(link, Title(std::string(300, 'l')), Options());
    EXPECT_EQ(result.What, Outcome::kWritten);
    EXPECT_FALSE(result.InPlace);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadTrackFile(path, TTrackParts::kTags).Id3v2->Title, std::string(300, 'l'));
}

// A small file system of its own over a folder, taken off at the end.
class MountedFolder {
  public:
    MountedFolder(const std::string& folder, const char* options) : folder_(folder) {
        mounted_ = ::mount("none", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~MountedFolder() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return mounted_; }
    bool RemountReadOnly() const {
        return ::mount("none", folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// A full disk and a read-only file system: refused, the file untouched, no copy left. Needs
// the right to mount (root, or a user namespace); else skipped.
TEST_F(TagWriterTest, RefusesAFullDiskAndAReadOnlyFileSystem) {
    const std::string folder = dir_.MakeDir("small");
    const MountedFolder mount(folder, "size=256k");
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    // A file of 160 KB on 256 KB: its copy cannot be made.
    const std::string path = folder + "/song.mp3";
    const Bytes original = Join({Id3v2Builder(3).Text("TIT2", "Old", 0).Build(), Audio(400)});
    test::WriteFile(path, original);
    TTagWriteResult result = WriteTag(path, Title(std::string(600, 'x')), Options());
    EXPECT_EQ(result.What, Outcome::kRefused);
    EXPECT_EQ(result.Why, Reason::kDiskFull);
    EXPECT_FALSE(result.SystemReason.empty());
    EXPECT_EQ(ReadBytes(path), original);
    ExpectAlone(path);

    ASSERT_TRUE(mount.RemountReadOnly());
    for (const std::string& title : {std::string("Old2"), std::string(600, 'x')}) {
        result = WriteTag(path, Title(title), Options());
        EXPECT_EQ(result.What, Outcome::kRefused);
        EXPECT_EQ(result.Why, Reason::kReadOnlyFileSystem);
        EXPECT_EQ(ReadBytes(path), original);
    }
}

// A write killed at any moment leaves the old file or the new one, never a cut one: in place
// once the journal has been read, whole at once. 200 kills of each, at moments spread over a
// write's time.
TEST_F(TagWriterTest, AKilledWriteLeavesTheOldFileOrTheNew) {
    struct Case {
        const char* name;
        Bytes original;
        std::string title;
    };
    const Case cases[] = {
        {"in place",
         Join({Id3v2Builder(3)
                   .Text("TIT2", "Old", 0)
                   .Picture("image/jpeg", 3, Pattern(200 * 1024, 7))
                   .Padding(256)
                   .Build(),
               Audio(20)}),
         "New"},
        {"whole", Join({Id3v2Builder(3).Text("TIT2", "Old", 0).Build(), Audio(2400)}),
         std::string(300, 'n')},
    };
    std::mt19937 random(20270102);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(c.original);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(WriteTag(path, Title(c.title), Options()).What, Outcome::kWritten);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        const Bytes written = ReadBytes(path);
        std::uniform_int_distribution<long> moment(0, took + took / 4);
        int old_files = 0;
        int new_files = 0;
        int restored = 0;
        int copies_left = 0;
        for (int run = 0; run < 200; ++run) {
            test::WriteFile(path, c.original);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                WriteTag(path, Title(c.title), Options());
                ::_exit(0);
            }
            ::usleep(static_cast<useconds_t>(moment(random)));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            for (const TJournalRecovery& done : RecoverTagJournal(journal_)) {
                restored += done.What == TJournalRecovery::Outcome::kRestored ? 1 : 0;
            }
            const Bytes now = ReadBytes(path);
            ASSERT_TRUE(now == c.original || now == written) << "run " << run;
            (now == c.original ? old_files : new_files)++;
            ReleaseTagJournals();
            EXPECT_TRUE(fs::is_empty(journal_));
            // A copy cut by the kill goes once the journal is read.
            for (const auto& item : fs::directory_iterator(dir_.path())) {
                if (item.path().filename().string().starts_with(".song.mp3.")) {
                    ++copies_left;
                    fs::remove(item.path());
                }
            }
        }
        std::cerr << c.name << ": a write takes " << took << " us; " << old_files
                  << " kills left the old file (" << restored << " put back by the journal), "
                  << new_files << " the new one; " << copies_left << " copies left\n";
        EXPECT_EQ(copies_left, 0);
    }
}

// The in-place writes of a batch share one journal entry: a kill at any moment (while the entry
// is written, between two files, between a file's two tags, during a whole write among them) leaves
// each file the old one or the new one once the journal has been read, never part of each.
// 200 kills, at moments spread over the batch's time.
TEST_F(TagWriterTest, AKilledBatchLeavesEachFileOldOrNew) {
    constexpr int kFiles = 6;
    constexpr int kWholeFile = 3;  // its new title does not fit: written whole among the others
    std::vector<std::string> paths;
    std::vector<Bytes> originals;
    std::vector<TTagChanges> changes;
    for (int i = 0; i < kFiles; ++i) {
        const bool whole = i == kWholeFile;
        originals.push_back(Join(
            {Id3v2Builder(i % 2 == 0 ? 3 : 4)
                 .Text("TIT2", "Old " + std::to_string(i), 0)
                 .Picture("image/jpeg", 3, Pattern(60 * 1024, static_cast<std::uint8_t>(i)))
                 .Padding(whole ? 0 : 256)
                 .Build(),
             Audio(whole ? 400 : 20), test::Id3v1Block("Old " + std::to_string(i), "", "", "")}));
        paths.push_back(Put(originals.back(), "song" + std::to_string(i) + ".mp3"));
        changes.push_back(Title(whole ? std::string(300, 'n') : "New " + std::to_string(i)));
    }
    const TTagWriteOptions options = Options();
    std::vector<TTagWriteJob> jobs;
    for (int i = 0; i < kFiles; ++i) {
        jobs.push_back(Job(paths[i], changes[i], options));
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<TTagWriteResult> results = WriteTags(jobs);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    ASSERT_EQ(results.size(), std::size_t{kFiles});
    std::vector<Bytes> written;
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(results[i].What, Outcome::kWritten) << i;
        EXPECT_EQ(results[i].InPlace, i != kWholeFile) << i;
        written.push_back(ReadBytes(paths[i]));
    }
    std::mt19937 random(20270103);
    std::uniform_int_distribution<long> moment(0, took + took / 4);
    int mixed = 0;  // kills that left some files old and some new
    int restored = 0;
    for (int run = 0; run < 200; ++run) {
        for (int i = 0; i < kFiles; ++i) {
            test::WriteFile(paths[i], originals[i]);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteTags(jobs);
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (const TJournalRecovery& done : RecoverTagJournal(journal_)) {
            restored += done.What == TJournalRecovery::Outcome::kRestored ? 1 : 0;
        }
        int new_files = 0;
        for (int i = 0; i < kFiles; ++i) {
            const Bytes now = ReadBytes(paths[i]);
            ASSERT_TRUE(now == originals[i] || now == written[i])
                << "run " << run << ", file " << i;
            new_files += now == written[i] ? 1 : 0;
        }
        mixed += new_files > 0 && new_files < kFiles ? 1 : 0;
        ReleaseTagJournals();
        EXPECT_TRUE(fs::is_empty(journal_));
        for (int i = 0; i < kFiles; ++i) {
            ExpectAlone(paths[i]);
        }
    }
    std::cerr << "a batch of " << kFiles << " takes " << took << " us; " << restored
              << " files put back by the journal; " << mixed
              << " kills left some files old and some new\n";
}

// A file named twice in a batch takes both changes, the second over the first, and a file
// refused before the batch is not opened; a batch stopped by its progress leaves the files after
// the stop untouched, though they were read with the ones before.
TEST_F(TagWriterTest, ABatchWritesAFileNamedTwiceAndStopsWhenAsked) {
    const Bytes original =
        Join({Id3v2Builder(3).Text("TIT2", "Old", 0).Text("TPE1", "Who", 0).Padding(256).Build(),
              Audio(4)});
    const std::string a = Put(original, "a.mp3");
    const std::string b = Put(original, "b.mp3");
    const std::string c = Put(original, "c.mp3");
    TTagChanges artist;
    artist[TTagField::kArtist] = TFieldChange::Set("Кино");
    const TTagChanges title = Title("Звезда");
    const TTagWriteOptions options = Options();
    TTagWriteJob refused = Job(c, title, options);
    refused.Refusal = Reason::kNothingKept;
    const std::vector<TTagWriteJob> jobs{refused, Job(a, title, options), Job(b, title, options),
                                         Job(a, artist, options)};
    const std::vector<TTagWriteResult> results = WriteTags(jobs);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].Why, Reason::kNothingKept);
    EXPECT_EQ(ReadBytes(c), original);
    for (std::size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i].What, Outcome::kWritten) << i;
    }
    const TTrackFile read = ReadTrackFile(a, TTrackParts::kTags);
    ASSERT_TRUE(read.Id3v2);
    EXPECT_EQ(read.Id3v2->Title, "Звезда");
    EXPECT_EQ(read.Id3v2->Artist, "Кино");

    test::WriteFile(a, original);
    test::WriteFile(b, original);
    const std::vector<TTagWriteJob> three{Job(a, title, options), Job(b, title, options),
                                          Job(c, title, options)};
    std::vector<std::size_t> calls;
    const auto stopped = WriteTags(three, [&](std::size_t done) {
        calls.push_back(done);
        return done < 2;
    });
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(calls, (std::vector<std::size_t>{1, 2}));
    EXPECT_NE(ReadBytes(a), original);
    EXPECT_NE(ReadBytes(b), original);
    EXPECT_EQ(ReadBytes(c), original);
    EXPECT_TRUE(RecoverTagJournal(journal_).empty());
}

// The journal puts back only a write it cut: a file that is neither the old nor the new bytes,
// or of another size, was changed since, and is left alone; an entry cut while it was written
// guarded no write yet, and goes.
TEST_F(TagWriterTest, RecoveryPutsBackOnlyACutWrite) {
    using Recovered = TJournalRecovery::Outcome;
    struct Case {
        const char* name;
        std::function<void(const std::string& path, Bytes& file, const Bytes& fresh)> damage;
        Recovered what;
        bool old_after;  // else the file stays as damaged
    };
    const Bytes old_tag = Pattern(64, 1);
    const Bytes new_tag = Pattern(64, 2);
    const auto with = [](Bytes& file, std::size_t count, const Bytes& bytes) {
        std::copy_n(bytes.begin(), count, file.begin());
    };
    const Case cases[] = {
        {"cut halfway", [&](auto&, Bytes& f, auto&) { with(f, 32, new_tag); }, Recovered::kRestored,
         true},
        {"written whole", [&](auto&, Bytes& f, auto&) { with(f, 64, new_tag); },
         Recovered::kRestored, true},
        {"not begun", [](auto&, Bytes&, auto&) {}, Recovered::kUntouched, true},
        {"changed since",
         [&](auto&, Bytes& f, auto&) {
             with(f, 32, new_tag);
             f[40] = 0xEE;
         },
         Recovered::kLeftAlone, false},
        {"another size",
         [&](auto&, Bytes& f, auto&) {
             with(f, 32, new_tag);
             f.push_back(0);
         },
         Recovered::kLeftAlone, false},
        {"gone", [](const std::string& p, Bytes&, auto&) { fs::remove(p); }, Recovered::kFileGone,
         false},
        {"entry cut while written",
         [&](auto&, Bytes& f, auto&) {
             with(f, 64, new_tag);
             for (const auto& item : fs::directory_iterator(journal_)) {
                 fs::resize_file(item.path(), fs::file_size(item.path()) - 1);
             }
         },
         Recovered::kUnfinished, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = Join({old_tag, Audio(1)});
        const std::string path = Put(file);
        const std::vector<TJournalRange> ranges{{0, old_tag, new_tag}};
        // Dropped unclosed, as a kill leaves it: no longer this program's live entry.
        ASSERT_TRUE(TTagJournalEntry::Open(journal_, path, std::ssize(file), ranges));
        const Bytes fresh = file;
        c.damage(path, file, fresh);
        if (fs::exists(path)) {
            test::WriteFile(path, file);
        }
        const std::vector<TJournalRecovery> done = RecoverTagJournal(journal_);
        ASSERT_EQ(done.size(), 1U);
        EXPECT_EQ(done[0].What, c.what);
        if (fs::exists(path)) {
            EXPECT_EQ(ReadBytes(path), c.old_after ? fresh : file);
        }
        EXPECT_TRUE(fs::is_empty(journal_));
    }
    EXPECT_TRUE(RecoverTagJournal(dir_ / "no such folder").empty());
}

// An entry of many files: each is settled on its own, the cut one put back, the one not yet
// written and the one gone left as they are.
TEST_F(TagWriterTest, RecoverySettlesEachFileOfAnEntry) {
    using Recovered = TJournalRecovery::Outcome;
    std::vector<TJournalFileWrite> files;
    std::vector<Bytes> originals;
    std::uint8_t seed = 1;
    for (const char* name : {"untouched.mp3", "cut.mp3", "gone.mp3"}) {
        const Bytes old_tag = Pattern(64, seed++);
        const Bytes new_tag = Pattern(64, seed++);
        originals.push_back(Join({old_tag, Audio(1)}));
        files.push_back(
            {Put(originals.back(), name), std::ssize(originals.back()), {{0, old_tag, new_tag}}});
    }
    ASSERT_TRUE(TTagJournalEntry::OpenMany(journal_, files));  // dropped open, as a kill leaves it
    Bytes cut = originals[1];
    std::copy_n(files[1].Ranges[0].New.begin(), 40, cut.begin());
    test::WriteFile(files[1].Path, cut);
    fs::remove(files[2].Path);
    const std::vector<TJournalRecovery> done = RecoverTagJournal(journal_);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].What, Recovered::kUntouched);
    EXPECT_EQ(done[1].What, Recovered::kRestored);
    EXPECT_EQ(done[2].What, Recovered::kFileGone);
    EXPECT_EQ(ReadBytes(files[0].Path), originals[0]);
    EXPECT_EQ(ReadBytes(files[1].Path), originals[1]);
    EXPECT_TRUE(fs::is_empty(journal_));
}

// A write under way in another program is that program's to finish: a recovery that starts
// meanwhile leaves its open entry and its half-written file alone, and puts the old bytes back
// only once the program is gone.
TEST_F(TagWriterTest, RecoveryLeavesALiveProgramsWriteAlone) {
    const Bytes old_tag = Pattern(64, 1);
    const Bytes new_tag = Pattern(64, 2);
    const Bytes original = Join({old_tag, Audio(1)});
    const std::string path = Put(original);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::vector<TJournalRange> ranges{{0, old_tag, new_tag}};
        const auto entry = TTagJournalEntry::Open(journal_, path, std::ssize(original), ranges);
        const char done = entry ? 1 : 0;
        std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
            .write(reinterpret_cast<const char*>(new_tag.data()), 32);
        (void)::write(ready[1], &done, 1);
        ::pause();  // a write that takes its time
        ::_exit(0);
    }
    char opened = 0;
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 1);
    Bytes cut = original;
    std::copy_n(new_tag.begin(), 32, cut.begin());
    EXPECT_TRUE(RecoverTagJournal(journal_).empty());
    EXPECT_EQ(ReadBytes(path), cut);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::vector<TJournalRecovery> done = RecoverTagJournal(journal_);
    ASSERT_EQ(done.size(), 1U);
    EXPECT_EQ(done[0].What, TJournalRecovery::Outcome::kRestored);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_TRUE(fs::is_empty(journal_));
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace mp3skelno
