// What the preview draws over the stage's picture: text, warning markers and an outline.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quenlith::preview {

// A picture being drawn on: ARGB, top row first.
struct Canvas {
    std::uint32_t* pixels;
    int width;
    int height;
    // Mixes colour into the pixel by coverage (0 keeps it, 255 replaces it).
    void blend(int x, int y, std::uint32_t colour, unsigned coverage);
    void fill(int left, int top, int right, int bottom, std::uint32_t colour, unsigned coverage);
};

// Lines of UTF-8 text in a small monospace face found through fontconfig, with any
// character it lacks from a face that has it.
class TextPainter {
public:
    explicit TextPainter(int pixelHeight);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    bool ready() const { return face_ != nullptr; }
    int lineHeight() const { return lineHeight_; }
    // Draws one line with its top at y, cut with "..." where it would pass maxRight.
    void draw(Canvas& canvas, int x, int y, const std::string& utf8, std::uint32_t colour,
              int maxRight);
    // The text in lines no wider than width, broken after a space where a word ends before
    // it, else between characters; nothing of it left out, but past maxLines the last line
    // holds the rest (which draw cuts).
    std::vector<std::string> wrap(const std::string& utf8, int width, std::size_t maxLines = 8);

private:
    struct Face;
    // A character's rendered glyph, kept: the same few characters are drawn at every compose.
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<unsigned char> coverage;
    };
    const Glyph& glyphOf(Face* face, char32_t c);
    Face* faceFor(char32_t c);
    int advanceOf(Face* face, char32_t c);
    void drawGlyph(Canvas& canvas, Face* face, char32_t c, int penX, int baseline,
                   std::uint32_t colour);

    void* library_ = nullptr;  // FT_Library
    std::unique_ptr<Face> primary_;
    Face* face_ = nullptr;
    std::map<std::string, std::unique_ptr<Face>> fallbacks_;
    std::map<std::pair<Face*, char32_t>, Glyph> glyphs_;
    std::string family_;
    int pixelHeight_;
    int lineHeight_ = 0;
    int ascent_ = 0;
};

// A small marker centred on (x, y): a warning on the object standing there; hollow for an
// object that draws nothing there (hidden, or outside the view), so that it is not taken for
// the one it sits on.
void drawMarker(Canvas& canvas, int x, int y, bool hollow = false);
// A line of amber on black from (x0, y0) to (x1, y1): a marker's leader to the edge its
// object lies beyond.
void drawLeader(Canvas& canvas, int x0, int y0, int x1, int y1);

// Rings the pixels of plane equal to id (those with a neighbour that is not).
void drawOutline(Canvas& canvas, const std::vector<std::uint32_t>& plane, std::uint32_t id);

}  // namespace quenlith::preview
