// What tests may look at inside the helper library.
#pragma once

#include <d3dx9.h>

#include <string>

namespace quenlith::d3dx {

// Fonts made and not yet destroyed.
int liveFonts();

// The characters of a narrow text (decoded as the font decodes it) that neither the font's
// face nor any face it falls back to has a glyph for: they draw as the missing-glyph box.
// Each once, in the order they first appear. Line breaks are not drawn, so never listed.
std::u32string charactersNotDrawn(ID3DXFont* font, const char* text, std::size_t length);

}  // namespace quenlith::d3dx
