#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace mp3skelno {

class TFolderTable;

// The folder part of the paths of entries (TTrackEntry): the bytes up to and with the last '/'
// ("/" for "/a.mp3", nothing for a bare name), kept once for every file of the folder. Counted
// by the entries that hold it, not atomically, as the entries themselves are: they live on one
// thread. One made through a TFolderTable is the only one of its bytes there while it lives.
class TTrackFolder {
  public:
    // A folder of no table, held once by the caller.
    static TTrackFolder* Make(std::string_view prefix);

    TTrackFolder(const TTrackFolder&) = delete;
    TTrackFolder& operator=(const TTrackFolder&) = delete;

    // The bytes a path starts with: its folder and the '/' after it.
    std::string_view Prefix() const { return {Bytes(), size_}; }
    // The folder as FolderOfFile names it: the prefix without its last '/', but for the root.
    std::string_view Path() const { return Prefix().substr(0, size_ > 1 ? size_ - 1 : size_); }
    std::size_t Hash() const { return hash_; }
    // Names this folder among every folder the process makes, never again once it is gone: a
    // buffer that holds a path can say which folder it starts with.
    std::uint64_t Serial() const { return serial_; }

    void Retain() { ++sharers_; }
    // The last one frees the folder, which leaves its table.
    void Release();

  private:
    friend class TFolderTable;
    TTrackFolder(std::uint32_t size, std::size_t hash, std::uint64_t serial)
        : size_(size), hash_(hash), serial_(serial) {}
    static TTrackFolder* Make(std::string_view prefix, std::size_t hash, TFolderTable* table);
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }

    std::uint32_t sharers_ = 1;
    std::uint32_t size_;
    std::size_t hash_;
    std::uint64_t serial_;
    TFolderTable* table_ = nullptr;  // the table it is found in; null when none (or it went)
};

// Where a path's own name starts: past its last '/', or 0 for a bare name.
inline std::size_t NameStart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The hash of a folder's prefix, and of a path as that prefix's hash and the path's own name:
// a path split at its last '/' hashes the same whether its folder is shared or not.
std::size_t FolderHash(std::string_view prefix);
std::size_t PathHash(std::size_t folder_hash, std::string_view name);
inline std::size_t PathHash(std::string_view path) {
    const std::size_t name = NameStart(path);
    return PathHash(FolderHash(path.substr(0, name)), path.substr(name));
}

// One TTrackFolder per distinct folder among the entries made or adopted through it: the
// collection list's, so that every file of a folder keeps the folder's bytes once. Folders
// outlive their table when entries do (they become folders of no table); used on one thread.
class TFolderTable {
  public:
    TFolderTable() = default;
    ~TFolderTable();
    TFolderTable(const TFolderTable&) = delete;
    TFolderTable& operator=(const TFolderTable&) = delete;

    // The table's folder of `prefix` (whose FolderHash is `hash`), made when missing; held once
    // more for the caller.
    TTrackFolder* Intern(std::string_view prefix, std::size_t hash);
    TTrackFolder* Intern(std::string_view prefix);
    // The table's folder of the same bytes as `folder`, held once more for the caller: `folder`
    // itself when it is the table's, or is of no table and the table has none of its bytes.
    TTrackFolder* Adopt(TTrackFolder* folder);
    std::size_t Count() const { return folders_.size(); }

  private:
    friend class TTrackFolder;
    void Forget(TTrackFolder* folder);

    struct TKey {
        std::string_view prefix;
        std::size_t hash;
    };
    struct THash {
        using is_transparent = void;
        std::size_t operator()(const TTrackFolder* folder) const { return folder->Hash(); }
        std::size_t operator()(const TKey& key) const { return key.hash; }
    };
    struct TEqual {
        using is_transparent = void;
        bool operator()(const TTrackFolder* a, const TTrackFolder* b) const { return a == b; }
        bool operator()(const TKey& key, const TTrackFolder* folder) const {
            return key.prefix == folder->Prefix();
        }
        bool operator()(const TTrackFolder* folder, const TKey& key) const {
            return key.prefix == folder->Prefix();
        }
    };
    std::unordered_set<TTrackFolder*, THash, TEqual> folders_;
    // The folder found last: the files of a folder come one after another, in a walk and in a
    // stored collection alike, so most lookups end here without a hash.
    TTrackFolder* last_ = nullptr;
};

}  // namespace mp3skelno
