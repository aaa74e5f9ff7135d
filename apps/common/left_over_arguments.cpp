/*
 * Splits the arguments in one pass that keeps the given order within each list; a lone "-" is a
 * path, and the first "--" lands in neither list.
 */
#include "left_over_arguments.h"

namespace mp3skelno {

TLeftOverArguments SortLeftOverArguments(std::vector<std::string> left_over) {
    TLeftOverArguments sorted;
    bool after_end = false;
    for (std::string& argument : left_over) {
        if (!after_end && argument == "--") {
            after_end = true;
        } else if (!after_end && argument.size() >= 2 && argument.front() == '-') {
            sorted.UnknownOptions.push_back(std::move(argument));
        } else {
            sorted.Paths.push_back(std::move(argument));
        }
    }
    return sorted;
}

}  // namespace mp3skelno
