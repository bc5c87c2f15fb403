// quenlith-check [--quiet] [FILE...]: explains stage files to their authors (see
// stage_check.h). Exit 0 when no file has a warning, 1 when one has, 2 when a file cannot
// be read.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "check/stage_check.h"
#include "stagefile/limited_input.h"

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: quenlith-check [--quiet] [FILE...]\n"
                 "Checks stage files (default: stage02.dat here) as the program reads them.\n"
                 "  --quiet  print only each file's summary\n");
}

// Why a file cannot be read, or empty when it can be.
std::string unreadable(const std::string& path, std::ifstream& file) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    errno = 0;
    file.open(path, std::ios::binary);
    if (!file.is_open()) return std::strerror(errno != 0 ? errno : EACCES);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            usage(stdout);
            return 0;
        } else if (options && (arg == "--quiet" || arg == "-q")) {
            quiet = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quenlith-check: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) files.push_back("stage02.dat");

    quenlith::check::StageChecker checker;
    if (!checker.ready()) {
        std::fprintf(stderr,
                     "quenlith-check: cannot make the device the stage's meshes are built on\n");
        return 2;
    }
    int status = 0;
    for (const std::string& path : files) {
        std::ifstream file;
        const std::string why = unreadable(path, file);
        if (!why.empty()) {
            std::fprintf(stderr, "quenlith-check: cannot read %s: %s\n", path.c_str(), why.c_str());
            status = 2;
            continue;
        }
        // As the program reads it: no further than a stage file may go, and nothing is built
        // of a file that could not be read whole.
        LimitedInput limited(file.rdbuf(), kStageFileLimit);
        std::istream in(&limited);
        quenlith::check::Report report;
        try {
            ConstructReadNotes notes;
            errno = 0;
            const ConstructTable table = readConstructTable(in, &notes);
            const int readError = errno;
            if (limited.exceeded() || in.bad() || (in.fail() && !in.eof())) {
                std::fprintf(stderr, "quenlith-check: cannot read %s: %s\n", path.c_str(),
                             limited.exceeded() ? "longer than a stage file may be (64 MB)"
                                                : std::strerror(readError != 0 ? readError : EIO));
                status = 2;
                continue;
            }
            report = checker.check(table, notes);
        } catch (const ConstructTableOverBudget& over) {
            std::fprintf(stderr,
                         "quenlith-check: cannot check %s: its rows would take more than %zu MB, "
                         "the most memory a stage may take here\n",
                         path.c_str(), over.budget() >> 20);
            status = 2;
            continue;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "quenlith-check: cannot check %s: out of memory\n", path.c_str());
            status = 2;
            continue;
        }
        if (!quiet)
            for (const auto& finding : report.findings)
                std::cout << quenlith::check::formatFinding(path, finding) << '\n';
        std::cout << quenlith::check::formatSummary(path, report) << '\n';
        if (report.warnings() > 0 && status == 0) status = 1;
    }
    return status;
}
