// One frame's recorded work: what the API calls asked for, copied, in call order. The
// device's front end records into a Frame; the renderer draws it; nothing here draws.
//
// Two frames that record the same work give the same pixels from the same starting
// buffers: that is the whole repeat-frame rule (see Device::Present). A frame may follow the
// last one as it is recorded: calls that repeat it cost a comparison and copy nothing, so a
// frame at rest costs no more than reading the last one once.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "record/device_state.h"
#include "record/mesh_geometry.h"

namespace quenlith::record {

struct ClearWork {
    bool color, depth;
    std::uint32_t argb;
    float z;
    int left, top, right, bottom;  // within the target
};

// A strip of pre-transformed coloured vertices, or a mesh, with the state it was drawn with.
struct DrawWork {
    enum Kind { Strip, Mesh } kind;
    std::size_t state;  // into states(); a mesh's world transform is its own (below)
    D3DMATRIX world;
    // Mesh: the geometry, kept alive (and so never written again) until the frame is dropped.
    std::shared_ptr<const MeshGeometry> geometry;
    std::size_t vertexCount, triangleCount;
    // Strip: where its vertex bytes start in stripBytes(), and their stride.
    std::size_t offset, stride;
};

// An 8-bit coverage mask blended in one colour at depth 0, clipped to a rectangle.
struct MaskWork {
    int x, y, width, height, pitch;
    std::uint32_t argb;
    int clipLeft, clipTop, clipRight, clipBottom;
    std::size_t state;   // into states(), as a draw's: its depth states are read from there
    std::size_t offset;  // where its bytes start in maskBytes()
};

struct Command {
    enum Kind { Clear, Draw, Mask } kind;
    std::size_t index;  // into clears(), draws() or masks()
};

// Member by member, never through padding.
bool operator==(const ClearWork& a, const ClearWork& b);
bool operator==(const MaskWork& a, const MaskWork& b);
bool operator==(const Command& a, const Command& b);

// A frame is recorded whole, so that one that repeats the last can be kept at any size; only
// past this many commands (tens of megabytes of records) is it drawn at once and recording
// goes on into a fresh one, so that memory stays bounded for any stage.
constexpr std::size_t kFullCommands = 1 << 18;

class Frame {
public:
    void clear(const ClearWork& work);
    // changed: whether anything but the world transform may differ from the state the last
    // draw or mask was recorded with (false spares comparing the whole state).
    void strip(const DeviceState& state, bool changed, const std::uint8_t* data, std::size_t stride,
               std::size_t triangleCount);
    // The geometry is only read, and only held when the call is stored (see helper_seam.h).
    void mesh(const DeviceState& state, bool changed,
              const std::shared_ptr<MeshGeometry>& geometry);
    // A mesh call with nothing but the world changed since the last draw or mask (as
    // `changed` false says), compared with the followed frame's next command by its shortcut
    // (below): true, with nothing stored, when it repeats it; false otherwise, and then the
    // call is for mesh(), which compares it in full. Inline, and no more than this: at rest
    // nearly every call of a stage is one of these. It holds only when compared in full it
    // would: every call so far repeated, so the counts repeated are the followed frame's at
    // this command, and a shortcut's draw has the last state those counts hold.
    bool repeatsSharedMesh(const D3DMATRIX& world, const MeshGeometry* geometry) {
        Sizes& at = repeatedSoFar_;
        if (at.commands >= followedShortcuts_) return false;  // none when not following
        const Shortcut& s = followedShortcut_[at.commands];
        if (s.geometry != geometry || geometry == nullptr || !sameBits(s.world(), world))
            return false;
        ++at.commands, ++at.draws;
        return true;
    }
    void mask(const DeviceState& state, bool changed, const MaskWork& work,
              const std::uint8_t* bytes);

    // Enough recorded to draw now rather than hold more.
    bool full() const { return commands_.size() >= kFullCommands; }
    // Part of the frame was drawn before it was complete, or the buffers were touched from
    // outside: its pixels are not what its recorded work alone gives.
    bool whole() const { return whole_; }
    void markPartial() { whole_ = false; }
    // Forgets the work (buffers are kept for the next frame) and becomes whole again.
    void reset();
    // Follows `last` (which must outlive the following and stay unchanged) from here, on a
    // frame just reset: while each call repeats it, nothing is stored.
    void follow(const Frame& last);
    // The next frame is expected to record about as much as `last` held at its most: room for
    // that is taken at once, when the frame first stores anything, rather than grown by
    // doubling (a record of 262,144 commands took half as much again while it grew, in a
    // heap the workers had used by then). A frame that repeats `last` whole takes none.
    void expectAsMuchAs(const Frame& last);
    // Stores what repeated the followed frame and stops following: done before the frame's
    // work is read. Nothing happens when not following.
    void stopFollowing();
    // Followed `last` and repeated exactly all of its work, nothing less and nothing more.
    bool repeated(const Frame& last) const;
    // Its first command clears the whole colour target (and the whole depth buffer, when
    // there is one): only then do its pixels follow from its work alone.
    bool startsFromClear(int width, int height, bool depth) const;

    const std::vector<Command>& commands() const { return commands_; }
    const std::vector<ClearWork>& clears() const { return clears_; }
    const std::vector<DrawWork>& draws() const { return draws_; }
    const std::vector<MaskWork>& masks() const { return masks_; }
    const std::vector<DeviceState>& states() const { return states_; }
    const std::uint8_t* stripBytes() const { return stripBytes_.data(); }
    const std::uint8_t* maskBytes() const { return maskBytes_.data(); }

private:
    // How much of each record a frame holds (or, followed, has repeated).
    struct Sizes {
        std::size_t commands, clears, draws, masks, states, stripBytes, maskBytes;
        bool operator==(const Sizes& o) const {
            return commands == o.commands && clears == o.clears && draws == o.draws &&
                   masks == o.masks && states == o.states && stripBytes == o.stripBytes &&
                   maskBytes == o.maskBytes;
        }
    };
    Sizes sizes() const;
    // Each command's shortcut for a repeat of it (repeatsSharedMesh): one compact record a
    // command, so that a frame at rest reads 24 bytes a draw, in one stream, and no more of
    // the last frame (a stage's worlds are translations: 13 of the 16 entries are known).
    struct Shortcut {
        // A mesh drawn with the state of the draw or mask before it (nothing but the world
        // may have changed since, so an unchanged state is that state), whose world is a
        // translation; null for any other command, which is compared in full.
        const MeshGeometry* geometry;
        float x, y, z;  // the translation
        // The world it was drawn with, bit for bit.
        D3DMATRIX world() const {
            typedef float Row __attribute__((vector_size(16)));
            const Row rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
            D3DMATRIX m;
            std::memcpy(&m, rows, sizeof(m));
            return m;
        }
    };
    // The shortcut of a mesh drawn with the state before it: null unless its world is a
    // translation to the bit (only +0 and 1 where the identity has them).
    static Shortcut shortcutOf(const MeshGeometry* geometry, const D3DMATRIX& world);
    // Whether this frame's command at `position` is `command`.
    bool commandAt(std::size_t position, const Command& command) const;
    std::size_t stateOf(const DeviceState& state, bool changed);
    // Whether the call repeats the followed frame's next one; if so, moves past it.
    bool repeatsClear(const ClearWork& work);
    bool repeatsStrip(const DeviceState& state, bool changed, const std::uint8_t* data,
                      std::size_t stride, std::size_t triangleCount);
    bool repeatsMesh(const DeviceState& state, bool changed, const MeshGeometry& geometry);
    bool repeatsMask(const DeviceState& state, bool changed, const MaskWork& work,
                     const std::uint8_t* bytes);
    // Most draws change nothing but the world transform: theirs must then be the last state
    // repeated (a count repeated is never past the followed frame's). Inline, as it is most.
    bool repeatsState(const DeviceState& state, bool changed, std::size_t theirs, Sizes& at) const {
        if (!changed && at.states > 0) return theirs + 1 == at.states;
        return repeatsChangedState(state, changed, theirs, at);
    }
    bool repeatsChangedState(const DeviceState& state, bool changed, std::size_t theirs,
                             Sizes& at) const;
    // Before a call stores: the room expected, then what repeated the followed frame.
    void startStoring();
    void takeExpectedRoom();

    std::vector<Command> commands_;
    std::vector<Shortcut> shortcuts_;  // one a command
    std::vector<ClearWork> clears_;
    std::vector<DrawWork> draws_;
    std::vector<MaskWork> masks_;
    std::vector<DeviceState> states_;
    std::vector<std::uint8_t> stripBytes_, maskBytes_;
    bool whole_ = true;
    // What expectAsMuchAs noted, taken on the first store.
    bool expecting_ = false;
    Sizes expected_ = {};
    const Frame* followed_ = nullptr;
    // The followed frame's shortcuts, and how many (0 when not following).
    const Shortcut* followedShortcut_ = nullptr;
    std::size_t followedShortcuts_ = 0;
    Sizes repeatedSoFar_ = {};
};

}  // namespace quenlith::record
