#pragma once

// A collection file examined or changed behind the program's back, as a damaged or hand-edited
// file would be: the tests of the store and of the tool share this one way in.

#include <string>

namespace mp3skelno::test {

// Runs `statement` on the existing SQLite file `file` and gives the first column of every row it
// returns, joined ("NULL" for a null); empty when it returns none or fails.
std::string Sql(const std::string& file, const std::string& statement);

}  // namespace mp3skelno::test
