#include "check/stage_check.h"

#include <d3dx9.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <sstream>

#include "device/inspect.h"
#include "record/device_state.h"
#include "render/vertex_pipeline.h"
#include "stage/stage.h"
#include "stage/states/construct_rules.h"
#include "stage/states/states.h"
#include "stagefile/construct_table.h"
#include "text/narrow_text.h"
#include "window/headless.h"

namespace quenlith::check {
namespace {

// Past this a line is read whole all the same, but was most likely not meant.
constexpr std::size_t kLongLine = 64 * 1024;
// No field can hold a line feed, so no row sets the name to this.
const char kNameUntouched[] = "\n";

const char* const kKinds[] = {"Object", "StageName"};
const char* const kShapes[] = {"Sphere", "Box"};

// The fields of an object row, as an author's template.
std::vector<std::string> templateOf(const ConstructRow& row) {
    const std::string shape = row.size() >= kObjectFieldsForShape ? row[1].text : "";
    if (shape == "Sphere") return {std::begin(kSphereFields), std::end(kSphereFields)};
    if (shape == "Box") return {std::begin(kBoxFields), std::end(kBoxFields)};
    return {std::begin(kOtherObjectFields), std::end(kOtherObjectFields)};
}

std::string joined(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : ",") + f;
    return out;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A field's bytes as an author can read them: control bytes escaped, the rest as they are.
std::string shown(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), c == '"' || c == '\\' ? "\\%c" : "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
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
template <std::size_t N>
std::string suggestion(const std::string& text, const char* const (&keywords)[N]) {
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
    if (i == digitsAt) return shown(t) + " is not a number" + read;
    if (signAt > 0) return shown(t) + " has a leading blank" + read;
    if (i < t.size()) {
        return shown(t) +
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
    if (magnitude > limit) return shown(t) + " is beyond the 32-bit range" + read;
    return "";
}

const char* kindWord(const ConstructRow& row) {
    const std::string shape = row.size() >= kObjectFieldsForShape ? row[1].text : "";
    if (shape == "Sphere") return "sphere row";
    if (shape == "Box") return "box row";
    return "object row";
}

}  // namespace

std::size_t Report::warnings() const {
    return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(),
                                                  [](const Finding& f) { return f.warning; }));
}

// A window of the headless window system, which the device needs and nothing ever shows;
// it goes with the run.
struct StageChecker::Window {
    platform::HeadlessObserver observer;
    platform::HeadlessRun run{&observer};
    HWND handle = nullptr;
};

StageChecker::StageChecker() : window_(new Window) {
    // One stage at a time on one thread: the device's workers would only wait.
    device::setDeviceThreads(1);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"quenlith-check";
    RegisterClassExW(&wc);
    window_->handle = CreateWindowExW(0, L"quenlith-check", L"quenlith-check", 0, 0, 0, 640, 480,
                                      nullptr, nullptr, nullptr, nullptr);
    direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (window_->handle == nullptr || direct3d_ == nullptr) return;
    // The program's own back buffer: its size is the view the camera's projection fills.
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    if (direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_->handle,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device_) != D3D_OK)
        device_ = nullptr;
}

StageChecker::~StageChecker() {
    if (device_ != nullptr) device_->Release();
    if (direct3d_ != nullptr) direct3d_->Release();
}

Report StageChecker::check(std::istream& in) {
    ConstructReadNotes notes;
    const ConstructTable table = readConstructTable(in, &notes);
    return check(table, notes);
}

Report StageChecker::check(const ConstructTable& table, const ConstructReadNotes& notes) {
    Report report;
    auto warn = [&](std::size_t line, const std::string& text) {
        report.findings.push_back({line, true, text});
    };
    auto note = [&](std::size_t line, const std::string& text) {
        report.findings.push_back({line, false, text});
    };

    if (notes.byteOrderMark)
        note(1,
             "the file begins with a UTF-8 byte-order mark: skipped, and its names are read as "
             "UTF-8");
    for (const auto& place : notes.nulBytes)
        warn(place.line, "NUL byte at column " + std::to_string(place.column) +
                             ": the rest of the line is ignored");
    for (const auto& place : notes.loneReturns)
        warn(place.line, "carriage return at column " + std::to_string(place.column) +
                             " without a line feed after it: it stays in the field's text");
    for (const auto& place : notes.lineLengths)
        if (place.column > kLongLine)
            warn(place.line, "line is " + std::to_string(place.column) +
                                 " bytes long: read whole, but probably a mistake");

    // Each row alone through the program's own construct-stage state, onto one stage.
    Stage stage(device_);
    std::vector<std::size_t> objectLines;
    std::size_t nameLine = 0;
    for (std::size_t r = 0; r < table.size(); ++r) {
        const ConstructRow& row = table[r];
        const std::size_t line = notes.rowLines[r];
        static const std::string kNoKind;
        const std::string& kind = row.empty() ? kNoKind : row[0].text;
        const std::size_t objectsBefore = stage.objects.size();
        const std::string nameBefore = stage.stageName;
        stage.stageName = kNameUntouched;
        Stage::State_ConstructStage construct(ConstructTable(1, row));
        State<Stage>* next = nullptr;
        construct.update(&stage, &next);
        delete next;
        const bool named = stage.stageName != kNameUntouched;
        if (!named) stage.stageName = nameBefore;

        if (kind == "Object") {
            const std::vector<std::string> fields = templateOf(row);
            if (stage.objects.size() == objectsBefore) {
                warn(line, std::string(kindWord(row)) + " has " +
                               plural(row.size(), "field", "fields") + ", needs " +
                               std::to_string(fields.size()) + " (" + joined(fields) +
                               "): skipped");
                continue;
            }
            objectLines.push_back(line);
            const StageObject& object = *stage.objects.back();
            const std::string& shape = row[1].text;
            if (shape != "Sphere" && shape != "Box")
                warn(line, "unknown shape " + shown(shape) +
                               ": the place is kept, nothing is drawn" +
                               suggestion(shape, kShapes));
            for (std::size_t f = 2; f < fields.size(); ++f) {
                const std::string trouble = numberTrouble(row[f]);
                if (!trouble.empty())
                    warn(line, std::string(kindWord(row)) + ": " + fields[f] + " field " + trouble);
            }
            if (object.mesh == nullptr && (shape == "Sphere" || shape == "Box")) {
                std::string negative;
                for (std::size_t f = 4; f < fields.size(); ++f)
                    if (row[f].value < 0)
                        negative += (negative.empty() ? "" : ", ") + fields[f] + " " +
                                    std::to_string(row[f].value);
                warn(line,
                     (negative.empty() ? std::string("no mesh could be made")
                                       : "negative size (" + negative + "): no mesh is made") +
                         ", nothing is drawn");
            }
            if (object.mesh != nullptr) {
                // A sphere of radius 0 is a point; a box is a line or a point once two of its
                // sizes are 0 (with one it is still a flat square, which is drawn).
                std::string zero;
                std::size_t zeros = 0;
                for (std::size_t f = 4; f < fields.size(); ++f)
                    if (row[f].value == 0)
                        zero += (zero.empty() ? "" : ", ") + fields[f] + " 0", ++zeros;
                if (zeros >= (shape == "Sphere" ? 1u : 2u))
                    warn(line, "zero size (" + zero + "): nothing is drawn");
            }
            if (row.size() > fields.size())
                warn(line, std::string(kindWord(row)) + " has " +
                               plural(row.size(), "field", "fields") + ": the last " +
                               plural(row.size() - fields.size(), "is", "are") + " ignored");
        } else if (kind == "StageName") {
            if (!named) {
                warn(line, "StageName row has " + plural(row.size(), "field", "fields") +
                               ", needs " + std::to_string(kStageNameFieldsNeeded) + " (" +
                               joined({std::begin(kStageNameFields), std::end(kStageNameFields)}) +
                               "): skipped");
                continue;
            }
            if (nameLine != 0)
                warn(line, "another StageName row: this one wins over line " +
                               std::to_string(nameLine) + "'s " +
                               shown(text::narrowToUtf8(nameBefore.c_str())));
            nameLine = line;
            if (row.size() > kStageNameFieldsNeeded)
                warn(line, "the name ends at its first comma: " +
                               plural(row.size() - kStageNameFieldsNeeded, "field", "fields") +
                               " after it " +
                               (row.size() - kStageNameFieldsNeeded == 1 ? "is" : "are") +
                               " ignored");
            const std::string& name = stage.stageName;
            const std::string utf8 = text::narrowToUtf8(name.c_str());
            switch (text::narrowReading(name.data(), name.size())) {
                case text::NarrowReading::Ascii:
                    break;
                case text::NarrowReading::Cp932:
                    if (!text::isValidCp932(name.data(), name.size()))
                        warn(line,
                             "the name is neither valid Shift-JIS nor valid UTF-8: what is neither "
                             "shows as U+FFFD (" +
                                 shown(utf8) + ")");
                    break;
                case text::NarrowReading::Cp932HalfWidth:
                    // Such a name is valid UTF-8: read so, it is its own bytes.
                    warn(line,
                         "the name " + shown(utf8) +
                             " is read as Shift-JIS half-width katakana; if you meant UTF-8 (" +
                             shown(name) + "), begin the file with a UTF-8 byte-order mark");
                    break;
                case text::NarrowReading::Utf8:
                    if (!notes.byteOrderMark && text::isValidCp932(name.data(), name.size()))
                        note(line,
                             "the name is valid both as UTF-8 and as Shift-JIS; it is read as "
                             "UTF-8 (" +
                                 shown(utf8) + ")");
                    break;
            }
        } else if (!row.empty() && !(row.size() == 1 && kind.empty())) {
            // An empty line's row (none of its fields, or one empty one), or the end of the
            // file's: nothing to say.
            warn(line, (kind.empty() ? std::string("row without a kind")
                                     : "unknown row kind " + shown(kind)) +
                           ": ignored" + suggestion(kind, kKinds));
        }
    }

    // In play the stage draws with its own camera; an object whose mesh lies wholly outside
    // it is never seen. The transforms are the program's: its draw sets them on the device.
    if (device_ != nullptr && !stage.objects.empty()) {
        stage.draw();  // outside a scene: it sets the camera and draws nothing
        record::DeviceState state;
        record::setDefaultState(state, true);
        device_->GetTransform(D3DTS_VIEW, &state.view);
        device_->GetTransform(D3DTS_PROJECTION, &state.projection);
        for (std::size_t i = 0; i < stage.objects.size(); ++i) {
            StageObject& object = *stage.objects[i];
            if (object.mesh == nullptr) continue;
            object.draw(device_);
            D3DMATRIX world;
            device_->GetTransform(D3DTS_WORLD, &world);
            void* vertices = nullptr;
            // Read-only: the shapes' geometry stays shared, as the program's stage holds it.
            if (object.mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices) != D3D_OK) continue;
            const bool outside = render::meshOutsideView(
                state, world, static_cast<const record::MeshVertex*>(vertices),
                object.mesh->GetNumVertices());
            object.mesh->UnlockVertexBuffer();
            if (outside)
                warn(objectLines[i], "the object at (" + std::to_string(object.x) + ", " +
                                         std::to_string(object.y) +
                                         ") lies wholly outside the view: nothing of it is seen");
        }
    }

    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    report.objects = stage.objects.size();
    report.named = nameLine != 0;
    report.name = text::narrowToUtf8(stage.stageName.c_str());
    return report;
}

std::string formatFinding(const std::string& file, const Finding& finding) {
    return file + ":" + std::to_string(finding.line) + ": " +
           (finding.warning ? "warning: " : "note: ") + finding.text;
}

std::string formatSummary(const std::string& file, const Report& report) {
    return file + ": " + plural(report.warnings(), "warning", "warnings") + ", " +
           plural(report.objects, "object", "objects") + ", " +
           (report.named ? "name " + shown(report.name) : "no name");
}

}  // namespace quenlith::check
