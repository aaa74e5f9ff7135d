#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mp3skelno {

// A text of at most Capacity bytes held in place, as the ID3v1 fields are: a longer value is cut
// on assignment, and the bytes are kept exactly as given (no conversion, embedded NULs included).
template <std::size_t Capacity>
class ShortString {
    static_assert(Capacity < 256, "the length is kept in one byte");

  public:
    ShortString() = default;
    ShortString(std::string_view text) { assign(text); }  // NOLINT: assigned like a string
    ShortString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    static constexpr std::size_t capacity() { return Capacity; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_.data(), size_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT: reads like a string

    friend bool operator==(const ShortString& a, const ShortString& b) {
        return a.view() == b.view();
    }
    friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

  private:
    void assign(std::string_view text) {
        size_ = static_cast<std::uint8_t>(text.size() < Capacity ? text.size() : Capacity);
        text.copy(bytes_.data(), size_);
    }

    std::array<char, Capacity> bytes_{};
    std::uint8_t size_ = 0;
};

}  // namespace mp3skelno
