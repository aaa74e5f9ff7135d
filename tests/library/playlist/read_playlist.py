#!/usr/bin/python3
"""Reads an .xspf or .m3u8 file as another program would, with nothing of the project's own: the
tests compare what it finds with what was exported. One line an entry, tab-separated: the path's
bytes in hex, then for .xspf the title, creator, album and duration as written, for .m3u8 the
#EXTINF seconds and its "performer - title" text (empty without an #EXTINF line)."""
import os
import sys
import urllib.parse
import xml.etree.ElementTree as ElementTree

XSPF = "{http://xspf.org/ns/0/}"


def local_path(uri):
    """The path of a file URI as bytes; anything that is no plain local file URI fails."""
    parts = urllib.parse.urlsplit(uri)
    if parts.scheme != "file" or parts.netloc not in ("", "localhost"):
        raise ValueError("not a local file URI: %r" % uri)
    if parts.query or parts.fragment or "?" in uri or "#" in uri:
        raise ValueError("a query or fragment in %r" % uri)
    return urllib.parse.unquote_to_bytes(parts.path)


def read_xspf(path):
    root = ElementTree.parse(path).getroot()
    if root.tag != XSPF + "playlist":
        raise ValueError("the root is %r" % root.tag)
    rows = []
    for track in root.find(XSPF + "trackList").findall(XSPF + "track"):
        def text(name):
            element = track.find(XSPF + name)
            return "" if element is None else element.text or ""

        location = text("location")
        rows.append([local_path(location).hex() if location else "", text("title"),
                     text("creator"), text("album"), text("duration")])
    return rows


def read_m3u8(path):
    with open(path, "rb") as file:
        lines = file.read().decode("utf-8", "surrogateescape").splitlines()
    if not lines or lines[0] != "#EXTM3U":
        raise ValueError("no #EXTM3U header")
    folder = os.path.dirname(os.path.abspath(path)).encode("utf-8", "surrogateescape")
    rows = []
    info = ["", ""]
    for line in lines[1:]:
        if line.startswith("#EXTINF:"):
            seconds, comma, text = line[len("#EXTINF:"):].partition(",")
            if not comma:
                raise ValueError("an #EXTINF line without a comma: %r" % line)
            info = [str(int(seconds)), text]
        elif line and not line.startswith("#"):
            if line.startswith("file:"):
                entry = local_path(line)
            else:
                entry = os.path.join(folder, line.encode("utf-8", "surrogateescape"))
            rows.append([entry.hex()] + info)
            info = ["", ""]
    return rows


def main():
    path = sys.argv[1]
    rows = read_xspf(path) if path.endswith(".xspf") else read_m3u8(path)
    out = "".join("\t".join(row) + "\n" for row in rows)
    sys.stdout.buffer.write(out.encode("utf-8"))


main()
