/*
 * Turns declared rows into interpreter records and keeps the registration function of each area.
 * CommandTable_Create builds one CConsoleCommand per row of a known kind. CommandTable_Register
 * and CommandTable_RegisterNamed count how many rows came through, the latter in the order of the
 * names it is given. s_areas and s_earlyArea only store the functions that areas install, for
 * whoever later reads them back.
 */
#include "console/CommandTable.h"

#include <cstring>
#include <new>

#include "console/CommandInterpreter.h"

CConsoleCommand* CommandTable_Create(CCommandInterpreter* ip, const SCommandRow& row) {
    // Only the six listed kinds get a record; any other type gives null. Creation uses nothrow, so
    // a failed allocation also gives null instead of throwing, and the callers count either case
    // as not entered.
    switch (row.type) {
        case kCommandFunction:
        case kCommandBool:
        case kCommandString:
        case kCommandCharArray:
        case kCommandInt:
        case kCommandFloat:
            return new (std::nothrow) CConsoleCommand(ip, row);
        default:
            return nullptr;
    }
}

int CommandTable_Register(CCommandInterpreter* ip, const SCommandRow* rows, size_t count) {
    int entered = 0;
    for (size_t i = 0; i < count; ++i)
        if (rows[i].name && CommandTable_Create(ip, rows[i])) ++entered;
    return entered;
}

int CommandTable_RegisterNamed(CCommandInterpreter* ip, const SCommandRow* rows, size_t count,
                               std::initializer_list<const char*> names) {
    if (names.size() == 0) return CommandTable_Register(ip, rows, count);
    int entered = 0;
    // Names form the outer loop, so entry order follows the name list. The break takes only the
    // first row with a given name, while a name listed twice is entered twice. Matching uses
    // case-sensitive strcmp.
    for (const char* name : names)
        for (size_t i = 0; i < count; ++i)
            if (rows[i].name && name && std::strcmp(rows[i].name, name) == 0) {
                if (CommandTable_Create(ip, rows[i])) ++entered;
                break;
            }
    return entered;
}

static CommandAreaFn s_areas[kCommandAreaCount];

void CommandArea_Set(ECommandArea area, CommandAreaFn fn) {
    // An area outside the enum's range is silently ignored; setting an area again replaces its
    // function.
    if (area >= 0 && area < kCommandAreaCount) s_areas[area] = fn;
}

CommandAreaFn CommandArea_Get(ECommandArea area) {
    return (area >= 0 && area < kCommandAreaCount) ? s_areas[area] : nullptr;
}

static CommandAreaFn s_earlyArea = nullptr;

void CommandArea_SetEarly(CommandAreaFn fn) {
    s_earlyArea = fn;
}

CommandAreaFn CommandArea_Early() {
    return s_earlyArea;
}
