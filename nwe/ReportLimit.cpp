/*
 * Limits engine reports to one line per kind each second: Take lets a line go and counts the ones
 * it holds back, and SayHeld hands out counts left unsaid for a second. Both share one table
 * guarded by a mutex.
 */
#include "nwe/ReportLimit.h"

#include <vector>

namespace {
constexpr double kReportPeriod = 1.0;
}  // namespace

bool NWEReportLimit::Take(EKind kind, double now, const char* text, uint32_t* held) {
    std::lock_guard<std::mutex> l(m_lock);
    SKind& k = m_kinds[kind];
    k.text = text;
    // For example, a kind that last went at 5.0 is held at 5.4 and goes again at 6.0 with its
    // count.
    if (now - k.last < kReportPeriod) {
        ++k.held;
        return false;
    }
    *held = k.held;
    k.held = 0;
    k.last = now;
    return true;
}

void NWEReportLimit::SayHeld(double now, const std::function<void(const char*, uint32_t)>& say) {
    std::vector<std::pair<const char*, uint32_t>> due;
    {
        std::lock_guard<std::mutex> l(m_lock);
        for (SKind& k : m_kinds) {
            if (k.held == 0 || now - k.last < kReportPeriod) continue;
            due.emplace_back(k.text, k.held);
            k.held = 0;
            k.last = now;  // the count is the kind's line of this second
        }
    }
    // `say` runs after the lock is released, so it can call Take without deadlocking.
    for (const auto& d : due) say(d.first, d.second);
}
