// Explains a stage file to its author: reads it with the program's own reader, gives each row
// to the program's own construct-stage state on a headless device, and says what became of
// it and why, line by line.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "stagefile/construct_table.h"

namespace quenlith::run {
class StageRun;
}

namespace quenlith::check {

struct Finding {
    std::size_t line;
    bool warning;  // else a note, which does not count
    std::string text;
};

struct Report {
    std::vector<Finding> findings;  // in line order
    std::size_t objects = 0;
    bool named = false;
    std::string name;  // UTF-8, as the program shows it
    std::size_t warnings() const;
};

class StageChecker {
public:
    StageChecker();
    ~StageChecker();
    StageChecker(const StageChecker&) = delete;
    StageChecker& operator=(const StageChecker&) = delete;

    // Whether the headless device could be made (without it meshes cannot be checked).
    bool ready() const;
    // Whether each object that shows is noted with the pixels it shows.
    void setVerbose(bool verbose) { verbose_ = verbose; }
    // A table as the program's reader gave it, with the reader's notes. The rows go on to the
    // run's stage, as the program hands them over: moved in, they are never held twice.
    Report check(ConstructTable table, const ConstructReadNotes& notes);
    // Reads the stream (to its end) and checks what it held.
    Report check(std::istream& in);

private:
    ID3DXFont* bannerFont();  // null when no font could be made

    // The program's run of the rows checked: its device builds each row's objects, and its
    // play frame says what shows of them.
    std::unique_ptr<run::StageRun> run_;
    ID3DXFont* font_ = nullptr;
    bool fontTried_ = false;
    bool verbose_ = false;
};

// A note, before the file's others, when the file is not one the program would read.
void noteFileName(Report& report, const std::string& path);

// "FILE:LINE: warning: TEXT", as compilers write them ("FILE: note: TEXT" for the whole
// file), with the file's name made printable.
std::string formatFinding(const std::string& file, const Finding& finding);
// "FILE: 2 warnings, 5 objects, name "Test Stage"".
std::string formatSummary(const std::string& file, const Report& report);

}  // namespace quenlith::check
