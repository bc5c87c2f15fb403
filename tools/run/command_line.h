// The tools' command lines, read and answered alike: --help (or -h) prints the help and
// --version the version, both on stdout with exit 0 (1, said on stderr, when stdout cannot
// take them); "--" ends the options; an unknown option, an option without its value or an
// operand too many is named, printable, with the usage on stderr, and exit 2.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quenlith::run {

struct Program {
    const char* name;   // "quenlith-check"
    std::string usage;  // the usage lines, "usage: quenlith-check ...\n", also after a mistake
    std::string help;   // what --help prints after them: what it does, each option
    std::size_t mostOperands = static_cast<std::size_t>(-1);
};

struct Option {
    const char* name;                 // "--out"
    const char* shortName = nullptr;  // "-o", if any
    bool* set = nullptr;              // a switch: set to true
    std::string* value = nullptr;     // else the next argument is its value
};

// Reads the arguments into the options and the operands. Gives the exit code to end with
// when the command line was answered or wrong, nothing when the program goes on.
std::optional<int> readCommandLine(const Program& program, int argc, char** argv,
                                   const std::vector<Option>& options,
                                   std::vector<std::string>* operands);

// "PROGRAM: WHAT" and the usage on stderr; gives 2, the exit code for a wrong command line.
int commandLineWrong(const Program& program, const std::string& what);

}  // namespace quenlith::run
