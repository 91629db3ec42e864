/*
 * Looks up, fills and checks the localized system texts, and binds language-script LIDs either to
 * GUI objects or to the system-text table. SetLid searches the GUI tree first for an object whose
 * LID property matches. Only when none is found does it fall back to the table entries by
 * case-insensitive name and mark the matching entry set. GetSystemText and FormatSystemText read
 * that table, and FormatSystemText counts a text's "%s" with SystemText_Conversions before
 * SystemText_Format fills it in. CheckLocalization and CheckSystemTexts run afterwards and report,
 * as red console lines, LID objects left unlocalized and table entries lacking a name or a text.
 */
#include "ui/gui/SystemTexts.h"

#include <strings.h>

#include <cstdio>

#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"

// At each '%' it looks at the next character: "%s" counts one, "%%" counts none, and anything else
// returns -1 at once, including a '%' at the very end, whose next character is the terminator. A
// null text counts as empty and gives 0. For example, "%s of %s, 50%%" gives 2.
int SystemText_Conversions(const char* text) {
    int count = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == 's')
            ++count;
        else if (p[1] != '%')
            return -1;
        // Skips the second character of the pair, so "%%s" is read as a literal '%' followed by a
        // plain 's', not as a conversion.
        ++p;
    }
    return count;
}

bool SystemText_Format(const char* text, std::initializer_list<const char*> args, std::string& out) {
    // Checks the counts before anything is written, so the loop below can assume every '%' is
    // followed by 's' or '%' and that next never runs past the last argument. A bad conversion
    // gives -1, which never equals a size, so it also fails here.
    if (SystemText_Conversions(text) != (int)args.size()) return false;
    std::string result;
    auto next = args.begin();
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p != '%') {
            result += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            result += '%';
        } else {
            // A null argument inserts nothing instead of being dereferenced.
            result += *next ? *next : "";
            ++next;
        }
    }
    // out is replaced only on success, and swap hands over the built string without copying it.
    out.swap(result);
    return true;
}

int SystemText_Arguments(int index) {
    // Every event text takes the sender's prefix and the argument, for any index from
    // kSysLidFirstEvent through kSysLidLastEvent inclusive.
    if (index >= kSysLidFirstEvent && index <= kSysLidLastEvent) return 2;
    // The HUD's read-outs: the energy made and used; the resources, the
    // storage and the two rates; the radar's unit counts; the mouse's
    // information on the object under it (its name first).
    switch (index) {
        case 102:
            return 2;
        case 106:
            return 4;
        case 250:
        case 251:
        case 252:
        case 281:
            return 1;
        case 282:
        case 283:
        case 284:
        case 286:
            return 2;
        case 285:
            return 3;
        default:
            return 0;
    }
}

namespace {
const char kMarker[] = "*LOC*";
const char kGUIMarker[] = "*|L$C|*";
}  // namespace

const char* CScreens::GetSystemText(int index) {
    // In test-localization mode every index, in range or not, yields the marker instead of the
    // table text.
    if (m_TestLocalization) return kMarker;
    // An out-of-range index, or an entry never given by SetLid, yields an empty string, never
    // null.
    if (index < 0 || index >= kSystemTextCount) return "";
    const SSystemTextEntry& e = m_SystemTexts[index];
    return e.set ? e.text.GetText() : "";
}

std::string CScreens::FormatSystemText(int index, std::initializer_list<const char*> values) {
    std::string out;
    // A text never given has nothing to fill in.
    if (!m_TestLocalization && index >= 0 && index < kSystemTextCount && !m_SystemTexts[index].set)
        return out;
    if (SystemText_Format(GetSystemText(index), values, out)) return out;
    // On a failed format the caller gets the entry's identifier, or "SYSLID_?" for an index
    // outside the table.
    const char* name = index >= 0 && index < kSystemTextCount ? kSystemTextNames[index] : "SYSLID_?";
    // m_formatRefused keeps each index already reported, so a repeated mismatch prints its console
    // line once and later just returns the name.
    if (m_formatRefused.insert(index).second)
        m_ui.Console().PrintfColor("The text of %s does not take %d value(s); its name is shown instead", 255,
                                   0, 0, 0, name, (int)values.size());
    return name;
}

namespace {
// The localization faults stop nothing: they are red console lines.
void Fault(CInterface* ui, const char* text) {
    ui->Console().Print(text, false, 255, 0, 0, false);
}
}  // namespace

void CScreens::SetLid(const char* lid, const char* text) {
    // A null lid or text is treated as an empty string.
    if (!lid) lid = "";
    if (!text) text = "";
    CStrBuf line;
    // A GUI object with a matching LID property wins over a system text of the same name.
    // FindByProperty reports through m_SearchResult, m_SearchFound and m_SearchFoundTwice, which
    // are cleared first so that an earlier search leaves nothing behind.
    if (m_GUIRoot) {
        m_SearchResult = nullptr;
        m_SearchFound = m_SearchFoundTwice = 0;
        m_GUIRoot->FindByProperty("LID", lid);
        if (m_SearchFound && m_SearchResult) {
            CGUIObject* o = m_SearchResult;
            if (!o->m_TextLines.empty()) {
                // Only the first text line is replaced; in test mode the GUI marker goes in
                // instead of the given text.
                o->m_TextLines[0] = m_TestLocalization ? kGUIMarker : text;
                o->m_Localized = 1;
                o->m_SizeKnown = 0;
                m_GUIChanged = 1;
            } else {
                line.Format("FATAL ERROR [GUI]: Localization object '%s' doesn't contain any text", lid);
                Fault(&m_ui, line.GetText());
            }
            // The duplicate is reported after the found object has already taken the text.
            if (m_SearchFoundTwice) {
                line.Format("FATAL ERROR [GUI]: The localization object '%s' was defined twice", lid);
                Fault(&m_ui, line.GetText());
            }
            // Once a GUI object has matched, the table is not searched, even when that object had
            // no text lines.
            return;
        }
    }
    // Also reached directly when there is no GUI root. Names compare case-insensitively, and the
    // first entry with the name takes the text.
    for (SSystemTextEntry& e : m_SystemTexts)
        if (strcasecmp(e.name.GetText(), lid) == 0) {
            e.text = text;
            e.set = 1;
            return;
        }
    // Reached when neither the GUI tree nor any table entry carries the LID, an empty lid
    // included.
    line.Format("FATAL ERROR [SCRIPT/GUI]: Couldn't find GUI Localization ID (LID) '%s'", lid);
    Fault(&m_ui, line.GetText());
}

// Walks the whole tree depth-first. An object that SetLid never localized gets one report for each
// non-empty LID property it holds.
void CScreens::CheckLocalization(CGUIObject* object) {
    if (!object) return;
    for (const CGUIProperty& p : object->m_Properties)
        if (p.m_Name.Equals("LID") && !p.m_Value.IsEmpty() && !object->m_Localized) {
            CStrBuf line;
            line.Format("FATAL ERROR [GUI] : The localization object width LID '%s' has not been localized",
                        p.m_Value.GetText());
            Fault(&m_ui, line.GetText());
        }
    for (CGUIObject* child : object->m_Children) CheckLocalization(child);
}

// Runs as two passes, so all entries lacking an identifier are listed before those lacking a text;
// an entry with neither appears in both lists.
void CScreens::CheckSystemTexts() {
    CStrBuf line;
    for (int i = 0; i < kSystemTextCount; ++i)
        if (m_SystemTexts[i].name.IsEmpty()) {
            line.Format("FATAL ERROR [INTERNAL]: No local systemtext identifier is set for SYSLID %d", i);
            Fault(&m_ui, line.GetText());
        }
    for (int i = 0; i < kSystemTextCount; ++i)
        if (!m_SystemTexts[i].set) {
            line.Format("FATAL ERROR [SCRIPT]: No local text set for SYSLID %d '%s'", i,
                        m_SystemTexts[i].name.GetText());
            Fault(&m_ui, line.GetText());
        }
}
