#include "run/play_frame.h"

#include <d3dx9.h>

#include <map>

#include "app/frame.h"
#include "device/inspect.h"
#include "stage/stage.h"

namespace quenlith::run {
namespace {

// An object's mesh while its stage draws the play frame: it draws as the mesh it holds and
// notes which recorded call that draw became. Every call the device records is numbered in
// the plane, and only these draws and the frame's clear are recorded in play (the play state
// draws nothing of its own, and the fade is over), so counting them is counting as the
// plane does.
class CountedMesh final : public ID3DXMesh {
public:
    CountedMesh(ID3DXMesh* mesh, std::uint32_t* calls, std::uint32_t* drawnAs)
        : mesh_(mesh), calls_(calls), drawnAs_(drawnAs) {}
    virtual ~CountedMesh() = default;

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT DrawSubset(DWORD attribute) override {
        const HRESULT result = mesh_->DrawSubset(attribute);
        if (attribute == 0 && result == D3D_OK) *drawnAs_ = (*calls_)++;
        return result;
    }
    DWORD GetNumFaces() override { return mesh_->GetNumFaces(); }
    DWORD GetNumVertices() override { return mesh_->GetNumVertices(); }
    DWORD GetFVF() override { return mesh_->GetFVF(); }
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override {
        return mesh_->LockVertexBuffer(flags, data);
    }
    HRESULT UnlockVertexBuffer() override { return mesh_->UnlockVertexBuffer(); }
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override {
        return mesh_->LockIndexBuffer(flags, data);
    }
    HRESULT UnlockIndexBuffer() override { return mesh_->UnlockIndexBuffer(); }

private:
    ID3DXMesh* mesh_;
    std::uint32_t* calls_;
    std::uint32_t* drawnAs_;
};

// The frame drawn on the plane: by recorded call, the object it drew (kNoObject for the
// clear).
std::vector<std::uint32_t> drawPlayFrameCalls(IDirect3DDevice9* device, Stage& stage) {
    const std::size_t count = stage.objects.size();
    device::setDrawPlaneKept(device, true);
    std::vector<std::uint32_t> drawnAs(count, device::kNoDraw);
    std::vector<CountedMesh> counted;
    counted.reserve(count);
    std::uint32_t calls = 0;
    std::vector<ID3DXMesh*> meshes(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        meshes[i] = stage.objects[i]->mesh;
        if (meshes[i] == nullptr) continue;
        counted.emplace_back(meshes[i], &calls, &drawnAs[i]);
        stage.objects[i]->mesh = &counted.back();
    }

    calls = 1;  // the whole target's clear, which the turn records first: one call
    drawFrame(device, stage);
    for (std::size_t i = 0; i < count; ++i) stage.objects[i]->mesh = meshes[i];

    std::vector<std::uint32_t> objectOfDraw(calls, kNoObject);
    for (std::size_t i = 0; i < count; ++i)
        if (drawnAs[i] != device::kNoDraw) objectOfDraw[drawnAs[i]] = static_cast<std::uint32_t>(i);
    return objectOfDraw;
}

}  // namespace

PlayFrame drawPlayFrame(IDirect3DDevice9* device, Stage& stage) {
    PlayFrame out;
    const std::size_t count = stage.objects.size();
    out.pixels.assign(count, 0);
    out.repeats.assign(count, kNoObject);
    const std::vector<std::uint32_t> objectOfDraw = drawPlayFrameCalls(device, stage);
    // The plane becomes the frame's objects in place: no second copy beside it.
    device::InspectionPlanes planes = device::takeInspectionPlanes(device);
    const std::size_t size = static_cast<std::size_t>(kBackBufferWidth) * kBackBufferHeight;
    if (planes.draws.size() != size || planes.sameAs.size() != size) return out;
    const std::vector<std::uint32_t>& same = planes.sameAs;
    auto objectOf = [&](std::uint32_t draw) {
        return draw < objectOfDraw.size() ? objectOfDraw[draw] : kNoObject;
    };
    std::vector<bool> repeated(count, true);  // every pixel it shows has such an object
    out.objects = std::move(planes.draws);
    for (std::size_t p = 0; p < out.objects.size(); ++p) {
        const std::uint32_t object = objectOf(out.objects[p]);
        out.objects[p] = object;
        if (object == kNoObject) continue;
        ++out.pixels[object];
        const std::uint32_t other = objectOf(same[p]);
        if (other == kNoObject || other == object) repeated[object] = false;
    }
    // Few objects are so: their pixels counted by the object repeated, in a second pass.
    std::map<std::uint32_t, std::map<std::uint32_t, std::size_t>> by;
    bool any = false;
    for (std::size_t o = 0; o < count; ++o) any = any || (repeated[o] && out.pixels[o] > 0);
    for (std::size_t p = 0; any && p < out.objects.size(); ++p) {
        const std::uint32_t object = out.objects[p];
        if (object != kNoObject && repeated[object]) ++by[object][objectOf(same[p])];
    }
    for (const auto& [object, others] : by) {
        std::size_t most = 0;
        for (const auto& [other, pixels] : others)
            if (pixels > most) most = pixels, out.repeats[object] = other;
    }
    out.drawn = true;
    return out;
}

}  // namespace quenlith::run
