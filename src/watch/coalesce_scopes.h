#pragma once

#include <vector>

#include "library/scan/refresh_scope.h"

namespace mp3skelno {

// `scopes` without repeats and without what another one already covers: a folder named both ways
// is kept recursive, and nothing below a recursive folder is kept. Sorted by folder. The folder
// watcher merges the events of one read with it, the window's watcher those of one burst.
std::vector<TRefreshScope> CoalesceScopes(std::vector<TRefreshScope> scopes);

}  // namespace mp3skelno
