// Helper-library calls the program uses, for systems without the native helpers: the
// left-handed matrix builders, sphere and box meshes (position + normal, 16-bit indices,
// one subset) and a font drawn from an installed face.
//
// Provided: DrawTextA with format 0 (left, top, clipped to the rectangle), DT_NOCLIP and
// DT_CALCRECT; line breaks at a line feed, a carriage return or both. Left out: sprites (the sprite
// argument must be null), other formats, textures and every mesh operation but drawing, counting
// and locking.
#pragma once

#include "d3d9.h"

#define D3DX_PI ((float)3.141592654f)

struct D3DXVECTOR3 : public D3DVECTOR {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(float vx, float vy, float vz) {
        x = vx;
        y = vy;
        z = vz;
    }
};

struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() = default;
};

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up);
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn,
                                              float zf);
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);

struct ID3DXBuffer {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

struct ID3DXMesh {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Draws the faces of the subset with the device's current transforms, light and
    // material, after setting the mesh's own vertex format on the device.
    virtual HRESULT DrawSubset(DWORD attribute) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    // The vertices (FVF layout) and the 16-bit indices, three per face. D3DLOCK_READONLY
    // promises no change; any other lock may write, and the next draw draws what it wrote.
    virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;

protected:
    ~ID3DXMesh() = default;
};
typedef ID3DXMesh* LPD3DXMESH;

// Radius >= 0, slices and stacks >= 2; poles on +z and -z.
HRESULT WINAPI D3DXCreateSphere(LPDIRECT3DDEVICE9 device, float radius, UINT slices, UINT stacks,
                                LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);
// Width, height and depth >= 0, along x, y and z.
HRESULT WINAPI D3DXCreateBox(LPDIRECT3DDEVICE9 device, float width, float height, float depth,
                             LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency);

struct ID3DXSprite;
typedef ID3DXSprite* LPD3DXSPRITE;

#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400

struct ID3DXFont {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // DT_CALCRECT sets right and bottom to the text's extent from left and top, returns the
    // height and draws nothing. Format 0 draws at left/top in the colour, blended by
    // coverage x alpha, clipped to the rectangle. count -1: up to the terminating zero.
    virtual INT DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, LPRECT rect, DWORD format,
                          D3DCOLOR color) = 0;

protected:
    ~ID3DXFont() = default;
};
typedef ID3DXFont* LPD3DXFONT;

HRESULT WINAPI D3DXCreateFontA(LPDIRECT3DDEVICE9 device, INT height, UINT width, UINT weight,
                               UINT mipLevels, BOOL italic, DWORD charSet, DWORD outputPrecision,
                               DWORD quality, DWORD pitchAndFamily, LPCSTR faceName,
                               LPD3DXFONT* font);
