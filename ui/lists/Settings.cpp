/*
 * Binds the options screens' setting entries to the values they edit and steps, parses and formats
 * those values. An SSettingValue is a set of callbacks that read and write a number or a text; it
 * can be built over a plain int, over a string, or over a console variable, which is looked up by
 * name on every access. A CSettingClass creates and owns its entries through the Init* functions,
 * which also set limits and pull an out-of-range stored value back in. A CSettingEntry turns arrow
 * presses (Step) and typed text (SetFromText) into a Write, which stores the value and then runs
 * the entry's callback. ValueText turns the shown value back into the row's text.
 */
#include "ui/lists/Settings.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/CommandInterpreter.h"
#include "console/ConsoleCommand.h"
#include "core/Math.h"

namespace {

// SetFromText multiplies a typed float by this only when the entry is marked degrees; Step and
// ValueText never convert.
constexpr double kDegreesToRadians = 0.017453292;

// One value as a variable's argument: the variable converts, clamps, stores
// and runs its own change callback, as when a script sets it. The argument
// list is large, so it is made on the heap (a setting changes at a player's
// hand, not every frame).
void SetVariable(CConsoleCommand* record, const std::string& text) {
    // The record invokes with a one-argument list that points at a local, zero-terminated copy of
    // the text, so the text must outlive only the Invoke call.
    auto args = std::make_unique<SCommandArgs>();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    args->count = 1;
    args->arg[0].SetText(buffer.data());
    record->Invoke(args.get());
    args->arg[0].SetText(nullptr);
    args->count = 0;
}

// Floats use nine significant digits, which is enough to write any float and read the same float
// back. Other types are rounded with lround, halves away from zero (2.5 gives "3").
std::string Number(double v, int32_t type) {
    char text[64];
    if (type == kCommandFloat)
        std::snprintf(text, sizeof text, "%.9g", v);
    else
        std::snprintf(text, sizeof text, "%d", (int)std::lround(v));
    return text;
}

}  // namespace

// The pointer is captured as it is, so the int must outlive the entry. Writing rounds with lround,
// so 2.5 stores 3 and -2.5 stores -3.
SSettingValue SettingValue_Int(int32_t* value) {
    SSettingValue v;
    v.shown = [value] { return double(*value); };
    v.set = [value](double x) { *value = int32_t(std::lround(x)); };
    return v;
}

SSettingValue SettingValue_Text(std::string* value) {
    SSettingValue v;
    v.shownText = [value] { return *value; };
    v.setText = [value](const std::string& x) { *value = x; };
    return v;
}

// The name is copied into the lambdas, so the caller's string need not outlive the value.
SSettingValue SettingValue_Variable(CCommandInterpreter* ip, const char* name) {
    // The record is looked up again each time: a variable registered after
    // the lists were built is found, and nothing points at a record that went.
    std::string n = name;
    auto record = [ip, n]() -> CConsoleCommand* {
        CConsoleCommand* r = ip ? ip->GetCommand(n.c_str()) : nullptr;
        return r && r->IsVariable() ? r : nullptr;
    };
    SSettingValue v;
    v.shown = [record]() -> double {
        CConsoleCommand* r = record();
        if (!r) return 0.0;
        // Storage is tried in this order: int, then float, then bool. A missing record or a text
        // variable reads as 0.
        if (const int32_t* i = r->IntStorage()) return *i;
        if (const float* f = r->FloatStorage()) return *f;
        if (const uint8_t* b = r->BoolStorage()) return *b ? 1.0 : 0.0;
        return 0.0;
    };
    v.set = [record](double x) {
        // A bool variable is given "1" or "0"; any other type gets the number formatted for that
        // type, so the variable's own conversion and clamping apply.
        if (CConsoleCommand* r = record())
            SetVariable(r, r->GetType() == kCommandBool ? (x != 0.0 ? "1" : "0") : Number(x, r->GetType()));
    };
    v.shownText = [record]() -> std::string {
        CConsoleCommand* r = record();
        if (!r) return std::string();
        if (const CStrBuf* s = r->StringStorage()) return s->GetText();
        if (const char* c = r->CharArrayStorage())
            return std::string(c, strnlen(c, size_t(std::max(0, r->GetMaxLength()))));
        return std::string();
    };
    v.setText = [record](const std::string& x) {
        if (CConsoleCommand* r = record()) SetVariable(r, x);
    };
    return v;
}

// ---------------------------------------------------------------------------

CSettingEntry::CSettingEntry(CSettingClass* owner, ESettingKind kind, int32_t name, SettingCallback callback,
                             uint32_t flags, bool readOnly, SSettingValue value)
    : m_class(owner),
      m_kind(kind),
      m_name(name),
      m_callback(callback),
      m_flags(flags),
      m_readOnly(readOnly ? 1 : 0),
      m_value(std::move(value)) {}

// Choices keep the order they were added in; Step walks them in that order, not by value.
void CSettingEntry::AddChoice(int32_t textId, int32_t value) {
    CSettingChoice c;
    c.value = value;
    c.textId = textId;
    m_choices.push_back(c);
}

// A textId of -1 marks a choice whose label is its own text rather than a system text.
void CSettingEntry::AddChoiceText(const char* text, int32_t value) {
    CSettingChoice c;
    c.value = value;
    c.textId = -1;
    c.text = text ? text : "";
    m_choices.push_back(c);
}

// Values are compared exactly; with duplicate values the first choice wins.
const CSettingChoice* CSettingEntry::FindChoice(int32_t value) const {
    for (const CSettingChoice& c : m_choices)
        if (c.value == value) return &c;
    return nullptr;
}

// The callback runs even when the entry has no setter, so it must not assume the value changed.
void CSettingEntry::Write(double value) {
    if (m_value.set) m_value.set(value);
    if (m_callback) m_callback(this);
}

void CSettingEntry::Step(int direction) {
    if (m_readOnly || !m_value.set) return;
    switch (m_kind) {
        case kSettingBool:
            // Both directions toggle.
            Write(m_value.Shown() != 0.0 ? 0.0 : 1.0);
            break;
        case kSettingInt:
        case kSettingFloat: {
            // For example, a shown value of 7 with step 5 and max 10 gives 12, which floor(12.5)
            // keeps at 12 and the clamp brings to 10. A write happens only if 10 differs from the
            // target.
            double v = m_value.Shown() + direction * m_step;
            if (m_kind == kSettingInt) v = std::floor(v + 0.5);
            v = std::min(std::max(v, m_min), m_max);
            // Rounding to float precision makes the comparison below match a float variable that
            // has already stored this value, so repeated presses at a limit write nothing.
            if (m_kind == kSettingFloat) v = double(float(v));
            if (v != m_value.Target()) Write(v);
            break;
        }
        case kSettingChoice: {
            if (m_choices.empty()) return;
            const int32_t current = int32_t(std::lround(m_value.Shown()));
            const CSettingChoice* found = FindChoice(current);
            const CSettingChoice* next = nullptr;
            if (!found) {
                // A value that matches no choice jumps to the last choice when stepping up and to
                // the first when stepping down.
                next = direction > 0 ? &m_choices.back() : &m_choices.front();
            } else {
                const size_t at = size_t(found - m_choices.data());
                // The ends do not wrap: at the last choice, stepping up leaves next null and
                // nothing is written.
                if (direction > 0 && at + 1 < m_choices.size()) next = &m_choices[at + 1];
                if (direction < 0 && at > 0) next = &m_choices[at - 1];
            }
            if (next) Write(next->value);
            break;
        }
        default:
            break;
    }
}

void CSettingEntry::SetFromText(const char* text) {
    if (m_readOnly) return;
    if (!text) text = "";
    switch (m_kind) {
        case kSettingInt:
        case kSettingFloat: {
            if (!m_value.set) return;
            // Exactly one number, nothing after it but blanks.
            char* end = nullptr;
            // strtol and strtod skip leading blanks; empty text or text that starts with no number
            // leaves end at text and is ignored.
            double v = m_kind == kSettingInt ? double(std::strtol(text, &end, 10)) : std::strtod(text, &end);
            if (end == text) return;
            while (*end == ' ' || *end == '\t') ++end;
            // Trailing blanks are allowed, but "12abc" is refused whole rather than read as 12.
            if (*end) return;
            if (m_kind == kSettingInt) {
                v = std::min(std::max(v, m_min), m_max);
            } else {
                if (m_degrees) v *= kDegreesToRadians;
                v = double(float(std::min(std::max(v, m_min), m_max)));
            }
            if (v != m_value.Target()) Write(v);
            break;
        }
        case kSettingChars:
        case kSettingString: {
            if (!m_value.setText) return;
            std::string cut(text);
            if (m_maxLength >= 0 && cut.size() > size_t(m_maxLength)) cut.resize(size_t(m_maxLength));
            // Text is cut to the max length (a negative length means no limit), and the callback
            // runs even if the text did not change.
            m_value.setText(cut);
            if (m_callback) m_callback(this);
            break;
        }
        case kSettingChoice:
            if (!m_value.set) return;
            for (const CSettingChoice& c : m_choices)
                if (strcasecmp(ChoiceLabel(c), text) == 0) {
                    Write(c.value);
                    return;
                }
            break;
        default:
            break;
    }
}

const char* CSettingEntry::ChoiceLabel(const CSettingChoice& c) const {
    if (c.textId == -1) return c.text.c_str();
    // A missing system-text lookup or a missing text gives an empty label, never null.
    const char* t = m_class->m_systemText ? m_class->m_systemText(c.textId) : nullptr;
    return t ? t : "";
}

std::string CSettingEntry::ValueText() const {
    char text[64];
    switch (m_kind) {
        case kSettingBool: {
            const int32_t id = m_value.Shown() != 0.0 ? 6 : 7;  // ON, OFF
            const char* t = m_class->m_systemText ? m_class->m_systemText(id) : nullptr;
            return t ? t : "";
        }
        case kSettingInt:
            std::snprintf(text, sizeof text, "%d", (int)std::lround(m_value.Shown()));
            return text;
        case kSettingFloat:
            if (m_decimals == 0) {
                // To the nearest whole number, a half to the even one (as
                // every rounding of the game's).
                std::snprintf(text, sizeof text, "%d", (int)Math_RoundToInt(float(m_value.Shown())));
                return text;
            }
            // A decimal count outside 0 to 7 shows an empty cell.
            if (m_decimals < 0 || m_decimals > 7) return std::string();
            std::snprintf(text, sizeof text, "%.*f", (int)m_decimals, m_value.Shown());
            return text;
        case kSettingChars:
        case kSettingString: {
            std::string s = m_value.ShownText();
            if (m_maxLength >= 0 && s.size() > size_t(m_maxLength)) s.resize(size_t(m_maxLength));
            return s;
        }
        case kSettingChoice: {
            const CSettingChoice* c = FindChoice(int32_t(std::lround(m_value.Shown())));
            // A value that matches no choice shows "|Error|" instead of a label.
            return c ? ChoiceLabel(*c) : "|Error|";
        }
    }
    return std::string();
}

// ---------------------------------------------------------------------------

CSettingEntry* CSettingClass::Add(ESettingKind kind, int32_t name, SettingCallback callback, uint32_t flags,
                                  bool readOnly, SSettingValue value) {
    // Entries are held by unique_ptr, so the pointer returned here stays valid when later adds
    // grow the vector.
    m_entries.push_back(
        std::make_unique<CSettingEntry>(this, kind, name, callback, flags, readOnly, std::move(value)));
    // An entry flagged both basic and advanced counts toward both totals.
    if (flags & kSettingBasic) ++m_basicCount;
    if (flags & kSettingAdvanced) ++m_advancedCount;
    return m_entries.back().get();
}

CSettingEntry* CSettingClass::InitBool(int32_t name, SettingCallback callback, uint32_t flags,
                                       SSettingValue value, bool readOnly) {
    return Add(kSettingBool, name, callback, flags, readOnly, std::move(value));
}

CSettingEntry* CSettingClass::InitInt(int32_t name, SettingCallback callback, uint32_t flags,
                                      SSettingValue value, int32_t minimum, int32_t maximum, int32_t step,
                                      bool readOnly) {
    CSettingEntry* e = Add(kSettingInt, name, callback, flags, readOnly, std::move(value));
    e->m_min = minimum;
    e->m_max = maximum;
    e->m_step = step;
    // A stored value outside the limits is pulled in at once.
    if (e->m_value.set) {
        const double v = e->m_value.Target();
        const double clamped = std::min(std::max(v, e->m_min), e->m_max);
        // The stored value is set directly, not through Write, so the entry's callback does not
        // run here. For example, a stored 150 with a max of 100 becomes 100.
        if (clamped != v) e->m_value.set(clamped);
    }
    return e;
}

CSettingEntry* CSettingClass::InitFloat(int32_t name, SettingCallback callback, uint32_t flags,
                                        SSettingValue value, float minimum, float maximum, float step,
                                        int32_t decimals, bool degrees, bool readOnly) {
    CSettingEntry* e = Add(kSettingFloat, name, callback, flags, readOnly, std::move(value));
    e->m_min = minimum;
    e->m_max = maximum;
    e->m_step = step;
    e->m_decimals = decimals;
    e->m_degrees = degrees ? 1 : 0;
    if (e->m_value.set) {
        const double v = e->m_value.Target();
        const double clamped = std::min(std::max(v, e->m_min), e->m_max);
        if (clamped != v) e->m_value.set(clamped);
    }
    return e;
}

CSettingEntry* CSettingClass::InitString(int32_t name, SettingCallback callback, uint32_t flags,
                                         SSettingValue value, int32_t maxLength, bool readOnly) {
    CSettingEntry* e = Add(kSettingString, name, callback, flags, readOnly, std::move(value));
    // A negative max length means the text is never cut.
    e->m_maxLength = maxLength;
    return e;
}

CSettingEntry* CSettingClass::InitChoice(int32_t name, SettingCallback callback, uint32_t flags,
                                         SSettingValue value, bool readOnly) {
    // A choice entry starts with no choices; until AddChoice or AddChoiceText adds some, Step does
    // nothing and ValueText shows "|Error|".
    return Add(kSettingChoice, name, callback, flags, readOnly, std::move(value));
}

void CSettingClass::SetReadOnly(bool readOnly) {
    // This applies only to entries that already exist; an entry added later takes the readOnly
    // flag it is given.
    for (std::unique_ptr<CSettingEntry>& e : m_entries) e->m_readOnly = readOnly ? 1 : 0;
}
