#include "render/vertex_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "raster/snap.h"
#include "raster/target_clones.h"

namespace quenlith::render {

using record::DeviceState;
using record::MeshVertex;

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a) {
    return {-a.x, -a.y, -a.z};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 normalise(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    return length > 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

Vec3 transformPoint(const D3DMATRIX& m, Vec3 p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41,
            p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}
// The point's w, for the transforms with a projection.
float transformW(const D3DMATRIX& m, Vec3 p) {
    return p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
}

Vec3 transformDirection(const float m[3][3], Vec3 v) {
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

// Normals go through the inverse transpose of the whole world * view (its upper 3x3), as the
// runtime lights them; they are not renormalised, as NORMALIZENORMALS is off by default.
// Where the fourth column is (0, 0, 0, s), s not 0, that block is the inverse transpose of the
// upper 3x3 alone: its cofactors over its determinant. Otherwise the fourth column enters it,
// and it is the 4x4's own cofactors over the 4x4's determinant.
void normalMatrix(const D3DMATRIX& m, float out[3][3]) {
    if (m._14 != 0.0f || m._24 != 0.0f || m._34 != 0.0f || m._44 == 0.0f) {
        // The cofactor of element (r, c): the signed determinant of the 3x3 left without them.
        auto cofactor = [&m](int r, int c) {
            double minor[3][3];
            for (int i = 0, mi = 0; i < 4; ++i) {
                if (i == r) continue;
                for (int j = 0, mj = 0; j < 4; ++j)
                    if (j != c) minor[mi][mj++] = m.m[i][j];
                ++mi;
            }
            const double det =
                minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
            return (r + c) % 2 == 0 ? det : -det;
        };
        double det = 0.0;
        for (int c = 0; c < 4; ++c) det += m.m[0][c] * cofactor(0, c);
        const double scale = det != 0.0 ? 1.0 / det : 1.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[r][c] = static_cast<float>(cofactor(r, c) * scale);
        return;
    }
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31,
                h = m._32, i = m._33;
    const float cof[3][3] = {{e * i - f * h, f * g - d * i, d * h - e * g},
                             {c * h - b * i, a * i - c * g, b * g - a * h},
                             {b * f - c * e, c * d - a * f, a * e - b * d}};
    const float det = a * cof[0][0] + b * cof[0][1] + c * cof[0][2];
    const float scale = det != 0.0f ? 1.0f / det : 1.0f;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) out[r][col] = cof[r][col] * scale;
}

struct Colour {
    float r, g, b;
};

Colour rgbOf(const D3DCOLORVALUE& c) {
    return {c.r, c.g, c.b};
}
Colour rgbOf(D3DCOLOR c) {
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
}

struct LightInCamera {
    Vec3 toLight;  // unit direction towards the light
    Colour diffuse, specular;
};

// Per-draw constants of the lighting equation.
struct Lighting {
    bool enabled;
    bool specular;
    bool localViewer;
    Colour base;  // emissive + material ambient x (global ambient + lights' ambient)
    Colour materialDiffuse, materialSpecular;
    float alpha, power;
    LightInCamera lights[record::kMaxActiveLights];
    int lightCount;
};

// Lights live in world space, so only the view turns their direction into camera space.
Lighting prepareLighting(const DeviceState& s, const DerivedState& derived) {
    Lighting l = {};
    l.enabled = derived.lighting;
    l.specular = derived.specular;
    l.localViewer = derived.localViewer;
    const D3DMATERIAL9& m = s.material;
    l.materialDiffuse = rgbOf(m.Diffuse);
    l.materialSpecular = rgbOf(m.Specular);
    l.alpha = std::clamp(m.Diffuse.a, 0.0f, 1.0f);
    l.power = m.Power;
    Colour ambient = rgbOf(derived.ambient);
    const float view3[3][3] = {{s.view._11, s.view._12, s.view._13},
                               {s.view._21, s.view._22, s.view._23},
                               {s.view._31, s.view._32, s.view._33}};
    for (DWORD i = 0; i < s.lightCount; ++i) {
        const D3DLIGHT9& light = s.lights[i];
        ambient = {ambient.r + light.Ambient.r, ambient.g + light.Ambient.g,
                   ambient.b + light.Ambient.b};
        if (light.Type != D3DLIGHT_DIRECTIONAL) continue;  // only directional lights shine
        const Vec3 direction = {light.Direction.x, light.Direction.y, light.Direction.z};
        l.lights[l.lightCount++] = {-normalise(transformDirection(view3, direction)),
                                    rgbOf(light.Diffuse), rgbOf(light.Specular)};
    }
    l.base = {m.Emissive.r + m.Ambient.r * ambient.r, m.Emissive.g + m.Ambient.g * ambient.g,
              m.Emissive.b + m.Ambient.b * ambient.b};
    return l;
}

float channel(float v) {
    return std::clamp(v, 0.0f, 1.0f) * 255.0f;
}

void light(const Lighting& l, Vec3 position, Vec3 normal, ClipVertex& out) {
    if (!l.enabled) {
        out.r = out.g = out.b = out.a = 255.0f;  // no vertex colour: white
        return;
    }
    Colour c = l.base;
    Colour highlight = {0, 0, 0};
    for (int i = 0; i < l.lightCount; ++i) {
        const LightInCamera& light = l.lights[i];
        const float nl = std::max(0.0f, dot(normal, light.toLight));
        c.r += l.materialDiffuse.r * light.diffuse.r * nl;
        c.g += l.materialDiffuse.g * light.diffuse.g * nl;
        c.b += l.materialDiffuse.b * light.diffuse.b * nl;
        if (l.specular && nl > 0.0f) {
            // The infinite viewer looks along +z from the eye: towards it is -z.
            const Vec3 toEye = l.localViewer ? normalise(-position) : Vec3{0, 0, -1};
            const float nh = std::max(0.0f, dot(normal, normalise(toEye + light.toLight)));
            const float f = l.power > 0.0f ? std::pow(nh, l.power) : 1.0f;
            highlight.r += l.materialSpecular.r * light.specular.r * f;
            highlight.g += l.materialSpecular.g * light.specular.g * f;
            highlight.b += l.materialSpecular.b * light.specular.b * f;
        }
    }
    // The specular colour is added after the diffuse; both are clamped first.
    out.r = std::min(255.0f, channel(c.r) + channel(highlight.r));
    out.g = std::min(255.0f, channel(c.g) + channel(highlight.g));
    out.b = std::min(255.0f, channel(c.b) + channel(highlight.b));
    out.a = l.alpha * 255.0f;
}

// A clip plane: inside where a*x + b*y + c*z + d*w + e >= 0.
struct Plane {
    float a, b, c, d, e;
    template <class V>
    auto distance(const V& v) const {
        return a * v.x + b * v.y + c * v.z + d * v.w + e;
    }
};

// Geometry is clipped at near and far, behind the eye, and at a guard band far outside
// the viewport; the rasterizer cuts the rest to the target, so x and y need no exact clip.
constexpr float kGuardBandPixels = 8192.0f;
// Geometry nearer the eye's plane than this w is cut away: it has no finite screen position.
constexpr float kLeastW = 1e-6f;
constexpr int kPlaneCount = 7;

struct ClipSpace {
    Plane planes[kPlaneCount];
};

ClipSpace homogeneousSpace(int width, int height) {
    const float g = kGuardBandPixels / (0.5f * static_cast<float>(std::max(width, height)));
    return {{{0, 0, 1, 0, 0},
             {0, 0, -1, 1, 0},
             {0, 0, 0, 1, -kLeastW},
             {1, 0, 0, g, 0},
             {-1, 0, 0, g, 0},
             {0, 1, 0, g, 0},
             {0, -1, 0, g, 0}}};
}

// Pre-transformed vertices: "clip space" is the screen itself with w = 1.
ClipSpace screenSpace() {
    const float g = kGuardBandPixels;
    return {{{0, 0, 1, 0, 0},
             {0, 0, -1, 1, 0},
             {0, 0, 0, 1, -kLeastW},
             {1, 0, 0, 0, g},
             {-1, 0, 0, 0, g},
             {0, 1, 0, 0, g},
             {0, -1, 0, 0, g}}};
}

std::uint8_t outcode(const ClipSpace& space, const ClipVertex& v) {
    std::uint8_t code = 0;
    for (int i = 0; i < kPlaneCount; ++i) {
        if (!(space.planes[i].distance(v) >= 0.0f)) code |= 1u << i;  // NaN counts as outside
    }
    return code;
}

// The same bits as outcode() over homogeneousSpace()'s planes, written out for the
// per-vertex path: the planes are axis-aligned, so no dot products are needed.
std::uint8_t homogeneousOutcode(const ClipVertex& v, float guard) {
    const float gw = guard * v.w;
    return static_cast<std::uint8_t>(
        (!(v.z >= 0.0f) ? 1u : 0u) | (!(v.w - v.z >= 0.0f) ? 2u : 0u) |
        (!(v.w - kLeastW >= 0.0f) ? 4u : 0u) | (!(v.x + gw >= 0.0f) ? 8u : 0u) |
        (!(gw - v.x >= 0.0f) ? 16u : 0u) | (!(v.y + gw >= 0.0f) ? 32u : 0u) |
        (!(gw - v.y >= 0.0f) ? 64u : 0u));
}

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    auto mix = [t](float p, float q) { return p + (q - p) * t; };
    return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w),
            mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// A clip-space position in doubles, for asking what the floats' rounding lost.
struct ExactVertex {
    double x, y, z, w;
};
ExactVertex lerp(const ExactVertex& a, const ExactVertex& b, double t) {
    auto mix = [t](double p, double q) { return p + (q - p) * t; };
    return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w)};
}

constexpr int kMaxPolygon = 3 + kPlaneCount;
constexpr std::uint8_t kUnprojectable = 0x80;  // inside, yet no finite screen position

// Sutherland-Hodgman against the planes named in the mask; returns the vertex count.
template <class V>
int clipPolygon(const ClipSpace& space, std::uint8_t mask, V* polygon, int count) {
    V buffer[kMaxPolygon];
    for (int p = 0; p < kPlaneCount && count >= 3; ++p) {
        if (!(mask & (1u << p))) continue;
        const Plane& plane = space.planes[p];
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const V& a = polygon[i];
            const V& b = polygon[(i + 1) % count];
            const auto da = plane.distance(a), db = plane.distance(b);
            if (da >= 0.0f) buffer[out++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) buffer[out++] = lerp(a, b, da / (da - db));
        }
        count = out;
        std::copy(buffer, buffer + count, polygon);
    }
    return count;
}

struct Viewport {
    float halfWidth, halfHeight;
};

bool project(const ClipVertex& v, const Viewport* viewport, raster::Vertex* out) {
    if (viewport != nullptr) {
        const float rw = 1.0f / v.w;
        *out = {(1.0f + v.x * rw) * viewport->halfWidth,
                (1.0f - v.y * rw) * viewport->halfHeight,
                v.z * rw,
                v.r,
                v.g,
                v.b,
                v.a,
                rw};
    } else {
        *out = {v.x, v.y, v.z, v.r, v.g, v.b, v.a, 1.0f};
    }
    return std::isfinite(out->x) && std::isfinite(out->y) && std::isfinite(out->z) &&
           std::fabs(out->x) <= 2 * kGuardBandPixels && std::fabs(out->y) <= 2 * kGuardBandPixels;
}

void emit(const TriangleList& out, const raster::Options& options, const raster::Vertex& v0,
          const raster::Vertex& v1, const raster::Vertex& v2) {
    raster::Triangle t;
    if (raster::prepareTriangle(out.width, out.height, options, v0, v1, v2, &t))
        out.triangles->push_back(t);
}

// One triangle in clip space, clipped when it crosses a plane, drawn as a fan.
void drawClipTriangle(const TriangleList& out, const raster::Options& options,
                      const ClipSpace& space, const Viewport* viewport, const ClipVertex& a,
                      const ClipVertex& b, const ClipVertex& c, std::uint8_t codeA,
                      std::uint8_t codeB, std::uint8_t codeC) {
    if (codeA & codeB & codeC) return;
    ClipVertex polygon[kMaxPolygon];
    polygon[0] = a, polygon[1] = b, polygon[2] = c;
    const int count = clipPolygon(space, codeA | codeB | codeC, polygon, 3);
    raster::Vertex screen[kMaxPolygon];
    for (int i = 0; i < count; ++i) {
        if (!project(polygon[i], viewport, &screen[i])) return;
    }
    for (int i = 1; i + 1 < count; ++i) emit(out, options, screen[0], screen[i], screen[i + 1]);
}

// The per-draw constants of the vertex side, and the one per-vertex step built on them.
// The positions' transforms come first, so that a draw found outside the view costs no more.
struct VertexTransform {
    D3DMATRIX worldView;
    D3DMATRIX worldViewProjection;
    float normals[3][3];
    Lighting lighting;

    VertexTransform(const DeviceState& state, const D3DMATRIX& world)
        : worldView(multiply(world, state.view)),
          worldViewProjection(multiply(worldView, state.projection)) {}
    void prepareLight(const DeviceState& state, const DerivedState& derived) {
        lighting = prepareLighting(state, derived);
        normalMatrix(worldView, normals);
    }

    ClipVertex operator()(const MeshVertex& v) const {
        ClipVertex out;
        const Vec3 position = {v.px, v.py, v.pz};
        out.w = transformW(worldViewProjection, position);
        const Vec3 clip = transformPoint(worldViewProjection, position);
        out.x = clip.x, out.y = clip.y, out.z = clip.z;
        const Vec3 camera = transformPoint(worldView, position);
        light(lighting, camera, transformDirection(normals, {v.nx, v.ny, v.nz}), out);
        return out;
    }
};

typedef float F8 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I8 __attribute__((vector_size(32)));

// Eight vertices, one quantity to a vector, a vertex to a lane.
struct Lanes {
    F8 x, y, z, w, r, g, b, a;
};

// transformAndLight for eight vertices at once, in the lanes of vectors (AVX2 where the
// processor has it). Every lane does the scalar path's operations in the scalar path's order,
// so the results are the same floats; without a specular highlight only, which the caller
// checks. (Vectors go by reference: the default clone has no AVX registers to pass them in.)
__attribute__((always_inline)) inline void transformAndLightLanes(const VertexTransform& t,
                                                                  const MeshVertex* in,
                                                                  Lanes& out) {
    // The six floats of each vertex to six vectors: vertices k and k + 4 share a vector, one
    // to each 128-bit half, and each half is a 4 x 4 transpose, of the first four floats and
    // of the last four.
    F8 head[4], tail[4];
    for (int k = 0; k < 4; ++k) {
        F4 a, b, c, d;
        std::memcpy(&a, &in[k].px, sizeof(a));
        std::memcpy(&b, &in[k + 4].px, sizeof(b));
        std::memcpy(&c, &in[k].pz, sizeof(c));
        std::memcpy(&d, &in[k + 4].pz, sizeof(d));
        head[k] = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
        tail[k] = __builtin_shufflevector(c, d, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    const F8 h0 = __builtin_shufflevector(head[0], head[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 h1 = __builtin_shufflevector(head[0], head[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 h2 = __builtin_shufflevector(head[2], head[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 h3 = __builtin_shufflevector(head[2], head[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t1 = __builtin_shufflevector(tail[0], tail[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t3 = __builtin_shufflevector(tail[2], tail[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 px = __builtin_shufflevector(h0, h2, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 py = __builtin_shufflevector(h0, h2, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 pz = __builtin_shufflevector(h1, h3, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 nx = __builtin_shufflevector(h1, h3, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 ny = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 nz = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const D3DMATRIX& m = t.worldViewProjection;
    out.w = px * m._14 + py * m._24 + pz * m._34 + m._44;
    out.x = px * m._11 + py * m._21 + pz * m._31 + m._41;
    out.y = px * m._12 + py * m._22 + pz * m._32 + m._42;
    out.z = px * m._13 + py * m._23 + pz * m._33 + m._43;
    const Lighting& l = t.lighting;
    if (!l.enabled) {
        out.r = out.g = out.b = out.a = F8{} + 255.0f;
        return;
    }
    const float(&n)[3][3] = t.normals;
    const F8 mx = nx * n[0][0] + ny * n[1][0] + nz * n[2][0];
    const F8 my = nx * n[0][1] + ny * n[1][1] + nz * n[2][1];
    const F8 mz = nx * n[0][2] + ny * n[1][2] + nz * n[2][2];
    F8 cr = F8{} + l.base.r, cg = F8{} + l.base.g, cb = F8{} + l.base.b;
    for (int i = 0; i < l.lightCount; ++i) {
        const LightInCamera& light = l.lights[i];
        const F8 d = mx * light.toLight.x + my * light.toLight.y + mz * light.toLight.z;
        const F8 nl = 0.0f < d ? d : 0.0f;  // std::max(0.0f, d)
        cr += l.materialDiffuse.r * light.diffuse.r * nl;
        cg += l.materialDiffuse.g * light.diffuse.g * nl;
        cb += l.materialDiffuse.b * light.diffuse.b * nl;
    }
    // channel(c) + channel(no highlight), then std::min(255.0f, ...), as light() does.
    auto finish = [](const F8& c, F8& result) {
        const F8 clamped = c < 0.0f ? 0.0f : (1.0f < c ? 1.0f : c);
        const F8 sum = clamped * 255.0f + 0.0f;
        result = sum < 255.0f ? sum : 255.0f;
    };
    finish(cr, out.r), finish(cg, out.g), finish(cb, out.b);
    out.a = F8{} + l.alpha * 255.0f;
}

// Eight vectors of eight quantities become eight records of eight floats (a ClipVertex or a
// raster::Vertex each): an 8 x 8 transpose.
__attribute__((always_inline)) inline void storeRecords(const F8& q0, const F8& q1, const F8& q2,
                                                        const F8& q3, const F8& q4, const F8& q5,
                                                        const F8& q6, const F8& q7, void* out) {
    const F8 t0 = __builtin_shufflevector(q0, q1, 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t1 = __builtin_shufflevector(q0, q1, 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t2 = __builtin_shufflevector(q2, q3, 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t3 = __builtin_shufflevector(q2, q3, 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t4 = __builtin_shufflevector(q4, q5, 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t5 = __builtin_shufflevector(q4, q5, 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t6 = __builtin_shufflevector(q6, q7, 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t7 = __builtin_shufflevector(q6, q7, 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 s0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 s1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 s2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 s3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 s4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 s5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 s6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 s7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 records[8] = {__builtin_shufflevector(s0, s4, 0, 1, 2, 3, 8, 9, 10, 11),
                           __builtin_shufflevector(s1, s5, 0, 1, 2, 3, 8, 9, 10, 11),
                           __builtin_shufflevector(s2, s6, 0, 1, 2, 3, 8, 9, 10, 11),
                           __builtin_shufflevector(s3, s7, 0, 1, 2, 3, 8, 9, 10, 11),
                           __builtin_shufflevector(s0, s4, 4, 5, 6, 7, 12, 13, 14, 15),
                           __builtin_shufflevector(s1, s5, 4, 5, 6, 7, 12, 13, 14, 15),
                           __builtin_shufflevector(s2, s6, 4, 5, 6, 7, 12, 13, 14, 15),
                           __builtin_shufflevector(s3, s7, 4, 5, 6, 7, 12, 13, 14, 15)};
    std::memcpy(out, records, sizeof(records));
}

QUENLITH_AVX2_CLONES
void transformAndLightEight(const VertexTransform& t, const MeshVertex* in, ClipVertex* out) {
    Lanes l;
    transformAndLightLanes(t, in, l);
    storeRecords(l.x, l.y, l.z, l.w, l.r, l.g, l.b, l.a, out);
}

// What a mesh's triangles read of each vertex, eight vertices at once: its outcode and, where
// that is 0, its projection and snapped position, as homogeneousOutcode(), project() and the
// set-up find them lane by lane. The clip-space vertices, which only triangles that need
// clipping read, are kept only when one of the eight lies outside a plane; returns whether.
QUENLITH_AVX2_CLONES
bool meshVerticesEight(const VertexTransform& t, float guard, const Viewport& viewport,
                       const MeshVertex* in, ClipVertex* clip, std::uint8_t* outcodes,
                       raster::Vertex* screen, std::int32_t* snapped) {
    Lanes l;
    transformAndLightLanes(t, in, l);
    const F8 gw = guard * l.w;
    const I8 code = (~(l.z >= 0.0f) & 1) | (~(l.w - l.z >= 0.0f) & 2) |
                    (~(l.w - kLeastW >= 0.0f) & 4) | (~(l.x + gw >= 0.0f) & 8) |
                    (~(gw - l.x >= 0.0f) & 16) | (~(l.y + gw >= 0.0f) & 32) |
                    (~(gw - l.y >= 0.0f) & 64);
    std::int32_t anyOutside = 0;
    for (int k = 0; k < 8; ++k) anyOutside |= code[k];
    if (anyOutside != 0) storeRecords(l.x, l.y, l.z, l.w, l.r, l.g, l.b, l.a, clip);
    const F8 rw = 1.0f / l.w;
    const F8 x = (1.0f + l.x * rw) * viewport.halfWidth;
    const F8 y = (1.0f - l.y * rw) * viewport.halfHeight;
    const F8 z = l.z * rw;
    storeRecords(x, y, z, l.r, l.g, l.b, l.a, rw, screen);
    raster::snapPairsEight(x, y, snapped);
    // project()'s test: finite, and within twice the guard band.
    const F8 ax = x < 0.0f ? -x : x, ay = y < 0.0f ? -y : y, az = z < 0.0f ? -z : z;
    const I8 projectable = (ax <= 2 * kGuardBandPixels) & (ay <= 2 * kGuardBandPixels) &
                           (az <= std::numeric_limits<float>::max());
    const I8 codes = ((code == 0) & (projectable == 0)) ? I8{} + kUnprojectable : code;
    for (int k = 0; k < 8; ++k) outcodes[k] = static_cast<std::uint8_t>(codes[k]);
    return anyOutside != 0;
}

// The eight-lane transform lights without a highlight: with one, a mesh's vertices go one at a
// time, whatever path its triangles take.
bool lightsInLanes(const Lighting& lighting) {
    return !lighting.specular;
}

void transformAndLightAll(const VertexTransform& transform, const MeshVertex* vertices,
                          std::size_t count, ClipVertex* out) {
    std::size_t first = 0;
    if (lightsInLanes(transform.lighting)) {
        for (; first + 8 <= count; first += 8)
            transformAndLightEight(transform, vertices + first, out + first);
    }
    for (std::size_t i = first; i < count; ++i) out[i] = transform(vertices[i]);
}

// What the paths of one mesh draw share: its transform and state, its vertices and triangles,
// the scratch they are worked in, and where the triangles go.
struct MeshDraw {
    const VertexTransform& transform;
    const raster::Options& options;
    const ClipSpace& space;
    const Viewport& viewport;
    PipelineScratch& scratch;
    const MeshVertex* vertices;
    std::size_t vertexCount;
    const std::uint16_t* indices;
    std::size_t triangleCount;
    const TriangleList& out;
    // The last eight, filled up with copies of the last vertex: the last few vertices go
    // through the eight-wide path too.
    MeshVertex rest[8];
    std::size_t restFirst;
    std::size_t wideVertices = 0;  // the first so many went eight at a time

    MeshDraw(const VertexTransform& transform, const raster::Options& options,
             const ClipSpace& space, const Viewport& viewport, PipelineScratch& scratch,
             const MeshVertex* vertices, std::size_t vertexCount, const std::uint16_t* indices,
             std::size_t triangleCount, const TriangleList& out)
        : transform(transform),
          options(options),
          space(space),
          viewport(viewport),
          scratch(scratch),
          vertices(vertices),
          vertexCount(vertexCount),
          indices(indices),
          triangleCount(triangleCount),
          out(out),
          restFirst(vertexCount / 8 * 8) {
        if (restFirst < vertexCount)
            for (std::size_t k = 0; k < 8; ++k)
                rest[k] = vertices[std::min(restFirst + k, vertexCount - 1)];
    }
    const MeshVertex* eightFrom(std::size_t first) const {
        return first < restFirst ? vertices + first : rest;
    }
    float guard() const { return space.planes[3].d; }
};

// Every vertex into clip space with its outcode and, inside every plane, its projection: eight
// at a time where `eightLanes`, else one by one.
void meshVertices(MeshDraw& d, bool eightLanes) {
    PipelineScratch& scratch = d.scratch;
    // Grown, never shrunk: draws of small meshes and large ones take turns. Room for whole
    // eights: the last few vertices go through the eight-wide path too.
    const std::size_t room = (d.vertexCount + 7) / 8 * 8;
    // Each by its own size: a resize that ran out of memory leaves the ones after it short.
    auto grow = [](auto& v, std::size_t n) {
        if (v.size() < n) v.resize(n);
    };
    grow(scratch.clip, room);
    grow(scratch.outcodes, room);
    grow(scratch.screen, room);
    grow(scratch.snapped, 2 * room);
    grow(scratch.clipKept, room / 8);
    std::size_t first = 0;
    if (eightLanes) {
        for (; first < d.vertexCount; first += 8)
            scratch.clipKept[first / 8] = meshVerticesEight(
                d.transform, d.guard(), d.viewport, d.eightFrom(first), scratch.clip.data() + first,
                scratch.outcodes.data() + first, scratch.screen.data() + first,
                scratch.snapped.data() + 2 * first);
    }
    d.wideVertices = first;
    for (std::size_t i = first; i < d.vertexCount; ++i) {
        ClipVertex& clip = scratch.clip[i];
        clip = d.transform(d.vertices[i]);
        std::uint8_t code = homogeneousOutcode(clip, d.guard());
        // Inside every plane: project once here for all the triangles that share the vertex.
        if (code == 0 && !project(clip, &d.viewport, &scratch.screen[i])) code = kUnprojectable;
        scratch.outcodes[i] = code;
    }
}

// The ways a mesh's triangles are made from its vertices. Each gives the same triangles in the
// same order (vertex_pipeline_test.cpp holds the wide ones to the first); the wide ones set
// triangles up eight at a time, from positions snapped once per vertex.
enum class MeshPath {
    OneAtATime,  // every triangle by itself (TriangleList::referenceOnly)
    AllInside,   // every vertex inside every plane, every index in range: eight by eight
    Mixed,       // those inside queued by eight, the others clipped one by one between them
};

MeshPath meshPathFor(const MeshDraw& d) {
    if (d.out.referenceOnly) return MeshPath::OneAtATime;
    std::uint8_t anyCode = 0;
    for (std::size_t i = 0; i < d.vertexCount; ++i) anyCode |= d.scratch.outcodes[i];
    std::uint16_t mostIndex = 0;
    for (std::size_t i = 0; i < 3 * d.triangleCount; ++i)
        mostIndex = std::max(mostIndex, d.indices[i]);
    return anyCode == 0 && mostIndex < d.vertexCount ? MeshPath::AllInside : MeshPath::Mixed;
}

// Triangle t's vertex indices and their outcodes together; false when an index lies past the
// vertices (the triangle is skipped).
bool triangleAt(const MeshDraw& d, std::size_t t, std::uint16_t& i0, std::uint16_t& i1,
                std::uint16_t& i2, std::uint8_t& codes) {
    i0 = d.indices[3 * t], i1 = d.indices[3 * t + 1], i2 = d.indices[3 * t + 2];
    if (i0 >= d.vertexCount || i1 >= d.vertexCount || i2 >= d.vertexCount) return false;
    codes = d.scratch.outcodes[i0] | d.scratch.outcodes[i1] | d.scratch.outcodes[i2];
    return true;
}

void meshOneAtATime(const MeshDraw& d) {
    const PipelineScratch& scratch = d.scratch;
    for (std::size_t t = 0; t < d.triangleCount; ++t) {
        std::uint16_t i0, i1, i2;
        std::uint8_t codes;
        if (!triangleAt(d, t, i0, i1, i2, codes) || (codes & kUnprojectable)) continue;
        if (codes == 0) {
            emit(d.out, d.options, scratch.screen[i0], scratch.screen[i1], scratch.screen[i2]);
            continue;
        }
        drawClipTriangle(d.out, d.options, d.space, &d.viewport, scratch.clip[i0], scratch.clip[i1],
                         scratch.clip[i2], scratch.outcodes[i0], scratch.outcodes[i1],
                         scratch.outcodes[i2]);
    }
}

// The wide paths' set-up: the vertices the eight-wide step did not snap are snapped once for
// all their triangles, and triangles wholly inside the planes are set up eight at a time.
void snapLastVertices(const MeshDraw& d) {
    if (d.wideVertices < d.vertexCount)
        raster::snapPositions(d.scratch.screen.data() + d.wideVertices,
                              d.vertexCount - d.wideVertices,
                              d.scratch.snapped.data() + 2 * d.wideVertices);
}

void setUpEight(const MeshDraw& d, const std::uint16_t* triangles, int count) {
    raster::Triangle records[8];
    const int drawn =
        raster::prepareEight(d.out.width, d.out.height, d.options, d.scratch.screen.data(),
                             d.scratch.snapped.data(), triangles, count, records);
    d.out.triangles->insert(d.out.triangles->end(), records, records + drawn);
}

// The commonest mesh: its triangles in the order given, with nothing to ask of each.
void meshAllInside(const MeshDraw& d) {
    snapLastVertices(d);
    for (std::size_t t = 0; t < d.triangleCount; t += 8)
        setUpEight(d, d.indices + 3 * t,
                   static_cast<int>(std::min<std::size_t>(8, d.triangleCount - t)));
}

void meshMixed(const MeshDraw& d) {
    snapLastVertices(d);
    PipelineScratch& scratch = d.scratch;
    // A clip-space vertex the eight-wide step did not keep is made again, the same floats.
    auto clipOf = [&](std::uint16_t i) -> const ClipVertex& {
        const std::size_t group = i / 8;
        if (i < d.wideVertices && !scratch.clipKept[group]) {
            transformAndLightEight(d.transform, d.eightFrom(8 * group),
                                   scratch.clip.data() + 8 * group);
            scratch.clipKept[group] = 1;
        }
        return scratch.clip[i];
    };
    std::uint16_t queue[3 * 8];
    int queued = 0;
    auto setUpQueued = [&] {
        setUpEight(d, queue, queued);
        queued = 0;
    };
    for (std::size_t t = 0; t < d.triangleCount; ++t) {
        std::uint16_t i0, i1, i2;
        std::uint8_t codes;
        if (!triangleAt(d, t, i0, i1, i2, codes)) continue;
        if (codes == 0) {
            queue[3 * queued] = i0, queue[3 * queued + 1] = i1, queue[3 * queued + 2] = i2;
            if (++queued == 8) setUpQueued();
            continue;
        }
        if (codes & kUnprojectable) continue;
        if (queued > 0) setUpQueued();
        drawClipTriangle(d.out, d.options, d.space, &d.viewport, clipOf(i0), clipOf(i1), clipOf(i2),
                         scratch.outcodes[i0], scratch.outcodes[i1], scratch.outcodes[i2]);
    }
    if (queued > 0) setUpQueued();
}

// whollyOutsideView's test for the eight corners at once, one to a lane, each lane doing the
// loop's operations in its order: the same answer.
QUENLITH_AVX2_CLONES
bool cornersOutside(const D3DMATRIX& m, const Vec3& lo, const Vec3& hi, float margin) {
    F8 px, py, pz;
    for (int corner = 0; corner < 8; ++corner) {
        px[corner] = corner & 1 ? hi.x : lo.x;
        py[corner] = corner & 2 ? hi.y : lo.y;
        pz[corner] = corner & 4 ? hi.z : lo.z;
    }
    const F8 w = px * m._14 + py * m._24 + pz * m._34 + m._44;
    const F8 x = px * m._11 + py * m._21 + pz * m._31 + m._41;
    const F8 y = px * m._12 + py * m._22 + pz * m._32 + m._42;
    const F8 z = px * m._13 + py * m._23 + pz * m._33 + m._43;
    const I8 outside = ((x - w > margin) & 1) | ((-x - w > margin) & 2) | ((y - w > margin) & 4) |
                       ((-y - w > margin) & 8) | ((-z > margin) & 16) | ((z - w > margin) & 32) |
                       ((kLeastW - w > margin) & 64);
    std::int32_t outsideAll = 0x7F;
    for (int corner = 0; corner < 8; ++corner) outsideAll &= outside[corner];
    return outsideAll != 0;
}

// Whether every vertex lies beyond one side of the view (left, right, top, bottom, nearer
// than near, beyond far, or behind the eye), so that no triangle could cover a pixel: then
// the draw is skipped before any vertex is lit. The vertices lie in their bounding box, and
// clip space is linear in them, so a plane all eight corners lie beyond has every vertex
// beyond it too. The margin is far above the rounding of any one transform, so a vertex
// counted out here is out in the pipeline's own arithmetic as well.
bool whollyOutsideView(const D3DMATRIX& m, const record::MeshBounds& known,
                       const MeshVertex* vertices, std::size_t vertexCount, bool wide) {
    if (vertexCount == 0) return false;
    const record::MeshBounds b = known.known ? known : record::boundsOf(vertices, vertexCount);
    const Vec3 lo = {b.lo[0], b.lo[1], b.lo[2]}, hi = {b.hi[0], b.hi[1], b.hi[2]};
    const Vec3 size = {std::max(std::fabs(lo.x), std::fabs(hi.x)),
                       std::max(std::fabs(lo.y), std::fabs(hi.y)),
                       std::max(std::fabs(lo.z), std::fabs(hi.z))};
    // The largest magnitude any product in a transform of a box point can reach.
    float scale = 0.0f;
    for (int c = 0; c < 4; ++c)
        scale = std::max(scale, std::fabs(m.m[0][c]) * size.x + std::fabs(m.m[1][c]) * size.y +
                                    std::fabs(m.m[2][c]) * size.z + std::fabs(m.m[3][c]));
    const float margin = 1e-4f * scale + 1e-6f;
    if (wide) return cornersOutside(m, lo, hi, margin);
    unsigned outsideAll = 0x7F;
    for (int corner = 0; corner < 8 && outsideAll != 0; ++corner) {
        const Vec3 p = {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                        corner & 4 ? hi.z : lo.z};
        const float w = transformW(m, p);
        const Vec3 c = transformPoint(m, p);
        const unsigned outside = (c.x - w > margin ? 1u : 0u) | (-c.x - w > margin ? 2u : 0u) |
                                 (c.y - w > margin ? 4u : 0u) | (-c.y - w > margin ? 8u : 0u) |
                                 (-c.z > margin ? 16u : 0u) | (c.z - w > margin ? 32u : 0u) |
                                 (kLeastW - w > margin ? 64u : 0u);
        outsideAll &= outside;
    }
    return outsideAll != 0;
}

}  // namespace

ClipVertex transformAndLight(const DeviceState& state, const MeshVertex& vertex) {
    VertexTransform transform(state, state.world);
    transform.prepareLight(state, deriveState(state));
    return transform(vertex);
}

void transformAndLightMany(const DeviceState& state, const MeshVertex* vertices, std::size_t count,
                           ClipVertex* out) {
    VertexTransform transform(state, state.world);
    transform.prepareLight(state, deriveState(state));
    transformAndLightAll(transform, vertices, count, out);
}

void meshTriangles(const DeviceState& state, const DerivedState& derived, const D3DMATRIX& world,
                   const record::MeshBounds& bounds, PipelineScratch& scratch,
                   const MeshVertex* vertices, std::size_t vertexCount,
                   const std::uint16_t* indices, std::size_t triangleCount,
                   const TriangleList& out) {
    VertexTransform transform(state, world);
    if (whollyOutsideView(transform.worldViewProjection, bounds, vertices, vertexCount,
                          !out.referenceOnly))
        return;
    transform.prepareLight(state, derived);
    const ClipSpace space = homogeneousSpace(out.width, out.height);
    const Viewport viewport = {0.5f * out.width, 0.5f * out.height};
    MeshDraw draw(transform, derived.raster, space, viewport, scratch, vertices, vertexCount,
                  indices, triangleCount, out);
    meshVertices(draw, !out.referenceOnly && lightsInLanes(transform.lighting));
    switch (meshPathFor(draw)) {
        case MeshPath::OneAtATime:
            return meshOneAtATime(draw);
        case MeshPath::AllInside:
            return meshAllInside(draw);
        case MeshPath::Mixed:
            return meshMixed(draw);
    }
}

void stripTriangles(const raster::Options& options, const std::uint8_t* data, std::size_t stride,
                    std::size_t triangleCount, const TriangleList& out) {
    const ClipSpace space = screenSpace();
    // With the depth test off (ZENABLE FALSE) a pre-transformed vertex's z bounds nothing: the
    // near and far planes (bits 0 and 1) cut it only while depth is tested.
    const std::uint8_t planes = options.depthTest ? 0x7F : 0x7C;
    auto vertexAt = [&](std::size_t i) {
        float position[4];
        std::uint32_t colour;
        std::memcpy(position, data + i * stride, sizeof(position));
        std::memcpy(&colour, data + i * stride + 16, sizeof(colour));
        // Screen position with w = 1: pre-transformed vertices interpolate linearly on screen.
        return ClipVertex{position[0],
                          position[1],
                          position[2],
                          1.0f,
                          float((colour >> 16) & 0xFF),
                          float((colour >> 8) & 0xFF),
                          float(colour & 0xFF),
                          float(colour >> 24)};
    };
    for (std::size_t k = 0; k < triangleCount; ++k) {
        // Odd triangles of a strip swap their last two vertices to keep one winding.
        const ClipVertex a = vertexAt(k);
        const ClipVertex b = vertexAt(k % 2 == 0 ? k + 1 : k + 2);
        const ClipVertex c = vertexAt(k % 2 == 0 ? k + 2 : k + 1);
        drawClipTriangle(out, options, space, nullptr, a, b, c, outcode(space, a) & planes,
                         outcode(space, b) & planes, outcode(space, c) & planes);
    }
}

// Beyond this a float steps by more than 1: clip-space corners this far out may lose, to
// the floats' rounding, a part within the view (whose depths start at 1).
constexpr float kLostInRounding = 16777216.0f;

void meshPieces(const DeviceState& state, const raster::Options& options, const D3DMATRIX& world,
                const MeshVertex* vertices, std::size_t vertexCount, const std::uint16_t* indices,
                std::size_t triangleCount, int width, int height, MeshPieces* out) {
    std::fill(std::begin(out->count), std::end(out->count), 0);
    out->kept.clear();
    const VertexTransform transform(state, world);
    const D3DMATRIX& m = transform.worldViewProjection;
    const ClipSpace space = homogeneousSpace(width, height);
    const Viewport viewport = {0.5f * width, 0.5f * height};
    const float guard = space.planes[3].d;
    // A vertex's position as the transform step makes it; no colour is needed.
    auto clipOf = [&](const MeshVertex& v) {
        const Vec3 position = {v.px, v.py, v.pz};
        ClipVertex c = {};
        c.w = transformW(m, position);
        const Vec3 clip = transformPoint(m, position);
        c.x = clip.x, c.y = clip.y, c.z = clip.z;
        return c;
    };
    auto exactOf = [&](const MeshVertex& v) {
        const double x = v.px, y = v.py, z = v.pz;
        return ExactVertex{
            x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43, x * m._14 + y * m._24 + z * m._34 + m._44};
    };
    // A projected piece: counted, and kept when it is neither culled nor of no area.
    auto piece = [&](const raster::Vertex& v0, const raster::Vertex& v1, const raster::Vertex& v2,
                     MeshPieces* pieces) {
        const std::int64_t area = raster::snappedArea(v0, v1, v2);
        PieceFate fate = area == 0                         ? PieceFate::NoArea
                         : raster::culledBy(options, area) ? PieceFate::Culled
                                                           : PieceFate::OffTarget;
        if (fate == PieceFate::OffTarget) {
            MeshPiece p;
            if (raster::prepareTriangle(width, height, options, v0, v1, v2, &p.triangle)) {
                fate = PieceFate::Drawn;
                std::copy(p.triangle.x, p.triangle.x + 3, p.x);
                std::copy(p.triangle.y, p.triangle.y + 3, p.y);
            } else {
                const raster::Vertex corners[3] = {v0, v1, v2};
                std::int32_t xy[6];
                raster::snapPositions(corners, 3, xy);
                for (int k = 0; k < 3; ++k) p.x[k] = xy[2 * k], p.y[k] = xy[2 * k + 1];
                if (area < 0) std::swap(p.x[1], p.x[2]), std::swap(p.y[1], p.y[2]);
            }
            p.fate = fate;
            if (pieces != nullptr) pieces->kept.push_back(p);
        }
        if (pieces != nullptr) ++pieces->count[static_cast<int>(fate)];
        return fate == PieceFate::Drawn;
    };
    auto cutAway = [&](PieceFate fate) { ++out->count[static_cast<int>(fate)]; };
    // Whether the triangle, clipped in doubles and projected, would draw: asked where the
    // floats lost it.
    auto drawsExactly = [&](const std::uint16_t i[3]) {
        ExactVertex polygon[kMaxPolygon];
        std::uint8_t any = 0, shared = 0x7F;
        for (int k = 0; k < 3; ++k) {
            polygon[k] = exactOf(vertices[i[k]]);
            std::uint8_t code = 0;
            for (int p = 0; p < kPlaneCount; ++p)
                if (!(space.planes[p].distance(polygon[k]) >= 0.0)) code |= 1u << p;
            any |= code, shared &= code;
        }
        if (shared != 0) return false;
        const int count = clipPolygon(space, any, polygon, 3);
        raster::Vertex screen[kMaxPolygon];
        for (int k = 0; k < count; ++k) {
            const ExactVertex& e = polygon[k];
            const ClipVertex c = {float(e.x), float(e.y), float(e.z), float(e.w), 0, 0, 0, 0};
            if (!project(c, &viewport, &screen[k])) return false;
        }
        bool draws = false;
        for (int k = 1; k + 1 < count; ++k)
            draws |= piece(screen[0], screen[k], screen[k + 1], nullptr);
        return draws;
    };
    // Each vertex once, as meshVertices does it.
    struct Placed {
        ClipVertex clip;
        raster::Vertex screen;
        std::uint8_t code;
        bool projectable, finite;
        float most;  // its largest clip-space coordinate
    };
    static thread_local std::vector<Placed> placed;
    placed.resize(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        Placed& p = placed[v];
        const ClipVertex& c = p.clip = clipOf(vertices[v]);
        p.code = homogeneousOutcode(c, guard);
        p.projectable = p.code != 0 || project(c, &viewport, &p.screen);
        p.finite =
            std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w);
        p.most = std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z), std::fabs(c.w)});
    }
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint16_t i[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
        if (i[0] >= vertexCount || i[1] >= vertexCount || i[2] >= vertexCount) continue;
        ClipVertex polygon[kMaxPolygon];
        std::uint8_t codes[3];
        raster::Vertex screen[kMaxPolygon];
        bool projectable = true, finite = true;
        float most = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const Placed& p = placed[i[k]];
            polygon[k] = p.clip, codes[k] = p.code, screen[k] = p.screen;
            projectable &= p.projectable, finite &= p.finite, most = std::max(most, p.most);
        }
        // As meshVertices marks it: a vertex inside every plane with no screen position. Past
        // the floats' range a vertex lies outside every plane (NaN) or beyond one (infinite):
        // lost for its size too, wherever it was meant to be.
        if (!projectable || !finite) {
            cutAway(PieceFate::TooLarge);
            continue;
        }
        const std::uint8_t shared = codes[0] & codes[1] & codes[2];
        if (shared != 0) {
            cutAway(shared & 5 ? PieceFate::BehindEye : PieceFate::OutsideView);
            continue;
        }
        const std::uint8_t any = codes[0] | codes[1] | codes[2];
        const bool lostInRounding = most >= kLostInRounding;
        if (any == 0) {
            piece(screen[0], screen[1], screen[2], out);
            continue;
        }
        // drawClipTriangle's steps.
        const int count = clipPolygon(space, any, polygon, 3);
        if (count < 3) {
            cutAway(lostInRounding && drawsExactly(i) ? PieceFate::TooLarge
                    : any & 5                         ? PieceFate::BehindEye
                                                      : PieceFate::OutsideView);
            continue;
        }
        for (int k = 0; k < count && projectable; ++k)
            projectable = project(polygon[k], &viewport, &screen[k]);
        if (!projectable) {
            cutAway(PieceFate::TooLarge);
            continue;
        }
        bool draws = false;
        for (int k = 1; k + 1 < count; ++k)
            draws |= piece(screen[0], screen[k], screen[k + 1], out);
        if (!draws && lostInRounding && drawsExactly(i)) cutAway(PieceFate::TooLarge);
    }
}

}  // namespace quenlith::render
