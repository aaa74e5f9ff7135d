#pragma once

#include <string_view>

namespace mp3skelno {

// Compares two UTF-8 texts in the order a Russian reader expects of a list of names: case
// ignored, ё beside е, accented Latin letters beside their plain letter, runs of digits as
// numbers ("2" before "10"), Cyrillic letters before Latin ones, and blanks and punctuation as a
// break between words, before any digit or letter ("Rock", "Rock and Roll", "Rockabilly").
// A tie on all that goes to the finer differences (accents, then case with small letters first,
// then leading zeros) and at last to the bytes, so that only equal texts compare equal. Bytes
// that are not UTF-8 count each as a character of its own, after every other. Returns a negative
// number when `a` goes first, 0 when equal, a positive number when `b` goes first. Allocates
// nothing: the tree's order calls it a million times for a large collection.
int CollateCompare(std::string_view a, std::string_view b);

}  // namespace mp3skelno
