#include "d3dx/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

namespace quenlith::d3dx {
namespace {

// Either slot may stay empty. Without a bold face the regular one is handed out; without a regular
// one the family counts as not installed.
struct Family {
    FaceFile regular;
    FaceFile bold;
};

struct Catalogue {
    std::map<std::string, Family> families;  // by lower-case name, every listed language
    FaceFile japaneseMonospace;
    FaceFile anyFace;
    bool outOfMemory = false;  // fontconfig was not started: too little memory to spare
};

// fontconfig does not survive running out of memory: it crashes inside (seen under tight
// address-space caps, reading its configuration). It is never called without this much
// address space to spare; with its caches in place it takes under 1 MB, without them a
// few MB more.
constexpr std::size_t kFontconfigRoom = std::size_t(16) << 20;

// Names of the requested Windows faces mapped to the usual free equivalents, best first.
const std::pair<const char*, const char*> kEquivalents[] = {
    {"ｍｓ ゴシック", "ipagothic"},    {"ms gothic", "ipagothic"},
    {"ｍｓ ゴシック", "vl gothic"},    {"ms gothic", "vl gothic"},
    {"ｍｓ ゴシック", "takaogothic"},  {"ms gothic", "takaogothic"},
    {"ｍｓ ｐゴシック", "ipapgothic"}, {"ms pgothic", "ipapgothic"},
    {"ｍｓ 明朝", "ipamincho"},        {"ms mincho", "ipamincho"},
};

// Catalogue keys and requested names both pass through here, so they compare byte for byte. For
// example, full-width M, EF BC AD, becomes EF BD 8D: AD - A1 + 81 = 8D, and the middle byte moves
// on as well.
std::string lower(std::string text) {
    // ASCII letters and the full-width Latin capitals (EF BC A1..BA -> EF BD 81..9A).
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed: unconverted, bytes from 0x80 up would pass the test below as
        // negative values and reach tolower, which is undefined for them.
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            text[i] = static_cast<char>(std::tolower(c));
        } else if (c == 0xEF && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xBC) {
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (third >= 0xA1 && third <= 0xBA) {
                text[i + 1] = static_cast<char>(0xBD);
                text[i + 2] = static_cast<char>(third - 0xA1 + 0x81);
            }
        }
    }
    return text;
}

FaceFile faceOf(FcPattern* pattern) {
    FaceFile face;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return face;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    // The string belongs to the pattern, so it is copied out before the caller destroys the
    // pattern.
    face.path = reinterpret_cast<const char*>(file);
    face.index = index;
    face.bold = weight >= FC_WEIGHT_BOLD;
    return face;
}

// FcFontMatch gives the nearest face even where the request is not fully met. Both substitutions
// must come before it, as they fill in the configured aliases and defaults it compares.
FaceFile match(const char* request) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
    if (pattern == nullptr) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FaceFile face = found != nullptr ? faceOf(found) : FaceFile{};
    if (found != nullptr) FcPatternDestroy(found);
    FcPatternDestroy(pattern);
    return face;
}

Catalogue buildCatalogue() {
    Catalogue catalogue;
    if (!roomToSpare(kFontconfigRoom)) {
        catalogue.outOfMemory = true;
        return catalogue;
    }
    if (!FcInit()) return catalogue;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* fields =
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, all, fields);
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(font, FC_SLANT, 0, &slant);
            if (slant != FC_SLANT_ROMAN) continue;
            const FaceFile face = faceOf(font);
            if (face.path.empty()) continue;
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
                Family& family = catalogue.families[lower(reinterpret_cast<const char*>(name))];
                FaceFile& slot = face.bold ? family.bold : family.regular;
                if (slot.path.empty()) slot = face;
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(fields);
    FcPatternDestroy(all);
    catalogue.japaneseMonospace = match("monospace:lang=ja");
    catalogue.anyFace = match("sans-serif");
    return catalogue;
}

std::once_flag gStarted;
Catalogue gCatalogue;

const Catalogue& catalogue() {
    prepareFontFaces();
    if (gCatalogue.outOfMemory) throw std::bad_alloc();
    return gCatalogue;
}

const Family* findFamily(const Catalogue& c, const std::string& name) {
    auto it = c.families.find(name);
    return it != c.families.end() && !it->second.regular.path.empty() ? &it->second : nullptr;
}

// A property missing from the pattern leaves its flag false, so a face not declared scalable is
// refused. The character set is still owned by the pattern and is not freed here.
bool usable(FcPattern* font, char32_t character) {
    FcCharSet* has = nullptr;
    FcBool scalable = FcFalse, colour = FcFalse;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    FcPatternGetBool(font, FC_COLOR, 0, &colour);
    // Glyphs are rendered from outlines only: a colour or bitmap face would draw nothing.
    return scalable && !colour && FcPatternGetCharSet(font, FC_CHARSET, 0, &has) == FcResultMatch &&
           FcCharSetHasChar(has, character);
}

FaceFile sortedFaceWith(const std::string& family, bool bold, char32_t character) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    if (pattern == nullptr || wanted == nullptr) {
        if (pattern != nullptr) FcPatternDestroy(pattern);
        if (wanted != nullptr) FcCharSetDestroy(wanted);
        return {};
    }
    FcCharSetAddChar(wanted, character);
    // The pattern takes its own reference, so this one still has to be released at the end.
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FaceFile face;
    // The list runs from best match to worst, so the first usable face is taken and ends the loop.
    for (int i = 0; sorted != nullptr && i < sorted->nfont && face.path.empty(); ++i) {
        if (usable(sorted->fonts[i], character)) face = faceOf(sorted->fonts[i]);
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return face;
}

}  // namespace

bool roomToSpare(std::size_t bytes) {
    // Address space never touched: it costs no memory, and is given back at once.
    void* probe =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, bytes);
    return true;
}

void prepareFontFaces() {
    // On the calling thread, before anything else takes memory (the entry calls this first):
    // built on a thread of its own beside the stage's loading, it started under whatever
    // memory the stage left, and crashed or found nothing as the timing fell.
    std::call_once(gStarted, [] { gCatalogue = buildCatalogue(); });
}

FaceFile findFontFace(const std::string& familyName, bool bold) {
    const Catalogue& c = catalogue();
    const std::string wanted = lower(familyName);
    const Family* family = findFamily(c, wanted);
    // Equivalents are tried only while nothing is found, so a face installed under the requested
    // name wins. "MS Gothic" becomes "ms gothic", then tries ipagothic, vl gothic and takaogothic
    // in that order.
    for (const auto& [name, equivalent] : kEquivalents) {
        if (family == nullptr && wanted == name) family = findFamily(c, equivalent);
    }
    if (family != nullptr)
        return bold && !family->bold.path.empty() ? family->bold : family->regular;
    const FaceFile& fallback = !c.japaneseMonospace.path.empty() ? c.japaneseMonospace : c.anyFace;
    // Without any face no text is drawn at all: say so once, so that the missing banner
    // has a reason a user can act on.
    static bool told = false;
    if (fallback.path.empty() && !told) {
        told = true;
        std::fprintf(
            stderr,
            "quenlith: no font face found for \"%s\", nor any Japanese monospace or other face "
            "(fontconfig lists none); text is not drawn\n",
            familyName.c_str());
    }
    return fallback;
}

FaceFile findFallbackFace(const std::string& family, bool bold, char32_t character) {
    catalogue();  // fontconfig is initialised there
    static std::mutex guard;
    static std::map<std::tuple<std::string, bool, char32_t>, FaceFile> answers;
    const std::lock_guard<std::mutex> lock(guard);
    auto key = std::make_tuple(family, bold, character);
    auto found = answers.find(key);
    if (found != answers.end()) return found->second;
    // Asked while the stage is drawn, when its memory may have taken nearly all there is.
    if (!roomToSpare(kFontconfigRoom)) throw std::bad_alloc();
    return answers[std::move(key)] = sortedFaceWith(family, bold, character);
}

}  // namespace quenlith::d3dx
