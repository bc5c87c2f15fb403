// One stage drawn by our software device and by a mature software renderer (Mesa's
// off-screen GL, llvmpipe) set up to match it: the same matrices, light, material,
// culling, depth test, blending and meshes; every frame finished and read back as a
// presented frame would be.
//   peer_bench ours|gl STAGE_FILE [FRAMES]   prints the median milliseconds per frame
// LP_NUM_THREADS sets llvmpipe's threads (read when the GL context is made).
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/stage_rig.h"

namespace {

// Loads a stage into a StageRig and times either the rig's own frame or the same scene drawn by
// GlRenderer. GlRenderer copies meshes and positions out of the rig once, in its constructor, so
// the stage must be loaded first and its frames only submit, finish and read back. Both paths go
// through medianMilliseconds, with all set-up outside the timed calls.
constexpr int kWidth = 640, kHeight = 480;

using quenlith::test::StageRig;

// Direct3D uses row vectors, so the product applies a first and then b: multiply(world, view)
// moves a vertex into the world, then into the camera's space.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = 0;
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
        }
    return r;
}

// The same stage through fixed-function GL. A row-major Direct3D matrix loaded with
// glLoadMatrixf is already the right GL matrix; only the clip z range moves to -w..w.
class GlRenderer {
public:
    explicit GlRenderer(StageRig& ours) : pixels_(kWidth * kHeight), colour_(kWidth * kHeight) {
        context_ = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        if (context_ == nullptr ||
            !OSMesaMakeCurrent(context_, colour_.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
            std::fprintf(stderr, "peer_bench: no OSMesa context\n");
            std::exit(1);
        }
        // Puts the top row first in memory, as in a Direct3D surface.
        OSMesaPixelStore(OSMESA_Y_UP, 0);
        D3DXVECTOR3 eye(0, -300, -250), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view_, &eye, &at, &up);
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 6.0f, 1.33333f, 1.0f, 1000.0f);
        // With row vectors this gives z' = 2z - w and leaves x, y and w alone. Direct3D's near
        // plane, z = 0, becomes -w, and its far plane, z = w, stays w.
        D3DMATRIX depthRange = {};
        depthRange._11 = depthRange._22 = depthRange._44 = 1.0f;
        depthRange._33 = 2.0f;
        depthRange._43 = -1.0f;
        projection_ = multiply(projection, depthRange);
        for (StageObject* object : ours.stage->objects) {
            if (object->mesh == nullptr) continue;
            Mesh mesh;
            void* vertices = nullptr;
            void* indices = nullptr;
            object->mesh->LockVertexBuffer(0, &vertices);
            object->mesh->LockIndexBuffer(0, &indices);
            const auto* v = static_cast<const float*>(vertices);
            // Six floats a vertex, position then normal, which is the 24-byte stride that frame
            // passes to GL. A mesh of 24 vertices gives 144 floats.
            mesh.vertices.assign(v, v + 6 * object->mesh->GetNumVertices());
            const auto* i = static_cast<const std::uint16_t*>(indices);
            // Indices are 16-bit, three to a triangle: 12 faces give 36.
            mesh.indices.assign(i, i + 3 * object->mesh->GetNumFaces());
            D3DXMATRIX world;
            D3DXMatrixTranslation(&world, static_cast<float>(object->x),
                                  static_cast<float>(object->y), 0.0f);
            // World and view are combined once, so an object that moves in the rig later does not
            // move here.
            mesh.modelView = multiply(world, view_);
            meshes_.push_back(std::move(mesh));
        }
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);  // front faces are clockwise on screen
        glCullFace(GL_BACK);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_LIGHTING);
        const GLfloat grey[4] = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey);
        glEnable(GL_LIGHT0);
        const GLfloat white[4] = {1, 1, 1, 1}, half[4] = {0.5f, 0.5f, 0.5f, 1},
                      none[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, half);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        // A black ambient material cancels both the grey scene ambient and the light's half
        // ambient. What is left is the white diffuse term, with alpha 1 from the diffuse material,
        // so blending replaces the pixel below.
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    // The context draws into colour_, so it is destroyed here, before the members are freed.
    ~GlRenderer() { OSMesaDestroyContext(context_); }

    void frame() {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection_._11);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&view_._11);
        const GLfloat towardLight[4] = {-1, 1, -1, 0};  // the light shines along (1, -1, 1)
        // GL transforms a light's position by the modelview matrix current at this call, so the
        // view has to be loaded first for the direction to count as a world direction. The zero w
        // makes it a direction, not a point.
        glLightfv(GL_LIGHT0, GL_POSITION, towardLight);
        glClearColor(0x28 / 255.0f, 0x28 / 255.0f, 0x50 / 255.0f, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Mesh& mesh : meshes_) {
            // Replaces the matrix instead of multiplying it, so nothing carries over from the mesh
            // before.
            glLoadMatrixf(&mesh.modelView._11);
            glVertexPointer(3, GL_FLOAT, 24, mesh.vertices.data());
            glNormalPointer(GL_FLOAT, 24, mesh.vertices.data() + 3);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()),
                           GL_UNSIGNED_SHORT, mesh.indices.data());
        }
        // Waits until drawing is done, so the timed frame holds the whole cost and not just the
        // queuing of commands.
        glFinish();
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
    }

private:
    struct Mesh {
        std::vector<float> vertices;
        std::vector<std::uint16_t> indices;
        D3DMATRIX modelView;
    };
    OSMesaContext context_ = nullptr;
    std::vector<std::uint32_t> pixels_, colour_;
    D3DXMATRIX view_;
    D3DMATRIX projection_;
    std::vector<Mesh> meshes_;
};

template <class Frame>
double medianMilliseconds(Frame frame, int frames) {
    // Three untimed frames first, so that one-time costs such as first memory touches stay out of
    // the median.
    for (int i = 0; i < 3; ++i) frame();
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    // The middle of the sorted times: with the default 21 frames, times[10], which has ten on each
    // side. An even count takes the upper of the two middle values.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string which = argv[1];
    const int frames = argc > 3 ? std::atoi(argv[3]) : 21;
    StageRig ours;
    ours.loadFile(argv[2]);
    double ms;
    if (which == "ours") {
        ms = medianMilliseconds([&] { ours.frame(); }, frames);
    } else {
        // Any word other than "ours" selects GL. The renderer is built before timing starts, from
        // the stage already loaded.
        GlRenderer gl(ours);
        ms = medianMilliseconds([&] { gl.frame(); }, frames);
    }
    std::printf("%.3f\n", ms);
    return 0;
}
