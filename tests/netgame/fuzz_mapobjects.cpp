// Fuzz target of the map objects file reader: any bytes are read or refused
// whole, and what reads is written again byte for byte and reads back the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/editing/MapObjects.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Floats compared by their bits: a -0 that became +0 is a change.
bool SameBits(const float* a, const float* b, size_t n) {
    // An empty vector's data may be null, which memcmp must not be given.
    return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0;
}

bool SameObjects(const SMapObjects& a, const SMapObjects& b) {
    if (a.startX.size() != b.startX.size() || a.startZ.size() != b.startZ.size() ||
        a.objects.size() != b.objects.size())
        return false;
    if (!SameBits(a.startX.data(), b.startX.data(), a.startX.size()) ||
        !SameBits(a.startZ.data(), b.startZ.data(), a.startZ.size()) ||
        !SameBits(a.layers, b.layers, kMapLayers))
        return false;
    for (size_t i = 0; i < a.objects.size(); ++i) {
        const SMapObjectRecord& x = a.objects[i];
        const SMapObjectRecord& y = b.objects[i];
        if (x.templateId != y.templateId || x.projectId != y.projectId || x.kind != y.kind ||
            !SameBits(&x.x, &y.x, 1) || !SameBits(&x.z, &y.z, 1) || x.owner != y.owner ||
            x.layer != y.layer || x.mapId != y.mapId ||
            !SameBits(&x.headingIncrement, &y.headingIncrement, 1) ||
            !SameBits(&x.scaleIncrement, &y.scaleIncrement, 1) || !SameBits(x.spot, y.spot, 3))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SMapObjects map;
    if (!MapObjects_Decode(data, size, &map)) return 0;
    std::vector<uint8_t> canonical;
    MapObjects_Encode(map, canonical);
    SMapObjects again;
    Check(MapObjects_Decode(canonical.data(), canonical.size(), &again));
    Check(SameObjects(map, again));
    std::vector<uint8_t> twice;
    MapObjects_Encode(again, twice);
    Check(twice == canonical);
    // Every object has one spelling: what reads is the input's own bytes.
    Check(canonical.size() == size && std::memcmp(canonical.data(), data, size) == 0);
    return 0;
}
