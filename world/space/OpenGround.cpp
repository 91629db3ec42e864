#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>

#include "world/space/OpenGround.h"
#include "world/space/PathGrid.h"

namespace {

// The clearances kept, and the labellings with a rectangle taken (those
// the build cursor asks about).
constexpr size_t kKeptGrounds = 8;
constexpr size_t kKeptLabels = 8;

// Labels made since a stretch's whole labelling, beyond its stretches then,
// before it is labelled whole again (the joined labels stay in the table).
constexpr size_t kMaxNewLabels = 4096;

// The cells round a cell, the eight that touch it.
constexpr int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The stretch a label belongs to (halving the way to it as it goes).
int32_t StretchOf(std::vector<int32_t>& parent, int32_t label) {
    while (parent[size_t(label)] != label) {
        parent[size_t(label)] = parent[size_t(parent[size_t(label)])];
        label = parent[size_t(label)];
    }
    return label;
}

// The stretches of the cells with room, each joined to the eight around
// it, labelled in the order of their first cell row by row; the cells of
// each counted into sizes (when given). The open ground is the largest (the
// first of two alike).
template <class FHasRoom>
int32_t LabelStretches(int w, int h, FHasRoom hasRoom, std::vector<int32_t>& label,
                       std::vector<int32_t>* sizes) {
    label.assign(size_t(w) * size_t(h), -1);
    if (sizes) sizes->clear();
    std::vector<uint32_t> queue;
    int32_t next = 0, open = -1;
    size_t largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (label[i] >= 0 || !hasRoom(x, y)) continue;
            const int32_t id = next++;
            queue.clear();
            queue.push_back(uint32_t(i));
            label[i] = id;
            for (size_t at = 0; at < queue.size(); ++at) {
                const int qx = int(queue[at] % uint32_t(w)), qy = int(queue[at] / uint32_t(w));
                for (const auto& d : kAround) {
                    const int nx = qx + d[0], ny = qy + d[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !hasRoom(nx, ny)) continue;
                    const size_t n = size_t(ny) * size_t(w) + size_t(nx);
                    if (label[n] >= 0) continue;
                    label[n] = id;
                    queue.push_back(uint32_t(n));
                }
            }
            if (sizes) sizes->push_back(int32_t(queue.size()));
            if (queue.size() > largest) {
                largest = queue.size();
                open = id;
            }
        }
    return open;
}

bool InTaken(const SCellRect& r, int clearance, int cx, int cy) {
    return cx >= r.x0 - clearance && cx <= r.x1 - 1 + clearance && cy >= r.y0 - clearance &&
           cy <= r.y1 - 1 + clearance;
}

}  // namespace

// The room of every cell: its chessboard distance to the nearest taken cell
// (a cell within kEdge of the grid's edge counts as taken), less one. Two
// passes, each over the neighbours already done.
void COpenGround::MakeRoom(const CPathGrid& grid) {
    Know(grid);
    if (m_roomMade && m_roomChanges == grid.FreeChanges()) return;
    m_roomMade = true;
    m_roomChanges = grid.FreeChanges();
    const int w = m_width, h = m_height;
    m_room.assign(size_t(w) * size_t(h), 0);
    constexpr uint16_t kFar = 0xFFFF;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool taken =
                x < kEdge || y < kEdge || x >= w - kEdge || y >= h - kEdge || !grid.IsFree(x, y);
            m_room[size_t(y) * size_t(w) + size_t(x)] = taken ? 0 : kFar;
        }
    auto at = [&](int x, int y) -> uint16_t& { return m_room[size_t(y) * size_t(w) + size_t(x)]; };
    for (int y = kEdge; y < h - kEdge; ++y)
        for (int x = kEdge; x < w - kEdge; ++x) {
            uint16_t& d = at(x, y);
            if (!d) continue;
            d = uint16_t(std::min<int>(
                d, std::min({at(x - 1, y), at(x - 1, y - 1), at(x, y - 1), at(x + 1, y - 1)}) + 1));
        }
    for (int y = h - kEdge - 1; y >= kEdge; --y)
        for (int x = w - kEdge - 1; x >= kEdge; --x) {
            uint16_t& d = at(x, y);
            if (!d) continue;
            d = uint16_t(std::min<int>(
                d, std::min({at(x + 1, y), at(x + 1, y + 1), at(x, y + 1), at(x - 1, y + 1)}) + 1));
        }
}

// Another grid, or one sized again: nothing kept holds for it.
void COpenGround::Know(const CPathGrid& grid) {
    if (m_grid == &grid && m_width == grid.Width() && m_height == grid.Height()) return;
    m_grid = &grid;
    m_width = grid.Width();
    m_height = grid.Height();
    m_roomMade = false;
    m_grounds.clear();
    m_labels.clear();
}

int COpenGround::Room(const CPathGrid& grid, int cx, int cy) {
    MakeRoom(grid);
    if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) return -1;
    return int(m_room[size_t(cy) * size_t(m_width) + size_t(cx)]) - 1;
}

bool COpenGround::HasRoom(const SGround& g, int cx, int cy, const SCellRect* taken) const {
    if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) return false;
    if (g.label[size_t(cy) * size_t(m_width) + size_t(cx)] < 0) return false;
    return !taken || !InTaken(*taken, g.clearance, cx, cy);
}

COpenGround::SGround& COpenGround::Ground(const CPathGrid& grid, int clearance) {
    Know(grid);
    ++m_uses;
    SGround* g = nullptr;
    for (SGround& k : m_grounds)
        if (k.clearance == clearance) g = &k;
    if (!g) {
        if (m_grounds.size() >= kKeptGrounds)
            m_grounds.erase(
                std::min_element(m_grounds.begin(), m_grounds.end(),
                                 [](const SGround& a, const SGround& b) { return a.used < b.used; }));
        g = &m_grounds.emplace_back();
        g->clearance = clearance;
        LabelWhole(grid, *g);
    } else if (g->freeChanges != grid.FreeChanges()) {
        if (m_whole || !grid.ChangesSince(g->freeChanges, m_changes))
            LabelWhole(grid, *g);
        else
            Mend(grid, *g);
    }
    g->used = m_uses;
    return *g;
}

void COpenGround::LabelWhole(const CPathGrid& grid, SGround& g) {
    MakeRoom(grid);
    const int r = g.clearance, w = m_width;
    g.freeChanges = grid.FreeChanges();
    g.open = LabelStretches(
        m_width, m_height,
        [&](int x, int y) { return int(m_room[size_t(y) * size_t(w) + size_t(x)]) - 1 >= r; }, g.label,
        &g.size);
    g.parent.resize(g.size.size());
    for (size_t i = 0; i < g.parent.size(); ++i) g.parent[i] = int32_t(i);
}

// The cells within the clearance of each change are asked again whether
// they have room (a free square round them, off the edge, as the room
// says): those that lost it leave their stretches, which may fall apart;
// those that gained it join the stretches round them.
void COpenGround::Mend(const CPathGrid& grid, SGround& g) {
    const int r = g.clearance, w = m_width, h = m_height;
    g.freeChanges = grid.FreeChanges();
    if (g.parent.size() > g.size.size() + kMaxNewLabels) {
        LabelWhole(grid, g);
        return;
    }
    auto hasRoomNow = [&](int x, int y) {
        return x - r >= kEdge && y - r >= kEdge && x + r < w - kEdge && y + r < h - kEdge &&
               grid.IsSquareFree(r, x, y);
    };
    // A cell that gains room is held at -2 until the losses are done.
    constexpr int32_t kGaining = -2;
    m_lost.clear();
    m_gained.clear();
    for (const SCellRect& c : m_changes) {
        const int x0 = std::max(c.x0 - r, 0), y0 = std::max(c.y0 - r, 0);
        const int x1 = std::min(c.x1 + r, w), y1 = std::min(c.y1 + r, h);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t i = uint32_t(y) * uint32_t(w) + uint32_t(x);
                int32_t& l = g.label[i];
                if (l == kGaining) continue;
                const bool room = hasRoomNow(x, y);
                if (l >= 0 && !room) {
                    --g.size[size_t(StretchOf(g.parent, l))];
                    l = -1;
                    m_lost.push_back(i);
                } else if (l < 0 && room) {
                    l = kGaining;
                    m_gained.push_back(i);
                }
            }
    }
    // The stretches that lost cells, each with the cells with room round
    // them (in the order found), searched from those.
    if (!m_lost.empty()) {
        if (m_seen.size() != g.label.size()) {
            m_seen.assign(g.label.size(), 0);
            m_seenBy.assign(g.label.size(), -1);
            m_search = 0;
        }
        if (++m_search == 0) {
            std::fill(m_seen.begin(), m_seen.end(), 0);
            m_search = 1;
        }
        std::vector<std::pair<int32_t, std::vector<uint32_t>>> round;
        for (const uint32_t i : m_lost) {
            const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
            for (const auto& d : kAround) {
                const int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const uint32_t n = uint32_t(ny) * uint32_t(w) + uint32_t(nx);
                if (g.label[n] < 0 || m_seen[n] == m_search) continue;
                m_seen[n] = m_search;
                const int32_t stretch = StretchOf(g.parent, g.label[n]);
                auto it = std::find_if(round.begin(), round.end(),
                                       [&](const auto& s) { return s.first == stretch; });
                if (it == round.end()) it = round.insert(round.end(), {stretch, {}});
                it->second.push_back(n);
            }
        }
        for (const auto& s : round)
            if (s.second.size() > 1) CutOff(g, s.first, s.second);
    }
    // The cells that gained room, joining what they touch.
    for (const uint32_t i : m_gained) {
        const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
        int32_t at = -1;
        for (const auto& d : kAround) {
            const int nx = x + d[0], ny = y + d[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int32_t l = g.label[size_t(ny) * size_t(w) + size_t(nx)];
            if (l < 0) continue;
            int32_t s = StretchOf(g.parent, l);
            if (at < 0 || s == at) {
                at = s;
                continue;
            }
            // The larger takes the smaller in (the first of two alike).
            if (g.size[size_t(s)] > g.size[size_t(at)]) std::swap(s, at);
            g.parent[size_t(s)] = at;
            g.size[size_t(at)] += g.size[size_t(s)];
            g.size[size_t(s)] = 0;
        }
        if (at < 0) {
            at = int32_t(g.parent.size());
            g.parent.push_back(at);
            g.size.push_back(0);
        }
        g.label[i] = at;
        ++g.size[size_t(at)];
    }
    ChooseOpen(g);
}

// Whether the stretch still holds together without the cells it lost: a
// search from each cell round them, a cell each in turn; searches that meet
// go on as one, and one that ends found a stretch of its own, labelled
// anew. The last search left keeps the stretch's label.
void COpenGround::CutOff(SGround& g, int32_t stretch, const std::vector<uint32_t>& seeds) {
    struct SSearch {
        std::vector<uint32_t> found, next;  // cells searched from; cells still to search from
        size_t joined;                      // the search it went on as (its own while alive)
        bool ended = false;
    };
    const int w = m_width, h = m_height;
    if (++m_search == 0) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_search = 1;
    }
    std::vector<SSearch> searches(seeds.size());
    for (size_t k = 0; k < seeds.size(); ++k) {
        searches[k].next.push_back(seeds[k]);
        searches[k].joined = k;
        m_seen[seeds[k]] = m_search;
        m_seenBy[seeds[k]] = int32_t(k);
    }
    auto searchOf = [&](size_t k) {
        while (searches[k].joined != k) k = searches[k].joined;
        return k;
    };
    size_t alive = searches.size();
    while (alive > 1)
        for (size_t k = 0; k < searches.size() && alive > 1; ++k) {
            SSearch& s = searches[k];
            if (s.joined != k || s.ended) continue;
            const uint32_t i = s.next.back();
            s.next.pop_back();
            s.found.push_back(i);
            const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
            for (const auto& d : kAround) {
                const int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const uint32_t n = uint32_t(ny) * uint32_t(w) + uint32_t(nx);
                if (g.label[n] < 0) continue;
                if (m_seen[n] != m_search) {
                    m_seen[n] = m_search;
                    m_seenBy[n] = int32_t(k);
                    s.next.push_back(n);
                    continue;
                }
                const size_t t = searchOf(size_t(m_seenBy[n]));
                if (t == k) continue;
                // They meet: k goes on as both (the larger's cells kept in place).
                SSearch& o = searches[t];
                if (o.found.size() + o.next.size() > s.found.size() + s.next.size()) {
                    std::swap(o.found, s.found);
                    std::swap(o.next, s.next);
                }
                s.found.insert(s.found.end(), o.found.begin(), o.found.end());
                s.next.insert(s.next.end(), o.next.begin(), o.next.end());
                o.found.clear();
                o.next.clear();
                o.found.shrink_to_fit();
                o.next.shrink_to_fit();
                o.joined = k;
                --alive;
            }
            if (s.next.empty() && alive > 1) {
                // Nothing more to search: the cells found are a stretch.
                s.ended = true;
                --alive;
                const int32_t id = int32_t(g.parent.size());
                g.parent.push_back(id);
                g.size.push_back(int32_t(s.found.size()));
                g.size[size_t(stretch)] -= int32_t(s.found.size());
                for (const uint32_t c : s.found) g.label[c] = id;
            }
        }
}

// The open ground: the largest stretch; of two alike, the one whose first
// cell row by row comes first (as the whole labelling orders them).
void COpenGround::ChooseOpen(SGround& g) {
    int32_t open = -1, largest = 0;
    bool alike = false;
    for (size_t i = 0; i < g.parent.size(); ++i) {
        if (g.parent[i] != int32_t(i) || g.size[i] <= 0 || g.size[i] < largest) continue;
        alike = g.size[i] == largest;
        if (!alike) {
            largest = g.size[i];
            open = int32_t(i);
        }
    }
    if (alike) {
        // Alike in size (hardly ever): the first cell of them row by row.
        for (size_t c = 0; c < g.label.size(); ++c)
            if (g.label[c] >= 0) {
                const int32_t s = StretchOf(g.parent, g.label[c]);
                if (g.size[size_t(s)] == largest) {
                    open = s;
                    break;
                }
            }
    }
    g.open = open;
}

const COpenGround::SLabels& COpenGround::Labels(const CPathGrid& grid, int clearance,
                                                const SCellRect& taken) {
    const SGround& g = Ground(grid, clearance);
    for (SLabels& l : m_labels)
        if (l.clearance == clearance && l.taken == taken && l.freeChanges == grid.FreeChanges()) {
            l.used = m_uses;
            return l;
        }
    if (m_labels.size() >= kKeptLabels)
        m_labels.erase(std::min_element(m_labels.begin(), m_labels.end(),
                                        [](const SLabels& a, const SLabels& b) { return a.used < b.used; }));
    SLabels& l = m_labels.emplace_back();
    l.clearance = clearance;
    l.taken = taken;
    l.freeChanges = grid.FreeChanges();
    l.used = m_uses;
    l.open = LabelStretches(
        m_width, m_height, [&](int x, int y) { return HasRoom(g, x, y, &taken); }, l.label, nullptr);
    return l;
}

bool COpenGround::Open(const CPathGrid& grid, int clearance, int cx, int cy, const SCellRect* taken) {
    if (taken) {
        const SLabels& l = Labels(grid, clearance, *taken);
        if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) return false;
        const int32_t id = l.label[size_t(cy) * size_t(m_width) + size_t(cx)];
        return id >= 0 && id == l.open;
    }
    SGround& g = Ground(grid, clearance);
    if (cx < 0 || cy < 0 || cx >= m_width || cy >= m_height) return false;
    const int32_t id = g.label[size_t(cy) * size_t(m_width) + size_t(cx)];
    return id >= 0 && StretchOf(g.parent, id) == g.open;
}

bool COpenGround::OpenFrom(const CPathGrid& grid, int clearance, int cx, int cy, const SCellRect* taken,
                           int reach) {
    const SGround& g = Ground(grid, clearance);
    if (!HasRoom(g, cx, cy, taken)) {
        // The nearest cell with room, ring by ring, on each ring the cells
        // across from it first (the way search's order).
        bool found = false;
        for (int ring = 1; ring <= reach && !found; ++ring)
            for (int k = 0; k <= 2 * ring && !found; ++k) {
                const int i = (k & 1) ? -(k + 1) / 2 : k / 2;
                const int cells[4][2] = {
                    {cx + i, cy - ring}, {cx + i, cy + ring}, {cx - ring, cy + i}, {cx + ring, cy + i}};
                for (const auto& c : cells)
                    if (HasRoom(g, c[0], c[1], taken)) {
                        cx = c[0];
                        cy = c[1];
                        found = true;
                        break;
                    }
            }
        if (!found) return false;
    }
    return Open(grid, clearance, cx, cy, taken);
}
