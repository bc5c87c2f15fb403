// The rows a construct file may hold, as the construct-stage state reads them. The stage
// checker explains a file by these same rules and names the fields as written here. A new
// shape is one line of kObjectShapes and the function that makes its mesh.
#pragma once

#include <d3dx9.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "stagefile/construct_table.h"

// Inline, as kObjectShapes is: one array in the program, which every copy of the table
// points at (a constant of each file's own would differ from file to file).
inline constexpr const char* kSphereFields[] = {"Object", "Sphere", "X", "Y", "RADIUS"};
inline constexpr const char* kBoxFields[] = {"Object", "Box", "X", "Y", "WIDTH", "HEIGHT", "DEPTH"};
inline constexpr const char* kOtherObjectFields[] = {"Object", "SHAPE", "X", "Y"};
inline constexpr const char* kStageNameFields[] = {"StageName", "NAME"};

// An object row holds its kind, its shape, X and Y, then the shape's sizes.
constexpr std::size_t kObjectSizesFrom = 4;

HRESULT makeSphereMesh(IDirect3DDevice9* device, const ConstructRow& row, ID3DXMesh** mesh);
HRESULT makeBoxMesh(IDirect3DDevice9* device, const ConstructRow& row, ID3DXMesh** mesh);

struct ObjectShape {
    const char* keyword;        // the row's second field
    const char* noun;           // what the checker calls such a row
    const char* const* fields;  // the row's fields, kind and shape first
    std::size_t fieldsNeeded;   // how many of them
    HRESULT (*makeMesh)(IDirect3DDevice9* device, const ConstructRow& row, ID3DXMesh** mesh);
};

inline const ObjectShape kObjectShapes[] = {
    {"Sphere", "sphere row", kSphereFields, std::size(kSphereFields), makeSphereMesh},
    {"Box", "box row", kBoxFields, std::size(kBoxFields), makeBoxMesh},
};

// The shape an object row names; null for any other (its place is kept, nothing is drawn).
inline const ObjectShape* findObjectShape(const std::string& keyword) {
    for (const ObjectShape& shape : kObjectShapes)
        if (keyword == shape.keyword) return &shape;
    return nullptr;
}

// A row shorter than this is not looked at for its shape.
constexpr std::size_t kObjectFieldsForShape = 2;

// The shape of an object row, or null when it has none or an unknown one.
inline const ObjectShape* objectShapeOf(const ConstructRow& row) {
    return row.size() >= kObjectFieldsForShape ? findObjectShape(row[1].text) : nullptr;
}

// Fields an object row needs: kind, shape, x, y and the shape's sizes.
inline std::size_t objectFieldsNeeded(const ObjectShape* shape) {
    return shape != nullptr ? shape->fieldsNeeded : std::size(kOtherObjectFields);
}

// "StageName" and the name.
constexpr std::size_t kStageNameFieldsNeeded = std::size(kStageNameFields);
