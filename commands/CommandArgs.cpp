#include "commands/CommandArgs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "console/CommandInterpreter.h"
#include "console/ConsoleCommand.h"

namespace {
// Argument i, null when missing.
const CCommandArg* Arg(const SCommandArgs* args, int i) {
    return (args && i >= 0 && i < args->count) ? &args->arg[i] : nullptr;
}
}  // namespace

int Args_Count(const SCommandArgs* args) {
    return args ? args->count : 0;
}

// As the console reads a number for a variable: the number its text begins
// with, whatever follows ("6x" is 6).
bool Args_Int(const SCommandArgs* args, int i, int32_t& out) {
    const CCommandArg* arg = Arg(args, i);
    return arg && arg->GetInt(out);
}

bool Args_Float(const SCommandArgs* args, int i, float& out) {
    const CCommandArg* arg = Arg(args, i);
    float v = 0.0f;
    // An infinity is no place, factor or amount a command can use.
    if (!arg || !arg->GetFloat(v) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

const char* Args_Syntax(const CConsoleCommand* record) {
    if (record->GetUsage() != record->GetSyntax()) return record->GetUsage();
    const char* syntax = record->GetSyntax();
    const char* description = record->GetDescription();
    const size_t n = std::strlen(record->GetName());
    if (std::strcmp(syntax, record->GetName()) == 0 && std::strncmp(description, record->GetName(), n) == 0)
        return description;
    return syntax;
}

void Args_Error(CConsoleCommand* record, const char* text) {
    record->ReportError(text);
}

void Args_ScriptError(CConsoleCommand* record, const char* text) {
    record->GetInterpreter()->Printf("%s : %s", record->GetName(), text);
}
