// Everything the device keeps between calls, indexed by the runtime's own enums: plain data
// in the API's words (what a render state means to the drawing is render/derived_state's).
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quenlith::record {

// Lights may be set at any index; at most this many are enabled at once, and only those reach
// the state a draw records.
constexpr int kMaxActiveLights = 8;
constexpr int kRenderStateCount = 256;

struct DeviceState {
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    // The enabled lights, by rising index; the slots past lightCount are zero.
    D3DLIGHT9 lights[kMaxActiveLights];
    DWORD lightCount;
    D3DMATERIAL9 material;
    DWORD renderStates[kRenderStateCount];
    DWORD fvf;
};
// Frames are compared, and meshes share states, by these bytes, so there must be no padding
// among them; the world transform comes first so that the rest can be compared without it.
static_assert(sizeof(DeviceState) == 3 * sizeof(D3DMATRIX) + kMaxActiveLights * sizeof(D3DLIGHT9) +
                                         sizeof(DWORD) + sizeof(D3DMATERIAL9) +
                                         kRenderStateCount * sizeof(DWORD) + sizeof(DWORD),
              "DeviceState has padding");
static_assert(offsetof(DeviceState, world) == 0, "the world transform comes first");

// Whether two values hold the same bytes. Inline word by word: for the small records compared
// once per draw (a matrix, a material) the library call costs more than the comparison.
template <class T>
bool sameBits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable<T>::value, "compared by its bytes");
    const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
    std::uint64_t differ = 0;
    std::size_t i = 0;
    for (; i + 8 <= sizeof(T); i += 8) {
        std::uint64_t u, v;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        differ |= u ^ v;
    }
    // Most records here are whole words (a material is 68 bytes): the last one at once.
    for (; i + 4 <= sizeof(T); i += 4) {
        std::uint32_t u, v;
        std::memcpy(&u, x + i, 4);
        std::memcpy(&v, y + i, 4);
        differ |= u ^ v;
    }
    for (; i < sizeof(T); ++i) differ |= static_cast<std::uint64_t>(x[i] ^ y[i]);
    return differ == 0;
}

// Whether two states agree in everything but the world transform.
bool sameButWorld(const DeviceState& a, const DeviceState& b);

// The runtime's defaults; depth testing is on only with a depth buffer.
void setDefaultState(DeviceState& state, bool hasDepthBuffer);

}  // namespace quenlith::record
