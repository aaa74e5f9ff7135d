// The --json comparison's other reader: TagLib's FileRef (fast audio properties) reading the
// fields mp3skelno-info --json reports, one line a file, started through xargs as the tool is.
//
//   taglib_json FILE...
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const TagLib::FileRef ref(argv[i], true, TagLib::AudioProperties::Fast);
        const TagLib::Tag* tag = ref.tag();
        const TagLib::AudioProperties* audio = ref.audioProperties();
        if (tag == nullptr) {
            std::printf("{\"path\": \"%s\", \"error\": true}\n", argv[i]);
            continue;
        }
        std::printf(
            "{\"path\": \"%s\", \"title\": \"%s\", \"artist\": \"%s\", \"album\": \"%s\", "
            "\"year\": %u, \"comment\": \"%s\", \"track\": %u, \"genre\": \"%s\", "
            "\"duration_ms\": %d}\n",
            argv[i], tag->title().toCString(true), tag->artist().toCString(true),
            tag->album().toCString(true), tag->year(), tag->comment().toCString(true), tag->track(),
            tag->genre().toCString(true), audio != nullptr ? audio->lengthInMilliseconds() : 0);
    }
    return 0;
}
