#include "library/scan/find_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "temp_tree.h"
#include "unprivileged.h"

namespace mp3skelno {
namespace {

using test::ScratchDir;
using testing::WriteFile;

namespace fs = std::filesystem;

// The walk as the simplest recursive code does it, for the order the file system gives: every
// entry in readdir order, a directory (links followed, each entered once) searched where met.
void ReferenceWalk(const std::string& dir, std::set<std::pair<dev_t, ino_t>>& seen,
                   TStringList& out) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) {
        return;
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = dir + "/" + name;
        if (stat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ReferenceWalk(path, seen, out);
        } else if (S_ISREG(st.st_mode) && MatchesMask(name, "*.mp3")) {
            out.push_back(path);
        }
    }
    closedir(d);
}

TStringList ReferenceWalk(const std::string& dir) {
    std::set<std::pair<dev_t, ino_t>> seen;
    TStringList out;
    ReferenceWalk(dir, seen, out);
    return out;
}

TStringList Find(const std::string& dir, bool recurse = true) {
    TStringList list;
    FindFiles(dir, "*.mp3", list, recurse);
    return list;
}

std::set<std::string> Names(const TStringList& paths, const std::string& dir) {
    std::set<std::string> names;
    for (const auto& p : paths) {
        names.insert(p.substr(dir.size() + 1));
    }
    return names;
}

int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(MatchesMask, FollowsFileMaskRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } const cases[] = {
        {"song.mp3", "*.mp3", true},
        {"SONG.Mp3", "*.mp3", true},
        {"a.b.mp3", "*.mp3", true},
        {".mp3", "*.mp3", true},
        {"Я.MP3", "*.mp3", true},
        {"song.mp3.bak", "*.mp3", false},
        {"mp3", "*.mp3", false},
        {"song.mp", "*.mp3", false},
        {"songmp3", "*.mp3", false},
        {"", "*.mp3", false},
        {"", "*", true},
        {"anything.at.all", "*", true},
        {"a.mp3", "?.mp3", true},
        {"ab.mp3", "?.mp3", false},
        {".mp3", "?.mp3", false},
        {"abc", "a*b*c", true},
        {"aXbYc", "a*b*c", true},
        {"aXbYcZ", "a*b*c", false},
        {"abcbc", "a*bc", true},
        {"Я", "я", false},  // only ASCII letters fold
        {"x[1].mp3", "x[1].mp3", true},
        {"x1.mp3", "x[1].mp3", false},  // no character classes
        {"song.mp3", "song.mp3", true},
        {"song.mp3", "", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " vs " << c.mask;
    }
}

TEST(MatchesMask, ManyStarsStayLinearOnAMissingTail) {
    const std::string name(20000, 'a');
    EXPECT_FALSE(MatchesMask(name, "*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(MatchesMask(name + "b", "*a*a*a*a*a*a*a*a*b"));
}

TEST(FindFiles, ListsMatchingRegularFilesWithOneSeparator) {
    ScratchDir dir;
    for (const char* name :
         {"SONG.Mp3", "a.b.mp3", ".mp3", "Я.mp3", "song.mp3.bak", "mp3", "notes.txt"}) {
        WriteFile(dir / name, "x");
    }
    fs::create_directory(dir / "folder.mp3");  // a directory is searched, never listed
    const std::set<std::string> expected = {"SONG.Mp3", "a.b.mp3", ".mp3", "Я.mp3"};

    for (const std::string& spelling : {dir.path(), dir.path() + "/", dir.path() + "//"}) {
        const TStringList found = Find(spelling);
        ASSERT_EQ(found.size(), expected.size()) << spelling;
        for (const auto& p : found) {
            EXPECT_EQ(p.rfind(dir.path() + "/", 0), 0u) << p;
            EXPECT_EQ(p.find("//"), std::string::npos) << p;
        }
        EXPECT_EQ(Names(found, dir.path()), expected) << spelling;
    }
}

TEST(FindFiles, RootDirectoryGetsOneSeparator) {
    TStringList found;
    FindFiles("/", "no-such-name-*.nothing", found, false);
    EXPECT_TRUE(found.empty());
    // A file directly in "/" would read "/name"; check the joining on a directory ending in "/".
    ScratchDir dir;
    WriteFile(dir / "a.mp3", "x");
    EXPECT_EQ(Find(dir.path() + "/"), TStringList{dir / "a.mp3"});
}

TEST(FindFiles, SearchesEachDirectoryWhereItIsMet) {
    ScratchDir dir;
    // Several files and directories per level, so that readdir interleaves them whatever its
    // order on this file system.
    for (const char* name :
         {"a.mp3", "b.mp3", "c.mp3", "sub1/x.mp3", "sub1/deeper/y.mp3", "sub1/z.mp3", "sub2/w.mp3",
          "sub3/v.mp3", "sub3/nested/u.mp3", "d.mp3", "e.mp3"}) {
        WriteFile(dir / name, "x");
    }
    fs::create_directory(dir / "empty");
    const TStringList found = Find(dir.path());
    EXPECT_EQ(found, ReferenceWalk(dir.path()));
    ASSERT_EQ(found.size(), 11u);
    // Everything below one directory forms one run in the list.
    for (const std::string sub : {"/sub1/", "/sub1/deeper/", "/sub3/", "/sub3/nested/"}) {
        const std::string prefix = dir.path() + sub;
        auto in = [&prefix](const std::string& p) { return p.rfind(prefix, 0) == 0; };
        const auto first = std::find_if(found.begin(), found.end(), in);
        const auto end = std::find_if_not(first, found.end(), in);
        EXPECT_EQ(std::count_if(end, found.end(), in), 0) << sub;
    }
}

TEST(FindFiles, AppendsAfterWhatTheListHolds) {
    ScratchDir dir;
    WriteFile(dir / "one/a.mp3", "x");
    fs::create_directory(dir / "empty");

    TStringList list = {"kept"};
    std::vector<std::size_t> counts;
    FindFiles(dir / "empty", "*.mp3", list, true, [&](std::size_t n) { counts.push_back(n); });
    EXPECT_EQ(list, TStringList{"kept"});
    EXPECT_TRUE(counts.empty());

    FindFiles(dir.path(), "*.mp3", list, true, [&](std::size_t n) { counts.push_back(n); });
    EXPECT_EQ(list, (TStringList{"kept", dir / "one/a.mp3"}));
    EXPECT_EQ(counts, std::vector<std::size_t>{2});
}

TEST(FindFiles, WithoutRecurseStaysInTheDirectory) {
    ScratchDir dir;
    WriteFile(dir / "top.mp3", "x");
    WriteFile(dir / "sub/below.mp3", "x");
    EXPECT_EQ(Find(dir.path(), false), TStringList{dir / "top.mp3"});
}

TEST(FindFiles, MissingOrNonDirectoryArgumentAddsNothing) {
    ScratchDir dir;
    WriteFile(dir / "file.mp3", "x");
    for (const std::string& arg : {std::string(), dir / "missing", dir / "file.mp3",
                                   dir / "file.mp3/", std::string(5000, 'a')}) {
        TStringList list = {"kept"};
        FindFiles(arg, "*.mp3", list, true);
        EXPECT_EQ(list, TStringList{"kept"}) << arg.substr(0, 80);
    }
}

// FIFOs, sockets and dangling links are not files to play, whatever their names; a link to a
// file is. Links to directories are followed, but a loop back up the tree is entered only once.
TEST(FindFiles, FollowsLinksOnceAndListsOnlyRegularFiles) {
    ScratchDir dir;
    const std::string root = dir / "root";
    WriteFile(root + "/real.mp3", "x");
    WriteFile(root + "/sub/inner.mp3", "x");
    WriteFile(dir / "outside/far.mp3", "x");
    WriteFile(dir / "target.bin", "x");
    ASSERT_EQ(mkfifo((root + "/fifo.mp3").c_str(), 0600), 0);
    fs::create_symlink(dir / "nowhere", root + "/dangling.mp3");
    fs::create_symlink(dir / "target.bin", root + "/linked.mp3");
    fs::create_symlink(dir / "outside", root + "/away");
    fs::create_symlink("..", root + "/sub/loop");
    fs::create_symlink(root + "/sub", root + "/sub-again");
    fs::create_symlink("self.mp3", root + "/self.mp3");  // a link to itself: ELOOP
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = root + "/sock.mp3";
    if (sock_path.size() < sizeof(addr.sun_path)) {
        sock_path.copy(addr.sun_path, sock_path.size());
        ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    }
    close(sock);

    const TStringList found = Find(root);
    EXPECT_EQ(found, ReferenceWalk(root));
    std::multiset<std::string> targets;
    for (const auto& p : found) {
        targets.insert(fs::canonical(p).string());
    }
    // sub/inner.mp3 is reachable as sub/, sub-again/ and loop/sub/, but listed once.
    EXPECT_EQ(targets, (std::multiset<std::string>{fs::canonical(root + "/real.mp3").string(),
                                                   fs::canonical(root + "/sub/inner.mp3").string(),
                                                   fs::canonical(dir / "outside/far.mp3").string(),
                                                   fs::canonical(dir / "target.bin").string()}));
    EXPECT_TRUE(std::count(found.begin(), found.end(), root + "/away/far.mp3"));
    EXPECT_TRUE(std::count(found.begin(), found.end(), root + "/linked.mp3"));
}

// What was skipped is reported, so that a refresh does not take the locked folder's files for
// deleted; a folder that is simply not there is not.
TEST(FindFiles, UnreadableDirectoryIsSkippedReportedAndTheWalkGoesOn) {
    ScratchDir dir;
    test::AsUnprivilegedUser(dir.path(), [&] {
        WriteFile(dir / "a.mp3", "x");
        WriteFile(dir / "locked/hidden.mp3", "x");
        WriteFile(dir / "open/seen.mp3", "x");
        fs::permissions(dir / "locked", fs::perms::none);
        TStringList found;
        TStringList unread;
        FindFiles(dir.path(), "*.mp3", found, true, {}, &unread);
        fs::permissions(dir / "locked", fs::perms::owner_all);
        EXPECT_EQ(Names(found, dir.path()), (std::set<std::string>{"a.mp3", "open/seen.mp3"}));
        EXPECT_EQ(unread, TStringList{dir / "locked/"});

        unread.clear();
        FindFiles(dir / "gone", "*.mp3", found, true, {}, &unread);
        EXPECT_TRUE(unread.empty());
    });
}

// The walk that hands its paths on as it goes finds what the whole walk finds, in its order, with
// the same folders reported unread: over nested folders, a locked one, and folders of more files
// than a batch holds, at the top and deep down. No batch is empty or above kFoundBatch.
TEST(FindFiles, InBatchesTheJoinedBatchesAreTheWholeWalk) {
    ScratchDir dir;
    test::AsUnprivilegedUser(dir.path(), [&] {
        for (std::size_t i = 0; i < kFoundBatch + 7; ++i) {
            WriteFile(dir / ("top/" + std::to_string(i) + ".mp3"), "x");
            WriteFile(dir / ("a/b/c/deep/" + std::to_string(i) + ".mp3"), "x");
        }
        WriteFile(dir / "a/1.mp3", "x");
        WriteFile(dir / "a/b/2.mp3", "x");
        WriteFile(dir / "a/b/c/3.mp3", "x");
        WriteFile(dir / "a/b/skip.txt", "x");
        WriteFile(dir / "locked/hidden.mp3", "x");
        WriteFile(dir / "z.mp3", "x");
        fs::permissions(dir / "locked", fs::perms::none);
        for (const bool recurse : {true, false}) {
            for (const std::string& root : {dir.path(), dir / "a"}) {
                TStringList whole;
                TStringList whole_unread;
                FindFiles(root, "*.mp3", whole, recurse, {}, &whole_unread);
                TStringList joined;
                TStringList unread;
                std::size_t batches = 0;
                FindFilesInBatches(
                    root, "*.mp3", recurse,
                    [&](TStringList& batch) {
                        ++batches;
                        EXPECT_FALSE(batch.empty());
                        EXPECT_LE(batch.size(), kFoundBatch);
                        joined.insert(joined.end(), batch.begin(), batch.end());
                    },
                    &unread);
                EXPECT_EQ(joined, whole) << root << " recurse " << recurse;
                EXPECT_EQ(unread, whole_unread) << root << " recurse " << recurse;
                if (recurse && root == dir.path()) {
                    EXPECT_EQ(whole.size(), 2 * (kFoundBatch + 7) + 4);
                    EXPECT_EQ(unread, TStringList{dir / "locked/"});
                    EXPECT_GE(batches, (whole.size() + kFoundBatch - 1) / kFoundBatch);
                }
            }
        }
        fs::permissions(dir / "locked", fs::perms::owner_all);
    });
}

// A directory chain deeper than the walk keeps open at once, where some levels are reached
// through a link (so ".." of the child is not the directory the walk came from) and every level
// has sibling directories, named apart so that readdir puts some before and some after the chain
// whatever order the file system keeps.
TEST(FindFiles, DeepChainWithLinksKeepsOrderAndDescriptors) {
    ScratchDir dir;
    std::string level = dir / "root";
    for (int i = 0; i < 120; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(level + "/s" + n + "a/x.mp3", "x");
        WriteFile(level + "/f" + n + ".mp3", "x");
        if (i % 10 == 5) {
            // Continue the chain elsewhere and reach it through a link.
            const std::string elsewhere = dir / ("elsewhere" + n);
            fs::create_directories(elsewhere + "/d");
            fs::create_symlink(elsewhere + "/d", level + "/d");
        } else {
            fs::create_directory(level + "/d");
        }
        for (const char* k : {"b", "c", "e"}) {
            WriteFile(level + "/s" + n + k + "/x.mp3", "x");
        }
        level += "/d";
    }
    WriteFile(level + "/bottom.mp3", "x");

    const int descriptors = OpenDescriptorCount();
    const TStringList found = Find(dir / "root");
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    const TStringList expected = ReferenceWalk(dir / "root");
    EXPECT_EQ(expected.size(), 120u * 5 + 1);
    EXPECT_EQ(found, expected);
}

// A chain of directories named "d" below `dir`, each perhaps holding "f.mp3", too long to
// remove by path: removed from the bottom up through descriptors, one or two open at a time.
class DeepChain {
  public:
    explicit DeepChain(const std::string& dir) : root_(open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {}
    ~DeepChain() {
        int fd = dup(root_);
        int depth = 0;
        for (int next; (next = openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
            unlinkat(fd, "f.mp3", 0);
            close(fd);
            fd = next;
        }
        unlinkat(fd, "f.mp3", 0);
        for (; depth > 0; --depth) {
            const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
            close(fd);
            unlinkat(parent, "d", AT_REMOVEDIR);
            fd = parent;
        }
        close(fd);
        close(root_);
    }
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;
    int root() const { return root_; }

  private:
    int root_;
};

// Thousands of nested folders: no stack overflow, paths past PATH_MAX are still listed (built
// relative to their parent), and nothing is left open.
TEST(FindFiles, ThreeThousandNestedFolders) {
    ScratchDir dir;
    constexpr int kDepth = 3000;
    DeepChain chain(dir.path());
    int fd = dup(chain.root());
    std::string deepest = dir.path();
    std::vector<std::string> expected;
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0700), 0) << i;
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0) << i;
        deepest += "/d";
        if (i == 9 || i == 1999 || i == kDepth - 1) {
            const int f = openat(fd, "f.mp3", O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(f, 0);
            close(f);
            expected.push_back(deepest + "/f.mp3");
        }
    }
    close(fd);
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));

    const int descriptors = OpenDescriptorCount();
    const TStringList found = Find(dir.path());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace mp3skelno
