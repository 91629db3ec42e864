/*
 * Backs CWorldEdit by reading and writing fields of the world's scene and grid directly, or by
 * building a short-lived CMapEditor over the world (and, for the marked-object calls, over the
 * given ids) and forwarding to it. Interface placement records are copied field by field into the
 * scene's own placement type before the scene or editor sees them. Readers return records by
 * value, filled from scene fields. PlaceNow makes an object at once through CWorld::CreateUnit and
 * places it itself, while RequestCreate, ScatterObjects and the delete and duplicate calls leave
 * the making or removing to the editor.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The edit interface (world/WorldEdit.h): the map editor's work goes to
// CMapEditor and the scene, the effect scripts' to the explosion manager.
#include "e3d/Engine.h"
#include "e3d/Frame.h"
#include "world/World.h"
#include "world/WorldEdit.h"
#include "world/editing/MapEditor.h"
#include "world/editing/MapPicture.h"
#include "world/objects/TessarakObject.h"
#include "world/players/Player.h"
#include "world/scene/GameScene.h"
#include "world/sight/ExplosionManager.h"
#include "world/space/WorldGrid.h"
#include "world/templates/ObjectTemplate.h"
#include "world/templates/Project.h"

namespace {
// Copies each field across, with the team becoming the scene's ownerId; the layer is copied
// unmasked, so a caller that indexes by it masks it first, as PlaceNow does.
CGameScene::SPlacement ScenePlacement(const SMapPlacement& p) {
    CGameScene::SPlacement s;
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    s.ownerId = p.team;
    s.layer = p.layer;
    s.mapId = p.mapId;
    s.headingIncrement = p.headingIncrement;
    s.scaleIncrement = p.scaleIncrement;
    s.spot = p.spot;
    return s;
}

// Guards the indexing of m_layerPositions in LayerHeight: only 0 to kLayers - 1 pass, so -1 or
// kLayers reads nothing and gives height 0.
bool InLayers(int32_t layer) {
    return layer >= 0 && layer < CGameScene::kLayers;
}
}  // namespace

// ---- the editor's settings

SMapEditSettings CWorldEdit::Settings() const {
    const CGameScene& scene = m_world.Scene();
    SMapEditSettings s;
    s.paintMode = scene.m_editor.paintMode;
    s.teamMode = scene.m_editor.teamMode;
    s.collisionMode = scene.m_editor.collisionMode != 0;
    // Only the low byte of m_editLayer is the layer, e.g. 0x105 gives layer 5, and that value then
    // indexes the layer heights and the hidden query below.
    s.layer = static_cast<int32_t>(scene.m_editLayer & 0xFF);
    s.layerHeight = scene.m_layerPositions[s.layer];
    // The editor is built just for this query and does not outlive the call; every other
    // CMapEditor use in this file works the same way.
    s.layerHidden = CMapEditor(m_world).LayerHidden(s.layer);
    return s;
}

void CWorldEdit::SetPaintMode(int32_t mode) {
    m_world.Scene().m_editor.paintMode = mode;
}

void CWorldEdit::RegisterSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names,
                                  CommandHandler buildRestrictionChanged) {
    m_world.Scene().RegisterEditorSettings(ip, names, buildRestrictionChanged);
}

SMapSpotConfig CWorldEdit::SpotConfig() const {
    const CGameScene& scene = m_world.Scene();
    SMapSpotConfig spots;
    spots.sizeMin = scene.m_spotSizeMin;
    spots.sizeMax = scene.m_spotSizeMax;
    spots.movement = scene.m_spotMovement;
    return spots;
}

void CWorldEdit::SetSpotConfig(const SMapSpotConfig& spots) {
    CGameScene& scene = m_world.Scene();
    scene.m_spotSizeMin = spots.sizeMin;
    scene.m_spotSizeMax = spots.sizeMax;
    scene.m_spotMovement = spots.movement;
}

// ---- counters

int32_t CWorldEdit::HighestMapId() const {
    return m_world.Scene().m_highestMapId;
}

int32_t CWorldEdit::NextObjectId() const {
    return m_world.Scene().m_idTable.GetCounter();
}

uint32_t CWorldEdit::CreatesHandled() const {
    return m_world.Scene().m_createUnitsHandled;
}

// ---- templates

CTessarakObjectTemplate* CWorldEdit::FindTemplate(const char* name) const {
    // A null name gives null without asking the scene.
    return name ? m_world.Scene().FindTemplate(name) : nullptr;
}

const char* CWorldEdit::TemplateName(const CTessarakObjectTemplate* tmpl) const {
    return tmpl ? tmpl->m_name.GetText() : "";
}

bool CWorldEdit::SetNoBuildRestriction(const char* name, bool allowed) {
    CTessarakObjectTemplate* t = FindTemplate(name);
    // Without a matching template nothing changes, and the result reports whether one was found.
    if (t) t->m_noBuildRestriction = allowed;
    return t != nullptr;
}

const CTessarakObjectTemplate* CWorldEdit::PanelTemplate(int32_t row) const {
    return CMapEditor(m_world).PanelTemplate(row);
}

void CWorldEdit::MoveOffset(int32_t steps) {
    CMapEditor(m_world).MoveOffset(steps);
}

// ---- making objects

CWorldEdit::EPlaced CWorldEdit::PlaceNow(const char* templateName, const SMapPlacement& placement) {
    CTessarakObjectTemplate* tmpl = FindTemplate(templateName);
    // The template is looked up before an id is taken, so kNoTemplate leaves the id counter
    // untouched, while kNotMade returns after the id below has been taken.
    if (!tmpl) return kNoTemplate;
    CGameScene& scene = m_world.Scene();
    // The object takes an id whether or not it is made, as a map's object
    // does; it is made of the first template of the name's id pair.
    const int32_t id = scene.m_idTable.NewId();
    CTessarakObjectTemplate* made = scene.FindTemplateById(tmpl->m_projectId, int32_t(tmpl->m_nodeId));
    // The object is made for the neutral player with the id just taken; when the id pair finds no
    // template, creation is skipped and the result is kNotMade.
    CTessarakObject* o =
        made ? m_world.CreateUnit(made, placement.x, placement.z, scene.NeutralPlayer(), id) : nullptr;
    if (!o) return kNotMade;
    CGameScene::SPlacement p = ScenePlacement(placement);
    // The layer keeps only its low byte and its stored height replaces placement.y, so the
    // caller's y is ignored; e.g. layer 258 stands at layer 2's height.
    p.layer &= 0xFF;
    p.y = scene.m_layerPositions[p.layer];
    scene.PlaceObject(o, p);
    return kPlacedNow;
}

bool CWorldEdit::RequestCreate(const CTessarakObjectTemplate* tmpl, const SMapPlacement& placement) {
    return CMapEditor(m_world).RequestCreate(tmpl, ScenePlacement(placement));
}

bool CWorldEdit::Blocked(const CTessarakObjectTemplate* tmpl, float x, float z, std::string* blocker) const {
    const CTessarakObject* o = CMapEditor(m_world).PlacementBlocker(tmpl, x, z);
    // The blocker string is written only when something blocks and the caller passed one; an
    // object without a template names "".
    if (o && blocker) *blocker = o->m_template ? o->m_template->m_name.GetText() : "";
    return o != nullptr;
}

int CWorldEdit::ScatterObjects(int32_t count, uint32_t seed) {
    return CMapEditor(m_world).ScatterObjects(count, seed);
}

// ---- the marked objects

int CWorldEdit::DeleteMarked(const std::vector<int32_t>& marked) {
    // The counts of the marked-object calls are the editor's results, built over exactly the ids
    // the caller passed.
    return CMapEditor(m_world, marked).DeleteMarked();
}

int CWorldEdit::SetTeam(const std::vector<int32_t>& marked, int32_t team) {
    return CMapEditor(m_world, marked).SetTeam(team);
}

int CWorldEdit::SetLayer(const std::vector<int32_t>& marked, int32_t layer) {
    return CMapEditor(m_world, marked).SetLayer(layer);
}

int CWorldEdit::TurnMarked(const std::vector<int32_t>& marked, float angle) {
    return CMapEditor(m_world, marked).TurnMarked(angle);
}

int CWorldEdit::GrowMarked(const std::vector<int32_t>& marked, float amount) {
    return CMapEditor(m_world, marked).GrowMarked(amount);
}

void CWorldEdit::TurnMarkedAbout(const std::vector<int32_t>& marked, float cx, float cz, float angleDeg) {
    m_world.Scene().RotateSelection(marked, cx, cz, angleDeg);
}

void CWorldEdit::SpreadMarkedFrom(const std::vector<int32_t>& marked, float cx, float cz, float factor) {
    m_world.Scene().ScaleSelection(marked, cx, cz, factor);
}

std::vector<std::string> CWorldEdit::Merge(float distance) {
    std::vector<std::string> names;
    // Each name is the object's own when it is not empty, else its template's, else "", in the
    // order the editor returned the objects.
    for (const CTessarakObject* o : CMapEditor(m_world).Merge(distance))
        names.push_back(!o->m_name.IsEmpty() ? o->m_name.GetText()
                        : o->m_template      ? o->m_template->m_name.GetText()
                                             : "");
    return names;
}

int CWorldEdit::DuplicateMarked(const std::vector<int32_t>& marked) {
    return CMapEditor(m_world, marked).DuplicateMarked();
}

std::vector<int32_t> CWorldEdit::MarkFrom(int32_t firstId) {
    CMapEditor editor(m_world);
    // The editor marks the objects itself and the result is read back from the same editor
    // instance, so both steps must share it.
    editor.MarkFrom(firstId);
    return editor.MarkedIds();
}

// ---- layers and start positions

float CWorldEdit::LayerHeight(int32_t layer) const {
    return InLayers(layer) ? m_world.Scene().m_layerPositions[layer] : 0.0f;
}

bool CWorldEdit::SetLayerHeight(int32_t layer, float height) {
    return m_world.Scene().SetLayerPosition(layer, height);
}

bool CWorldEdit::RaiseLayer(int32_t layer, float amount) {
    return CMapEditor(m_world).RaiseLayer(layer, amount);
}

bool CWorldEdit::HideLayer(int32_t layer) {
    return CMapEditor(m_world).HideLayer(layer);
}

bool CWorldEdit::LayerHidden(int32_t layer) const {
    return CMapEditor(m_world).LayerHidden(layer);
}

void CWorldEdit::DefineStartPositions(int32_t count) {
    m_world.Scene().DefineStartPositions(count);
}

bool CWorldEdit::SetStartPosition(int32_t index, float x, float z) {
    return m_world.Scene().SetStartPosition(index, x, z);
}

int32_t CWorldEdit::StartPositionCount() const {
    return m_world.Scene().StartPositionCount();
}

bool CWorldEdit::StartPosition(int32_t index, float* x, float* z) const {
    const CGameScene& scene = m_world.Scene();
    // The index is checked against the scene's count before the start arrays are read; on false
    // neither x nor z is written.
    if (index < 0 || index >= scene.StartPositionCount()) return false;
    *x = scene.m_startX[static_cast<size_t>(index)];
    *z = scene.m_startZ[static_cast<size_t>(index)];
    return true;
}

// ---- what the editor shows

void CWorldEdit::PlacedObjects(std::vector<SPlacedObject>& out) const {
    // The vector is cleared first, so calls never accumulate; the loop follows m_allNext from the
    // scene's list head and skips dying objects.
    out.clear();
    for (const CTessarakObject* o = m_world.Scene().m_allObjects; o; o = o->m_allNext) {
        if (o->Dying()) continue;
        SPlacedObject p;
        p.id = o->m_objectId;
        p.mapId = o->m_mapId;
        p.tmpl = o->m_template;
        p.templateName = o->m_template ? o->m_template->m_name.GetText() : "";
        p.layer = o->m_layer;
        p.team = MapTeam_Of(o);
        p.x = o->m_position[0];
        p.y = o->m_position[1];
        p.z = o->m_position[2];
        p.heading = o->m_yaw;
        // Only the first scale component is reported, whatever the other two hold.
        p.scale = o->m_scale[0];
        // Marked comes from the drawn-selected state bit and hidden from the frame's hidden flag,
        // not from the layer's hidden setting.
        p.marked = (o->m_stateA & CTessarakObject::kA_DrawnSelected) != 0;
        p.hidden = (o->m_flagsA & kFrameHidden) != 0;
        p.unit = o->IsUnit();
        out.push_back(p);
    }
}

bool CWorldEdit::MapPicture(int32_t squaresWide, int32_t squaresDeep, SMapPicture& out) const {
    return MapPicture_FromScene(m_world.Scene(), squaresWide, squaresDeep, out);
}

SMapPicture CWorldEdit::ScaledPicture(const SMapPicture& picture, int32_t width, int32_t height) {
    return MapPicture_Scaled(picture, width, height);
}

// ---- m_Devmap

void CWorldEdit::ClearMap() {
    m_world.Scene().Clear();
}

bool CWorldEdit::SetMapRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    CWorldGrid& grid = m_world.Grid();
    // The grid is reset whatever SetMapRect returned, so a refused rectangle still leaves it
    // emptied.
    const bool taken = grid.SetMapRect(left, top, right, bottom);
    grid.Reset();
    return taken;
}

void CWorldEdit::DevmapReady() {
    // The cell map restarts before the development mode flag is set to 1.
    m_world.Grid().m_cellMap.Reset();
    m_world.Scene().m_DevmapMode = 1;
}
