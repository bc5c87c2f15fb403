// The rows a construct file may hold, as the construct-stage state reads them. The stage
// checker explains a file by these same rules and names the fields as written here. A new
// row kind is one line of kRowKinds and its handling; a new shape is one line of
// kObjectShapes and the function that makes its mesh.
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

enum class RowKind { Object, StageName };

struct RowKindRule {
    RowKind kind;
    const char* keyword;        // the row's first field
    const char* noun;           // what the checker calls such a row (an object's, shape unknown)
    const char* const* fields;  // the row's fields, as an author's template
    std::size_t fieldsNeeded;   // how many of them (an object's shape may need more)
};

inline const RowKindRule kRowKinds[] = {
    {RowKind::Object, "Object", "object row", kOtherObjectFields, std::size(kOtherObjectFields)},
    {RowKind::StageName, "StageName", "StageName row", kStageNameFields,
     std::size(kStageNameFields)},
};

// The kind a keyword names; null for any other.
inline const RowKindRule* findRowKind(const std::string& keyword) {
    for (const RowKindRule& rule : kRowKinds)
        if (keyword == rule.keyword) return &rule;
    return nullptr;
}

// The kind a row's first field names; null for an empty row or any other (passed over).
inline const RowKindRule* rowKindOf(const ConstructRow& row) {
    return row.empty() ? nullptr : findRowKind(row[0].text);
}

inline const RowKindRule& rowKindRule(RowKind kind) {
    return kRowKinds[static_cast<std::size_t>(kind)];
}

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
    return shape != nullptr ? shape->fieldsNeeded : rowKindRule(RowKind::Object).fieldsNeeded;
}

// "StageName" and the name.
constexpr std::size_t kStageNameFieldsNeeded = std::size(kStageNameFields);
