// Loading packed projects: the demo project the build makes, and a project
// generated from the demo's sources at 100 times its size (its textures,
// materials and templates a hundred times over, with ids of their own),
// each against reading the same file into memory in the same run. The
// loader runs headless (no display: textures keep their pictures in the
// file until a device asks for them), as a server or the world tests do.
//
// BM_LoadVsRead/0 (the demo) and /1 (the large one) take turns in each
// iteration between a load and reading the same file into memory, on the
// thread's processor time: "vs_read" is the read's time over the load's
// (bench/run.sh gives its min / median / max), "load_over_read" its inverse.
// Before timing, every project is loaded once and what it holds (events,
// textures, materials, and every template node: its fields, settings, light,
// shape blocks with all their sets and prepared vertices, and the mesh's
// vertex lists and bounds) is folded into a digest, compared with the
// digest the loader gave before its load was made faster (kExpected, for
// the content of this tree: a change to content/Tessarak/Units or to what
// a load keeps needs them taken again, by that loader, from the printed
// "digest" lines).
//
//   bench/run.sh packed_project_bench build --benchmark_filter=LoadVsRead
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/MinMax.h"
#include "core/VFSFile.h"
#include "e3d/Light.h"
#include "e3d/Shape.h"
#include "e3d/ShapeBlock.h"
#include "e3d/VertexList.h"
#include "tests/support/WorldTestHost.h"
#include "tools/lib/ContentProject.h"
#include "tools/lib/PackedProjectWriter.h"
#include "world/templates/GameMaterial.h"
#include "world/templates/GameTexture.h"
#include "world/templates/Project.h"
#include "world/templates/UnitVisual.h"

namespace {

// The demo project the build installs.
struct SDemo {
    std::string folder;  // of its PackedProject.VXP (game form)
    size_t bytes = 0;
    SDemo() {
        folder = std::string("Z:") + TESSARAK_BUILD_DIR + "/install/Tessarak/Units";
        CVFSFile f;
        if (f.Open((folder + "\\PackedProject.VXP").c_str(), CVFSFile::kModeRead)) bytes = f.GetSize();
    }
};

// The generated one, in a folder of its own that goes when the program ends
// (made only when a case asks for it).
struct SLarge {
    std::string folder;
    size_t bytes = 0;
    std::string tmp;
    SLarge() {
        char dir[] = "/tmp/tessarak-vxp-bench-XXXXXX";
        tmp = mkdtemp(dir);
        SContentBuild build;
        std::string error;
        if (!ContentProject_Load(
                std::string(TESSARAK_SOURCE_DIR) + "/content/Tessarak/Units/PackedProject.VXP", build,
                error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        SPackedProject big = build.project;
        big.textures.clear();
        big.materials.clear();
        big.templates.clear();
        for (uint32_t k = 0; k < 100; ++k) {
            for (SPackedTexture t : build.project.textures) {
                t.textureId += k * 1000;
                t.name += "_" + std::to_string(k);
                big.textures.push_back(t);
            }
            for (SPackedMaterial m : build.project.materials) {
                m.materialId += k * 1000;
                m.name += "_" + std::to_string(k);
                big.materials.push_back(m);
            }
            for (SPackedNode n : build.project.templates) {
                n.nodeId = (n.nodeId + k * 7919u) & 0x7FFFFFFFu;
                n.name += "_" + std::to_string(k);
                big.templates.push_back(n);
            }
        }
        if (!PackedProject_WriteFile(tmp + "/PackedProject.VXP", big)) std::abort();
        folder = "Z:" + tmp;
        CVFSFile f;
        if (f.Open((folder + "\\PackedProject.VXP").c_str(), CVFSFile::kModeRead)) bytes = f.GetSize();
    }
    ~SLarge() {
        unlink((tmp + "/PackedProject.VXP").c_str());
        rmdir(tmp.c_str());
    }
};

const SDemo& Demo() {
    static SDemo d;
    return d;
}

const SLarge& Large() {
    static SLarge l;
    return l;
}

void Load(benchmark::State& state, const std::string& folder, size_t bytes) {
    CWorldTestHost host;
    CProjectList projects(nullptr, host.scene);
    host.SetProjects(&projects);
    int templates = 0;
    for (auto _ : state) {
        if (!projects.LoadProject(folder.c_str())) state.SkipWithError("the project did not load");
        templates = host.scene->m_templateCount;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["templates"] = templates;
    state.counters["file_bytes"] = double(bytes);
}

void ReadIntoMemory(benchmark::State& state, const std::string& folder, size_t bytes) {
    std::vector<char> buffer(bytes);
    const std::string path = folder + "\\PackedProject.VXP";
    for (auto _ : state) {
        CVFSFile f;
        if (!f.Open(path.c_str(), CVFSFile::kModeRead)) state.SkipWithError("no file");
        size_t got = 0;
        while (got < bytes) {
            const uint32_t n = f.Read(buffer.data() + got, uint32_t(std::min<size_t>(bytes - got, 65536)));
            if (!n) break;
            got += n;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_LoadDemoProject(benchmark::State& state) {
    Load(state, Demo().folder, Demo().bytes);
}
void BM_ReadDemoIntoMemory(benchmark::State& state) {
    ReadIntoMemory(state, Demo().folder, Demo().bytes);
}
void BM_LoadProject100x(benchmark::State& state) {
    Load(state, Large().folder, Large().bytes);
}
void BM_ReadProject100xIntoMemory(benchmark::State& state) {
    ReadIntoMemory(state, Large().folder, Large().bytes);
}

// ---------------------------------------------------------------------------
// What a load keeps, folded into one figure (FNV-1a over the fields in list
// and tree order).

struct SDigest {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void Value(const T& v) {
        Bytes(&v, sizeof v);
    }
    void Text(const CStrBuf& s) {
        Value(s.GetLength());
        Bytes(s.GetText(), size_t(s.GetLength()));
    }
    template <typename T>
    void Vector(const std::vector<T>& v) {
        Value(v.size());
        if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
    }
};

void DigestBlock(SDigest& d, const CE3DShapeBlock& b) {
    d.Value(b.m_materialProject);
    d.Value(b.m_materialId);
    d.Text(b.m_name);
    d.Value(b.m_carriedWord);
    d.Value(b.m_carriedVec);
    d.Value(b.m_carriedPair);
    d.Bytes(b.Centre(), 12);
    d.Value(b.Radius());
    d.Value(b.m_vertexCount);
    d.Value(b.m_flags);
    for (const auto& s : b.m_positions) d.Vector(s);
    for (const CStrBuf& n : b.m_positionNames) d.Text(n);
    for (const auto& s : b.m_colors) d.Vector(s);
    for (const auto& s : b.m_texCoords) d.Vector(s);
    for (const auto& s : b.m_byteChannels) d.Vector(s);
    const SE3DAnimState& a = b.m_anim;
    d.Value(a.curPos), d.Value(a.curColor), d.Value(a.curTex), d.Value(a.nextPos), d.Value(a.nextColor);
    d.Value(a.nextTex), d.Value(a.envMap), d.Value(a.fracPos), d.Value(a.fracColor), d.Value(a.fracTex);
    d.Vector(b.m_indices);
    d.Value(b.m_faceCount), d.Value(b.m_perFace);
    d.Vector(b.m_model);
    d.Value(b.ModelFormat()), d.Value(b.ModelStride());
}

void DigestList(SDigest& d, const CE3DVertexList& l) {
    d.Value(l.m_format), d.Value(l.m_stride), d.Value(l.m_vertexCount);
    d.Bytes(l.Vertices(), l.VertexBytes());
    d.Value(l.m_faceCount), d.Value(l.m_perFace), d.Value(l.m_drawIndices), d.Value(l.m_primitive);
    if (l.Indices()) d.Bytes(l.Indices(), size_t(l.m_faceCount) * l.m_perFace * 2);
    d.Value(l.m_materialProject), d.Value(l.m_materialId);
    const SE3DAnimState& a = l.m_anim;
    d.Value(a.curPos), d.Value(a.curColor), d.Value(a.curTex), d.Value(a.fracPos), d.Value(a.fracColor);
}

void DigestNode(SDigest& d, const CUnitVisual& n) {
    d.Value(n.m_type), d.Value(n.m_classMask), d.Value(n.m_visualFlags), d.Value(n.m_unmatched);
    d.Text(n.m_name);
    d.Value(n.m_projectId), d.Value(n.m_nodeId), d.Value(n.m_nodeValue);
    d.Value(n.m_position), d.Value(n.m_yaw), d.Value(n.m_pitch), d.Value(n.m_roll), d.Value(n.m_scale);
    d.Value(uint8_t(n.m_flagsA & (kFrameHidden | kFrameSubtreeHidden | kFrameFacing)));
    d.Value(n.m_referenceTarget != nullptr);
    for (CProperty* p = n.m_config.GetFirst(); p; p = p->GetNext()) {
        d.Text(CStrBuf(p->GetName()));
        d.Text(CStrBuf(p->GetValueText()));
    }
    d.Value(n.m_light != nullptr);
    if (n.m_light) d.Value(n.m_light->m_light);
    if (const CE3DShape* s = n.m_ownShape) {
        d.Value(s->m_transform), d.Value(s->m_displayFlags), d.Value(s->m_animated), d.Value(s->m_duration);
        d.Value(s->m_endMode), d.Value(s->m_extents), d.Value(s->m_largestExtent);
        for (const CE3DShapeBlock* b = s->m_blocks; b; b = b->m_next) DigestBlock(d, *b);
    }
    d.Value(n.Shape() == n.m_ownShape);
    for (const CE3DVertexList* l = n.VertexLists(); l; l = l->m_next) DigestList(d, *l);
    d.Value(n.m_maxCorner), d.Value(n.m_minCorner), d.Value(n.m_absExtents), d.Value(n.m_ownRadius);
    d.Value(n.m_ownRadiusH), d.Value(n.m_boundingRadius), d.Value(n.m_scaledRadius);
    d.Value(n.m_meshFlagsA), d.Value(n.m_meshFlagsB), d.Value(n.m_animating), d.Value(n.m_duration);
    for (CUnitVisual* c = n.NextChildNode(nullptr); c; c = n.NextChildNode(c)) DigestNode(d, *c);
    d.Value(uint8_t(0xEE));  // the end of the children
}

uint64_t DigestProjects(const CProjectList& list) {
    SDigest d;
    d.Value(list.m_projectCount);
    for (const CProject* p = list.m_projects; p; p = p->m_next) {
        d.Value(p->m_projectId), d.Value(p->m_skip);
        for (const CStrBuf& t : p->m_texts) d.Text(t);
        d.Vector(p->m_blob);
        for (const SEventDesc* e : p->m_events) d.Value(e->m_id), d.Text(e->m_name);
        for (const CGameTexture* t = p->m_textures; t; t = t->m_projectNext) {
            d.Text(t->m_name);
            d.Value(t->m_projectId), d.Value(t->m_textureId), d.Value(t->m_gameFlags), d.Value(t->m_width);
            d.Value(t->m_height), d.Value(t->m_colorDepth), d.Value(t->m_wantedDepth), d.Value(t->m_flags);
            d.Value(t->m_colorImage.GetStoredOffset()), d.Value(t->m_alphaImage.GetStoredOffset());
            d.Value(t->m_stamp);
        }
        for (const CGameMaterial* m = p->m_materials; m; m = m->m_projectNext) {
            d.Text(m->m_name);
            d.Value(m->m_projectId), d.Value(m->m_materialId), d.Value(m->m_value), d.Value(m->m_gameFlags);
            d.Value(m->m_twoSided), d.Value(m->m_lit);
            for (int s = 1; s <= 3; ++s) d.Value(m->PassCount(s));
        }
        d.Value(p->m_templateCount);
        for (const CUnitVisual* t = p->m_templates; t; t = t->m_projectNext) DigestNode(d, *t);
    }
    return d.h;
}

// The digests of the demo project and the large one as the loader before
// its load was made faster gave them.
constexpr uint64_t kExpected[2] = {0x08042828f3ba0b48ull, 0xb62e70e20043c40dull};

void BM_LoadVsRead(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const std::string& folder = large ? Large().folder : Demo().folder;
    const size_t bytes = large ? Large().bytes : Demo().bytes;
    CWorldTestHost host;
    CProjectList projects(nullptr, host.scene);
    host.SetProjects(&projects);
    {
        if (!projects.LoadProject(folder.c_str())) {
            state.SkipWithError("the project did not load");
            return;
        }
        const uint64_t digest = DigestProjects(projects);
        std::fprintf(stderr, "digest %s %016llx\n", large ? "large" : "demo", (unsigned long long)digest);
        if (digest != kExpected[large]) {
            state.SkipWithError("the loaded project differs from what the loader before gave");
            return;
        }
    }
    std::vector<char> buffer(bytes);
    const std::string path = folder + "\\PackedProject.VXP";
    using Clock = SThreadClock;
    Clock::duration load{}, read{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!projects.LoadProject(folder.c_str())) state.SkipWithError("the project did not load");
        const auto t1 = Clock::now();
        {
            CVFSFile f;
            if (!f.Open(path.c_str(), CVFSFile::kModeRead) || f.Read(buffer.data(), uint32_t(bytes)) != bytes)
                state.SkipWithError("no file");
            benchmark::DoNotOptimize(buffer.data());
        }
        const auto t2 = Clock::now();
        load += t1 - t0;
        read += t2 - t1;
    }
    state.counters["vs_read"] = double(read.count()) / double(std::max<Clock::rep>(1, load.count()));
    state.counters["load_over_read"] = double(load.count()) / double(std::max<Clock::rep>(1, read.count()));
    state.counters["load_ms"] =
        std::chrono::duration<double, std::milli>(load).count() / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_LoadVsRead)->Arg(0)->Unit(benchmark::kMillisecond)->Apply(WithMinMax);
BENCHMARK(BM_LoadVsRead)->Arg(1)->Iterations(4)->Unit(benchmark::kMillisecond)->Apply(WithMinMax);
BENCHMARK(BM_LoadDemoProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDemoIntoMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProject100x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProject100xIntoMemory)->Unit(benchmark::kMillisecond);
