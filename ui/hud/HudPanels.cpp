// The selection panel, the information on the object under the mouse, the
// build icons and the footprint of a building being placed.
//
// The panels are the running game's GUI objects, bound by their "ID": the
// MultiButton%d slots (a cover, the group number, the name, the health
// gauge's place) and the BuildIcon%d buttons (a cover, the picture's
// place, the count). The HUD sets their covers and texts when the selection
// changes and draws what changes every frame over them: the units' icons
// and health, the items' icons, costs and production progress.
#include <algorithm>
#include <cmath>
#include <string>

#include "e3d/BitmapSurface.h"
#include "e3d/Font.h"
#include "e3d/Surface.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/hud/Hud.h"
#include "world/World.h"

namespace {

int32_t Round(float v) {
    return static_cast<int32_t>(std::lround(v));
}

// Yields null both for a null parent and for an index past the last child, so callers can ask for
// a slot's optional parts without checking first.
CGUIObject* Child(const CGUIObject* o, size_t i) {
    return o && i < o->m_Children.size() ? o->m_Children[i] : nullptr;
}

// Marks the screens changed only when the flag really flips, so calling this every rebuild with
// the same value costs no redraw.
void SetVisible(CGUIObject* o, int32_t visible) {
    if (!o || o->m_Visible == visible) return;
    o->m_Visible = visible;
    o->m_ui->Screens().MarkChanged();
}

void SetChildrenHidden(CGUIObject* o, int32_t hidden) {
    if (!o || o->m_ChildrenHidden == hidden) return;
    o->m_ChildrenHidden = hidden;
    o->m_ui->Screens().MarkChanged();
}

// A text object's text, changed (and the GUI drawn again) only when it
// differs.
void SetLabel(CGUIObject* o, const std::string& text) {
    if (!o) return;
    // An object with no text lines compares as the empty string, but the early return below needs
    // exactly one line, so an empty label on an object with no lines still goes through SetText.
    const char* now = o->m_TextLines.empty() ? "" : o->m_TextLines[0].GetText();
    if (o->m_TextLines.size() == 1 && text == now) return;
    o->SetText(text.c_str());
}

// A slot's name cut to the room its box leaves it (up to the group number
// at its right, when the unit has one), so that it never runs into the next.
std::string FitSlotName(const CGUIObject* slot, const CGUIObject* name, std::string text, bool grouped) {
    if (!slot || !name || !name->m_Font) return text;
    // The name may reach the slot's right edge, or the group number's left edge when that number
    // sits to the right of the name.
    int32_t right = slot->m_Size[0];
    const CGUIObject* group = Child(slot, 1);
    if (grouped && group && group != name && group->m_X > name->m_X) right = std::min(right, group->m_X);
    // The 2 pixels keep a gap before the boundary; for example, a slot 100 wide, a name at x 20
    // and a group number at x 80 leave a room of 58.
    const int32_t room = right - name->m_X - 2;
    int32_t w = 0, h = 0;
    while (!text.empty() && (name->m_Font->MeasureText(text.c_str(), &w, &h), w > room)) text.pop_back();
    return text;
}

void SetHighlight(CGUIObject* o, bool on) {
    if (!o) return;
    const uint32_t colour = on ? 0x0040D0FFu : 0x00FFFFFFu;  // 0x00BBGGRR: yellow, white
    if (o->m_Color1 == colour) return;
    o->m_Color1 = colour;
    o->m_ui->Screens().MarkChanged();
}

}  // namespace

// ---------------------------------------------------------------------------
// The selection panel

bool CHud::RebuildSelectionPanel() {
    // Three outcomes: nothing selected shows the empty multi-select slots, a single builder shows
    // its build panel, and any other unit selection fills the multi-select slots; a single
    // non-unit selection returns false and leaves the panels as they were.
    CWorld* world = m_ui.World();
    CGUIObject* const* panels = m_ui.Screens().Panels();
    std::vector<SObjectView> selected;
    if (world) world->Query().Selection(m_ui.Orders().Selection().Ids(), selected);
    const size_t n = selected.size();
    const size_t k = m_ui.Screens().MultiButtons().size();
    // Marked unconditionally because the slots' texts and the unit icons drawn over them depend on
    // the selection even when no flag below changes.
    m_ui.Screens().MarkChanged();
    if (n == 0) {
        SetChildrenHidden(panels[kPanelBuild], 1);
        SetChildrenHidden(panels[kPanelSingleSelect], 1);
        SetChildrenHidden(panels[kPanelMultiSelect], 0);
        for (CGUIObject* slot : m_ui.Screens().MultiButtons()) {
            // Every slot shows its cover when there is no selection; both texts are blanked and
            // lose their click role so a stale unit id cannot be clicked.
            SetVisible(Child(slot, 0), 1);
            for (size_t c : {size_t(1), size_t(2)})
                if (CGUIObject* text = Child(slot, c)) {
                    SetLabel(text, "");
                    text->m_RowKind = 0;
                }
        }
        m_ui.Mouse().SetLeadUnit(-1);
        m_slotUnits.clear();
        m_buildItems.clear();
        return true;
    }
    if (n == 1) {
        // The lead unit is set before the unit check, so a single non-unit selection still becomes
        // the lead.
        m_ui.Mouse().SetLeadUnit(selected[0].id);
        if (!selected[0].Is(SObjectView::kUnit)) return false;
        // A builder's items show whoever owns it (another player's only
        // to look at: a click orders nothing there).
        if (selected[0].Is(SObjectView::kBuilder)) {
            SetChildrenHidden(panels[kPanelBuild], 0);
            SetChildrenHidden(panels[kPanelSingleSelect], 1);
            SetChildrenHidden(panels[kPanelMultiSelect], 1);
            m_slotUnits.clear();
            RefreshBuildIcons();
            return true;
        }
    } else {
        // With several units selected there is no lead unit, and the build list is dropped below.
        m_ui.Mouse().SetLeadUnit(-1);
    }
    m_buildItems.clear();
    SetChildrenHidden(panels[kPanelBuild], 1);
    SetChildrenHidden(panels[kPanelSingleSelect], 1);
    SetVisible(panels[kPanelSingleSelect], 0);
    SetChildrenHidden(panels[kPanelMultiSelect], 0);
    SetVisible(panels[kPanelMultiSelect], 1);
    for (size_t i = 0; i < k; ++i)
        SetVisible(Child(m_ui.Screens().MultiButtons()[i], 0), n < k && i >= n ? 1 : 0);
    int32_t offset = m_ui.Screens().MultiSelectOffset();
    // Keeps the scroll window inside the selection; for example, 20 units and 8 slots allow
    // offsets 0 to 12, so a stored 15 becomes 12. With no more units than slots the offset is
    // reset to 0.
    if (n > k)
        offset = std::max(0, std::min(offset, int32_t(n - k)));
    else
        offset = 0;
    m_ui.Screens().SetMultiSelectOffset(offset);
    // Every slot starts unassigned, so any slot the loop does not fill, including one without a
    // name text, is blanked by the second loop.
    m_slotUnits.assign(k, -1);
    size_t next = size_t(offset);
    for (size_t i = 0; i < k && next < n; ++i) {
        CGUIObject* slot = m_ui.Screens().MultiButtons()[i];
        CGUIObject* name = Child(slot, 2);
        // Skipping does not advance next, so the unit goes to the following slot instead of being
        // lost.
        if (!name) continue;  // a slot without a name takes no unit
        const SObjectView& o = selected[next++];
        m_slotUnits[i] = o.id;
        // A click on the slot's texts selects its unit alone (Shift: takes
        // it out).
        for (size_t c : {size_t(1), size_t(2)})
            if (CGUIObject* text = Child(slot, c)) {
                text->m_RowKind = kRowSelectionSlot;
                text->m_RowData = o.id;
            }
        // The name is fitted against the group number only when the unit has a group.
        SetLabel(name, FitSlotName(slot, name, o.name, o.group > 0));
        SetLabel(Child(slot, 1), o.group > 0 ? std::to_string(o.group) : std::string());
    }
    for (size_t i = 0; i < k; ++i)
        if (m_slotUnits[i] < 0)
            for (size_t c : {size_t(1), size_t(2)})
                if (CGUIObject* text = Child(m_ui.Screens().MultiButtons()[i], c)) {
                    SetLabel(text, "");
                    text->m_RowKind = 0;
                }
    return true;
}

void CHud::DrawSelectionSlots(CE3DSurface* canvas) {
    CWorld* world = m_ui.World();
    const CGUIObject* multi = m_ui.Screens().Panel(kPanelMultiSelect);
    // Nothing is drawn while the multi-select panel's children are hidden, which covers the
    // no-selection and single-builder cases.
    if (!world || (multi && multi->m_ChildrenHidden)) return;
    for (size_t i = 0; i < m_slotUnits.size() && i < m_ui.Screens().MultiButtons().size(); ++i) {
        const CGUIObject* slot = m_ui.Screens().MultiButtons()[i];
        SObjectView o;
        // Units that have left the world since the rebuild are skipped, leaving the slot's texts
        // but no icon or gauge.
        if (!slot || m_slotUnits[i] < 0 || !world->Query().Object(m_slotUnits[i], &o)) continue;
        if (CBitmapSurface* icon = Icon(o.tmpl))
            icon->BltTo(slot->m_ScreenX + 2, slot->m_ScreenY + 2, canvas);
        const CGUIObject* gauge = Child(slot, 3);
        const int32_t gx = gauge ? gauge->m_ScreenX : slot->m_ScreenX + 2;
        // Without a gauge child the bar sits 2 pixels in from the left and 5 pixels up from the
        // slot's bottom.
        const int32_t gy = gauge ? gauge->m_ScreenY : slot->m_ScreenY + slot->m_Size[1] - 5;
        // A slot 50 wide gives a bar 46 wide; the bar is never narrower than 6.
        const int32_t width = std::max(6, slot->m_Size[0] - 4);
        // The full-width bar is drawn first as a background, and the health bar is painted over
        // it.
        DrawSegmentBar(canvas, gx, gy, width, 3, 1.0f, 0, 128, 0);
        DrawHealthBar(canvas, gx, gy, width, 3, o.maxPower > 0.0f ? o.power / o.maxPower : 0.0f);
    }
}

void CHud::DrawHeldInfo(CE3DSurface* canvas, int32_t x, int32_t y) {
    CWorld* world = m_ui.World();
    // Nothing is drawn over the HUD itself, nor for a hidden object or an id the world no longer
    // knows.
    if (!world || IsMouseOverHUD()) return;
    canvas->ResetClip();
    SObjectView o;
    if (m_hoverObject < 0 || m_hiddenUnderMouse || !world->Query().Object(m_hoverObject, &o)) return;
    const float health = o.maxPower > 0.0f ? o.power / o.maxPower : 0.0f;
    // A name too long for its room pushes the read-outs after it right.
    int32_t shift = 0;
    if (m_SmallFont) {
        int32_t w = 0, h = 0;
        m_SmallFont->MeasureText(o.name, &w, &h);
        // The name starts at 13 and its first read-out at 110, with 8 pixels of margin; a name 100
        // wide gives a shift of 13 + 100 + 8 − 110 = 11.
        shift = std::max(0, 13 + w + 8 - 110);
    }
    auto pair = [&](int32_t at, float fraction) {
        DrawSegmentBar(canvas, x + shift + at, y + 5, 48, 3, 1.0f, 0, 128, 0);
        DrawHealthBar(canvas, x + shift + at, y + 5, 48, 3, fraction);
    };
    auto text = [&](const char* s, int32_t at) {
        if (!m_SmallFont || !canvas->Lock()) return;
        const uint32_t flags = SelectFont(canvas, false);
        // Only texts placed past 13 are shifted, so the name itself stays put while the read-outs
        // after it move right.
        canvas->DrawGlyphs(s, x + (at > 13 ? shift : 0) + at, y - 1, 0, 255, 0, true, false, 0, false);
        // Restores the text flags that SelectFont returned, so later text drawing on the canvas is
        // unaffected.
        canvas->m_textFlags = flags;
        canvas->Unlock();
    };
    if (o.Is(SObjectView::kUnit)) {
        // Production shows only for a builder that is currently building; the fraction is
        // otherwise 0 and the bar is left out.
        const float production = o.Is(SObjectView::kBuilder) && o.building ? o.buildFraction : 0.0f;
        const float cargo = o.maxHeld > 0.0f && o.held > 0.0f ? o.held / o.maxHeld : 0.0f;
        if (canvas->Lock()) {
            // The colour components are floats rounded to the nearest byte value for the swatch
            // left of the name.
            canvas->DrawFilledRect(x, y + 2, x + 10, y + 9, uint8_t(Round(o.colour[0])),
                                   uint8_t(Round(o.colour[1])), uint8_t(Round(o.colour[2])));
            canvas->Unlock();
        }
        pair(150, health);
        if (production > 0.0f) pair(265, production);
        if (cargo > 0.0f) pair(265, cargo);
        text(o.name, 13);
        text(m_ui.Screens().GetSystemText(245), 110);
        if (production > 0.0f) text(m_ui.Screens().GetSystemText(246), 215);
        if (cargo > 0.0f) text(m_ui.Screens().GetSystemText(247), 205);
        return;
    }
    // Objects that are not units show only a health bar, and only when they are grid members whose
    // power and maximum power both exceed 1.
    if (o.Is(SObjectView::kGridMember) && o.power > 1.0f && o.maxPower > 1.0f) {
        pair(150, health);
        text(o.name, -1);
        text(m_ui.Screens().GetSystemText(245), 110);
    }
}

// ---------------------------------------------------------------------------
// The build icons

bool CHud::Refused(const SBuildItemView& item) const {
    // Items flagged singlePlayerOnly are refused whenever the game type is non-zero; restricted
    // items are always refused.
    return item.restricted || (item.singlePlayerOnly && m_ui.GUIGame().GameType() != 0);
}

bool CHud::RefreshBuildIcons() {
    CWorld* world = m_ui.World();
    // Cleared first so that a missing or non-builder lead leaves an empty list, which
    // DrawBuildIcons reads as nothing to draw.
    m_buildItems.clear();
    SObjectView lead;
    if (!world || !world->Query().Object(m_ui.Mouse().LeadUnit(), &lead) || !lead.Is(SObjectView::kBuilder))
        return false;
    world->Query().BuildList(lead.id, m_buildItems);
    const int32_t c = int32_t(m_buildItems.size()), k = int32_t(m_ui.Screens().BuildIcons().size());
    int32_t offset = m_ui.Screens().BuildIconOffset();
    // Past the last page the offset steps back by a page less one.
    if (offset > c - k) offset -= std::max(k - 1, 1);
    if (offset < 0) offset = 0;
    m_ui.Screens().SetBuildIconOffset(offset);
    for (int32_t i = 0; i < k; ++i) {
        CGUIObject* icon = m_ui.Screens().BuildIcons()[size_t(i)];
        if (!icon) continue;
        CGUIObject* label = Child(icon, 2);
        const int32_t j = offset + i;
        // An icon past the end of the list gets its cover and no label.
        if (j >= c) {
            SetVisible(Child(icon, 0), 1);
            SetVisible(label, 0);
            SetHighlight(label, false);
            continue;
        }
        const SBuildItemView& item = m_buildItems[size_t(j)];
        // A refused item keeps its cover on; a non-refused item is uncovered.
        SetVisible(Child(icon, 0), Refused(item) ? 1 : 0);
        // Only internally built items that are not refused show a count label; the others leave
        // the picture uncovered with no count.
        if (Refused(item) || item.method != CWorldView::kBuildInternal) {
            SetVisible(label, 0);
            SetHighlight(label, false);
            continue;
        }
        SetVisible(label, 1);
        if (item.repeating > 0) {
            // A repeating order shows its count highlighted; the leading spaces are stripped again
            // before the count is drawn over the picture.
            SetLabel(label, "          " + std::to_string(item.repeating));
            SetHighlight(label, true);
        } else {
            // A plain queue shows its length, or an empty label when nothing is queued.
            SetLabel(label, item.queued > 0 ? std::to_string(item.queued) : std::string());
            SetHighlight(label, false);
        }
    }
    return true;
}

void CHud::DrawBuildIcons(CE3DSurface* canvas) {
    const CGUIObject* build = m_ui.Screens().Panel(kPanelBuild);
    if (m_buildItems.empty() || (build && build->m_ChildrenHidden)) return;
    // The counts follow the queue as it is made and used up.
    CWorld* world = m_ui.World();
    std::vector<SBuildItemView> now;
    if (world) world->Query().BuildList(m_ui.Mouse().LeadUnit(), now);
    // Only the queue and repeat counts decide a relabel; if the lead is gone, the list comes back
    // empty, the sizes differ, and the refresh empties m_buildItems.
    bool changed = now.size() != m_buildItems.size();
    for (size_t i = 0; !changed && i < now.size(); ++i)
        changed = now[i].queued != m_buildItems[i].queued || now[i].repeating != m_buildItems[i].repeating;
    if (changed) {
        RefreshBuildIcons();
    } else {
        // With the same counts the fresh list is adopted as it stands, so progress and cost are
        // current without touching the labels.
        m_buildItems = now;
    }
    const int32_t k = int32_t(m_ui.Screens().BuildIcons().size());
    for (int32_t i = 0; i < k; ++i) {
        const CGUIObject* icon = m_ui.Screens().BuildIcons()[size_t(i)];
        // The offset is never negative after RefreshBuildIcons, so the cast to size_t cannot wrap.
        const size_t j = size_t(m_ui.Screens().BuildIconOffset() + i);
        if (!icon || j >= m_buildItems.size()) continue;
        const SBuildItemView& item = m_buildItems[j];
        // Refused items get no picture, count, cost or progress, leaving only their cover.
        if (Refused(item)) continue;
        const CGUIObject* picture = Child(icon, 1);
        const int32_t px = picture ? picture->m_ScreenX : icon->m_ScreenX + 2;
        const int32_t py = picture ? picture->m_ScreenY : icon->m_ScreenY + 2;
        if (CBitmapSurface* bitmap = Icon(CWorldView::ObjectTemplate(item.tmpl)))
            bitmap->BltTo(px, py, canvas);
        // The queue's count over the picture at its top right, in the
        // label's colour on a dark edge: readable whatever the picture.
        const CGUIObject* label = Child(icon, 2);
        std::string count =
            label && label->m_Visible && label->HasText() ? label->m_TextLines[0].GetText() : "";
        // If the text is all spaces, find_first_not_of gives npos, min caps it at the size, and
        // everything is erased; "          3" becomes "3".
        count.erase(0, std::min(count.size(), count.find_first_not_of(' ')));
        if (!count.empty() && m_SmallFont && canvas->Lock()) {
            canvas->ResetClip();
            const uint32_t flags = SetFontMode(canvas, false, 2);
            const int32_t rx = icon->m_ScreenX + icon->m_Size[0] - 3, ty = icon->m_ScreenY + 2;
            // Four black copies, one pixel left, right, up and down, form the dark edge before the
            // coloured copy.
            for (const int32_t d : {-1, 1})
                for (const bool across : {true, false})
                    canvas->DrawGlyphs(count.c_str(), rx + (across ? d : 0), ty + (across ? 0 : d), 0, 0, 0,
                                       true, false, 0, false);
            // The label cannot be null here, because a non-empty count was read from it; its
            // colour is unpacked with the lowest byte as red.
            const uint32_t c = label->m_Color1;
            canvas->DrawGlyphs(count.c_str(), rx, ty, uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF),
                               uint8_t((c >> 16) & 0xFF), true, false, 0, false);
            canvas->m_textFlags = flags;
            canvas->Unlock();
        }
        // The cost under the picture.
        if (m_SmallFont && canvas->Lock()) {
            canvas->ResetClip();
            const uint32_t flags = SetFontMode(canvas, false, 1);
            const std::string cost = std::to_string(Round(item.cost));
            // Drawn at the icon's horizontal middle, one pixel below its bottom edge.
            canvas->DrawGlyphs(cost.c_str(), icon->m_ScreenX + icon->m_Size[0] / 2,
                               icon->m_ScreenY + icon->m_Size[1] + 1, 255, 220, 120, true, false, 0, false);
            canvas->m_textFlags = flags;
            canvas->Unlock();
        }
        if (item.inProduction) DrawBuildProgress(canvas, icon, item.progress);
    }
}

// A trail of green pixels round a 36-pixel square clockwise (right, down,
// left, up) from its top-left corner, 2 pixels a step and 18 steps a side,
// 80 steps for the whole production; steps 8 to 10 of each side add the
// pixels inside beside the trail, a mark at the side's middle. The square
// stands centred across the icon (its left corner 21 pixels in on an icon
// 78 wide).
void CHud::DrawBuildProgress(CE3DSurface* canvas, const CGUIObject* icon, float fraction) {
    // A fraction of 0.5 gives 40 steps: steps 0 to 17 run along the top, 18 to 35 down the right,
    // and 36 to 39 start along the bottom.
    const int32_t steps = std::clamp(Round(80.0f * fraction), 0, 80);
    if (steps == 0 || !canvas->Lock()) return;
    canvas->ResetClip();
    static const int32_t kWay[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // The inside of the square from each side.
    static const int32_t kInside[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    int32_t x = icon->m_ScreenX + (icon->m_Size[0] - 36) / 2, y = icon->m_ScreenY;
    for (int32_t s = 0; s < steps; ++s) {
        // Four sides of 18 steps take 72, so steps 72 to 79 land on side 0 again and retrace part
        // of the top.
        const int32_t side = (s / 18) % 4, along = s % 18 + 1;
        // Each step moves before plotting, so the first pixel lies 2 to the right of the corner.
        x += 2 * kWay[side][0];
        y += 2 * kWay[side][1];
        canvas->PutPixel(x, y, 0, 255, 0);
        if (along >= 8 && along <= 10)
            for (int32_t k = 1; k <= 2; ++k)
                canvas->PutPixel(x + k * kInside[side][0], y + k * kInside[side][1], 0, 255, 0);
    }
    canvas->Unlock();
}

const CUnitTemplate* CHud::GetBuildIconItemAtMouse() const {
    for (size_t i = 0; i < m_ui.Screens().BuildIcons().size(); ++i) {
        const CGUIObject* icon = m_ui.Screens().BuildIcons()[i];
        // Returns the first icon under the mouse; an icon past the end of the list yields null.
        if (!icon || !IsMouseOverPanel(icon)) continue;
        const int32_t j = m_ui.Screens().BuildIconOffset() + int32_t(i);
        if (j >= 0 && j < int32_t(m_buildItems.size())) return m_buildItems[size_t(j)].tmpl;
    }
    return nullptr;
}

bool CHud::LeadIsOwn() const {
    SObjectView lead;
    return m_ui.World() && m_ui.World()->Query().Object(m_ui.Mouse().LeadUnit(), &lead) &&
           lead.Is(SObjectView::kLocal);
}

void CHud::OnBuildIconPressed() {
    CWorld* world = m_ui.World();
    const CUnitTemplate* item = GetBuildIconItemAtMouse();
    if (!world || !item || m_buildItems.empty() || !LeadIsOwn()) return;
    const SBuildItemView* entry = nullptr;
    for (const SBuildItemView& e : m_buildItems)
        if (e.tmpl == item) entry = &e;
    if (!entry || Refused(*entry)) return;
    m_ui.Fields().m_ForcedAction = 0;
    const bool shift = m_ui.Mouse().MouseState().shift != 0;
    // Shift queues m_BuildOrderDuplication orders when it is positive; otherwise one order is
    // queued.
    const int32_t batch = shift && m_BuildOrderDuplication > 0 ? m_BuildOrderDuplication : 1;
    CWorldCommands& commands = world->Commands();
    CTessarakObjectTemplate* product = const_cast<CTessarakObjectTemplate*>(CWorldView::ObjectTemplate(item));
    // A repeating item is cancelled rather than queued again; an internally built item is queued;
    // any other method starts placement of the item on the map.
    if (entry->repeating > 0) {
        // With Shift, G_BuildOrderDuplication of them (none at 0).
        const int32_t cancel = shift ? m_BuildOrderDuplication : 1;
        if (cancel > 0) commands.CancelProduce(m_ui.Mouse().LeadUnit(), product, cancel, true);
    } else if (entry->method == CWorldView::kBuildInternal) {
        for (int32_t i = 0; i < batch; ++i)
            commands.Produce(m_ui.Mouse().LeadUnit(), product, 0, kCommandQueue);
    } else {
        m_ui.Mouse().SetPlaceTemplate(item);
        // Placement returns before the selection is marked changed, since no order has been given
        // yet.
        m_ui.Screens().SetMode(1);
        return;
    }
    m_ui.Fields().m_SelectionChanged = 1;
}

bool CHud::BuildPanelRightPress(bool shift, bool* refused, bool* queued) {
    *refused = false;
    if (queued) *queued = false;
    CWorld* world = m_ui.World();
    SObjectView lead;
    if (!world || !world->Query().Object(m_ui.Mouse().LeadUnit(), &lead) || !lead.Is(SObjectView::kBuilder))
        return false;
    // Another player's builder shows its items and takes no order: the
    // press is the panel's all the same (the map behind gets none).
    if (!lead.Is(SObjectView::kLocal)) return GetBuildIconItemAtMouse() != nullptr;
    const CUnitTemplate* item = GetBuildIconItemAtMouse();
    int32_t count = 0;
    std::vector<SBuildItemView> list;
    world->Query().BuildList(lead.id, list);
    const SBuildItemView* entry = nullptr;
    for (const SBuildItemView& e : list) {
        // The count adds the sites of every item in the list but the queue of the pressed item
        // only; so a site anywhere, or a queue on this item, turns the press into a cancel.
        count += e.sites;
        if (e.tmpl == item) {
            entry = &e;
            count += e.queued;
        }
    }
    const int32_t batch = shift && m_BuildOrderDuplication > 0 ? m_BuildOrderDuplication : 1;
    // Cancels batch orders of the item under the mouse when there is anything to cancel.
    if (count > 0 && item) {
        world->Commands().CancelProduce(lead.id, CWorldView::ObjectTemplate(item), batch, false);
        m_ui.Fields().m_SelectionChanged = 1;
        return true;
    }
    if (count == 0 && entry && entry->method == CWorldView::kBuildInternal) {
        // A restricted item takes the press and queues nothing; one kept to
        // single-player games refuses it.
        if (Refused(*entry)) {
            *refused = !entry->restricted;
            return true;
        }
        CTessarakObjectTemplate* product =
            const_cast<CTessarakObjectTemplate*>(CWorldView::ObjectTemplate(item));
        for (int32_t i = 0; i < batch; ++i) world->Commands().Produce(lead.id, product, 1, kCommandQueue);
        m_ui.Fields().m_SelectionChanged = 1;
        if (queued) *queued = true;
        return true;
    }
    // A press with nothing to cancel and nothing queued still marks the selection changed, but
    // reports that the panel did not take it.
    if (count == 0) m_ui.Fields().m_SelectionChanged = 1;
    return false;
}

// ---------------------------------------------------------------------------
// The footprint of a placement

bool CHud::DrawPlacementFootprint(CE3DSurface* canvas, const CTessarakObjectTemplate* item, float x, float z,
                                  uint8_t r, uint8_t g, uint8_t b, bool check) {
    CWorld* world = m_ui.World();
    if (!item || !world) return false;
    // The negated test also rejects a NaN footprint.
    const float radius = world->Query().FootprintOf(item);
    if (!(radius > 0.0f)) return false;
    // Without check the site always counts as free and the outline takes the given colour.
    const bool blocked = check && world->Query().SiteBlocked(m_ui.Mouse().LeadUnit(), item, x, z);
    // The corners are given for the ground plane at height 0; for example, x 10, z 5 and radius 2
    // give (8,3), (12,3), (12,7) and (8,7).
    const float corners[4][2] = {{x - radius, z - radius},
                                 {x + radius, z - radius},
                                 {x + radius, z + radius},
                                 {x - radius, z + radius}};
    int32_t p[4][2];
    for (int i = 0; i < 4; ++i)
        if (!Project(corners[i][0], 0.0f, corners[i][1], p[i])) return blocked;
    // A null canvas still gets the blocked test, so the function can be used for the check alone.
    if (canvas && canvas->Lock()) {
        canvas->ResetClip();
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            if (blocked)
                canvas->DrawLine(p[i][0], p[i][1], p[j][0], p[j][1], 255, 0, 0);
            else
                canvas->DrawLine(p[i][0], p[i][1], p[j][0], p[j][1], r, g, b);
        }
        canvas->Unlock();
    }
    return blocked;
}
