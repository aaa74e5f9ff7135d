/*
 * Sorts the scopes by folder, merges equal folders, then drops each one with a recursive ancestor,
 * found by binary search in that same sorted list.
 */
#include "watch/coalesce_scopes.h"

#include <algorithm>
#include <string_view>

namespace mp3skelno {

namespace {

// True when a recursive scope covers `folder` from above: one of its ancestors, "/" included.
bool UnderRecursive(const std::vector<TRefreshScope>& sorted, std::string_view folder) {
    auto recursive_at = [&sorted](std::string_view ancestor) {
        const auto found = std::lower_bound(
            sorted.begin(), sorted.end(), ancestor,
            [](const TRefreshScope& scope, std::string_view name) { return scope.Folder < name; });
        // The search may stop at a later name, hence the equality check; one hit is enough because
        // repeats are already merged.
        return found != sorted.end() && found->Folder == ancestor && found->Recursive;
    };
    // "/a/b/c" tries "/a/b", then "/a", but not itself, or a recursive scope would count as its
    // own cover.
    for (std::size_t slash = folder.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = folder.rfind('/', slash - 1)) {
        if (recursive_at(folder.substr(0, slash))) {
            return true;
        }
    }
    // The loop ends before a slash at position 0, so "/" is tried here.
    return folder.size() > 1 && folder.front() == '/' && recursive_at("/");
}

}  // namespace

std::vector<TRefreshScope> CoalesceScopes(std::vector<TRefreshScope> scopes) {
    // Recursive first among equal folders, so that the first of each folder is the one kept.
    std::sort(scopes.begin(), scopes.end(), [](const TRefreshScope& a, const TRefreshScope& b) {
        return a.Folder != b.Folder ? a.Folder < b.Folder : a.Recursive > b.Recursive;
    });
    scopes.erase(std::unique(scopes.begin(), scopes.end(),
                             [](const TRefreshScope& a, const TRefreshScope& b) {
                                 return a.Folder == b.Folder;
                             }),
                 scopes.end());
    std::vector<TRefreshScope> kept;
    kept.reserve(scopes.size());
    // Copied, not moved, since later lookups still search `scopes`. Comparing with the last kept
    // scope would not do: "/a b" sorts between "/a" and "/a/c".
    for (const TRefreshScope& scope : scopes) {
        if (!UnderRecursive(scopes, scope.Folder)) {
            kept.push_back(scope);
        }
    }
    return kept;
}

}  // namespace mp3skelno
