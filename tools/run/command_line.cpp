/*
 * Walks the arguments once, left to right, storing option values through the pointers in the
 * caller's table and collecting the rest as operands. Help, version or the first mistake ends the
 * walk with an exit code; what was stored before that stays stored.
 */
#include "run/command_line.h"

#include <cstdio>
#include <cstring>

#include "entry/answer.h"
#include "run/shown_text.h"

namespace quenlith::run {

int commandLineWrong(const Program& program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n%s", program.name, what.c_str(), program.usage.c_str());
    return 2;
}

std::optional<int> readCommandLine(const Program& program, int argc, char** argv,
                                   const std::vector<Option>& options,
                                   std::vector<std::string>* operands) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is too short to be an option and falls through to the operands.
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnd = true;
                continue;
            }
            if (arg == "--help" || arg == "-h")
                return entry::answer(program.name, program.usage + program.help);
            if (arg == "--version")
                return entry::answer(program.name,
                                     std::string(program.name) + " " + QUENLITH_VERSION + "\n");
            const Option* found = nullptr;
            for (const Option& option : options)
                if (arg == option.name || (option.shortName != nullptr && arg == option.shortName))
                    found = &option;
            if (found == nullptr)
                return commandLineWrong(program, "unknown option " + printable(arg));
            // A switch wins if both pointers are given; otherwise value must not be null. The
            // value is the next argument as it stands, even "--", and ++i keeps the loop from
            // reading it again.
            if (found->set != nullptr) {
                *found->set = true;
            } else if (i + 1 < argc) {
                *found->value = argv[++i];
            } else {
                return commandLineWrong(program, std::string(found->name) + " needs a value");
            }
            continue;
        }
        // Compared before the push, so the vector should start empty: with a limit of 1, the
        // second operand is refused.
        if (operands->size() == program.mostOperands)
            return commandLineWrong(program, "unexpected argument " + printable(arg));
        operands->push_back(arg);
    }
    return std::nullopt;
}

}  // namespace quenlith::run
