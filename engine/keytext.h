#pragma once

#include <cstddef>

// The text form of keys and signatures: standard base64 with "=" padding, and only the one
// canonical text of the bytes (no unused bits set, no missing or extra padding, nothing else).
// Written as constant expressions so that the build checks the compiled-in release key with the
// very decoder the updater uses at run time.
namespace keytext {

constexpr int DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decodes text into out (room for capacity bytes); the number of bytes, or -1 when the text is
// not the canonical base64 of some bytes or they do not fit.
constexpr int Decode(const char* text, std::size_t length, unsigned char* out, std::size_t capacity)
{
    if (length % 4 != 0)
        return -1;
    std::size_t padding = 0;
    if (length > 0 && text[length - 1] == '=')
        padding = length > 1 && text[length - 2] == '=' ? 2 : 1;
    const std::size_t digits = length - padding;
    const std::size_t bytes = length / 4 * 3 - padding;
    if (bytes > capacity)
        return -1;
    unsigned long accumulated = 0;
    int bits = 0;
    std::size_t written = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int value = DigitValue(text[i]);
        if (value < 0)
            return -1;
        accumulated = ((accumulated << 6) | static_cast<unsigned long>(value)) & 0xFFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<unsigned char>((accumulated >> bits) & 0xFFu);
        }
    }
    // The bits of the last digit that no byte takes must be zero: otherwise 16 texts (or 4)
    // would stand for the same bytes.
    if ((accumulated & ((1u << bits) - 1u)) != 0)
        return -1;
    return written == bytes ? static_cast<int>(written) : -1;
}

constexpr std::size_t Length(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

// True when text is the canonical base64 of exactly expectedBytes bytes (at most 64).
constexpr bool IsKeyOfSize(const char* text, std::size_t expectedBytes)
{
    unsigned char bytes[64] = {};
    const int decoded = Decode(text, Length(text), bytes, sizeof bytes);
    return decoded >= 0 && static_cast<std::size_t>(decoded) == expectedBytes;
}

} // namespace keytext
