// The matrix builders against values worked out for the stage's camera.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the view, projection and translation builders element by element, in Direct3D's
// row-vector layout, where the translation stands in the fourth row. fromBits copies a bit pattern
// into a float, so the projection gets its exact arguments with no decimal rounding.
float fromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

TEST(Matrices, look_at_places_the_stage_camera) {
    D3DXMATRIX m;
    D3DXVECTOR3 eye(0, -300, -250), at(0, 0, 0), up(0, 1, 0);
    EXPECT_EQ(D3DXMatrixLookAtLH(&m, &eye, &at, &up), &m);
    // The eye is sqrt(300² + 250²) = 390.512 from the target, so the forward axis is (0, 300, 250)
    // / 390.512 = (0, 0.76822, 0.64018), which fills the third column.
    const float expected[4][4] = {
        {1, 0, 0, 0}, {0, 0.64018f, 0.76822f, 0}, {0, -0.76822f, 0.64018f, 0}, {0, 0, 390.512f, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], expected[i][j], 1e-3f) << i << j;
}

TEST(Matrices, perspective_maps_near_to_zero_and_far_to_one) {
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, fromBits(0x3F060A92), fromBits(0x3FAAAA8F), 1.0f, 1000.0f);
    EXPECT_NEAR(m._11, 2.7990451f, 1e-5f);
    EXPECT_NEAR(m._22, 3.7320509f, 1e-5f);
    // With near 1 and far 1000 this is 1000 / 999; _43 is the same times -near.
    EXPECT_NEAR(m._33, 1.001001f, 1e-6f);
    EXPECT_EQ(m._34, 1.0f);
    EXPECT_NEAR(m._43, -1.001001f, 1e-6f);
    EXPECT_EQ(m._44, 0.0f);
    // z_view = near gives depth 0, z_view = far gives 1.
    EXPECT_NEAR((1.0f * m._33 + m._43) / 1.0f, 0.0f, 1e-6f);
    EXPECT_NEAR((1000.0f * m._33 + m._43) / 1000.0f, 1.0f, 1e-6f);
}

TEST(Matrices, translation_sits_in_the_fourth_row) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, -100, 7, 0.5f);
    EXPECT_EQ(m._41, -100.0f);
    EXPECT_EQ(m._42, 7.0f);
    EXPECT_EQ(m._43, 0.5f);
    EXPECT_EQ(m._11 + m._22 + m._33 + m._44, 4.0f);
    EXPECT_EQ(m._14 + m._12 + m._21, 0.0f);
}

}  // namespace
