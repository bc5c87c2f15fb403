/*
 * Draws one stage frame in a fixed order: camera and light, the current state's own drawing, the
 * placed meshes, then the fade quad. The quad comes last because it blends over the pixels already
 * there. Each object with a mesh sets its own material and world transform, so none inherits its
 * neighbour's.
 */
#include "stage/stage.h"

namespace {

D3DLIGHT9 stageLight() {
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Specular = {0.0f, 0.0f, 0.0f, 0.0f};
    light.Ambient = {0.5f, 0.5f, 0.5f, 0.0f};
    light.Position = {0.0f, 0.0f, 0.0f};
    light.Direction = {1.0f, -1.0f, 1.0f};  // the device normalises it
    light.Range = 1000.0f;
    return light;
}

D3DMATERIAL9 objectMaterial() {
    D3DMATERIAL9 material = {};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    return material;
}

}  // namespace

void Stage::draw() {
    D3DXMATRIX view;
    // The eye is about 390 units from the origin (the root of 300 squared plus 250 squared),
    // inside the 1 to 1000 depth range set below.
    D3DXVECTOR3 eye(0.0f, -300.0f, -250.0f);
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 6.0f, 1.33333f, 1.0f, 1000.0f);

    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    D3DLIGHT9 light = stageLight();
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0x00808080);

    state->draw(this);

    for (StageObject* object : objects) object->draw(device);

    if (fade.alpha == 0) return;
    // Never switched back: blending stays on for everything drawn afterwards.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // XYZRHW vertices are already in screen coordinates, so the camera and world transforms do not
    // move the quad.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Four vertices in strip order make the two triangles.
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, fade.vertices, sizeof(FadeVertex));
}

void StageObject::draw(IDirect3DDevice9* device) {
    // An object without a mesh changes no device state either.
    if (mesh == nullptr) return;
    D3DMATERIAL9 material = objectMaterial();
    device->SetMaterial(&material);

    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, static_cast<float>(x), static_cast<float>(y), 0.0f);
    device->SetTransform(D3DTS_WORLD, &world);

    mesh->DrawSubset(0);
}
