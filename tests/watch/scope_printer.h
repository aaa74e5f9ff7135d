#pragma once

// Lets GoogleTest print a refresh scope that fails an expectation as its folder and its kind.

#include <ostream>

#include "library/scan/refresh_scope.h"

namespace mp3skelno {

inline void PrintTo(const TRefreshScope& scope, std::ostream* out) {
    *out << '{' << scope.Folder << (scope.Recursive ? ", whole}" : ", files}");
}

}  // namespace mp3skelno
