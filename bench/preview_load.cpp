// The preview's load of the stage file in the current folder, as its window's loop makes it:
// the reading, the checker's report, the run to frame 190 with its plane, the picture with
// its marks, then the same file saved again (the last picture kept while the new one is
// built). For bench/read_memory, which measures its peak beside the program's.
//   preview_load [FILE]   exit code 0 when loaded, 1 when it could not be (its reason on
//   stderr, as the preview says it)
#include <malloc.h>

#include <cstdio>
#include <string>

#include "d3dx/font_faces.h"
#include "preview/session.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "stage02.dat";
    // As the preview sets itself up (tools/preview/main.cpp).
    mallopt(M_ARENA_MAX, 1);
    quenlith::d3dx::prepareFontFaces();
    quenlith::preview::Session session(path);
    bool loaded = false;
    for (int save = 0; save < 2; ++save) {
        loaded = session.reload();
        session.picture();
        if (!loaded) {
            std::fprintf(stderr, "preview_load: cannot load %s: %s\n", path.c_str(),
                         session.problem().c_str());
            break;
        }
    }
    return loaded ? 0 : 1;
}
