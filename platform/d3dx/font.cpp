// The font: an installed face rendered with FreeType as 8-bit coverage and blended into
// the back buffer at depth 0.
//
// Height is the cell height (ascent + descent, from the face's Windows metrics when it has
// them); width is the average half-width character width, taken from the advance of "0";
// weights from 600 up are bold, synthesised by emboldening where the face has no bold.
// Advances keep the face's pitch. Glyph pixels that are covered at all write depth 0 with
// the device's depth states, as the runtime's sprite leaves them: meshes drawn after the
// text cannot cover it.
//
// A character the face has no glyph for is drawn from a face fontconfig offers for it, set
// to the same size, with that glyph's own advance, on the line of the font's own face (its
// ascent and line height stay); the face's missing-glyph box only where no installed face
// has the character.
#include <d3dx9.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d3dx/font_faces.h"
#include "d3dx/inspect.h"
#include "device/helper_seam.h"
#include "text/narrow_text.h"

namespace {

int gLiveFonts = 0;

FT_Library library() {
    static FT_Library instance = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return instance;
}

// The size a font's faces are set to: the nominal em width and height in 26.6 pixels.
struct CharSize {
    FT_F26Dot6 width = 0, height = 0;
};

// What running out of memory looks like to FreeType ends the run as it does elsewhere
// (std::bad_alloc): a font without its face or glyphs would leave the text out unsaid.
void checkMemory(FT_Error error) {
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
}

// A face of the file set to the size; null when the file cannot be read or sized as a face.
// A face maps its whole file: FreeType says only that it cannot open a file it has no room
// for, so the room is asked first.
FT_Face openFace(const quenlith::d3dx::FaceFile& file, const CharSize* size) {
    if (library() == nullptr) throw std::bad_alloc();  // FreeType fails to start on nothing else
    struct stat info;
    if (stat(file.path.c_str(), &info) == 0 &&
        !quenlith::d3dx::roomToSpare(static_cast<std::size_t>(info.st_size) +
                                     (std::size_t(4) << 20)))
        throw std::bad_alloc();
    FT_Face face = nullptr;
    const FT_Error opened = FT_New_Face(library(), file.path.c_str(), file.index, &face);
    checkMemory(opened);
    if (opened != 0) return nullptr;
    if (size != nullptr) {
        const FT_Error sized = FT_Set_Char_Size(face, size->width, size->height, 72, 72);
        if (sized != 0) FT_Done_Face(face);
        checkMemory(sized);
        if (sized != 0) return nullptr;
    }
    return face;
}

struct Glyph {
    std::vector<std::uint8_t> coverage;
    int width = 0, height = 0, pitch = 0;
    int left = 0, top = 0;  // bitmap offset from the pen position on the baseline
    int advance = 0;
};

class Font final : public ID3DXFont {
public:
    Font(IDirect3DDevice9* device, FT_Face face, CharSize size, int cellHeight, int ascent,
         bool bold, bool embolden)
        : device_(device),
          face_(face),
          size_(size),
          cellHeight_(cellHeight),
          ascent_(ascent),
          bold_(bold),
          embolden_(embolden) {
        device_->AddRef();
        ++gLiveFonts;
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    INT DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, LPRECT rect, DWORD format,
                  D3DCOLOR color) override {
        if (sprite != nullptr || text == nullptr || rect == nullptr) return 0;
        const std::size_t length = count < 0 ? std::strlen(text) : static_cast<std::size_t>(count);
        const Layout& laidOut = layout(text, length);
        const std::vector<std::u32string>& lines = laidOut.lines;
        const std::int64_t widest = laidOut.widest;
        const std::int64_t height =
            length == 0 ? 0 : static_cast<std::int64_t>(lines.size()) * cellHeight_;
        if (format & DT_CALCRECT) {
            // Measures only: right and bottom from left and top; nothing is drawn.
            rect->right = clampToLong(rect->left + widest);
            rect->bottom = clampToLong(rect->top + height);
            return static_cast<INT>(std::min<std::int64_t>(height, INT32_MAX));
        }
        int targetWidth = 0, targetHeight = 0;
        if (quenlith::device::backBufferSize(device_, &targetWidth, &targetHeight) != D3D_OK)
            return 0;
        RECT clip = *rect;
        if (format & DT_NOCLIP) clip = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        std::int64_t baseline = static_cast<std::int64_t>(rect->top) + ascent_;
        for (const auto& line : lines) {
            if (baseline - ascent_ >= targetHeight) break;  // lines below the target
            std::int64_t pen = rect->left;
            for (char32_t c : line) {
                if (pen >= targetWidth) break;  // the rest of the line is off the target
                const Glyph& g = glyph(c);
                if (g.width > 0 && g.height > 0 && pen + g.left + g.width > 0 &&
                    baseline + cellHeight_ > 0)
                    quenlith::device::recordCoverage(
                        device_, static_cast<int>(pen + g.left), static_cast<int>(baseline - g.top),
                        g.coverage.data(), g.width, g.height, g.pitch, color, clip);
                pen += g.advance;
            }
            baseline += cellHeight_;
        }
        return static_cast<INT>(std::min<std::int64_t>(height, INT32_MAX));
    }

    // Whether the face or a fallback has a glyph for the character.
    bool draws(char32_t c) {
        if (FT_Get_Char_Index(face_, c) != 0) return true;
        const Fallback& other = fallbackFor(c);
        return other.face != nullptr && FT_Get_Char_Index(other.face, c) != 0;
    }

private:
    ~Font() {
        --gLiveFonts;
        for (const auto& [file, face] : fallbacks_) {
            if (face.face != nullptr) FT_Done_Face(face.face);
        }
        FT_Done_Face(face_);
        device_->Release();
    }

    // A text decoded, split into lines and measured. The banner's texts are drawn every frame
    // and a stage name may run to millions of characters, so the last few are kept.
    struct Layout {
        std::string bytes;
        std::vector<std::u32string> lines;
        std::int64_t widest = 0;
    };
    static constexpr std::size_t kLayoutsKept = 4;

    const Layout& layout(const char* text, std::size_t length) {
        for (const Layout& kept : layouts_) {
            if (kept.bytes.size() == length && std::memcmp(kept.bytes.data(), text, length) == 0)
                return kept;
        }
        Layout fresh;
        fresh.bytes.assign(text, length);
        fresh.lines = splitLines(quenlith::text::decodeNarrow(text, length));
        for (const auto& line : fresh.lines) fresh.widest = std::max(fresh.widest, lineWidth(line));
        if (layouts_.size() == kLayoutsKept) layouts_.erase(layouts_.begin());
        layouts_.push_back(std::move(fresh));
        return layouts_.back();
    }

    static std::vector<std::u32string> splitLines(const std::u32string& text) {
        std::vector<std::u32string> lines(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r' || text[i] == U'\n') {
                if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
                lines.emplace_back();
            } else {
                lines.back().push_back(text[i]);
            }
        }
        return lines;
    }

    static LONG clampToLong(std::int64_t v) {
        return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    }

    std::int64_t lineWidth(const std::u32string& line) {
        std::int64_t width = 0;
        for (char32_t c : line) width += glyph(c).advance;
        return width;
    }

    // Rendered glyphs, looked up by code point: a flat table for the common ones, since a
    // stage name may run to millions of characters and is measured every frame.
    const Glyph& glyph(char32_t c) {
        if (c < kFlatGlyphs) {
            if (flat_.empty()) flat_.resize(kFlatGlyphs);
            std::unique_ptr<Glyph>& slot = flat_[c];
            if (!slot) slot = std::make_unique<Glyph>(render(c));
            return *slot;
        }
        auto found = glyphs_.find(c);
        if (found != glyphs_.end()) return found->second;
        return glyphs_[c] = render(c);
    }

    Glyph render(char32_t c) {
        const FT_UInt index = FT_Get_Char_Index(face_, c);
        if (index == 0) {
            const Fallback& other = fallbackFor(c);
            const FT_UInt otherIndex = other.face != nullptr ? FT_Get_Char_Index(other.face, c) : 0;
            if (otherIndex != 0) return render(other.face, otherIndex, other.embolden);
        }
        return render(face_, index, embolden_);
    }

    // A face whose glyph table is damaged opens and sizes as any other and then draws
    // nothing: as when there is no face at all, one line says why text is missing.
    static void glyphFailed(FT_Face face, FT_Error error) {
        static bool told = false;
        if (told) return;
        told = true;
        std::fprintf(stderr,
                     "quenlith: the font face \"%s\" cannot draw its glyphs (FreeType error %d); "
                     "text is not drawn with them\n",
                     face->family_name != nullptr ? face->family_name : "?", error);
    }

    static Glyph render(FT_Face face, FT_UInt index, bool embolden) {
        Glyph g;
        if (const FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP)) {
            checkMemory(error);
            if (index != 0) glyphFailed(face, error);
            return g;
        }
        FT_GlyphSlot slot = face->glyph;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (embolden)
                FT_Outline_Embolden(
                    &slot->outline,
                    FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24);
            if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) {
                checkMemory(error);
                glyphFailed(face, error);
                return g;
            }
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0) return g;
        g.width = static_cast<int>(bitmap.width);
        g.height = static_cast<int>(bitmap.rows);
        g.pitch = bitmap.pitch;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.coverage.assign(bitmap.buffer,
                          bitmap.buffer + static_cast<std::size_t>(g.pitch) * g.height);
        return g;
    }

    // A face that other characters are drawn from, opened once per font; null when it
    // could not be opened or sized, or when no face has the character.
    struct Fallback {
        FT_Face face = nullptr;
        bool embolden = false;
    };

    const Fallback& fallbackFor(char32_t c) {
        static const Fallback kNone;
        const char* family = face_->family_name != nullptr ? face_->family_name : "sans-serif";
        const quenlith::d3dx::FaceFile file = quenlith::d3dx::findFallbackFace(family, bold_, c);
        if (file.path.empty()) return kNone;
        auto [slot, fresh] = fallbacks_.try_emplace(std::make_pair(file.path, file.index));
        if (fresh) {
            FT_Face face = nullptr;
            try {
                face = openFace(file, &size_);
            } catch (...) {
                fallbacks_.erase(slot);  // asked again, were the run to go on
                throw;
            }
            if (face == nullptr) return slot->second;
            slot->second = {face, bold_ && !file.bold};
        }
        return slot->second;
    }

    ULONG references_ = 1;
    IDirect3DDevice9* device_;
    FT_Face face_;
    CharSize size_;
    std::vector<Layout> layouts_;
    int cellHeight_;
    int ascent_;
    bool bold_;
    bool embolden_;
    static constexpr char32_t kFlatGlyphs = 0x10000;
    std::vector<std::unique_ptr<Glyph>> flat_;
    std::map<char32_t, Glyph> glyphs_;
    std::map<std::pair<std::string, int>, Fallback> fallbacks_;  // by file and index
};

// Cell metrics in font units: the Windows ascent and descent where the face has them.
void cellMetrics(FT_Face face, double* ascent, double* descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
    } else {
        *ascent = face->ascender;
        *descent = -face->descender;
    }
    if (*ascent + *descent <= 0) *ascent = face->units_per_EM, *descent = 0;
}

// The advance in font units that the width request describes.
double averageWidthUnits(FT_Face face) {
    const FT_UInt zero = FT_Get_Char_Index(face, '0');
    if (zero != 0 && FT_Load_Glyph(face, zero, FT_LOAD_NO_SCALE) == 0 && face->glyph->advance.x > 0)
        return static_cast<double>(face->glyph->advance.x);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->xAvgCharWidth > 0) return os2->xAvgCharWidth;
    return face->units_per_EM / 2.0;
}

}  // namespace

int quenlith::d3dx::liveFonts() {
    return gLiveFonts;
}

std::u32string quenlith::d3dx::charactersNotDrawn(ID3DXFont* font, const char* text,
                                                  std::size_t length) {
    // Every font there is was made by D3DXCreateFontA below.
    Font* ours = static_cast<Font*>(font);
    std::u32string missing;
    std::set<char32_t> seen;
    for (char32_t c : quenlith::text::decodeNarrow(text, length))
        if (c != U'\r' && c != U'\n' && seen.insert(c).second && !ours->draws(c))
            missing.push_back(c);
    return missing;
}

HRESULT WINAPI D3DXCreateFontA(LPDIRECT3DDEVICE9 device, INT height, UINT width, UINT weight, UINT,
                               BOOL, DWORD, DWORD, DWORD, DWORD, LPCSTR faceName,
                               LPD3DXFONT* font) {
    int targetWidth, targetHeight;
    if (font == nullptr ||
        quenlith::device::backBufferSize(device, &targetWidth, &targetHeight) != D3D_OK)
        return D3DERR_INVALIDCALL;
    const bool bold = weight >= 600;
    const std::string family = quenlith::text::narrowToUtf8(faceName != nullptr ? faceName : "");
    const quenlith::d3dx::FaceFile file = quenlith::d3dx::findFontFace(family, bold);
    FT_Face face = file.path.empty() ? nullptr : openFace(file, nullptr);
    if (face == nullptr) return D3DERR_INVALIDCALL;

    double ascent, descent;
    cellMetrics(face, &ascent, &descent);
    // Positive heights ask for the cell, negative ones for the em; 0 for a default 16.
    const double cell = height > 0   ? height
                        : height < 0 ? -height * (ascent + descent) / face->units_per_EM
                                     : 16;
    const double pixelsPerUnitY = cell / (ascent + descent);
    const double pixelsPerUnitX = width > 0 ? width / averageWidthUnits(face) : pixelsPerUnitY;
    const auto to26dot6 = [&](double perUnit) {
        return static_cast<FT_F26Dot6>(std::lround(perUnit * face->units_per_EM * 64));
    };
    const CharSize size{to26dot6(pixelsPerUnitX), to26dot6(pixelsPerUnitY)};
    if (const FT_Error sized = FT_Set_Char_Size(face, size.width, size.height, 72, 72)) {
        FT_Done_Face(face);
        checkMemory(sized);
        return D3DERR_INVALIDCALL;
    }
    const int cellHeight = static_cast<int>(std::lround(cell));
    const int ascentPixels = static_cast<int>(std::lround(ascent * pixelsPerUnitY));
    Font* made = new (std::nothrow)
        Font(device, face, size, cellHeight, ascentPixels, bold, bold && !file.bold);
    if (made == nullptr) {
        FT_Done_Face(face);
        throw std::bad_alloc();
    }
    *font = made;
    return D3D_OK;
}
