#pragma once

#include <string>
#include <vector>

namespace mp3skelno {

// What CLI11 left over of a command line, sorted. Both programs take their paths from here
// rather than from a CLI11 positional, which reads an argument such as "[a,b]" as a list of two
// and "[Live]" as Live: a path is kept exactly as given.
struct TLeftOverArguments {
    std::vector<std::string> Paths;
    std::vector<std::string> UnknownOptions;  // in the order given
};

// Before the first "--", an argument that starts with "-" and is more than that names an unknown
// option, any other is a path; after it, every argument is a path.
TLeftOverArguments SortLeftOverArguments(std::vector<std::string> left_over);

}  // namespace mp3skelno
