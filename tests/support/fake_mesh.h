// A mesh that draws nothing and reports its drawing and release to a callback.
#pragma once

#include <d3dx9.h>

#include <functional>
#include <string>

namespace quenlith::test {

class FakeMesh final : public ID3DXMesh {
public:
    explicit FakeMesh(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
    // No count is kept; the answer is fixed.
    ULONG AddRef() override { return 2; }
    // The first call frees the mesh, so it must have been made with new and not be used
    // afterwards. Logging comes first because the callback is itself a member.
    ULONG Release() override {
        log_("Release");
        delete this;
        return 0;
    }
    HRESULT DrawSubset(DWORD subset) override {
        log_("DrawSubset(" + std::to_string(subset) + ")");
        return D3D_OK;
    }
    DWORD GetNumFaces() override { return 0; }
    DWORD GetNumVertices() override { return 0; }
    DWORD GetFVF() override { return 0; }
    // There is no vertex data to lend, so the lock fails and the caller's pointer is left
    // unwritten.
    HRESULT LockVertexBuffer(DWORD, LPVOID*) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockVertexBuffer() override { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD, LPVOID*) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockIndexBuffer() override { return D3D_OK; }

private:
    // Private, so that Release is the one way to end a mesh.
    ~FakeMesh() = default;
    std::function<void(const std::string&)> log_;
};

}  // namespace quenlith::test
