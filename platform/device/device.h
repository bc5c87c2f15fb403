// The software device behind IDirect3DDevice9, and what the helper library needs of it.
//
// Callers rely on: setters copy in, getters copy out; Present shows the whole back buffer
// in the window's client area. Inside, clears and screen-space triangles are queued in call
// order and rasterised in batches (at Present, when the queue is long, or before anyone
// reads the buffers), by worker threads that each own a set of rows when the batch is big.
#pragma once

#include <d3d9.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/device_state.h"
#include "device/vertex_pipeline.h"
#include "device/worker_pool.h"

namespace quenlith::device {

class Device final : public IDirect3DDevice9, private TriangleSink {
public:
    Device(IDirect3D9* parent, HWND window, int width, int height, bool depthBuffer, DWORD flags);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow,
                    const RGNDATA* dirty) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                            UINT stride) override;

    // An indexed triangle list of position + normal vertices, with the mesh's format set.
    // keepAlive holds the vertices and indices until the draw has been carried out.
    // content names what the vertices and indices hold: equal numbers, equal contents.
    HRESULT drawMesh(DWORD fvf, std::shared_ptr<const void> keepAlive, std::uint64_t content,
                     const MeshVertex* vertices, std::size_t vertexCount, const std::uint16_t* indices,
                     std::size_t triangleCount);
    // 8-bit coverage blended in colour at depth 0, with the current depth states.
    void drawCoverage(int x, int y, const std::uint8_t* coverage, int width, int height,
                      int pitch, D3DCOLOR color, const RECT& clip);

    raster::Target target();
    // Rasterises everything queued; the buffers then hold the picture so far.
    void flush();
    // The same, for someone about to read (or write) the buffers directly.
    void flushForReading();
    int backBufferWidth() const { return width_; }
    int backBufferHeight() const { return height_; }
    DWORD behaviorFlags() const { return flags_; }

private:
    // A queued mesh draw: transformed and lit on the workers, then rasterised in order.
    struct MeshDraw {
        std::shared_ptr<const void> keepAlive;
        std::uint64_t content;
        const MeshVertex* vertices;
        std::size_t vertexCount;
        const std::uint16_t* indices;
        std::size_t triangleCount;
        std::size_t state;  // into states_
        D3DMATRIX world;
        raster::Options options;
        std::vector<raster::Vertex> triangles;  // three a triangle, filled by the workers
    };

    // One queued piece of work, in call order.
    struct Command {
        enum Kind { Triangle, Clear, Coverage, Mesh } kind;
        raster::Options options;
        raster::Vertex v[3];
        DWORD flags;
        D3DCOLOR color;
        float z;
        RECT area;  // clear: the rectangle; coverage: the clip
        int x, y, width, height, pitch;
        std::size_t offset;  // coverage: where its bytes start in coverage_; mesh: its draw
    };

    static constexpr int kStripeHeight = raster::kDepthTile;  // a row of depth tiles belongs to one worker

    ~Device();
    D3DMATRIX* transformSlot(D3DTRANSFORMSTATETYPE state);
    int width() const override { return width_; }
    int height() const override { return height_; }
    void triangle(const raster::Options& options, const raster::Vertex& v0, const raster::Vertex& v1,
                  const raster::Vertex& v2) override;
    void queue(const Command& command);
    void execute(const Command& command, const raster::Rows& rows, const std::vector<int>* ownedRows);
    void transformMeshes(int worker);
    bool sameAsLastFrame() const;
    static bool sameCommand(const Command& a, const Command& b);
    void rememberFrame();
    void discardQueue();

    ULONG references_ = 1;
    IDirect3D9* parent_;
    HWND window_;
    int width_, height_;
    DWORD flags_;
    bool inScene_ = false;
    DeviceState state_;
    std::vector<std::uint32_t> color_;
    std::vector<float> depth_;
    std::vector<float> tileBounds_;
    std::vector<std::uint8_t> tileStale_;
    raster::DepthTiles tiles_;
    std::vector<Command> commands_;
    std::vector<MeshDraw> meshes_;  // kept between batches so their buffers are reused
    std::size_t meshCount_ = 0;
    std::size_t meshTriangles_ = 0;
    std::vector<DeviceState> states_;  // the states queued meshes are drawn with
    std::atomic<std::size_t> nextMesh_{0};
    std::vector<PipelineScratch> scratches_;  // one per worker
    std::vector<std::vector<int>> ownedRows_;  // per worker: owned rows up to each row
    // The last presented frame's work, when it was carried out as one batch at Present: a
    // frame that queues the very same work would give the very same pixels.
    bool batchedThisFrame_ = false;
    bool lastValid_ = false;
    std::vector<Command> lastCommands_;
    std::vector<std::uint8_t> lastCoverage_;
    std::vector<DeviceState> lastStates_;
    struct MeshKey {
        std::uint64_t content;
        std::size_t vertexCount, triangleCount, state;
        D3DMATRIX world;
        raster::Options options;
    };
    std::vector<MeshKey> lastMeshes_;
    std::vector<std::uint8_t> coverage_;
    WorkerPool workers_;
};

}  // namespace quenlith::device
