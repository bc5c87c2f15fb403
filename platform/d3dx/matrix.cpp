// The left-handed matrix builders, by their published definitions, in single precision.
#include <d3dx9.h>

#include <cmath>
#include <cstring>

namespace {

// Returns a zero vector unchanged, since dividing by its length would give NaN. Otherwise (3, 0,
// 4) has length 5 and becomes (0.6, 0, 0.8).
D3DXVECTOR3 normalised(const D3DXVECTOR3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f) return v;
    return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = i == j ? 1.0f : 0.0f;
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    const D3DXVECTOR3 z = normalised(D3DXVECTOR3(at->x - eye->x, at->y - eye->y, at->z - eye->z));
    // The cross product shrinks as up nears the view direction, hence the normalising. y needs
    // none, because z and x are then perpendicular unit vectors.
    const D3DXVECTOR3 x = normalised(cross(*up, z));
    const D3DXVECTOR3 y = cross(z, x);
    out->_11 = x.x, out->_12 = y.x, out->_13 = z.x, out->_14 = 0.0f;
    out->_21 = x.y, out->_22 = y.y, out->_23 = z.y, out->_24 = 0.0f;
    out->_31 = x.z, out->_32 = y.z, out->_33 = z.z, out->_34 = 0.0f;
    // Points are row vectors, so the translation sits in the fourth row. These dot products move
    // the eye itself to the origin.
    out->_41 = -dot(x, *eye), out->_42 = -dot(y, *eye), out->_43 = -dot(z, *eye), out->_44 = 1.0f;
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn,
                                              float zf) {
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / aspect;
    D3DXMatrixIdentity(out);
    out->_11 = xScale;
    out->_22 = yScale;
    // Maps view depth zn to 0 and zf to 1 after the division by w, which _34 sets to the view z.
    // With zn = 1 and zf = 101, _33 is 1.01 and _43 is -1.01: z = 1 gives 0, and z = 101 gives 101
    // / 101 = 1.
    out->_33 = zf / (zf - zn);
    out->_34 = 1.0f;
    out->_43 = -zn * zf / (zf - zn);
    out->_44 = 0.0f;
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    // Built whole and copied in one go: the caller's next read of it (the device copying a
    // world transform, once per object) then comes straight from these stores.
    typedef float Row __attribute__((vector_size(16)));
    const Row rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
    std::memcpy(out->m, rows, sizeof(rows));
    return out;
}
