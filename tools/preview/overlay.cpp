/*
 * Draws text, markers, leader lines and outlines straight into a Canvas, with blend as the one
 * place where pixels change and where coordinates outside the picture are refused. For text, each
 * code point is decoded, given a face that has it where one is found, and rendered once through
 * FreeType into a cache that both measuring and drawing read. wrap and draw measure with the same
 * advances. Without a usable primary face, draw does nothing and wrap returns the text as one
 * line.
 */
#include "preview/overlay.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "d3dx/font_faces.h"

namespace quenlith::preview {
namespace {

// The next code point of UTF-8 text; a byte that starts none is read as U+FFFD.
char32_t nextCodePoint(const std::string& s, std::size_t* i) {
    // The caller must keep *i below s.size(). At least one byte is consumed per call, so loops
    // over a text end even when its bytes are broken.
    const unsigned char c = static_cast<unsigned char>(s[(*i)++]);
    int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && more == 0) return 0xFFFD;
    // The mask keeps the lead byte's payload: for E2 82 AC, more is 2 and E2 & 0x0F gives 2, then
    // two steps of six bits make 0x20AC.
    char32_t cp = more == 0 ? c : c & (0x3F >> more);
    for (; more > 0; --more) {
        // The byte that breaks a sequence is not consumed, so the next call reads it as a start of
        // its own.
        if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
    }
    return cp;
}

}  // namespace

// The result is opaque: the alpha of colour is not read. coverage must not pass 255, or 255 -
// coverage wraps round.
void Canvas::blend(int x, int y, std::uint32_t colour, unsigned coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage == 0) return;
    std::uint32_t& p = pixels[static_cast<std::size_t>(y) * width + x];
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned from = p >> shift & 0xFF, to = colour >> shift & 0xFF;
        // Adding 127 rounds to the nearest value: 200 towards 100 at coverage 51 is (40800 + 5100
        // + 127) / 255 = 180.
        out |= ((from * (255 - coverage) + to * coverage + 127) / 255) << shift;
    }
    p = out;
}

void Canvas::fill(int left, int top, int right, int bottom, std::uint32_t colour,
                  unsigned coverage) {
    // right and bottom are exclusive, and clamping the bounds first means that no time goes on
    // pixels outside the picture.
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            blend(x, y, colour, coverage);
}

struct TextPainter::Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

TextPainter::TextPainter(int pixelHeight) : pixelHeight_(pixelHeight) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    // Kept before any later return, so that the destructor frees the library even when no face
    // could be loaded.
    library_ = library;
    const d3dx::FaceFile file = d3dx::findFontFace("DejaVu Sans Mono", false);
    if (file.path.empty()) return;
    primary_ = std::make_unique<Face>();
    if (FT_New_Face(library, file.path.c_str(), file.index, &primary_->face) != 0 ||
        FT_Set_Pixel_Sizes(primary_->face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        primary_.reset();
        return;
    }
    face_ = primary_.get();
    family_ = face_->face->family_name != nullptr ? face_->face->family_name : "";
    // These metrics are in 64ths of a pixel and the descender is normally negative: 960 and -256
    // give an ascent of 15 and a line height of 19 + 1 = 20.
    const FT_Size_Metrics& metrics = face_->face->size->metrics;
    ascent_ = static_cast<int>(metrics.ascender >> 6);
    lineHeight_ = static_cast<int>((metrics.ascender - metrics.descender) >> 6) + 1;
}

TextPainter::~TextPainter() {
    // Faces must go before the library: FT_Done_FreeType frees the faces still open in it, and
    // ~Face would then free them again.
    primary_.reset();
    fallbacks_.clear();
    if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Needs face_ set. ASCII stays with the primary face even when it lacks the character, and so does
// a character for which no other face is found or loads.
TextPainter::Face* TextPainter::faceFor(char32_t c) {
    if (FT_Get_Char_Index(face_->face, c) != 0 || c < 0x80) return face_;
    const d3dx::FaceFile file = d3dx::findFallbackFace(family_, false, c);
    if (file.path.empty()) return face_;
    // Characters found in the same file and index share one face. A face that fails to load is
    // stored as null, so it is not opened again for the next character.
    const std::string key = file.path + "#" + std::to_string(file.index);
    auto found = fallbacks_.find(key);
    if (found == fallbacks_.end()) {
        auto face = std::make_unique<Face>();
        if (FT_New_Face(static_cast<FT_Library>(library_), file.path.c_str(), file.index,
                        &face->face) != 0 ||
            FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixelHeight_)) != 0)
            face.reset();
        found = fallbacks_.emplace(key, std::move(face)).first;
    }
    return found->second != nullptr ? found->second.get() : face_;
}

// The reference stays valid as the cache grows, since a std::map does not move its entries. A
// character that fails to load is cached too, as an empty glyph with no advance.
const TextPainter::Glyph& TextPainter::glyphOf(Face* face, char32_t c) {
    auto found = glyphs_.find({face, c});
    if (found != glyphs_.end()) return found->second;
    Glyph glyph;
    if (FT_Load_Char(face->face, c, FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face->face->glyph;
        glyph.advance = static_cast<int>(slot->advance.x >> 6);
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int>(bitmap.width);
            glyph.rows = static_cast<int>(bitmap.rows);
            // Copied because the next load overwrites the face's slot. Rows are pitch bytes apart,
            // which may be more than width, so the copy packs them without padding.
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned col = 0; col < bitmap.width; ++col)
                    glyph.coverage.push_back(
                        bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + col]);
        }
    }
    return glyphs_.emplace(std::make_pair(face, c), std::move(glyph)).first->second;
}

int TextPainter::advanceOf(Face* face, char32_t c) {
    return glyphOf(face, c).advance;
}

void TextPainter::drawGlyph(Canvas& canvas, Face* face, char32_t c, int penX, int baseline,
                            std::uint32_t colour) {
    const Glyph& glyph = glyphOf(face, c);
    for (int row = 0; row < glyph.rows; ++row)
        for (int col = 0; col < glyph.width; ++col)
            canvas.blend(penX + glyph.left + col, baseline - glyph.top + row, colour,
                         glyph.coverage[static_cast<std::size_t>(row) * glyph.width + col]);
}

void TextPainter::draw(Canvas& canvas, int x, int y, const std::string& utf8, std::uint32_t colour,
                       int maxRight) {
    if (face_ == nullptr) return;
    // Glyphs of fallback faces stand on the primary face's baseline too, so mixed text lines up.
    const int baseline = y + ascent_;
    const int ellipsis = 3 * advanceOf(face_, '.');
    int pen = x;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, &i);
        Face* face = faceFor(c);
        const int advance = advanceOf(face, c);
        // The last character that fits leaves room for the dots, unless it ends the text.
        if (pen + advance > maxRight - (i < utf8.size() ? ellipsis : 0)) {
            for (int d = 0; d < 3; ++d)
                drawGlyph(canvas, face_, '.', pen + d * ellipsis / 3, baseline, colour);
            return;
        }
        drawGlyph(canvas, face, c, pen, baseline, colour);
        pen += advance;
    }
}

// With 8-pixel advances and a width of 32, "ab cd" overflows at d: "ab" is pushed without its
// space, start moves to c, and pen becomes 32 - 24 = 8, the width of the c already passed.
std::vector<std::string> TextPainter::wrap(const std::string& utf8, int width,
                                           std::size_t maxLines) {
    std::vector<std::string> lines;
    if (face_ == nullptr) return {utf8};
    std::size_t start = 0;       // the line's first byte
    std::size_t afterSpace = 0;  // past the line's last space, 0 when it has none
    int pen = 0, penAfterSpace = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t at = i;
        const char32_t c = nextCodePoint(utf8, &i);
        const int advance = advanceOf(faceFor(c), c);
        // at > start gives a line at least one character, even when width is narrower than that
        // character.
        if (pen + advance > width && at > start) {
            if (lines.size() + 1 >= maxLines) break;
            if (afterSpace > start) {
                lines.push_back(utf8.substr(start, afterSpace - 1 - start));
                start = afterSpace;
                pen -= penAfterSpace;
            } else {
                lines.push_back(utf8.substr(start, at - start));
                start = at;
                pen = 0;
            }
            afterSpace = 0;
            penAfterSpace = 0;
        }
        pen += advance;
        if (c == ' ') {
            afterSpace = i;
            penAfterSpace = pen;
        }
    }
    // Takes what is left, including everything past maxLines after the break above. An empty text
    // gives one empty line.
    if (start < utf8.size() || lines.empty()) lines.push_back(utf8.substr(start));
    return lines;
}

void drawMarker(Canvas& canvas, int x, int y, bool hollow) {
    // A black-rimmed amber square, seen on the clear colour, the lit shapes and the fade.
    canvas.fill(x - 4, y - 4, x + 5, y + 5, 0xFF000000, 255);
    canvas.fill(x - 3, y - 3, x + 4, y + 4, 0xFFFFB000, 255);
    if (hollow) canvas.fill(x - 1, y - 1, x + 2, y + 2, 0xFF000000, 255);
}

void drawLeader(Canvas& canvas, int x0, int y0, int x1, int y1) {
    // One step per pixel of the longer axis leaves no gaps: from (0, 0) to (4, 2), y runs 0, 0, 1,
    // 1, 2. Equal ends give 0 steps, hence the guards against dividing by it.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = x0 + (steps == 0 ? 0 : (x1 - x0) * i / steps);
        const int y = y0 + (steps == 0 ? 0 : (y1 - y0) * i / steps);
        canvas.fill(x - 1, y - 1, x + 2, y + 2, 0xFF000000, 255);
    }
    // A second pass, because the black squares overlap and would cover amber already drawn.
    for (int i = 0; i <= steps; ++i)
        canvas.blend(x0 + (steps == 0 ? 0 : (x1 - x0) * i / steps),
                     y0 + (steps == 0 ? 0 : (y1 - y0) * i / steps), 0xFFFFB000, 255);
}

void drawOutline(Canvas& canvas, const std::vector<std::uint32_t>& plane, std::uint32_t id) {
    // A plane of another size, an empty one included, cannot be matched to the pixels, and 0 marks
    // pixels with no object.
    if (plane.size() != static_cast<std::size_t>(canvas.width) * canvas.height || id == 0) return;
    // Outside the picture counts as no object, so a shape cut off by the edge is ringed along it.
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= canvas.width || y >= canvas.height
                   ? 0u
                   : plane[static_cast<std::size_t>(y) * canvas.width + x];
    };
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (at(x, y) == id && (at(x - 1, y) != id || at(x + 1, y) != id || at(x, y - 1) != id ||
                                   at(x, y + 1) != id))
                canvas.blend(x, y, 0xFF00FFFF, 255);
}

}  // namespace quenlith::preview
