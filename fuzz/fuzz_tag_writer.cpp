// The tag writer over bytes in memory: the tags read, one field changed, the new tag rendered and
// read again. What must hold: the new tag always parses whole, of the version planned, and holds
// the old tag's frames (less those marked to be dropped) plus the change, in their order; the
// reader finds the text that was set.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "metadata/id3v2_frames.h"
#include "metadata/id3v2_tag.h"
#include "metadata/tag_writer.h"
#include "metadata/track_file.h"

using namespace mp3skelno;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The frames without those a change of `field` replaces or removes.
std::vector<TId3v2Frame> Others(std::vector<TId3v2Frame> frames, TTagField field) {
    // Indexed by the numeric value of the field, so the order here has to follow TTagField, and
    // the nine entries match the `% 9` that picks the field.
    static constexpr const char* kIds[] = {"TIT2", "TPE1", "TALB", "TPE2", "TYER",
                                           "TRCK", "TPOS", "TCON", "COMM"};
    const std::string id = kIds[static_cast<std::size_t>(field)];
    // ID3v2.3 keeps the year in TYER and 2.4 in TDRC, so a change of year may touch either, and
    // both are left out of the comparison.
    std::erase_if(frames, [&](const TId3v2Frame& frame) {
        return frame.Id == id || (field == TTagField::kYear && frame.Id == "TDRC");
    });
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte picks the field and the low three bits of the second the change: 6 (binary
    // 110) sets the Cyrillic text and asks for version 4 for a new tag, 1 removes the field with
    // version 3.
    const auto field = static_cast<TTagField>(data[0] % 9);
    const bool remove = (data[1] & 1) != 0;
    const std::string text = (data[1] & 2) != 0 ? "Кино 1989" : "Fuzzed text";
    TTagWriteOptions options;
    options.NewTagVersion = (data[1] & 4) != 0 ? 4 : 3;
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);

    TMemoryStream stream(bytes);
    TStreamSource source(stream, 0, std::ssize(bytes));
    const TId3v2Tags tags = ReadId3v2Tags(source, false);
    // Empty when the reader found no leading tag; the planner then starts from nothing.
    const auto leading = bytes.first(static_cast<std::size_t>(tags.End));
    TTagChanges changes;
    changes[field] = remove ? TFieldChange::Remove() : TFieldChange::Set(text);
    const TTagPlan plan = PlanTagChange(leading, std::nullopt, changes, options);
    const auto before = ParseId3v2Frames(leading);
    if (plan.Refusal != TTagWriteResult::Reason::kNone) {
        // A refusal is accepted only as a damaged tag, and only if there are leading bytes that
        // fail to parse or parse incompletely.
        Check(plan.Refusal == TTagWriteResult::Reason::kDamagedTag);
        Check(!leading.empty() && (!before || !before->Complete));
        return 0;
    }
    if (!plan.Id3v2Changed) {
        return 0;
    }
    std::vector<std::uint8_t> tag;
    try {
        tag = RenderId3v2Tag(plan.Version, plan.Frames, 16);
    } catch (const std::length_error&) {
        // A tag too long to render is a permitted outcome, not a failure.
        return 0;
    }
    const auto after = ParseId3v2Frames(tag);
    Check(after && after->Complete && after->MajorVersion == plan.Version);
    Check(after->Frames == plan.Frames);
    // The size the tag states must cover exactly the bytes rendered, with none left over.
    Check(after->TagSize == std::ssize(tag));

    std::vector<TId3v2Frame> old_frames;
    if (before) {
        std::vector<std::string> dropped;
        // Version 2.2 has three-letter ids, so its frames are converted before they can be
        // compared by id.
        old_frames =
            before->MajorVersion == 2 ? ConvertV22Frames(*before, dropped).Frames : before->Frames;
        // The discard bit sits elsewhere in each version; 2.2 frames have no flags, and a mask of
        // 0 drops nothing.
        const std::uint16_t discard = before->MajorVersion == 3   ? kV23TagAlterDiscard
                                      : before->MajorVersion == 4 ? kV24TagAlterDiscard
                                                                  : 0;
        std::erase_if(old_frames,
                      [&](const TId3v2Frame& frame) { return (frame.Flags & discard) != 0; });
    }
    // Vectors compare in order, so a reordered frame fails as a lost one does. With no old tag, no
    // frame but the changed field's may appear.
    Check(Others(old_frames, field) == Others(after->Frames, field));

    const TTrackFile read = ReadTrackBytes(tag, "/music/fuzzed.mp3", TTrackParts::kTags);
    Check(read.Id3v2.has_value());
    // Only these three fields are compared as text; for the others the frame checks above have to
    // do.
    const std::string* shown = field == TTagField::kTitle    ? &read.Id3v2->Title
                               : field == TTagField::kArtist ? &read.Id3v2->Artist
                               : field == TTagField::kAlbum  ? &read.Id3v2->Album
                                                             : nullptr;
    if (shown != nullptr) {
        Check(*shown == (remove ? std::string() : text));
    }
    return 0;
}
