// Shapes: their blocks, the stored record, prepared vertices and extents.
#include "e3d/Shape.h"

#include <cstring>

#include "core/LittleEndian.h"
#include "core/VFSFile.h"
#include "e3d/Engine.h"
#include "e3d/RecordReader.h"
#include "e3d/Screen.h"
#include "e3d/ShapeBlock.h"

CE3DShape::CE3DShape(CE3DScreen* screen) : CE3DNode(screen) {
    Init();
}

CE3DShape::CE3DShape(CE3DEngine* engine) : CE3DNode(engine) {
    Init();
}

// m_far gets its bits by copy, not by assigning a float value.
void CE3DShape::Init() {
    m_nodeType = kE3DNodeShape;
    const uint32_t bits = 0x70000000u;
    std::memcpy(&m_far, &bits, 4);
}

CE3DShape::~CE3DShape() {
    ClearBlocks();
}

// Each block's destructor unlinks it from m_blocks, so deleting the head repeatedly empties the
// list. The owned list is cleared too, so a second call, such as the destructor's after Load,
// deletes nothing twice.
void CE3DShape::ClearBlocks() {
    while (m_blocks) delete m_blocks;
    for (CE3DNode* n : m_owned) delete n;
    m_owned.clear();
}

int CE3DShape::BlockCount() const {
    int n = 0;
    for (CE3DShapeBlock* b = m_blocks; b; b = b->m_next) ++n;
    return n;
}

bool CE3DShape::Load(CVFSFile& file, int version, bool withExtents) {
    ClearBlocks();
    // At version 5 or below the shape stays without blocks and its extents are left as they were.
    if (version <= 5) return true;
    CE3DRecordReader in(file);
    float transform[2][3][3];
    in.Floats(&transform[0][0][0], 18);
    if (version < kE3DBlockFirstVersion) in.U32();
    const uint32_t count = in.U32();
    // The smallest block record (no sets, no faces) is 163 bytes; older
    // versions store no block bytes at all.
    const uint64_t leastBlock = version >= kE3DBlockFirstVersion ? 163 : 0;
    const uint64_t cap = version >= kE3DBlockFirstVersion ? 0xFFFFFFFFull : 65536;
    // Older versions cap the count at 65536; newer ones need 163 bytes per block still in the
    // file, so 1000 blocks need 163000 bytes. A refused shape has no blocks, so ComputeBounds sets
    // every extent to 0.
    if (!in.Ok() || count > cap || !in.Has(uint64_t(count) * leastBlock)) {
        E3DTrace(m_engine, "Bad shape record", "CE3DShape::Load");
        ComputeBounds();
        return false;
    }
    // The transform is kept only once the count has passed, so a refused header leaves the
    // previous transform.
    std::memcpy(m_transform, transform, sizeof m_transform);
    for (uint32_t i = 0; i < count; ++i) {
        // The constructor already links the block at the head, so a refused block is also deleted
        // by ClearBlocks along with the others.
        CE3DShapeBlock* block = new CE3DShapeBlock(this);
        if (!block->Load(file, version)) {
            ClearBlocks();
            ComputeBounds();
            return false;
        }
    }
    // Without extents, the old values stay until the caller's SetExtents.
    if (withExtents) ComputeBounds();
    return true;
}

void CE3DShape::Serialize(std::vector<uint8_t>& out, int version) const {
    if (version <= 5) return;
    LE_PutF32s(out, &m_transform[0][0][0], 18);
    // Older versions get the skipped word and the count but no block bytes, matching what Load
    // reads.
    if (version < kE3DBlockFirstVersion) LE_PutU32(out, 0);
    LE_PutU32(out, uint32_t(BlockCount()));
    if (version < kE3DBlockFirstVersion) return;
    // Blocks are stored in the reverse of the list's order, so that loading,
    // which pushes each block at the head, gives the same list.
    std::vector<const CE3DShapeBlock*> order;
    for (const CE3DShapeBlock* b = m_blocks; b; b = b->m_next) order.push_back(b);
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Serialize(out);
}

// Each vertex is written as 24 position bytes, then 4 colour bytes when format bit 0x40 is set,
// then 8 bytes per texture set from bits 8 to 11. Format 0x240 gives 24 + 4 + 16 = 44 bytes. A
// block whose model buffer is too small for its vertex count is skipped.
void CE3DShape::PrepareBlocks() {
    for (CE3DShapeBlock* b = m_blocks; b; b = b->m_next) {
        const uint32_t stride = b->m_modelStride;
        if (b->m_model.size() < size_t(b->m_vertexCount) * stride) continue;
        const bool diffuse = (b->m_modelFormat & 0x40) != 0;
        const uint32_t sets = (b->m_modelFormat >> 8) & 0xf;
        const float* pos = b->m_positions.empty() ? nullptr : b->m_positions[0].data();
        const int32_t ci = b->m_anim.curColor;
        const uint32_t* col =
            (ci >= 0 && uint32_t(ci) < b->ColorSets()) ? b->m_colors[size_t(ci)].data() : nullptr;
        // Each texture-coordinate set's source, looked up once for the block
        // (null: zeros).
        constexpr uint32_t kMaxSets = 15;
        const float* tex[kMaxSets] = {};
        for (uint32_t s = 0; s < sets && s < kMaxSets; ++s) {
            // Only the first three sets follow the animation's current texture sets; later sets
            // and out-of-range indices are written as zeros.
            const int32_t ti = s < 3 ? b->m_anim.curTex[s] : -1;
            if (ti >= 0 && uint32_t(ti) < b->TexSets()) tex[s] = b->m_texCoords[size_t(ti)].data();
        }
        uint8_t* out = b->m_model.data();
        for (uint32_t v = 0; v < b->m_vertexCount; ++v) {
            if (pos)
                std::memcpy(out, pos + size_t(v) * 6, 24);
            else
                std::memset(out, 0, 24);
            out += 24;
            if (diffuse) {
                // A missing colour set makes every vertex 0xFFFFFFFF.
                const uint32_t c = col ? col[v] : 0xFFFFFFFFu;
                std::memcpy(out, &c, 4);
                out += 4;
            }
            for (uint32_t s = 0; s < sets; ++s) {
                if (tex[s])
                    std::memcpy(out, tex[s] + size_t(v) * 2, 8);
                else
                    std::memset(out, 0, 8);
                out += 8;
            }
        }
    }
}

// Every position set counts, not only set 0, and the extents start at 0, so a shape lying wholly
// on the negative side gets 0.
void CE3DShape::ComputeBounds() {
    // Kept in locals, not in the members the positions might alias.
    float extents[3] = {0.0f, 0.0f, 0.0f};
    // A selection, not a branch, per coordinate: which one is larger
    // follows no pattern a branch could guess.
    for (CE3DShapeBlock* b = m_blocks; b; b = b->m_next)
        for (const auto& set : b->m_positions) {
            const float* p = set.data();
            for (uint32_t v = 0; v < b->m_vertexCount; ++v, p += 6) {
                extents[0] = p[0] > extents[0] ? p[0] : extents[0];
                extents[1] = p[1] > extents[1] ? p[1] : extents[1];
                extents[2] = p[2] > extents[2] ? p[2] : extents[2];
            }
        }
    SetExtents(extents);
}

// Sets the three extents as given, then keeps the largest of them: 2, 5, 3 gives 5.
void CE3DShape::SetExtents(const float extents[3]) {
    for (int k = 0; k < 3; ++k) m_extents[k] = extents[k];
    m_largestExtent = m_extents[0];
    if (m_extents[1] > m_largestExtent) m_largestExtent = m_extents[1];
    if (m_extents[2] > m_largestExtent) m_largestExtent = m_extents[2];
}
