#include "library/model/track_folder.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

namespace mp3skelno {

std::size_t FolderHash(std::string_view prefix) {
    return std::hash<std::string_view>{}(prefix);
}

std::size_t PathHash(std::size_t folder_hash, std::string_view name) {
    // The name's hash is well mixed already; the folder's is spread over it so that the same
    // name in two folders (01.mp3 everywhere) lands apart.
    const std::size_t mixed = (folder_hash ^ (folder_hash >> 29)) * 0xbf58476d1ce4e5b9u;
    return std::hash<std::string_view>{}(name) ^ (mixed ^ (mixed >> 32));
}

TTrackFolder* TTrackFolder::Make(std::string_view prefix) {
    return Make(prefix, FolderHash(prefix), nullptr);
}

TTrackFolder* TTrackFolder::Make(std::string_view prefix, std::size_t hash, TFolderTable* table) {
    // A path holds far fewer bytes than 4 GiB; the size is 32-bit to keep the folder small.
    if (prefix.size() > UINT32_MAX) {
        throw std::length_error("a folder's path is too long");
    }
    // Counted for the whole process, as the buffers that remember a folder may be any thread's.
    static std::atomic<std::uint64_t> serials{1};
    void* memory = ::operator new(sizeof(TTrackFolder) + prefix.size());
    auto* folder = ::new (memory) TTrackFolder(static_cast<std::uint32_t>(prefix.size()), hash,
                                               serials.fetch_add(1, std::memory_order_relaxed));
    if (!prefix.empty()) {
        std::memcpy(folder->Bytes(), prefix.data(), prefix.size());
    }
    folder->table_ = table;
    return folder;
}

void TTrackFolder::Release() {
    if (--sharers_ == 0) {
        if (table_ != nullptr) {
            table_->Forget(this);
        }
        this->~TTrackFolder();
        ::operator delete(this);
    }
}

TFolderTable::~TFolderTable() {
    for (TTrackFolder* folder : folders_) {
        folder->table_ = nullptr;
    }
}

TTrackFolder* TFolderTable::Intern(std::string_view prefix, std::size_t hash) {
    if (last_ == nullptr || last_->Hash() != hash || last_->Prefix() != prefix) {
        const auto it = folders_.find(TKey{prefix, hash});
        if (it != folders_.end()) {
            last_ = *it;
        } else {
            TTrackFolder* made = TTrackFolder::Make(prefix, hash, this);
            try {
                folders_.insert(made);
            } catch (...) {
                made->table_ = nullptr;
                made->Release();
                throw;
            }
            last_ = made;
            return made;  // its first hold is the caller's
        }
    }
    last_->Retain();
    return last_;
}

TTrackFolder* TFolderTable::Intern(std::string_view prefix) {
    if (last_ != nullptr && last_->Prefix() == prefix) {
        last_->Retain();
        return last_;
    }
    return Intern(prefix, FolderHash(prefix));
}

TTrackFolder* TFolderTable::Adopt(TTrackFolder* folder) {
    if (folder->table_ == this) {
        folder->Retain();
        return folder;
    }
    if (folder->table_ == nullptr &&
        folders_.find(TKey{folder->Prefix(), folder->Hash()}) == folders_.end()) {
        folders_.insert(folder);
        folder->table_ = this;
        last_ = folder;
        folder->Retain();
        return folder;
    }
    return Intern(folder->Prefix(), folder->Hash());
}

void TFolderTable::Forget(TTrackFolder* folder) {
    folders_.erase(folder);
    if (last_ == folder) {
        last_ = nullptr;
    }
}

}  // namespace mp3skelno
