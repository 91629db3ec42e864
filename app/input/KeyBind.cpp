/*
 * Implements the binding table and its dispatch: a command line per modifier group, event and key
 * code, filled by SetBinding and cleared by InitBindingTables. KeyDown and KeyUp update the
 * modifier flags, run the current group's lines and then the override group's, record the key's
 * value and times, and raise Change. ProcessHeldKeys, called once per frame, runs the Continuous
 * lines and catches up on Repeat lines from each key's repeat time. Time comes from the now hook
 * in units of countsPerSecond, and every line goes to the run hook.
 */
#include "app/input/KeyBind.h"

#include <strings.h>

#include <cstdio>
#include <utility>

int KeyEventFromName(const char* name) {
    static const char* const kNames[kKeyEventCount] = {"Down",   "Up",     "Continuous",
                                                       "Change", "Repeat", "DBLCLK"};
    if (!name) return -1;
    for (int i = 0; i < kKeyEventCount; ++i)
        if (strcasecmp(name, kNames[i]) == 0) return i;
    return -1;
}

// The three-modifier case is tested first, then the pairs, then the single keys. Override is
// chosen only when no modifier is set, so control, alt and override together give CONTROL_ALT.
int BindGroupFromModifiers(bool control, bool shift, bool alt, bool override) {
    if (control && shift && alt) return BINDGROUP_CONTROL_SHIFT_ALT;
    if (control && alt) return BINDGROUP_CONTROL_ALT;
    if (shift && alt) return BINDGROUP_SHIFT_ALT;
    if (control && shift) return BINDGROUP_CONTROL_SHIFT;
    if (control) return BINDGROUP_CONTROL;
    if (shift) return BINDGROUP_SHIFT;
    if (alt) return BINDGROUP_ALT;
    if (override) return BINDGROUP_OVERRIDE;
    return BINDGROUP_NONE;
}

CKeyBindings::CKeyBindings(SHooks hooks) : m_hooks(std::move(hooks)) {
    for (int i = 0; i < kKeyCodeCount; ++i) {
        m_value[i] = 0.0f;
        m_repeatTime[i] = kKeyRepeatNever;
        m_lastRelease[i] = 0;
    }
}

void CKeyBindings::InitBindingTables() {
    for (auto& group : m_table)
        for (auto& event : group)
            for (std::string& line : event) line.clear();
}

bool CKeyBindings::SetBinding(int group, int event, int code, const char* line) {
    if (group < 0 || group >= kBindGroupCount || event < 0 || event >= kKeyEventCount) return false;
    // Code 0 is refused here, though Binding accepts it, so code 0 never has a line.
    if (code < 1 || code >= kKeyCodeCount) return false;
    m_table[group][event][code] = line ? line : "";
    return true;
}

const std::string& CKeyBindings::Binding(int group, int event, int code) const {
    static const std::string kEmpty;
    if (group < 0 || group >= kBindGroupCount || event < 0 || event >= kKeyEventCount || !InRange(code))
        return kEmpty;
    return m_table[group][event][code];
}

int CKeyBindings::CurrentGroup() const {
    return BindGroupFromModifiers(m_control, m_shift, m_alt, false);
}

void CKeyBindings::RunLine(int group, int event, int code) {
    // A copy: the line may rebind its own key (a context file) while it runs.
    std::string line = m_table[group][event][code];
    if (!line.empty() && m_hooks.run) m_hooks.run(line.c_str());
}

void CKeyBindings::RunEvent(int event, int code) {
    RunLine(CurrentGroup(), event, code);
    RunLine(BINDGROUP_OVERRIDE, event, code);
}

// The held keys get the old group's Up lines before the flag changes and the new group's Down
// lines after it. Swapping the steps would run both under the same group.
void CKeyBindings::SetModifier(bool& flag, bool value) {
    FireBindingUp();
    flag = value;
    FireBindingDown();
}

void CKeyBindings::KeyDown(int code) {
    if (!InRange(code)) return;
    // A left modifier always goes through SetModifier. A right one does so only when the flag is
    // clear, so pressing it while the left key is held does not refire the held keys.
    if (code == kKeyLShift || (code == kKeyRShift && !m_shift)) SetModifier(m_shift, true);
    if (code == kKeyLControl || (code == kKeyRControl && !m_control)) SetModifier(m_control, true);
    if (code == kKeyLAlt || (code == kKeyRAlt && !m_alt)) SetModifier(m_alt, true);

    RunLine(CurrentGroup(), KEYEVENT_DOWN, code);
    // Down and Repeat both run on the press, so a Repeat binding fires at once and then again from
    // the repeat time.
    RunLine(CurrentGroup(), KEYEVENT_REPEAT, code);
    RunLine(BINDGROUP_OVERRIDE, KEYEVENT_DOWN, code);
    RunLine(BINDGROUP_OVERRIDE, KEYEVENT_REPEAT, code);

    // The first repeat is due m_repeatDelay later: 0.25 s at 1193182 counts per second gives
    // 298295 counts after now (truncated).
    m_repeatTime[code] = m_hooks.now() + static_cast<uint64_t>(m_repeatDelay * m_hooks.countsPerSecond);
    m_value[code] = 1.0f;
    Change(code);
}

void CKeyBindings::KeyUp(int code) {
    if (!InRange(code)) return;
    // Releasing one shift key clears shift even while the other is held;
    // control and alt stay set until both keys are up.
    if ((code == kKeyLShift || code == kKeyRShift) && m_shift) SetModifier(m_shift, false);
    if (m_control && ((code == kKeyLControl && m_value[kKeyRControl] == 0.0f) ||
                      (code == kKeyRControl && m_value[kKeyLControl] == 0.0f)))
        SetModifier(m_control, false);
    if (m_alt &&
        ((code == kKeyLAlt && m_value[kKeyRAlt] == 0.0f) || (code == kKeyRAlt && m_value[kKeyLAlt] == 0.0f)))
        SetModifier(m_alt, false);

    RunEvent(KEYEVENT_UP, code);
    uint64_t now = m_hooks.now();
    // A last release of 0 means the key was never released, so a first release never counts as a
    // double click. The release time is stored only after this check.
    if (now - m_lastRelease[code] < static_cast<uint64_t>(m_doubleClickTime * m_hooks.countsPerSecond) &&
        m_lastRelease[code] != 0)
        RunEvent(KEYEVENT_DBLCLK, code);
    m_lastRelease[code] = now;
    m_value[code] = 0.0f;
    Change(code);
}

void CKeyBindings::Change(int code) {
    if (!InRange(code)) return;
    RunEvent(KEYEVENT_CHANGE, code);
    // Keys that have never been pressed still hold kKeyRepeatNever, so they print nothing.
    if (m_showKeys && m_repeatTime[code] != kKeyRepeatNever && m_hooks.print) {
        char line[96];
        std::snprintf(line, sizeof line, "Key Change (%d): %s", code, KeyNameFromCode(code).c_str());
        m_hooks.print(line);
    }
}

void CKeyBindings::FireBindingDown() {
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (m_value[code] == 0.0f) continue;
        RunLine(CurrentGroup(), KEYEVENT_DOWN, code);
        Change(code);
    }
}

void CKeyBindings::FireBindingUp() {
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (m_value[code] == 0.0f) continue;
        RunLine(CurrentGroup(), KEYEVENT_UP, code);
        Change(code);
    }
}

void CKeyBindings::ProcessHeldKeys(bool focus) {
    // 30 repeats a second at 1193182 counts gives 39772 counts. The interval is clamped to at
    // least one count so the catch-up loop always advances.
    uint64_t interval = static_cast<uint64_t>(1.0f / m_repeatRate * m_hooks.countsPerSecond);
    if (interval == 0) interval = 1;
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (m_value[code] == 0.0f) continue;
        RunEvent(KEYEVENT_CONTINUOUS, code);
        uint64_t now = m_hooks.now();
        // Without focus, the repeat time follows now, so no backlog of repeats fires when focus
        // returns.
        if (!focus) {
            m_repeatTime[code] = now;
            continue;
        }
        // After a long frame several Repeat lines run, one for each interval passed. The value is
        // rechecked because a line may release the key.
        while (m_value[code] != 0.0f && m_repeatTime[code] != kKeyRepeatNever && m_repeatTime[code] <= now) {
            RunEvent(KEYEVENT_REPEAT, code);
            m_repeatTime[code] += interval;
        }
    }
}
