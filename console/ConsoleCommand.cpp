/*
 * Reads argument texts as numbers, flags and strings, and builds the command records. A record's
 * constructor links it into its interpreter's list and a hash bucket chosen from its name, and its
 * destructor undoes both. Invoke runs a command's handler. For a variable, Invoke prints the value
 * when there are no arguments; otherwise it converts the first argument, clamps it to the row's
 * limits, stores it and then calls the on-change callback. FormatValue and FormatVariableLine turn
 * the stored value back into text, the latter as a "name(value);" configuration line.
 */
#include "console/ConsoleCommand.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "console/ConfigText.h"
#include "core/ListLinks.h"

// ---- argument slots

static bool ParseInt(const char* text, int32_t& out) {
    char* end = nullptr;
    errno = 0;
    // Base 10, so "0x10" reads as 0.
    long long v = std::strtoll(text, &end, 10);
    // Only a text with no leading number fails; characters after the number are ignored, so
    // "12abc" gives 12.
    if (end == text) return false;
    // Out-of-range numbers saturate instead of wrapping into a surprise value.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    out = static_cast<int32_t>(v);
    return true;
}

static bool ParseFloat(const char* text, float& out) {
    char* end = nullptr;
    // An "inf" text passes the NaN check below; Invoke's clamp then brings it to the row's limit.
    float v = std::strtof(text, &end);
    // A NaN would pass every limit check and then poison whatever reads it.
    if (end == text || std::isnan(v)) return false;
    out = v;
    return true;
}

bool CCommandArg::GetInt(int32_t& out) const {
    return m_text && ParseInt(m_text, out);
}

bool CCommandArg::GetFloat(float& out) const {
    return m_text && ParseFloat(m_text, out);
}

// Only the first character decides, and case matters: "False", "no" and an empty text all read as
// true.
static bool FlagOf(const char* text) {
    return !(text[0] == 'f' || text[0] == '0');
}

bool CCommandArg::GetBool(bool& out) const {
    if (!m_text || !*m_text) return false;
    out = FlagOf(m_text);
    return true;
}

bool CCommandArg::GetString(char* buffer, int size) const {
    if (!m_text) return false;
    // A buffer of no room gets nothing written, yet the call still reports success.
    if (size <= 0) return true;
    // Always terminated: callers use the buffer as a C string.
    size_t n = std::strlen(m_text);
    // Example: with size 8 and text "abcdefghij", 7 characters are copied and byte 7 ends the
    // string.
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, m_text, n);
    buffer[n] = 0;
    return true;
}

bool CCommandArg::GetString(CStrBuf& out) const {
    if (!m_text) return false;
    out.Assign(m_text);
    return true;
}

char* CCommandArg::Alloc(int n) {
    Free();
    // n + 10 bytes, but only the first byte is set; the caller fills the buffer and terminates it.
    m_text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 10));
    m_text[0] = 0;
    m_owned = 1;
    return m_text;
}

void CCommandArg::Free() {
    // A text that is not owned points into the executed text, so it is only forgotten, not freed.
    if (m_owned && m_text) std::free(m_text);
    m_text = nullptr;
    m_owned = 0;
}

void SCommandArgs::Clear() {
    // Only the slots below used can own text; count keeps its value for the caller.
    for (int i = 0; i < used; ++i) arg[i].Free();
    used = 0;
}

int32_t StrToInt(const char* text) {
    int32_t v = 0;
    // A null or non-numeric text gives 0, the same as "0".
    return (text && ParseInt(text, v)) ? v : 0;
}

float StrToFloat(const char* text) {
    float v = 0.0f;
    return (text && ParseFloat(text, v)) ? v : 0.0f;
}

// ---- records

CConsoleCommand::CConsoleCommand(CCommandInterpreter* interpreter, const SCommandRow& row)
    : m_context(row.context ? row.context : interpreter->GetContext()),
      m_intMin(row.intMin),
      m_intMax(row.intMax),
      m_floatMin(row.floatMin),
      m_floatMax(row.floatMax),
      m_mask(row.mask),
      m_type(row.type),
      m_interpreter(interpreter) {
    // Null texts in the row become empty strings, so the getters never return null.
    m_name.Assign(row.name ? row.name : "");
    m_description.Assign(row.description ? row.description : "");
    m_syntax.Assign(row.syntax ? row.syntax : "");
    m_configFile.Assign(row.configFile ? row.configFile : "");
    m_mapScript = (row.flags & kRowMapScript) != 0;
    // Left empty without a usage, so GetUsage falls back to the syntax.
    if (row.usage) {
        m_usage.Assign(row.usage);
    }
    if (m_type == kCommandFunction) {
        // A command has no callback and is never read-only.
        m_handler = row.handler;
    } else {
        // For a variable, the row's handler serves as the on-change callback.
        m_onChange = row.handler;
        m_storage = row.storage;
        m_readOnly = (row.flags & kRowReadOnly) != 0;
        m_floatFlag = m_type == kCommandFloat && (row.flags & kRowFloatFlag) != 0;
    }
    SListLinks<CConsoleCommand, &CConsoleCommand::m_listNext, &CConsoleCommand::m_listPrev>::Push(
        interpreter->m_list, this);
    ++interpreter->m_count;
    // Runs after m_name is assigned because the bucket is computed from the name.
    SetHashed(true);
}

bool CConsoleCommand::AllowedInMapScript() const {
    if (m_mapScript) return true;
    const char* n = m_name.GetText();
    // The first two letters match in either case and the underscore exactly, so "SI_x" and "sI_x"
    // both count.
    bool serverRow = (n[0] == 's' || n[0] == 'S') && (n[1] == 'i' || n[1] == 'I') && n[2] == '_';
    return serverRow && m_configFile.IsEmpty();
}

CConsoleCommand::~CConsoleCommand() {
    SListLinks<CConsoleCommand, &CConsoleCommand::m_listNext, &CConsoleCommand::m_listPrev>::Unlink(
        m_interpreter->m_list, this);
    // Unlinks from the same list and count the constructor added to.
    --m_interpreter->m_count;
    SetHashed(false);
}

void CConsoleCommand::SetHashed(bool hashed) {
    using SHashLinks =
        SListLinks<CConsoleCommand, &CConsoleCommand::m_hashNext, &CConsoleCommand::m_hashPrev>;
    // The old bucket is left first, so a second SetHashed(true) leaves the record in one bucket
    // only.
    if (m_hashSlot) {
        SHashLinks::Unlink(*m_hashSlot, this);
        m_hashSlot = nullptr;
    }
    if (!hashed) return;
    m_hashSlot = &m_interpreter->m_buckets[m_interpreter->Bucket(m_name.GetText())];
    SHashLinks::Push(*m_hashSlot, this);
}

bool CConsoleCommand::StateAllows() {
    // Every bit of the mask must be set in the game state; a mask of 0 always passes.
    if ((m_mask & m_interpreter->GameStateBits()) == m_mask) return true;
    m_interpreter->Printf("%s cannot be run at this time or gamestate", GetName());
    return false;
}

void CConsoleCommand::ReportError(const char* message) {
    m_interpreter->Printf("Error in %s: %s", GetName(), message ? message : "");
}

bool CConsoleCommand::FormatValue(char* out, int size) const {
    if (m_type == kCommandFunction || !m_storage || size <= 0) return false;
    switch (m_type) {
        case kCommandInt:
            std::snprintf(out, size, "%d", *static_cast<int32_t*>(m_storage));
            break;
        case kCommandFloat:
            // "%f" gives six decimals: 0.5 becomes "0.500000".
            std::snprintf(out, size, "%f", static_cast<double>(*static_cast<float*>(m_storage)));
            break;
        case kCommandBool:
            std::snprintf(out, size, "%s", *static_cast<uint8_t*>(m_storage) ? "true" : "false");
            break;
        case kCommandString:
            std::snprintf(out, size, "%s", static_cast<CStrBuf*>(m_storage)->GetText());
            break;
        case kCommandCharArray: {
            // The array need not be terminated when its text fills it.
            const char* s = static_cast<const char*>(m_storage);
            int n = 0;
            while (n < m_intMax && n < size - 1 && s[n]) ++n;
            std::memcpy(out, s, static_cast<size_t>(n));
            out[n] = 0;
            break;
        }
        default:
            return false;
    }
    return true;
}

void CConsoleCommand::Invoke(SCommandArgs* args) {
    if (m_type == kCommandFunction) {
        // A null file means the handler runs rather than writing its configuration line.
        if (m_handler) m_handler(this, args, nullptr);
        return;
    }
    if (!m_storage) return;
    // With no arguments, the value is printed and nothing is changed.
    if (!args || args->count <= 0) {
        switch (m_type) {
            case kCommandInt:
                m_interpreter->Printf("%s = %d", GetName(), *static_cast<int32_t*>(m_storage));
                break;
            case kCommandFloat:
                m_interpreter->Printf("%s = %f", GetName(),
                                      static_cast<double>(*static_cast<float*>(m_storage)));
                break;
            case kCommandBool:
                m_interpreter->Printf("%s = %s", GetName(),
                                      *static_cast<uint8_t*>(m_storage) ? "true" : "false");
                break;
            default: {
                char value[kMaxCommandWord * 4 + 1];
                FormatValue(value, sizeof value);
                // Strings print straight from storage, so the 1025-byte buffer does not cut them.
                if (m_type == kCommandString)
                    m_interpreter->Printf("%s = %s", GetName(), static_cast<CStrBuf*>(m_storage)->GetText());
                else
                    m_interpreter->Printf("%s = %s", GetName(), value);
                break;
            }
        }
        return;
    }
    // Read-only is checked only when setting; printing is always allowed.
    if (m_readOnly) {
        m_interpreter->Printf("%s is read only", GetName());
        return;
    }
    const CCommandArg& first = args->arg[0];
    // A value that is no number changes nothing; one out of the limits is
    // brought to the nearer limit.
    switch (m_type) {
        case kCommandInt: {
            int32_t v;
            // A text that is no number returns early, so the on-change callback is not called.
            if (!first.GetInt(v)) return;
            if (v < m_intMin) v = m_intMin;
            if (v > m_intMax) v = m_intMax;
            *static_cast<int32_t*>(m_storage) = v;
            break;
        }
        case kCommandFloat: {
            float v;
            if (!first.GetFloat(v)) return;
            if (v < m_floatMin) v = m_floatMin;
            if (v > m_floatMax) v = m_floatMax;
            *static_cast<float*>(m_storage) = v;
            break;
        }
        case kCommandCharArray:
            if (!first.Text()) return;
            // At most m_intMax - 1 characters are stored, followed by a terminator.
            first.GetString(static_cast<char*>(m_storage), m_intMax);
            break;
        case kCommandString: {
            if (!first.Text()) return;
            CStrBuf* s = static_cast<CStrBuf*>(m_storage);
            s->Assign(first.Text());
            // A negative m_intMax means no length limit; with 3, "hello" is stored as "hel".
            if (m_intMax >= 0 && std::strlen(s->GetText()) > static_cast<size_t>(m_intMax))
                s->SetAt(m_intMax, 0);
            s->ShrinkToFit();
            break;
        }
        case kCommandBool: {
            const char* t = first.Text();
            if (!t) return;
            *static_cast<uint8_t*>(m_storage) = FlagOf(t) ? 1 : 0;
            break;
        }
        default:
            return;
    }
    // Reached only after a value was stored; the callback gets the same arguments and no file.
    if (m_onChange) m_onChange(this, args, nullptr);
}

bool CConsoleCommand::FormatVariableLine(CStrBuf& out) const {
    if (m_type == kCommandFunction || !m_storage) return false;
    switch (m_type) {
        case kCommandInt:
            out.Format("%s(%d);", GetName(), *static_cast<int32_t*>(m_storage));
            return true;
        case kCommandFloat:
            out.Format("%s(%f);", GetName(), static_cast<double>(*static_cast<float*>(m_storage)));
            return true;
        case kCommandBool:
            out.Format("%s(%s);", GetName(), *static_cast<uint8_t*>(m_storage) ? "true" : "false");
            return true;
        case kCommandString:
        case kCommandCharArray: {
            char value[4096];
            const char* text = value;
            // Strings are read straight from storage; char arrays go through FormatValue, which
            // handles an unterminated array.
            if (m_type == kCommandString)
                text = static_cast<CStrBuf*>(m_storage)->GetText();
            else
                FormatValue(value, sizeof value);
            // Quoted so that the line reads back as the same text when the configuration file is
            // executed.
            std::string quoted = ConfigText_Quote(text);
            out.Format("%s(%s);", GetName(), quoted.c_str());
            return true;
        }
        default:
            return false;
    }
}
