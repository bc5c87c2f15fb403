// The stage's states, from loading to play:
// LoadingStageConstructFile -> ConstructStage -> FadeIn -> StartGame -> Gaming, or
// LoadingStageConstructFile -> OpenError -> Idle when the stage file cannot be read.
#pragma once

#include <memory>
#include <string>

#include "stage/stage.h"
#include "stagefile/construct_table.h"
#include "stagefile/stage_file.h"

class Stage::State_LoadingStageConstructFile : public State<Stage> {
public:
    State_LoadingStageConstructFile();
    int update(Stage* stage, State<Stage>** next) override;

    std::string fileName;
    std::unique_ptr<StageFileInput> input;  // from the first update on
};

class Stage::State_OpenError : public State<Stage> {
public:
    int update(Stage* stage, State<Stage>** next) override;
};

class Stage::State_Idle : public State<Stage> {
public:
    int update(Stage* stage, State<Stage>** next) override;
};

class Stage::State_ConstructStage : public State<Stage> {
public:
    explicit State_ConstructStage(ConstructTable table);
    int update(Stage* stage, State<Stage>** next) override;

    ConstructTable table;
};

class Stage::State_FadeIn : public State<Stage> {
public:
    State_FadeIn();
    int update(Stage* stage, State<Stage>** next) override;

    BYTE alpha;
};

// The font the banner draws "Game Start !" and the stage's name with; the fade-in state
// makes it when the fade is over, and the checker measures the name with it. Gives
// D3DXCreateFontA's result.
HRESULT createBannerFont(IDirect3DDevice9* device, ID3DXFont** font);

class Stage::State_StartGame : public State<Stage> {
public:
    State_StartGame();
    ~State_StartGame() override;
    int update(Stage* stage, State<Stage>** next) override;
    void draw(Stage* stage) override;

    ID3DXFont* font;  // null when the font could not be made: then nothing is drawn
    int frameCount;
    int blinkCount;
    bool visible;
};

class Stage::State_Gaming : public State<Stage> {
public:
    int update(Stage* stage, State<Stage>** next) override;
};
