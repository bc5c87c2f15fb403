// Finding an installed face for a font request, through fontconfig. Looking up the faces
// takes milliseconds, so the catalogue is built once, by prepareFontFaces (the program's
// entry calls it first, before the stage takes any memory), and requests only read it.
// fontconfig crashes when memory runs out under it, so it is started only with room to
// spare: without, the requests below end in std::bad_alloc (the run's "out of memory").
#pragma once

#include <cstddef>
#include <string>

namespace quenlith::d3dx {

struct FaceFile {
    std::string path;  // empty: nothing found
    int index = 0;
    bool bold = false;  // the face itself is bold
};

// Builds the catalogue on the calling thread if nobody has yet.
void prepareFontFaces();

// Whether that much address space is still to be had (a cap on it is where running out
// shows first); takes none of it.
bool roomToSpare(std::size_t bytes);

// The face for a family name (UTF-8), in this order: the family itself or a known local
// equivalent, then the best Japanese monospace face, then any face. A bold face of the
// family is taken when bold is asked for and there is one.
FaceFile findFontFace(const std::string& family, bool bold);

// A scalable, non-colour face that has a glyph for the character, as fontconfig ranks them
// for the family (a face's own family name) and weight; empty when no installed face has
// it. Each answer, an empty one too, is kept, so fontconfig is asked once per character.
FaceFile findFallbackFace(const std::string& family, bool bold, char32_t character);

}  // namespace quenlith::d3dx
