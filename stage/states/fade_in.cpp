/*
 * Thins the black overlay by one step per update, then makes the banner font and hands it to the
 * start-game state.
 */
#include "stage/states/states.h"

namespace {

// "ＭＳ ゴシック" in code page 932 (13 bytes).
const char kBannerFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

}  // namespace

HRESULT createBannerFont(IDirect3DDevice9* device, ID3DXFont** font) {
    return D3DXCreateFontA(device, 60, 30, 1000, 1, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, FIXED_PITCH | FF_DONTCARE, kBannerFace, font);
}

Stage::State_FadeIn::State_FadeIn() : alpha(255) {}

int Stage::State_FadeIn::update(Stage* stage, State<Stage>** next) {
    stage->fade.alpha = alpha;
    for (FadeVertex& vertex : stage->fade.vertices) vertex.color = static_cast<DWORD>(alpha) << 24;

    if (alpha != 0) {
        // From 255, steps of 4 reach 3 after 63 updates; the test then gives 0, where subtracting
        // would wrap the byte to 255.
        alpha = alpha > 4 ? static_cast<BYTE>(alpha - 4) : 0;
        return 2;
    }

    State_StartGame* startGame = new State_StartGame();
    createBannerFont(stage->device, &startGame->font);
    *next = startGame;
    return 1;
}
