/*
 * Loads packed content project files into a list of projects. The list owns a root frame, a
 * default project (id 0) and a content project, and indexes textures, materials and templates by
 * project id and record id so a later record with the same ids marks the earlier one replaced.
 * LoadPackedProject reads the whole file into memory and hands an in-memory file to ReadFile,
 * which reads the header, the version, the project record (loading any child projects from
 * subfolders first), then event descriptions, textures, materials and templates, in that order.
 * Any failure empties the project so nothing partial stays. Projects link into the list and into
 * their parent's children in their constructors and unlink in their destructors.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/SysUtil.h"
#include "core/VFSFile.h"
#include "e3d/Frame.h"
#include "e3d/RecordReader.h"
#include "e3d/Screen.h"
#include "world/World.h"
#include "world/scene/GameScene.h"
#include "world/space/GridMember.h"
#include "world/templates/GameMaterial.h"
#include "world/templates/GameTexture.h"
#include "world/templates/ObjectTemplate.h"
#include "world/templates/Project.h"
#include "world/templates/UnitTemplate.h"
#include "world/templates/UnitVisual.h"
#include "world/units/UnitWeapon.h"

// ---------------------------------------------------------------------------
// Helpers

bool SPackedRead::CountFits(uint32_t count, uint32_t minBytes) {
    // The product is taken in 64 bits so a huge count cannot wrap, and at <= size keeps size - at
    // from wrapping; e.g. size 1000, at 100, count 4, minBytes 260 gives 1040 > 900, so false.
    const uint32_t size = file->GetSize(), at = file->Tell();
    return at <= size && uint64_t(count) * minBytes <= uint64_t(size - at);
}

// Accepts one path component only: non-empty, at most 255 characters, not "." or "..", and free of
// separators, wildcard and reserved characters and control characters, so a child name can neither
// climb out of nor reach below its folder.
bool Project_IsPlainFolderName(const char* name) {
    if (!name || !name[0] || std::strlen(name) > 255) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* c = name; *c; ++c)
        if (std::strchr("\\/:*?\"<>|", *c) || static_cast<unsigned char>(*c) < 32) return false;
    return true;
}

// Maps the class key stored in the file to a template class; any other key gives null, which
// ReadTemplates turns into a class-not-found failure.
CUnitVisual* Project_NewTemplate(const char* key, CGameScene* scene, CE3DFrame* parent, uint8_t topLevel,
                                 CProject* project) {
    if (std::strcmp(key, "CBaseClass") == 0)
        return new CTessarakObjectTemplate(scene, parent, topLevel, project);
    if (std::strcmp(key, "CUnit") == 0) return new CUnitTemplate(scene, parent, topLevel, project);
    if (std::strcmp(key, "CGridMember") == 0)
        return new CGridMemberTemplate(scene, parent, topLevel, project);
    if (std::strcmp(key, "CUnitWeapon") == 0)
        return new CUnitWeaponTemplate(scene, parent, topLevel, project);
    return nullptr;
}

namespace {

// The world whose content a project loads (null outside one).
CWorld* WorldOf(const CProject* project) {
    return project->m_owner && project->m_owner->m_scene ? &project->m_owner->m_scene->World() : nullptr;
}
// The load screen's progress, on the world's console.
void ProgressPush(const CProject* project, const char* title, int steps) {
    if (CWorld* world = WorldOf(project)) world->Console().ProgressPush(title, steps);
}
void ProgressStep(const CProject* project, const char* text) {
    if (CWorld* world = WorldOf(project)) world->Console().ProgressStep(text);
}
void ProgressSetText(const CProject* project, int systemText, int steps) {
    CWorld* world = WorldOf(project);
    if (!world) return;
    // A missing system text becomes an empty title.
    const char* title = world->Console().GetSystemText(systemText);
    world->Console().ProgressSetText(title ? title : "", "", steps);
}
void ProgressPop(const CProject* project) {
    if (CWorld* world = WorldOf(project)) world->Console().ProgressPop();
}

// A system text with its first "%s" replaced by the argument (the text is
// data: it is never used as a format).
CStrBuf FillText(const char* text, const char* arg) {
    // Only the first "%s" is replaced; e.g. "Loading %s now" with "A\PackedProject.VXP" gives
    // "Loading A\PackedProject.VXP now", and any later "%s" stays as written.
    CStrBuf out;
    if (!text) text = "";
    const char* s = std::strstr(text, "%s");
    if (!s) {
        out = text;
        return out;
    }
    out.Append(text, int32_t(s - text));
    out.Append(arg);
    out.Append(s + 2);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list of projects

void CIdPairIndex::Add(uint64_t key, void* entry) {
    // emplace leaves an existing key untouched, and placed.second says whether the key was new:
    // the first entry of a key sits in first, each later one is appended to more, so the entries
    // stay in insertion order.
    auto placed = m_map.emplace(key, SEntries());
    SEntries& e = placed.first->second;
    if (placed.second)
        e.first = entry;
    else
        e.more.push_back(entry);
}

// An unknown key or entry is ignored. Removing first promotes the oldest of more so first stays
// filled; the key is erased only when its last entry leaves. Only one matching entry of more is
// removed.
void CIdPairIndex::Remove(uint64_t key, void* entry) {
    auto it = m_map.find(key);
    if (it == m_map.end()) return;
    SEntries& e = it->second;
    if (e.first == entry) {
        if (e.more.empty()) {
            m_map.erase(it);
            return;
        }
        e.first = e.more.front();
        e.more.erase(e.more.begin());
        return;
    }
    for (auto m = e.more.begin(); m != e.more.end(); ++m)
        if (*m == entry) {
            e.more.erase(m);
            break;
        }
}

// Fails only when the string itself cannot be read. Longer names are cut by resizing to
// kContentMaxName + 1 and writing the terminator at index kContentMaxName.
bool Content_ReadName(CE3DRecordReader& in, CStrBuf& name) {
    CStrBuf whole;
    if (!in.String(whole)) return false;
    // Kept at most kContentMaxName characters, in storage of the text's own
    // size (read in place, not copied again).
    const int32_t length = whole.GetLength();
    if (length > int32_t(kContentMaxName)) {
        whole.Resize(int32_t(kContentMaxName) + 1);
        whole.SetAt(int32_t(kContentMaxName), '\0');
    } else if (length == 0) {
        whole.Clear();
    } else {
        whole.ShrinkToFit();
    }
    name = std::move(whole);
    return true;
}

// Both projects made here are constructed with this list as owner, so they join m_projects, the
// content project ending at its head.
CProjectList::CProjectList(CE3DScreen* screen, CGameScene* scene) : m_screen(screen), m_scene(scene) {
    m_root = new CE3DFrame(nullptr);
    m_default = new CProject(this, nullptr);
    m_default->m_projectId = 0;
    m_content = new CProject(this, nullptr);
}

// Each delete unlinks the deleted project from m_projects, so the loop ends once the list is
// empty. The root frame goes last, after the projects have deleted their templates, which
// ReadTemplates made under it.
CProjectList::~CProjectList() {
    delete m_content;
    delete m_default;
    while (m_projects) delete m_projects;
    // The descriptions belong to the projects, which took theirs off this
    // list as they went.
    m_events.clear();
    delete m_root;
}

// A null name means the current folder; materials are refreshed on the screen only after a
// successful load.
bool CProjectList::LoadProject(const char* name) {
    m_content->m_folder = name ? name : "";
    if (!m_content->LoadPackedProject()) return false;
    if (m_screen) m_screen->RefreshMaterials();
    return true;
}

// Projects marked m_skip are themselves duplicates, so they are passed over and the project that
// first took the id is the one found.
CProject* CProjectList::FindProjectById(const CProject* except, uint16_t id) const {
    for (CProject* p = m_projects; p; p = p->m_next)
        if (p != except && p->m_projectId == id && !p->m_skip) return p;
    return nullptr;
}

// ReadTextures calls this with the new texture as except, so it finds the previous live texture
// with the same ids; textures already marked replaced are never returned.
CGameTexture* CProjectList::FindTextureById(const CGameTexture* except, uint16_t projectId,
                                            uint32_t id) const {
    return static_cast<CGameTexture*>(
        m_textureIndex.FindNewest(CIdPairIndex::Key(projectId, id), [except](void* e) {
            const CGameTexture* t = static_cast<const CGameTexture*>(e);
            return t != except && !(t->m_gameFlags & CGameTexture::kReplaced);
        }));
}

CGameMaterial* CProjectList::FindMaterialById(const CGameMaterial* except, uint16_t projectId,
                                              uint32_t id) const {
    return static_cast<CGameMaterial*>(
        m_materialIndex.FindNewest(CIdPairIndex::Key(projectId, id), [except](void* e) {
            const CGameMaterial* t = static_cast<const CGameMaterial*>(e);
            return t != except && !(t->m_gameFlags & CGameMaterial::kReplaced);
        }));
}

CUnitVisual* CProjectList::FindTemplateById(const CUnitVisual* except, uint16_t projectId,
                                            uint32_t id) const {
    return static_cast<CUnitVisual*>(
        m_templateIndex.FindNewest(CIdPairIndex::Key(projectId, id), [except](void* e) {
            const CUnitVisual* t = static_cast<const CUnitVisual*>(e);
            return t != except && !(t->m_visualFlags & CUnitVisual::kSuperseded);
        }));
}

// Case-insensitive; the first match in list order wins, and projects are pushed at the list head
// as they are constructed, and superseded templates are passed over.
CUnitVisual* CProjectList::FindTemplateByName(const char* name) const {
    for (CProject* p = m_projects; p; p = p->m_next)
        for (CUnitVisual* t = p->m_templates; t; t = t->m_projectNext)
            if (!(t->m_visualFlags & CUnitVisual::kSuperseded) && t->m_name.EqualsNoCase(name)) return t;
    return nullptr;
}

CGameMaterial* CProjectList::FindMaterialByName(const char* name) const {
    for (CProject* p = m_projects; p; p = p->m_next)
        for (CGameMaterial* m = p->m_materials; m; m = m->m_projectNext)
            if (!(m->m_gameFlags & CGameMaterial::kReplaced) && m->m_name.EqualsNoCase(name)) return m;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Projects

CProject::CProject(CProjectList* owner, CProject* parent) : m_owner(owner), m_parent(parent) {
    if (owner) {
        m_next = owner->m_projects;
        if (m_next) m_next->m_prev = this;
        owner->m_projects = this;
        ++owner->m_projectCount;
    }
    if (parent) {
        m_childNext = parent->m_children;
        if (m_childNext) m_childNext->m_childPrev = this;
        parent->m_children = this;
        ++parent->m_childCount;
        m_depth = parent->m_depth + 1;
    }
}

// Empty runs while the links are still in place; a project with no m_prev unlinks itself from the
// head only when it really is the head.
CProject::~CProject() {
    Empty();
    if (m_owner) {
        if (m_prev)
            m_prev->m_next = m_next;
        else if (m_owner->m_projects == this)
            m_owner->m_projects = m_next;
        if (m_next) m_next->m_prev = m_prev;
        --m_owner->m_projectCount;
    }
    if (m_parent) {
        if (m_childPrev)
            m_childPrev->m_childNext = m_childNext;
        else if (m_parent->m_children == this)
            m_parent->m_children = m_childNext;
        if (m_childNext) m_childNext->m_childPrev = m_childPrev;
        --m_parent->m_childCount;
    }
}

// Each deleted child unlinks itself from m_children, so the loop ends. The owner's list holds
// pointers into m_eventStore, so they are taken off it before the store is cleared; clearing
// m_skip lets the project be read again.
void CProject::Empty() {
    // Templates first (they may name this project's materials), newest first.
    while (m_templates) delete m_templates;
    while (m_children) delete m_children;
    for (SEventDesc* e : m_events) {
        if (m_owner)
            for (auto it = m_owner->m_events.begin(); it != m_owner->m_events.end(); ++it)
                if (*it == e) {
                    m_owner->m_events.erase(it);
                    break;
                }
    }
    m_events.clear();
    m_eventStore.clear();
    while (m_materials) delete m_materials;
    while (m_textures) delete m_textures;
    m_skip = 0;
}

bool CProject::LoadPackedProject(SPackedRead::EFatal* fatal) {
    Empty();
    CWorld* world = WorldOf(this);
    CStrBuf path;
    if (m_folder.IsEmpty())
        path = "PackedProject.VXP";
    else
        path.Format("%s\\PackedProject.VXP", m_folder.GetText());
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    {
        // The whole file at once: the records are read field by field from
        // memory then. The pictures are read again from the file itself when
        // a texture makes its surface.
        CVFSFile disk;
        if (!disk.Open(path.GetText(), CVFSFile::kModeRead)) return false;
        // Not cleared first: the read writes every byte.
        size = disk.GetSize();
        // A zero-length file still gets a valid buffer for OpenMemory.
        bytes.reset(new uint8_t[size ? size : 1]);
        // A short read fails quietly, before any message, progress or fatal code.
        if (size && disk.Read(bytes.get(), size) != size) return false;
    }
    CVFSFile file;
    file.OpenMemory(bytes.get(), size);
    const CStrBuf title =
        FillText(world ? world->Console().GetSystemText(kSysTextNestedLoad) : "", path.GetText());
    // m_progress is set by a parent project around each child load, so only child loads push a
    // progress level, and the pop below matches it.
    if (m_progress) ProgressPush(this, title.GetText(), 5);

    SPackedRead r;
    r.file = &file;
    r.path = path.GetText();
    const bool ok = ReadFile(r);
    if (m_progress) ProgressPop(this);
    file.Close();
    if (!ok) {
        // Refused whole: nothing of it stays.
        if (world && !r.error.empty())
            world->Console().Printf("Error in %s: %s", path.GetText(), r.error.c_str());
        Empty();
        // A caller that passes fatal (a parent project) receives the code and decides; only a load
        // without it shows the box and exits.
        if (fatal) {
            *fatal = r.fatal;
        } else if (r.fatal != SPackedRead::kNoFatal && world) {
            // The game cannot run with content of a class it does not know,
            // nor with a tree of a kind it cannot draw: the player is told,
            // and the game ends (a project is read at start-up, before any
            // game runs).
            if (r.fatal == SPackedRead::kClassNotFound)
                world->Console().ErrorBox("Class not found. Exiting", "");
            else
                world->Console().ErrorBox("Tessarak does not support BSP Trees", "Error");
            world->Session().FatalExit(1);
        }
        return false;
    }
    return true;
}

// The sections are read in a fixed order, each section reading its own count from the file. A
// project whose id is already loaded stops after its project record and reports success with
// nothing else read.
bool CProject::ReadFile(SPackedRead& r) {
    CVFSFile& file = *r.file;
    char signature[23];
    if (file.Read(signature, 23) != 23 || std::memcmp(signature, kPackedProjectHeader, 23) != 0)
        return r.Fail("not a packed project file");
    uint32_t version = 0;
    if (!file.ReadU32(version)) return r.Fail("the file is cut short");
    // Versions above the int range are clamped so they stay positive when compared.
    r.version = version > 0x7FFFFFFF ? 0x7FFFFFFF : int(version);
    ProgressSetText(this, kSysTextLoadingProjectSettings, 5);
    if (!ReadProjectRecord(r)) return false;
    if (m_skip) return true;
    ProgressStep(this, "Project");
    ProgressSetText(this, kSysTextLoadingEventDesc, 5);
    if (!ReadEvents(r)) return false;
    ProgressStep(this, "Event Descs");
    return ReadTextures(r) && ReadMaterials(r) && ReadTemplates(r);
}

bool CProject::ReadProjectRecord(SPackedRead& r) {
    if (r.version < kContentFirstVersion) {
        if (CWorld* world = WorldOf(this)) world->Console().Print("Unsupported Proect fule format");
        return r.Fail("version " + std::to_string(r.version) + " is older than 29");
    }
    CVFSFile& file = *r.file;
    {
        CE3DRecordReader in(file);
        // Failed string reads are caught by the in.Ok check below.
        for (CStrBuf& t : m_texts) in.String(t);
        const uint32_t blob = in.U32();
        // The blob length is checked against what remains before resizing, so a damaged length
        // cannot request a huge allocation.
        if (!in.Has(blob)) return r.Fail("the project record is cut short");
        m_blob.resize(blob);
        if (blob) in.Bytes(m_blob.data(), blob);
        m_projectId = in.U16();
        if (!in.Ok()) return r.Fail("the project record is cut short");
    }
    // The duplicate project keeps its place in the list but is marked to be skipped by lookups.
    if (m_owner && m_owner->FindProjectById(this, m_projectId)) {
        m_skip = 1;
        return true;
    }
    uint32_t children = 0;
    if (!file.ReadU32(children)) return r.Fail("the project record is cut short");
    // Each child entry is a fixed 260-byte field.
    if (!r.CountFits(children, 260)) return r.Fail("the child project count is larger than the file");
    for (uint32_t i = 0; i < children; ++i) {
        char field[261] = {};
        if (file.Read(field, 260) != 260) return r.Fail("the project record is cut short");
        // The field must hold a terminator within its 260 bytes and name a single plain folder.
        if (!std::memchr(field, 0, 260) || !Project_IsPlainFolderName(field))
            return r.Fail("child project \"" + std::string(field, strnlen(field, 260)) +
                          "\" is not one folder below the project's own");
        // Checked before the child is made, this bounds both nesting depth and the total number of
        // projects.
        if (m_depth + 1 > kContentMaxProjectDepth ||
            (m_owner && m_owner->m_projectCount >= kContentMaxProjects))
            return r.Fail("child projects nest too deep or are too many");
        // The child is linked before it loads; if it fails it stays under this project and goes
        // when this project is emptied.
        CProject* child = new CProject(m_owner, this);
        if (m_folder.IsEmpty()) {
            child->m_folder = field;  // the current folder's child
        } else {
            // Joined below the project's own folder: no level up (the count
            // byte 0), then the name.
            char stored[262] = {};
            std::memcpy(stored + 1, field, 260);
            PathJoin(child->m_folder, m_folder.GetText(), stored);
        }
        child->m_progress = 1;
        SPackedRead::EFatal childFatal = SPackedRead::kNoFatal;
        const bool ok = child->LoadPackedProject(&childFatal);
        child->m_progress = 0;
        // A child's fatal code is carried up so the top-level load decides whether the game ends.
        if (childFatal != SPackedRead::kNoFatal) r.fatal = childFatal;
        if (!ok) return r.Fail("child project " + std::string(field) + " did not load");
    }
    return true;
}

bool CProject::ReadEvents(SPackedRead& r) {
    m_events.clear();
    m_eventStore.clear();
    CVFSFile& file = *r.file;
    uint32_t count = 0;
    if (!file.ReadU32(count)) return r.Fail("the event descriptions are cut short");
    // The count is checked at 6 bytes per description before anything is reserved.
    if (!r.CountFits(count, 6)) return r.Fail("the event count is larger than the file");
    // The descriptions are held in one array of the count's size (it never
    // grows, so the lists' pointers into it hold).
    m_eventStore.reserve(count);
    m_events.reserve(count);
    // The owner's list is reserved too, so appending this project's descriptions does not
    // reallocate it midway.
    if (m_owner) m_owner->m_events.reserve(m_owner->m_events.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        CE3DRecordReader in(file);
        const int32_t id = in.S32();
        CStrBuf name;
        if (!Content_ReadName(in, name)) return r.Fail("an event description is cut short");
        m_eventStore.emplace_back(this, id, std::move(name));
        // The store was reserved for count entries, so this pointer stays valid as later entries
        // are added.
        SEventDesc* e = &m_eventStore.back();
        m_events.push_back(e);
        if (m_owner) m_owner->m_events.push_back(e);
    }
    return true;
}

bool CProject::ReadTextures(SPackedRead& r) {
    CVFSFile& file = *r.file;
    uint32_t count = 0;
    if (!file.ReadU32(count)) return r.Fail("the texture count is cut short");
    // A texture record takes 59 bytes at least.
    if (!r.CountFits(count, 59)) return r.Fail("the texture count is larger than the file");
    ProgressSetText(this, kSysTextLoadingTextures, int(count));
    // The loop compares the file's count with the project's m_textureCount rather than counting
    // iterations.
    while (uint32_t(m_textureCount) < count) {
        CGameTexture* t = new CGameTexture(m_owner, this);
        if (!t->Read(file, r.version, r.path)) return r.Fail("a texture record is damaged");
        // The new texture is indexed before the lookup, which excludes it, so an earlier texture
        // with the same ids is found and marked replaced.
        t->Index();
        if (m_owner)
            if (CGameTexture* older = m_owner->FindTextureById(t, t->m_projectId, t->m_textureId))
                older->MarkReplaced();
        ProgressStep(this, t->m_name.GetText());
        // The surface is made now; the file is not needed open for it.
        t->CreateSurface();
    }
    return true;
}

bool CProject::ReadMaterials(SPackedRead& r) {
    CVFSFile& file = *r.file;
    uint32_t count = 0;
    if (!file.ReadU32(count)) return r.Fail("the material count is cut short");
    // A material record takes 28 bytes at least.
    if (!r.CountFits(count, 28)) return r.Fail("the material count is larger than the file");
    ProgressSetText(this, kSysTextLoadingMaterials, int(count));
    // As with textures: the loop follows m_materialCount, and a new material replaces any earlier
    // one with the same ids.
    while (uint32_t(m_materialCount) < count) {
        CGameMaterial* m = new CGameMaterial(m_owner, this, CE3DMaterial::SForRecord());
        if (!m->Load(file, r.version)) return r.Fail("a material record is damaged");
        m->Index();
        if (m_owner)
            if (CGameMaterial* older = m_owner->FindMaterialById(m, m->m_projectId, m->m_materialId))
                older->MarkReplaced();
        ProgressStep(this, m->m_name.GetText());
    }
    return true;
}

bool CProject::ReadTemplates(SPackedRead& r) {
    CVFSFile& file = *r.file;
    uint32_t count = 0;
    if (!file.ReadU32(count)) return r.Fail("the template count is cut short");
    if (!r.CountFits(count, 64)) return r.Fail("the template count is larger than the file");
    // The count was checked at 64 bytes per template.
    ProgressSetText(this, kSysTextLoading3DData, int(count));
    CGameScene* scene = m_owner ? m_owner->m_scene : nullptr;
    CE3DFrame* root = m_owner ? m_owner->m_root : nullptr;
    std::string key;
    while (uint32_t(m_templateCount) < count) {
        {
            CE3DRecordReader in(file);
            if (!in.String(key)) return r.Fail("a class key is cut short");
        }
        // Each record starts with its class key; the template is made as a top-level node under
        // the list's root frame, with the owner's scene.
        CUnitVisual* t = Project_NewTemplate(key.c_str(), scene, root, 1, this);
        if (!t) return Project_ClassNotFound(WorldOf(this), key.c_str(), r);
        // The template's whole object tree is read right after it is made; a failure returns at
        // once and the template is removed when the project is emptied.
        if (!LoadObjectTree(t, r)) return false;
        ProgressStep(this, t->m_name.GetText());
    }
    return true;
}

// The fatal code is set only when there is a world to report it in; without one the read just
// fails with the message.
bool Project_ClassNotFound(CWorld* world, const char* key, SPackedRead& r) {
    // The read is refused as any damaged file is; the game ends once the
    // refused project has let go of what it had made (LoadPackedProject).
    if (world) r.fatal = SPackedRead::kClassNotFound;
    return r.Fail("unknown class " + std::string(key));
}

// The depth count is reset for each top-level tree, so every tree's nesting is measured from zero;
// a null node fails.
bool LoadObjectTree(CUnitVisual* node, SPackedRead& r) {
    r.depth = 0;
    return node && node->Read(r, true);
}
