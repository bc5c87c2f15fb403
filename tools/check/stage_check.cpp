#include "check/stage_check.h"

#include <d3dx9.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <utility>

#include "app/frame.h"
#include "check/sight.h"
#include "d3dx/inspect.h"
#include "device/inspect.h"
#include "run/play_frame.h"
#include "run/shown_text.h"
#include "run/stage_run.h"
#include "stage/stage.h"
#include "stage/states/construct_rules.h"
#include "stage/states/states.h"
#include "stagefile/construct_table.h"
#include "text/narrow_text.h"

namespace quenlith::check {
namespace {

using run::loneBesideLetters;
using run::looksLatin;
using run::printable;
using run::quoted;
using run::quotedField;
using run::windows1252ToUtf8;

// The program's window, which the banner's name is centred in.
constexpr int kWindowWidth = kBackBufferWidth;
// No field can hold a line feed, so no row sets the name to this.
const char kNameUntouched[] = "\n";

std::vector<const char*> kindKeywords() {
    std::vector<const char*> keywords;
    for (const RowKindRule& rule : kRowKinds) keywords.push_back(rule.keyword);
    return keywords;
}

// The fields of an object row, as an author's template.
std::vector<std::string> templateOf(const ObjectShape* shape) {
    if (shape == nullptr) {
        const RowKindRule& object = rowKindRule(RowKind::Object);
        return {object.fields, object.fields + object.fieldsNeeded};
    }
    return {shape->fields, shape->fields + shape->fieldsNeeded};
}

std::string joined(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : ",") + f;
    return out;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The edit distance with swapped neighbours counted once ("Objcet" is one from "Object").
std::size_t distance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// " (did you mean Object?)" when one keyword is near, else nothing.
std::string suggestion(const std::string& text, const std::vector<const char*>& keywords) {
    if (text.size() > 64) return "";
    const char* best = nullptr;
    std::size_t bestDistance = 3;
    for (const char* k : keywords) {
        const std::size_t d = lowered(text) == lowered(k) ? 0 : distance(text, k);
        if (d < bestDistance) best = k, bestDistance = d;
    }
    return best != nullptr ? std::string(" (did you mean ") + best + "?)" : "";
}

// What is wrong with a number field, as atoi reads it; empty when it is a clean integer.
std::string numberTrouble(const ConstructField& field) {
    const std::string& t = field.text;
    const std::string read = ": read as " + std::to_string(field.value);
    if (t.empty()) return "is empty" + read;
    std::size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    const std::size_t signAt = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t digitsAt = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == digitsAt) return quotedField(t) + " is not a number" + read;
    if (signAt > 0) return quotedField(t) + " has a leading blank" + read;
    // Blanks after the number end it as well as the field's end does.
    std::size_t end = i;
    while (end < t.size() && std::isspace(static_cast<unsigned char>(t[end]))) ++end;
    if (end < t.size()) {
        return quotedField(t) +
               (t[i] == '.' || t[i] == 'e' || t[i] == 'E' ? " is not a whole number"
                                                          : " has text after its number") +
               read;
    }
    // The digits' own value, capped far past the 32-bit range.
    std::uint64_t magnitude = 0;
    for (std::size_t k = digitsAt; k < i && magnitude < (std::uint64_t(1) << 40); ++k)
        magnitude = magnitude * 10 + (t[k] - '0');
    const std::uint64_t limit =
        t[signAt] == '-' ? std::uint64_t(1) << 31 : (std::uint64_t(1) << 31) - 1;
    if (magnitude > limit) return quotedField(t) + " is beyond the 32-bit range" + read;
    return "";
}

std::vector<const char*> shapeKeywords() {
    std::vector<const char*> keywords;
    for (const ObjectShape& shape : kObjectShapes) keywords.push_back(shape.keyword);
    return keywords;
}

const char* kindWord(const ObjectShape* shape) {
    return shape != nullptr ? shape->noun : rowKindRule(RowKind::Object).noun;
}

void warn(Report& report, std::size_t line, const std::string& text) {
    report.findings.push_back({line, true, text});
}

void note(Report& report, std::size_t line, const std::string& text) {
    report.findings.push_back({line, false, text});
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; });
}

bool nearKind(const std::string& text) {
    return findRowKind(text) != nullptr || !suggestion(text, kindKeywords()).empty();
}

// What holds for the whole file rather than for a line of it.
struct FileFacts {
    const char* utf16 = nullptr;  // "little-endian" or "big-endian" when the file is UTF-16
    bool returnsOnly = false;     // lines end in a carriage return alone: one line in all
    bool commentOnly = false;     // ... and it begins with "/"
    std::vector<bool> isRow;      // by line: it made a row (it is no comment)
};

FileFacts factsOf(const ConstructTable& table, const ConstructReadNotes& notes) {
    FileFacts facts;
    facts.isRow.assign(notes.lines + 2, false);
    for (std::size_t line : notes.rowLines)
        if (line < facts.isRow.size()) facts.isRow[line] = true;
    // UTF-16 puts a NUL byte beside every ASCII character: each line stops at its first or
    // second byte, or after the byte-order mark FF FE or FE FF.
    const std::string none;
    const std::string& first =
        facts.isRow[1] && !table.empty() && !table[0].empty() ? table[0][0].text : none;
    std::size_t withNul = 0;
    const std::size_t filled = notes.filledLines;
    for (const auto& place : notes.nulBytes) withNul += place.column <= 4;
    if (first.compare(0, 2, "\xFF\xFE") == 0)
        facts.utf16 = "little-endian";
    else if (first.compare(0, 2, "\xFE\xFF") == 0)
        facts.utf16 = "big-endian";
    else if (filled > 0 && withNul == filled && notes.nulBytes[0].line == 1 &&
             notes.nulBytes[0].column <= 2)
        facts.utf16 = notes.nulBytes[0].column == 2 ? "little-endian" : "big-endian";
    facts.returnsOnly = notes.lines == 1 && !notes.loneReturns.empty();
    facts.commentOnly = facts.returnsOnly && !facts.isRow[1];
    return facts;
}

// What the reader saw beside the rows.
void explainReading(Report& report, const ConstructReadNotes& notes, const FileFacts& facts) {
    if (notes.byteOrderMark)
        note(report, 1,
             "the file begins with a UTF-8 byte-order mark: skipped, and its names are read as "
             "UTF-8");
    if (facts.utf16 != nullptr)
        warn(report, 1,
             std::string("the file is UTF-16 (") + facts.utf16 +
                 "): the program reads each byte as a character and ends each line at its first "
                 "NUL byte, so it reads nothing of this file; save it as UTF-8 or Shift-JIS");
    if (facts.returnsOnly)
        warn(report, 1,
             facts.commentOnly
                 ? "the lines end in a carriage return alone, so the program reads the file as one "
                   "line, and that line begins with \"/\": the whole file is one comment, nothing "
                   "is built"
                 : "the lines end in a carriage return alone, so the program reads the file as one "
                   "line: end each line with a line feed");
    if (facts.utf16 == nullptr)
        for (const auto& place : notes.nulBytes)
            warn(report, place.line,
                 "NUL byte at column " + std::to_string(place.column) +
                     ": the rest of the line is ignored");
    // In a comment a carriage return does no harm; in a file of one line it was said above.
    if (!facts.returnsOnly)
        for (const auto& place : notes.loneReturns)
            if (facts.isRow[place.line])
                warn(report, place.line,
                     "carriage return at column " + std::to_string(place.column) +
                         " without a line feed after it: it stays in the field's text");
    for (const auto& place : notes.longLines)
        warn(report, place.line,
             "line is " + std::to_string(place.column) +
                 " bytes long: read whole, but probably a mistake");
}

// The sizes of the row's shape that are 0 or below 0, as "WIDTH -5, DEPTH -2".
std::string sizesWhere(const ConstructRow& row, const std::vector<std::string>& fields,
                       bool (*test)(std::int32_t), std::size_t* count) {
    std::string out;
    *count = 0;
    for (std::size_t f = kObjectSizesFrom; f < fields.size(); ++f)
        if (test(row[f].value))
            out += (out.empty() ? "" : ", ") + fields[f] + " " + std::to_string(row[f].value),
                ++*count;
    return out;
}

// What to say of a placed object of a known shape that got no mesh, and where among the
// findings: which objects got one the run's stage says, after the rows are gone to it.
struct MeshNote {
    std::size_t at;  // the findings' index it goes before
    std::size_t object;
    std::string text;
};

// An object row after the construct state took it: `placed` when it made an object of it,
// the object `object`. Gives the row's sizes of 0 ("WIDTH 0, DEPTH 0"): whether they leave
// anything to see, the play frame says.
std::string explainObjectRow(Report& report, std::size_t line, const ConstructRow& row, bool placed,
                             std::size_t object, std::vector<MeshNote>* meshNotes) {
    const ObjectShape* shape = objectShapeOf(row);
    const std::vector<std::string> fields = templateOf(shape);
    if (!placed) {
        warn(report, line,
             std::string(kindWord(shape)) + " has " + plural(row.size(), "field", "fields") +
                 ", needs " + std::to_string(fields.size()) + " (" + joined(fields) + "): skipped");
        return "";
    }
    // An unknown shape has no sizes: its fields past X and Y are not extra, only unread.
    if (shape == nullptr)
        warn(report, line,
             "unknown shape " + quotedField(row[1].text) + ": the place is kept, nothing is drawn" +
                 suggestion(row[1].text, shapeKeywords()));
    for (std::size_t f = 2; f < fields.size(); ++f) {
        const std::string trouble = numberTrouble(row[f]);
        if (!trouble.empty())
            warn(report, line,
                 std::string(kindWord(shape)) + ": " + fields[f] + " field " + trouble);
    }
    if (shape == nullptr) return "";
    std::size_t count = 0;
    {
        const std::string negative = sizesWhere(
            row, fields, [](std::int32_t v) { return v < 0; }, &count);
        meshNotes->push_back({report.findings.size(), object,
                              negative.empty()
                                  ? std::string()
                                  : "negative size (" + negative + "): no mesh is made"});
    }
    if (row.size() > fields.size())
        warn(report, line,
             std::string(kindWord(shape)) + " has " + plural(row.size(), "field", "fields") +
                 ": the last " + plural(row.size() - fields.size(), "is", "are") + " ignored");
    return sizesWhere(
        row, fields, [](std::int32_t v) { return v == 0; }, &count);
}

// The row's largest size, as "HEIGHT 2147483647"; empty for a shape of no size fields.
std::string largestSize(const ConstructRow& row) {
    const ObjectShape* shape = objectShapeOf(row);
    if (shape == nullptr) return "";
    const std::vector<std::string> fields = templateOf(shape);
    std::size_t largest = 0;
    for (std::size_t f = kObjectSizesFrom; f < fields.size() && f < row.size(); ++f)
        if (largest == 0 || row[f].value > row[largest].value) largest = f;
    return largest == 0 ? "" : fields[largest] + " " + std::to_string(row[largest].value);
}

// "lines 3, 5 and 9", at most kListed of them and how many more.
std::string linesOf(std::vector<std::size_t> lines) {
    constexpr std::size_t kListed = 8;
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string out = lines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < lines.size() && i < kListed; ++i)
        out += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i]);
    if (lines.size() > kListed) out += " and " + std::to_string(lines.size() - kListed) + " more";
    return out;
}

// What the play frame showed of a placed object with a mesh: its pixels, or why none.
void explainSight(Report& report, std::size_t line, const StageObject& object,
                  const std::string& zeroSizes, const std::string& largestSize, std::size_t pixels,
                  const Sight* sight, const std::vector<std::size_t>& objectLines, bool verbose) {
    const std::string at =
        "the object at (" + std::to_string(object.x) + ", " + std::to_string(object.y) + ")";
    const std::string unseen = ": nothing of it is seen";
    if (sight == nullptr) {
        if (verbose) note(report, line, at + " shows " + plural(pixels, "pixel", "pixels"));
        return;
    }
    switch (sight->why) {
        case Unseen::ZeroSize:
            warn(report, line,
                 (zeroSizes.empty() ? std::string("no face has an area")
                                    : "zero size (" + zeroSizes + ")") +
                     ": nothing is drawn");
            break;
        case Unseen::AroundEye:
            warn(report, line,
                 at +
                     " encloses the eye: it is seen from inside, where it has no faces to "
                     "draw" +
                     unseen);
            break;
        case Unseen::EdgeOn:
            warn(
                report, line,
                at +
                    (zeroSizes.empty() ? std::string(" is flat") : " is flat (" + zeroSizes + ")") +
                    " and seen edge-on" + unseen);
            break;
        case Unseen::OutsideView:
            warn(report, line, at + " lies wholly outside the view" + unseen);
            break;
        case Unseen::AtEdge:
            warn(report, line,
                 at + " lies outside the view but for a sliver that covers no pixel centre" +
                     unseen);
            break;
        case Unseen::TooSmall:
            warn(report, line, at + " is too small to cover a pixel centre" + unseen);
            break;
        case Unseen::TooLarge:
            warn(report, line,
                 at + " is too large for the device to draw" +
                     (largestSize.empty() ? std::string() : " (" + largestSize + ")") +
                     ": faces reaching this far past the view are lost" + unseen);
            break;
        case Unseen::Hidden: {
            std::vector<std::size_t> lines;
            for (std::size_t o : sight->hiders) lines.push_back(objectLines[o]);
            warn(report, line,
                 at + " is hidden behind the " + (lines.size() == 1 ? "object" : "objects") +
                     " on " + linesOf(lines) + unseen);
            break;
        }
    }
}

// What a name that is not plain ASCII reads as, where the program's reading may not be the
// author's.
void explainNameReading(Report& report, std::size_t line, const std::string& name,
                        const ConstructReadNotes& notes) {
    const std::u32string read = text::decodeNarrow(name.data(), name.size());
    const std::string shown = quoted(text::toUtf8(read));
    const std::string western = windows1252ToUtf8(name);
    const bool looksWestern =
        loneBesideLetters(read) && looksLatin(text::decodeUtf8(western.data(), western.size()));
    const std::string westernHint = "it looks like Windows-1252 (" + quoted(western) +
                                    "): save the file as UTF-8 with a byte-order mark";
    switch (text::narrowReading(name.data(), name.size())) {
        case text::NarrowReading::Ascii:
            break;
        case text::NarrowReading::Cp932:
            if (!text::isValidCp932(name.data(), name.size()))
                warn(report, line,
                     "the name is neither valid Shift-JIS nor valid UTF-8: what is neither shows "
                     "as U+FFFD (" +
                         shown + ")" + (looksWestern ? "; " + westernHint : ""));
            else if (looksWestern)
                warn(report, line,
                     "the name " + shown + " is read as Shift-JIS, but " + westernHint);
            break;
        case text::NarrowReading::Cp932HalfWidth:
        case text::NarrowReading::Cp932ByFile:
            // Such a name is valid UTF-8 as well; Latin letters beside what Shift-JIS makes
            // of it say which the author meant, unless the file says itself.
            if (notes.encodingNamed) break;
            if (looksLatin(text::decodeUtf8(name.data(), name.size())))
                warn(report, line,
                     "the name " + shown + " is read as Shift-JIS, but it looks like UTF-8 (" +
                         quoted(name) + "): begin the file with a UTF-8 byte-order mark");
            else if (std::any_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0xE0; }))
                // Three-byte UTF-8 in a file whose other text is Shift-JIS: pasted, likely.
                warn(report, line,
                     "the name reads both as Shift-JIS " + shown +
                         ", which is shown because the file's other text is Shift-JIS, and as "
                         "UTF-8 " +
                         quoted(name) +
                         ": if it is UTF-8, save the whole file as UTF-8 with a byte-order mark");
            break;
        case text::NarrowReading::Utf8:
            if (!notes.byteOrderMark && !notes.encodingNamed &&
                text::isValidCp932(name.data(), name.size()))
                warn(report, line,
                     "the name reads both as UTF-8 " + shown +
                         ", which is shown, and as Shift-JIS " +
                         quoted(text::toUtf8(text::decodeCp932(name.data(), name.size()))) +
                         ": if it is UTF-8, begin the file with a UTF-8 byte-order mark to say "
                         "so; if it is Shift-JIS, make the file's first line "
                         "\"//encoding: Shift-JIS\"");
            break;
    }
}

// A StageName row after the construct state took it. `before` is the name it met, named on
// `nameLine` (0 for none); `name` is the name it left, or null when it skipped the row.
void explainNameRow(Report& report, std::size_t line, const ConstructRow& row,
                    const ConstructReadNotes& notes, std::size_t nameLine,
                    const std::string& before, const std::string* name) {
    if (name == nullptr) {
        const RowKindRule& rule = rowKindRule(RowKind::StageName);
        warn(report, line,
             std::string(rule.noun) + " has " + plural(row.size(), "field", "fields") + ", needs " +
                 std::to_string(rule.fieldsNeeded) + " (" +
                 joined({rule.fields, rule.fields + rule.fieldsNeeded}) + "): skipped");
        return;
    }
    if (nameLine != 0)
        warn(report, line,
             "another StageName row: this one wins over line " + std::to_string(nameLine) + "'s " +
                 quoted(text::narrowToUtf8(before.c_str())));
    if (row.size() > kStageNameFieldsNeeded)
        warn(report, line,
             "the name ends at its first comma: " +
                 plural(row.size() - kStageNameFieldsNeeded, "field", "fields") + " after it " +
                 (row.size() - kStageNameFieldsNeeded == 1 ? "is" : "are") + " ignored");
    explainNameReading(report, line, *name, notes);
}

// The name the banner shows, measured by the banner's own font.
void explainNameOnScreen(Report& report, std::size_t line, const std::string& name,
                         ID3DXFont* font) {
    if (font == nullptr || name.empty()) return;
    RECT rect = {0, 0, 0, 0};
    font->DrawTextA(nullptr, name.c_str(), -1, &rect, DT_CALCRECT, 0xFFFFFFFF);
    if (rect.right > kWindowWidth)
        warn(report, line,
             "the name is " + std::to_string(rect.right) + " pixels wide in the banner's font, " +
                 "wider than the " + std::to_string(kWindowWidth) +
                 "-pixel window: its ends are cut off");
    const std::u32string missing = d3dx::charactersNotDrawn(font, name.data(), name.size());
    if (missing.empty()) return;
    constexpr std::size_t kListed = 8;
    std::string listed;
    for (std::size_t i = 0; i < missing.size() && i < kListed; ++i) {
        char code[16];
        std::snprintf(code, sizeof(code), "U+%04X", static_cast<unsigned>(missing[i]));
        listed += (listed.empty() ? "" : ", ") + std::string(code);
    }
    if (missing.size() > kListed)
        listed += " and " + std::to_string(missing.size() - kListed) + " more";
    warn(report, line,
         "no installed font draws " + std::string(missing.size() == 1 ? "" : "these characters ") +
             listed + " of the name: " + (missing.size() == 1 ? "it shows" : "they show") +
             " as the missing-glyph box");
}

// A row of neither kind: the construct state passes over it.
void explainOtherRow(Report& report, std::size_t line, const ConstructRow& row,
                     const FileFacts& facts) {
    // An empty line's row (no field), or the end of the file's: nothing to say.
    if (row.empty()) return;
    const std::string& kind = row[0].text;
    // Said once for the whole file.
    if (facts.utf16 != nullptr) return;
    // A blank line: nothing to say either.
    if (row.size() == 1 && blank(kind)) return;
    if (kind.empty()) {
        warn(report, line, "row without a kind: ignored");
        return;
    }
    const std::string unknown = "unknown row kind " + quotedField(kind) + ": ";
    for (const char separator : {'\t', ';'}) {
        const std::size_t at = kind.find(separator);
        if (at == std::string::npos || !nearKind(kind.substr(0, at))) continue;
        warn(report, line,
             unknown + "its fields are separated by " + (separator == ';' ? "semicolons" : "tabs") +
                 ", and the program separates fields by commas only: ignored");
        return;
    }
    if (kind.compare(0, 3, "\xEF\xBB\xBF") == 0 && nearKind(kind.substr(3))) {
        warn(report, line,
             unknown +
                 "it begins with a byte-order mark, which only the very start of the file may "
                 "hold: ignored");
        return;
    }
    warn(report, line, unknown + "ignored" + suggestion(kind, kindKeywords()));
}

// The frame drawn without the objects marked `out`, on no plane; its picture.
const std::uint32_t* drawnWithout(IDirect3DDevice9* device, Stage& stage,
                                  const std::vector<bool>& out) {
    std::vector<ID3DXMesh*> meshes(stage.objects.size());
    for (std::size_t o = 0; o < stage.objects.size(); ++o) {
        meshes[o] = stage.objects[o]->mesh;
        if (out[o]) stage.objects[o]->mesh = nullptr;
    }
    device::setDrawPlaneKept(device, false);
    drawFrame(device, stage);
    for (std::size_t o = 0; o < stage.objects.size(); ++o) stage.objects[o]->mesh = meshes[o];
    return device::backBuffer(device);
}

// Whether taking object `i` out of the frame just drawn changes none of its pixels, where it
// is drawn over `copy`, an earlier object of the very same triangles. Nothing drawn before it
// is nearer at its pixels, and nothing after it as near, so without it each of its pixels
// shows the last drawn of the objects from `copy` up to it that are as near there: a frame of
// those alone, drawn without the inspection plane, shows what the play frame would without it.
bool changesNothing(IDirect3DDevice9* device, Stage& stage, const run::PlayFrame& frame,
                    const std::vector<std::uint32_t>& picture, std::size_t copy, std::size_t i) {
    if (picture.size() != frame.objects.size()) return false;
    std::vector<bool> out(stage.objects.size(), true);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(copy),
              out.begin() + static_cast<std::ptrdiff_t>(i), false);
    const std::uint32_t* shown = drawnWithout(device, stage, out);
    if (shown == nullptr) return false;
    for (std::size_t p = 0; p < frame.objects.size(); ++p)
        if (frame.objects[p] == i && shown[p] != picture[p]) return false;
    return true;
}

// Of the objects marked `candidates`, each showing only where another object gives a pixel
// the colour it gave it, those that taking out changes no pixel of `picture`. A frame for
// each would cost as many frames as there are such objects (hundreds on a big stage): taken
// out together, some may show others of them in their places, so those whose pixels change
// are left in, until taking the rest out changes no pixel (a few rounds).
std::vector<bool> changeNothing(IDirect3DDevice9* device, Stage& stage, const run::PlayFrame& frame,
                                const std::vector<std::uint32_t>& picture,
                                std::vector<bool> candidates) {
    const std::vector<bool> none(candidates.size(), false);
    if (picture.size() != frame.objects.size()) return none;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        if (candidates == none) return none;
        const std::uint32_t* without = drawnWithout(device, stage, candidates);
        if (without == nullptr) return none;
        bool whole = true;
        std::vector<bool> next = candidates;
        for (std::size_t p = 0; p < picture.size(); ++p) {
            if (without[p] == picture[p]) continue;
            whole = false;
            const std::uint32_t o = frame.objects[p];
            if (o != run::kNoObject) next[o] = false;
        }
        if (whole) return candidates;
        if (next == candidates) return none;  // a pixel none of them shows changed
        candidates = std::move(next);
    }
    return none;
}

}  // namespace

std::size_t Report::warnings() const {
    return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(),
                                                  [](const Finding& f) { return f.warning; }));
}

// The device's own choice of threads: the play frame is drawn with them, as the program's is.
StageChecker::StageChecker() : run_(new run::StageRun) {}

StageChecker::~StageChecker() {
    if (font_ != nullptr) font_->Release();
}

bool StageChecker::ready() const {
    return run_->ready();
}

// The font the program's banner draws the name with, made as the program makes it.
ID3DXFont* StageChecker::bannerFont() {
    if (fontTried_ || !ready()) return font_;
    fontTried_ = true;
    if (FAILED(createBannerFont(run_->device(), &font_))) font_ = nullptr;
    return font_;
}

Report StageChecker::check(std::istream& in) {
    ConstructReadNotes notes;
    ConstructTable table = readConstructTable(in, &notes);
    return check(std::move(table), notes);
}

Report StageChecker::check(ConstructTable table, const ConstructReadNotes& notes) {
    Report report;
    const FileFacts facts = factsOf(table, notes);
    explainReading(report, notes, facts);

    // Each row alone through the program's own construct-stage state, onto one stage of no
    // device: the row's reading is all the pass needs, and the run builds the meshes.
    std::vector<std::size_t> objectLines;
    std::vector<std::string> zeroSizes;     // by object
    std::vector<std::string> largestSizes;  // by object: its largest size, as "HEIGHT 5"
    std::vector<std::string> shapeKeys;     // by object: its shape, place and sizes, as read
    std::size_t nameLine = 0;
    std::size_t objectCount = 0;
    std::string stageName;
    std::vector<MeshNote> meshNotes;
    {
        Stage stage(nullptr);
        for (std::size_t r = 0; r < table.size(); ++r) {
            const ConstructRow& row = table[r];
            const std::size_t line = notes.rowLines[r];
            const std::size_t objectsBefore = stage.objects.size();
            const std::string nameBefore = stage.stageName;
            stage.stageName = kNameUntouched;
            {
                // The row lent to the state and taken back: a long line is never held twice.
                ConstructTable one;
                one.push_back(std::move(table[r]));
                Stage::State_ConstructStage construct(std::move(one));
                State<Stage>* next = nullptr;
                construct.update(&stage, &next);
                delete next;
                table[r] = std::move(construct.table[0]);
            }
            const bool named = stage.stageName != kNameUntouched;
            if (!named) stage.stageName = nameBefore;

            const RowKindRule* rule = rowKindOf(row);
            if (rule != nullptr && rule->kind == RowKind::Object) {
                const bool placed = stage.objects.size() > objectsBefore;
                const std::string zeros =
                    explainObjectRow(report, line, row, placed, objectsBefore, &meshNotes);
                if (placed) {
                    objectLines.push_back(line), zeroSizes.push_back(zeros);
                    largestSizes.push_back(largestSize(row));
                    std::string key = row[1].text;
                    for (std::size_t f = 2; f < objectFieldsNeeded(objectShapeOf(row)); ++f)
                        key += "," + std::to_string(row[f].value);
                    shapeKeys.push_back(std::move(key));
                }
            } else if (rule != nullptr && rule->kind == RowKind::StageName) {
                explainNameRow(report, line, row, notes, nameLine, nameBefore,
                               named ? &stage.stageName : nullptr);
                if (named) nameLine = line;
            } else {
                explainOtherRow(report, line, row, facts);
            }
        }
        objectCount = stage.objects.size();
        stageName = stage.stageName;
    }

    // What shows of each object is what the program's play frame of the same rows drew; its
    // stage's objects are made in row order, as the pass above made them, so both give an
    // object the same index, and its meshes say which rows got one. The rows go to the run,
    // as the program's reading hands them to its construct state: never held twice.
    const bool anyObject = objectCount > 0;
    run::PlayFrame frame;
    if (anyObject && ready()) {
        run_->setTable(std::move(table));
        frame = run_->seekPlayOnce();
    }
    Stage* played = anyObject ? run_->stage() : nullptr;
    {
        std::vector<Finding> findings;
        findings.reserve(report.findings.size() + meshNotes.size());
        std::size_t next = 0;
        for (std::size_t f = 0; f <= report.findings.size(); ++f) {
            for (; next < meshNotes.size() && meshNotes[next].at == f; ++next) {
                const MeshNote& mesh = meshNotes[next];
                if (played != nullptr && mesh.object < played->objects.size() &&
                    played->objects[mesh.object]->mesh != nullptr)
                    continue;
                findings.push_back(
                    {objectLines[mesh.object], true,
                     (mesh.text.empty() ? std::string("no mesh could be made") : mesh.text) +
                         ", nothing is drawn"});
            }
            if (f < report.findings.size()) findings.push_back(std::move(report.findings[f]));
        }
        report.findings = std::move(findings);
    }

    if (frame.drawn && played != nullptr && played->objects.size() == objectCount) {
        IDirect3DDevice9* device = run_->device();
        SightFinder finder(frame);
        // Rows of the same shape, place and sizes draw the very same pixels: the last drawn
        // shows them, and without it the one before would show the same, unless a third ties
        // with them in depth and was drawn between the two.
        std::map<std::string, std::vector<std::size_t>> sameRows;
        bool copies = false;
        for (std::size_t i = 0; i < objectCount; ++i)
            if (played->objects[i]->mesh != nullptr) {
                std::vector<std::size_t>& same = sameRows[shapeKeys[i]];
                same.push_back(i);
                copies |= same.size() > 1;
            }
        // An object that shows only where another gives each pixel its colour may change
        // nothing at all: frames without such objects say.
        std::vector<bool> sameColoured(objectCount, false);
        bool anySameColoured = false;
        for (std::size_t i = 0; i < objectCount; ++i) {
            sameColoured[i] = frame.repeats[i] != run::kNoObject;
            anySameColoured = anySameColoured || sameColoured[i];
        }
        // The play frame's picture, before any frame drawn to find what a copy adds.
        const std::uint32_t* shown =
            copies || anySameColoured ? device::backBuffer(device) : nullptr;
        const std::vector<std::uint32_t> picture =
            shown != nullptr ? std::vector<std::uint32_t>(shown, shown + frame.objects.size())
                             : std::vector<std::uint32_t>();
        const std::vector<bool> silent =
            anySameColoured ? changeNothing(device, *played, frame, picture, sameColoured)
                            : sameColoured;
        for (std::size_t i = 0; i < objectCount; ++i) {
            StageObject& object = *played->objects[i];
            if (object.mesh == nullptr) continue;
            const std::vector<std::size_t>& same = sameRows[shapeKeys[i]];
            // A copy that ties in depth with another object where they meet, the one drawn
            // between them winning, is not the same: without it those pixels change.
            const auto at = std::find(same.begin(), same.end(), i);
            if (frame.pixels[i] > 0 && at != same.begin() &&
                changesNothing(device, *played, frame, picture, *(at - 1), i)) {
                std::vector<std::size_t> others;
                for (std::size_t o : same)
                    if (o != i) others.push_back(objectLines[o]);
                warn(report, objectLines[i],
                     "the object at (" + std::to_string(object.x) + ", " +
                         std::to_string(object.y) + ") is the same as the one on " +
                         linesOf(others) + ", drawn over it: either alone shows the same pixels");
                continue;
            }
            if (silent[i]) {
                warn(report, objectLines[i],
                     "the object at (" + std::to_string(object.x) + ", " +
                         std::to_string(object.y) +
                         ") is drawn only where it has the colour of the object on line " +
                         std::to_string(objectLines[frame.repeats[i]]) + " behind it");
                continue;
            }
            if (frame.pixels[i] > 0) {
                explainSight(report, objectLines[i], object, zeroSizes[i], largestSizes[i],
                             frame.pixels[i], nullptr, objectLines, verbose_);
                continue;
            }
            const Sight sight = finder.whyUnseen(device, object, i);
            explainSight(report, objectLines[i], object, zeroSizes[i], largestSizes[i], 0, &sight,
                         objectLines, verbose_);
        }
    }

    // Measured last: the font made before the play frame, or just after it while the frame's
    // workers wind down, slowed the check (by about a tenth of it on 1,000 objects).
    if (nameLine != 0) explainNameOnScreen(report, nameLine, stageName, bannerFont());

    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    report.objects = objectCount;
    report.named = nameLine != 0;
    report.name = text::narrowToUtf8(stageName.c_str());
    return report;
}

void noteFileName(Report& report, const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                     "stage02.dat") == 0)
        return;
    report.findings.insert(report.findings.begin(),
                           {0, false,
                            "the program reads only stage02.dat, in its working directory: copy "
                            "this file there under that name to play it"});
}

std::string formatFinding(const std::string& file, const Finding& finding) {
    return printable(file) + (finding.line != 0 ? ":" + std::to_string(finding.line) : "") + ": " +
           (finding.warning ? "warning: " : "note: ") + finding.text;
}

std::string formatSummary(const std::string& file, const Report& report) {
    return printable(file) + ": " + plural(report.warnings(), "warning", "warnings") + ", " +
           plural(report.objects, "object", "objects") + ", " +
           (report.named ? "name " + quoted(report.name) : "no name");
}

}  // namespace quenlith::check
