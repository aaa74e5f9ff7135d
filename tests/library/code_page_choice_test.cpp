// What the collection makes of texts without a stated encoding beyond one file: a folder's
// confident judgements settle its unsure files, and a code page the user chose for a folder is
// kept and read in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iconv_text.h"
#include "library/collection.h"
#include "library/scan/folder_pages.h"
#include "metadata/code_page.h"
#include "metadata/track_record.h"
#include "temp_tree.h"
#include "tree_render.h"

namespace mp3skelno {
namespace {

using test::ScratchDir;
using testing::Id3v1File;
using testing::WriteFile;

std::string In(TCodePage page, const std::string& utf8) {
    return test::ConvertWithIconv(utf8, "UTF-8", CodePageName(page).data()).value();
}

TEST(CodePageChoice, UnsureFilesFollowTheirAlbumElseTheirFolder) {
    const TCodePage koi = TCodePage::kKoi8R;
    const TCodePage dos = TCodePage::kCp866;
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    const auto write = [&](const std::string& name, TCodePage page, const std::string& title,
                           const std::string& artist, const std::string& album) {
        WriteFile(music + "/" + name, Id3v1File(In(page, title), In(page, artist), album));
    };
    // Album A in KOI8-R, albums B and C in CP866, all in one folder: CP866 is the folder's most
    // common page, yet a short KOI8-R title of album A must follow A.
    write("a1.mp3", koi, "Скованные одной цепью", "Наутилус Помпилиус", "A");
    write("a2.mp3", koi, "Прогулки по воде", "Наутилус Помпилиус", "A");
    write("b1.mp3", dos, "Группа крови на рукаве", "Кино", "B");
    write("b2.mp3", dos, "Звезда по имени солнце", "Кино", "B");
    write("b3.mp3", dos, "Спокойная ночь", "Кино", "B");
    write("a3.mp3", koi, "Он", "", "A");
    write("c1.mp3", dos, "Мы", "", "C");
    for (const char* name : {"a3.mp3", "c1.mp3"}) {
        TTrackRecord alone;
        ASSERT_TRUE(ReadTrackRecord(alone, music + "/" + name));
        ASSERT_FALSE(alone.EncodingConfident) << name << " is told apart alone: no test";
    }

    TCollection collection;
    collection.AddDirectory(music);
    EXPECT_EQ(test::AlbumTitles(collection.Tree(), "A"),
              "Он|Прогулки по воде|Скованные одной цепью");
    EXPECT_EQ(test::AlbumTitles(collection.Tree(), "C"), "Мы");
}

TEST(CodePageChoice, AFolderPageIsKeptAndItsFilesAreReadInIt) {
    const std::string album = "Группа крови на рукаве";
    const std::string bytes = In(TCodePage::kWindows1251, album);
    const std::string as_koi = DecodeCodePage(bytes, TCodePage::kKoi8R);
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    const std::string other = dir.MakeDir("music/other");
    const std::string file = dir / "data/collection.sqlite";
    WriteFile(music + "/1.mp3", Id3v1File(In(TCodePage::kWindows1251, "Кино"), "", bytes));
    WriteFile(other + "/2.mp3", Id3v1File(In(TCodePage::kWindows1251, "Кукушка"), "", bytes));
    {
        TCollection collection;
        collection.Open(file);
        collection.AddDirectory(music);
        ASSERT_EQ(test::AlbumTitles(collection.Tree(), album), "Кино|Кукушка");

        // Only the files right in the folder: its subfolder keeps its own judgement.
        EXPECT_EQ(collection.SetFolderPage({music}, TCodePage::kKoi8R), 1u);
        EXPECT_EQ(test::AlbumTitles(collection.Tree(), as_koi),
                  DecodeCodePage(In(TCodePage::kWindows1251, "Кино"), TCodePage::kKoi8R));
        EXPECT_EQ(test::AlbumTitles(collection.Tree(), album), "Кукушка");
    }
    // Kept in the collection file, and new files of the folder are read in the page too.
    WriteFile(music + "/3.mp3", Id3v1File("Three", "", bytes));
    TCollection restarted;
    restarted.Open(file);
    EXPECT_EQ(restarted.FolderPage(music), TCodePage::kKoi8R);
    EXPECT_EQ(restarted.FolderPage(other), std::nullopt);
    restarted.Refresh();
    EXPECT_EQ(test::ChildNamed(restarted.Tree().AlbumsNode(), as_koi)->Children().size(), 2u);

    // Back to judging: the tree regroups at once.
    EXPECT_EQ(restarted.SetFolderPage({music}, std::nullopt), 2u);
    EXPECT_EQ(test::AlbumTitles(restarted.Tree(), album), "Three|Кино|Кукушка");
    EXPECT_EQ(test::ChildNamed(restarted.Tree().AlbumsNode(), as_koi), nullptr);
}

}  // namespace
}  // namespace mp3skelno
