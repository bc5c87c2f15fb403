#include "stage/states/construct_rules.h"
#include "stage/states/states.h"

Stage::State_ConstructStage::State_ConstructStage(ConstructTable table_)
    : table(std::move(table_)) {}

int Stage::State_ConstructStage::update(Stage* stage, State<Stage>** next) {
    for (const ConstructRow& row : table) {
        if (row.empty()) continue;  // an empty line's
        const std::string& kind = row[0].text;
        if (kind == "Object") {
            // A row too short for its kind is skipped whole: no field past its end is read.
            if (row.size() < kObjectFieldsForShape || row.size() < objectFieldsNeeded(row[1].text))
                continue;
            const std::string& shape = row[1].text;
            ID3DXMesh* mesh = nullptr;
            if (shape == "Sphere") {
                D3DXCreateSphere(stage->device, static_cast<float>(row[4].value), 10, 10, &mesh,
                                 nullptr);
            } else if (shape == "Box") {
                const float width = static_cast<float>(row[4].value);
                const float height = static_cast<float>(row[5].value);
                const float depth = static_cast<float>(row[6].value);
                D3DXCreateBox(stage->device, width, height, depth, &mesh, nullptr);
            }
            stage->objects.push_back(new StageObject{row[2].value, row[3].value, mesh});
        } else if (kind == "StageName") {
            if (row.size() < kStageNameFieldsNeeded) continue;
            stage->stageName = row[1].text;
        }
    }
    *next = new State_FadeIn();
    return 1;
}
