/*
 * Turns the parsed rows into the stage's contents in one pass: object rows become placed meshes,
 * name rows set the stage's name, and the fade-in state follows within the same Stage::update.
 */
#include "stage/states/construct_rules.h"
#include "stage/states/states.h"

// Reads row[4] unchecked, so the caller must first compare the row's length with
// objectFieldsNeeded, as update does.
HRESULT makeSphereMesh(IDirect3DDevice9* device, const ConstructRow& row, ID3DXMesh** mesh) {
    return D3DXCreateSphere(device, static_cast<float>(row[4].value), 10, 10, mesh, nullptr);
}

HRESULT makeBoxMesh(IDirect3DDevice9* device, const ConstructRow& row, ID3DXMesh** mesh) {
    const float width = static_cast<float>(row[4].value);
    const float height = static_cast<float>(row[5].value);
    const float depth = static_cast<float>(row[6].value);
    return D3DXCreateBox(device, width, height, depth, mesh, nullptr);
}

Stage::State_ConstructStage::State_ConstructStage(ConstructTable table_)
    : table(std::move(table_)) {}

int Stage::State_ConstructStage::update(Stage* stage, State<Stage>** next) {
    for (const ConstructRow& row : table) {
        const RowKindRule* kind = rowKindOf(row);
        if (kind == nullptr) continue;  // an empty line's, or a kind of no meaning
        if (kind->kind == RowKind::Object) {
            // A row too short for its kind is skipped whole: no field past its end is read.
            if (row.size() < kObjectFieldsForShape) continue;
            const ObjectShape* shape = objectShapeOf(row);
            // A sphere needs 5 fields and a box 7; an unknown shape needs only 4, enough for the
            // position read below.
            if (row.size() < objectFieldsNeeded(shape)) continue;
            ID3DXMesh* mesh = nullptr;
            if (shape != nullptr) shape->makeMesh(stage->device, row, &mesh);
            stage->objects.push_back(new StageObject{row[2].value, row[3].value, mesh});
        } else if (kind->kind == RowKind::StageName) {
            if (row.size() < kStageNameFieldsNeeded) continue;
            // A later StageName row replaces an earlier one's name.
            stage->stageName = row[1].text;
        }
    }
    *next = new State_FadeIn();
    return 1;
}
