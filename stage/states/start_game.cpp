/*
 * Blinks a centred banner and the stage's name for 120 updates, update() setting the visibility
 * that draw() obeys, then hands over to a state that just waits.
 */
#include "stage/states/states.h"

namespace {

const char kBannerText[] = "Game Start !";

// Measures the text from (0, 0) and moves the rectangle to the screen's centre, lifted.
RECT centredRect(ID3DXFont* font, const char* text, int lift) {
    RECT rect = {0, 0, 0, 0};
    font->DrawTextA(nullptr, text, -1, &rect, DT_CALCRECT, 0xFFFFFFFF);
    // Measured from (0, 0), right and bottom are the width and height: 360 by 60 lifted by 60
    // lands at (140, 150).
    OffsetRect(&rect, (640 - rect.right) / 2, (480 - rect.bottom) / 2 - lift);
    return rect;
}

}  // namespace

Stage::State_StartGame::State_StartGame()
    : font(nullptr), frameCount(0), blinkCount(0), visible(true) {}

Stage::State_StartGame::~State_StartGame() {
    if (font != nullptr) font->Release();
}

int Stage::State_StartGame::update(Stage*, State<Stage>** next) {
    ++frameCount;
    // In each round of 20 updates, 11 to 19 hide the text and the 20th shows it again.
    if (frameCount > 10) visible = false;
    if (frameCount < 20) return 0;
    ++blinkCount;
    visible = true;
    frameCount = 0;
    if (blinkCount < 6) return 0;
    *next = new State_Gaming();
    return 2;
}

void Stage::State_StartGame::draw(Stage* stage) {
    if (!visible || font == nullptr) return;
    RECT banner = centredRect(font, kBannerText, 0);
    font->DrawTextA(nullptr, kBannerText, -1, &banner, 0, 0xFFFFFFFF);
    RECT name = centredRect(font, stage->stageName.c_str(), 60);
    font->DrawTextA(nullptr, stage->stageName.c_str(), -1, &name, 0, 0xFFFFFFFF);
}

int Stage::State_Gaming::update(Stage*, State<Stage>**) {
    return 0;
}
