#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mp3skelno {

// The two ways an ID3v2 tag stores a number: plain big-endian bytes (2.3 frame sizes, 2.2's
// three-byte sizes), and syncsafe, seven bits a byte (tag sizes, 2.4 frame sizes); and the undoing
// of unsynchronisation. Read by the tag reader and the frame list alike.
inline std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

// A 28-bit syncsafe number, or nothing when a byte has its top bit set.
inline std::optional<std::uint32_t> Syncsafe(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x80) {
            return std::nullopt;
        }
        value = (value << 7) | byte;
    }
    return value;
}

// A frame id: capital letters and digits only. A byte outside them is padding or damage.
inline bool IsFrameId(std::span<const std::uint8_t> id) {
    return std::all_of(id.begin(), id.end(), [](std::uint8_t byte) {
        return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
    });
}

// Undoes unsynchronisation: the 00 that a writer put after each FF is dropped.
inline std::vector<std::uint8_t> Resynchronise(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    bool after_ff = false;
    for (const std::uint8_t byte : bytes) {
        if (!(after_ff && byte == 0)) {
            out.push_back(byte);
        }
        after_ff = byte == 0xFF;
    }
    return out;
}

}  // namespace mp3skelno
