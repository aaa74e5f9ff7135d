#!/usr/bin/python3
"""Prints the ID3v2 frames of an MP3 file as mutagen reads them, one line each, sorted: the tests
compare a file before and after a tag write through a reader that is not the project's own."""
import sys

from mutagen.id3 import ID3, ID3NoHeaderError


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def summary(frame):
    data = getattr(frame, "data", None)
    if isinstance(data, bytes):
        extra = [str(getattr(frame, name, "")) for name in ("mime", "type", "desc", "owner")]
        return "%s %s %d %016x" % (frame.HashKey, " ".join(extra), len(data), fnv1a64(data))
    return frame.pprint().replace("\n", "\\n")


def main():
    try:
        tags = ID3(sys.argv[1])
    except ID3NoHeaderError:
        print("none")
        return
    print("version 2.%d" % tags.version[1])
    lines = [summary(frame) for frame in tags.values()]
    lines += ["unknown %d %016x" % (len(raw), fnv1a64(raw)) for raw in tags.unknown_frames]
    for line in sorted(lines):
        print(line)


main()
