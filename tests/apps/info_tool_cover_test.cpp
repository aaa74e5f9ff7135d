// mp3skelno-info --json tells each file's cover: embedded, the folder's image, or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_files.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tag_builder.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using test::Id3v2Builder;

// Builds small MP3 files, some with ID3v2 tags and some beside image files, runs the tool over the
// whole directory once, and checks the cover at the end of each file's JSON line. AsString lets
// tag bytes be joined with the audio from Frames, and LineOf picks one file's line out of the
// output, so the order of the files does not matter.
std::string AsString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string Frames() {
    std::string frames;
    for (int i = 0; i < 4; ++i) {
        frames += AsString(test::MpegFrame());
    }
    return frames;
}

// The report line of `path` in the tool's output.
std::string LineOf(const std::string& out, const std::string& path) {
    // The closing quote is part of the key, so a path that merely begins with this one does not
    // match.
    const std::size_t at = out.find("{\"path\": \"" + path + "\"");
    if (at == std::string::npos) {
        return {};
    }
    return out.substr(at, out.find('\n', at) - at);
}

TEST(InfoToolCover, NamesEmbeddedFolderOrNoCover) {
    test::ScratchDir dir;
    const std::string embedded = dir.MakeDir("embedded") + "/a.mp3";
    // The 100-byte picture has type 3, the front cover in ID3v2, and is expected although the
    // 40-byte one comes first. The different sizes tell which was chosen.
    test::WriteBytes(embedded, AsString(Id3v2Builder(3)
                                            .Picture("image/jpeg", 0, Bytes(40, 1))
                                            .Picture("image/png", 3, Bytes(100, 2))
                                            .Build()) +
                                   Frames());
    // An embedded picture must win over an image in the folder.
    test::WriteBytes(dir / "embedded/cover.jpg", "not used");
    const std::string folder = dir.MakeDir("folder");
    test::WriteBytes(folder + "/b.mp3", Frames());
    test::WriteBytes(folder + "/c.mp3",
                     AsString(Id3v2Builder(4).Text("TIT2", "c").Build()) + Frames());
    // The content is no real PNG, so the expected type can only come from the name, whose capitals
    // must not matter. The size is its five bytes.
    test::WriteBytes(folder + "/Folder.PNG", "12345");
    const std::string none = dir.MakeDir("none") + "/d.mp3";
    test::WriteBytes(none, Frames());
    // The picture frame claims more than its tag holds: no picture, and no folder image either.
    Bytes overrun = Id3v2Builder(3).Picture("image/jpeg", 3, Bytes(500, 3)).Build();
    // Bytes 6 to 9 of the tag header hold its size, seven bits in each. These two now give 0 * 128
    // + 100 = 100 bytes, while the picture alone has 500.
    overrun[8] = 0;
    overrun[9] = 100;
    const std::string damaged = dir.MakeDir("damaged") + "/e.mp3";
    test::WriteBytes(damaged, AsString(overrun) + Frames());

    const test::ProgramRun run = test::RunProgram(MP3SKELNO_INFO_TOOL, {"--json", dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string folder_cover = "\"cover\": {\"source\": \"" + folder +
                                     "/Folder.PNG\", \"mime_type\": \"image/png\", \"size\": 5}}";
    EXPECT_TRUE(LineOf(run.out, embedded)
                    .ends_with(", \"cover\": {\"source\": \"embedded\", \"mime_type\": "
                               "\"image/png\", \"size\": 100}}"))
        << run.out;
    EXPECT_TRUE(LineOf(run.out, folder + "/b.mp3").ends_with(folder_cover)) << run.out;
    // This file has a tag but no picture in it, so it falls back to the folder's image just as the
    // untagged one does.
    EXPECT_TRUE(LineOf(run.out, folder + "/c.mp3").ends_with(folder_cover)) << run.out;
    EXPECT_TRUE(LineOf(run.out, none).ends_with(", \"cover\": null}")) << run.out;
    EXPECT_TRUE(LineOf(run.out, damaged).ends_with(", \"cover\": null}")) << run.out;

    // The readable lines stay as they were.
    const test::ProgramRun text = test::RunProgram(MP3SKELNO_INFO_TOOL, {embedded});
    EXPECT_EQ(text.out.find("cover"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace mp3skelno
