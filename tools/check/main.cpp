// quenlith-check [--quiet | --verbose] [FILE...]: explains stage files to their authors (see
// stage_check.h). Exit 0 when no file has a warning, 1 when one has, 2 when a file cannot
// be read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "check/stage_check.h"
#include "run/command_line.h"
#include "run/shown_text.h"
#include "run/stage_file_reading.h"

namespace {

// Takes the named stage files in turn: each is read into a table and notes, one shared checker
// turns these into a report, and the findings and summary go to standard output, errors to
// standard error. A file that cannot be read, or that runs out of memory, is skipped and the rest
// still run, but a failed write ends the run.
const quenlith::run::Program kProgram = {
    "quenlith-check", "usage: quenlith-check [--quiet | --verbose] [FILE...]\n",
    "Checks stage files (default: stage02.dat here) as the program reads and draws\n"
    "them.\n"
    "  -q, --quiet    print only each file's summary\n"
    "  -v, --verbose  also note how many pixels each object shows in play\n"
    "  -h, --help     print this and exit\n"
    "      --version  print the version and exit\n"};

// The report is the checker's answer: one that could not be written is a failure.
bool written() {
    // Cleared so that an older error is not given as the cause; if the flush fails without setting
    // errno, the message falls back to EIO.
    errno = 0;
    std::cout.flush();
    if (std::cout) return true;
    std::fprintf(stderr, "quenlith-check: cannot write the report: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    bool verbose = false;
    std::vector<std::string> files;
    // A value here ends the run with that exit code; without one, the flags and file list are used
    // below.
    if (const auto code = quenlith::run::readCommandLine(
            kProgram, argc, argv, {{"--quiet", "-q", &quiet}, {"--verbose", "-v", &verbose}},
            &files))
        return *code;
    if (files.empty()) files.push_back("stage02.dat");
    // Without an output the report would be lost unseen.
    if (fcntl(STDOUT_FILENO, F_GETFL) == -1) {
        std::fprintf(stderr, "quenlith-check: cannot write the report: %s\n", std::strerror(errno));
        return 2;
    }

    quenlith::check::StageChecker checker;
    checker.setVerbose(verbose);
    if (!checker.ready()) {
        std::fprintf(stderr,
                     "quenlith-check: cannot make the device the stage's meshes are built on\n");
        return 2;
    }
    int status = 0;
    for (const std::string& path : files) {
        const std::string shownPath = quenlith::run::printable(path);
        // Made afresh for each file, since check() is handed the table by move.
        ConstructTable table;
        ConstructReadNotes notes;
        std::string why;
        if (!quenlith::run::readStageFile(path, &table, &notes, &why)) {
            std::fprintf(stderr, "quenlith-check: cannot read %s: %s\n", shownPath.c_str(),
                         why.c_str());
            status = 2;
            continue;
        }
        quenlith::check::Report report;
        // Nothing is printed until both calls succeed, so running out of memory leaves no partial
        // report. Other exceptions are not caught here.
        try {
            report = checker.check(std::move(table), notes);
            quenlith::check::noteFileName(report, path);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "quenlith-check: cannot check %s: out of memory\n",
                         shownPath.c_str());
            status = 2;
            continue;
        }
        if (!quiet)
            for (const auto& finding : report.findings)
                std::cout << quenlith::check::formatFinding(path, finding) << '\n';
        std::cout << quenlith::check::formatSummary(path, report) << '\n';
        // Flushing after each file finds a lost output before the next one is checked.
        if (!written()) return 2;
        // A warning never lowers a 2: an unreadable file followed by one with warnings still exits
        // 2, and in the reverse order the 1 is overwritten by 2.
        if (report.warnings() > 0 && status == 0) status = 1;
    }
    return status;
}
