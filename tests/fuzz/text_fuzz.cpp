// libFuzzer target: narrow text decoding (code page 932, UTF-8, the half-width katakana rule)
// and what must hold of it for any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/narrow_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenlith::text;
    const char* text = reinterpret_cast<const char*>(data);
    const NarrowReading reading = narrowReading(text, size);
    const std::u32string decoded = decodeNarrow(text, size);
    for (char32_t c : decoded)
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
    const std::string utf8 = toUtf8(decoded);
    if (!isValidUtf8(utf8.data(), utf8.size())) std::abort();
    switch (reading) {
        case NarrowReading::Ascii:
        case NarrowReading::Utf8:
            // Read as UTF-8, valid UTF-8 comes back byte for byte.
            if (utf8 != std::string(text, size)) std::abort();
            break;
        case NarrowReading::Cp932HalfWidth:
            // One character per byte: ASCII or a half-width katakana.
            if (decoded.size() != size) std::abort();
            for (char32_t c : decoded)
                if (c >= 0x80 && (c < 0xFF61 || c > 0xFF9F)) std::abort();
            break;
        case NarrowReading::Cp932ByFile:
            std::abort();  // no file was read
        case NarrowReading::Cp932:
            if (isValidUtf8(text, size)) std::abort();
            // Valid code page 932 decodes to no replacement character.
            if (isValidCp932(text, size) != (decoded.find(U'\xFFFD') == std::u32string::npos))
                std::abort();
            break;
    }
    // The same bytes from a file that said UTF-8: valid UTF-8 is never katakana then.
    setNarrowSourceUtf8(true);
    const NarrowReading fromUtf8File = narrowReading(text, size);
    setNarrowSourceUtf8(false);
    if (fromUtf8File == NarrowReading::Cp932HalfWidth) std::abort();
    if (reading == NarrowReading::Cp932HalfWidth && fromUtf8File != NarrowReading::Utf8)
        std::abort();
    return 0;
}
