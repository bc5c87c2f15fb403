// The fields each kind of construct row needs, as the construct-stage state reads them. The
// stage checker explains a file by these same rules.
#pragma once

#include <cstddef>
#include <string>

// Fields an object row needs: kind, shape, x, y and the shape's sizes.
inline std::size_t objectFieldsNeeded(const std::string& shape) {
    if (shape == "Sphere") return 5;
    if (shape == "Box") return 7;
    return 4;
}

// A row shorter than this is not looked at for its shape.
constexpr std::size_t kObjectFieldsForShape = 2;
// "StageName" and the name.
constexpr std::size_t kStageNameFieldsNeeded = 2;
