// A stage file's bytes, and a copy of a stage in a scratch folder of TMPDIR's, removed
// afterwards: for the benchmarks that write the file they time.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quenlith::bench {

inline std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A copy of the stage in a scratch folder, removed afterwards.
class ScratchStage {
public:
    explicit ScratchStage(const std::string& bytes) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench-stage-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) return;
        dir_ = pattern;
        std::ofstream(dir_ + "/stage.dat", std::ios::binary) << bytes;
    }
    ~ScratchStage() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string path() const { return dir_ + "/stage.dat"; }
    bool made() const { return !dir_.empty(); }

private:
    std::string dir_;
};

}  // namespace quenlith::bench
