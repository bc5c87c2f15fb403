// The fields each kind of construct row needs, as the construct-stage state reads them. The
// stage checker explains a file by these same rules, and names the fields as written here.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

constexpr const char* kSphereFields[] = {"Object", "Sphere", "X", "Y", "RADIUS"};
constexpr const char* kBoxFields[] = {"Object", "Box", "X", "Y", "WIDTH", "HEIGHT", "DEPTH"};
constexpr const char* kOtherObjectFields[] = {"Object", "SHAPE", "X", "Y"};
constexpr const char* kStageNameFields[] = {"StageName", "NAME"};

// Fields an object row needs: kind, shape, x, y and the shape's sizes.
inline std::size_t objectFieldsNeeded(const std::string& shape) {
    if (shape == "Sphere") return std::size(kSphereFields);
    if (shape == "Box") return std::size(kBoxFields);
    return std::size(kOtherObjectFields);
}

// A row shorter than this is not looked at for its shape.
constexpr std::size_t kObjectFieldsForShape = 2;
// "StageName" and the name.
constexpr std::size_t kStageNameFieldsNeeded = std::size(kStageNameFields);
