// The command registry and the statement parser, driven by command text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/ScriptFlow.h"
#include "console/CommandTable.h"
#include "core/VFSTable.h"
#include "tests/console/CommandTestHost.h"
#include "tests/support/TempDir.h"
#include "tools/lib/PackWriter.h"

namespace {
// Counts the OnChange callbacks of V, F and Flag; SetUp zeroes it before each test.
int g_callbacks = 0;
void CountChange(CConsoleCommand*, SCommandArgs*, CVFSFile*) {
    ++g_callbacks;
}
// Counts runs of the HostOnly handler, whose mask is kStateHost.
int g_hostOnlyRuns = 0;
void HostOnly(CConsoleCommand*, SCommandArgs*, CVFSFile*) {
    ++g_hostOnlyRuns;
}

// Each member is the storage a registered variable reads and writes, so tests set them directly
// and check them after a run.
struct Fixture : ::testing::Test {
    CTestCommandHost host;
    CCommandInterpreter& ip = host.interpreter;
    // Starts inside V's limits of 1 to 5; tests that expect 3 reset it before each case.
    int32_t v = 3;
    int32_t w = 0;
    float f = 0.5f;
    uint8_t flag = 0;
    uint8_t trueValue = 1;
    // Str keeps at most 6 characters.
    CStrBuf str;
    // Chars has 8 bytes, so it holds 7 characters and the terminator.
    char chars[8] = "abc";

    void SetUp() override {
        g_callbacks = 0;
        g_hostOnlyRuns = 0;
        const SCommandRow rows[] = {
            SCommandRow::Function("Echo", TestCmd_Echo, "Prints its arguments", "Echo(str Text);"),
            SCommandRow::Int("V", &v, 1, 5, "An int", "V(int)").OnChange(CountChange),
            SCommandRow::Int("W", &w, -100, 100, "Another int", "W(int)"),
            SCommandRow::Float("F", &f, -1.0f, 1.0f, "A float", "F(float)").OnChange(CountChange),
            SCommandRow::Bool("Flag", &flag, "A bool", "Flag(bool)").OnChange(CountChange),
            SCommandRow::String("Str", &str, 6, "A string", "Str(str)"),
            SCommandRow::CharArray("Chars", chars, sizeof chars, "A char array", "Chars(str)"),
            SCommandRow::Bool("true", &trueValue, "Constant", "true").ReadOnly(),
            SCommandRow::Function("HostOnly", HostOnly, "", "").Mask(kStateHost),
            SCommandRow::Int("GameOnly", &w, -100, 100, "", "").Mask(kStateInGame),
        };
        // Register returns how many rows it added: all ten here.
        ASSERT_EQ(CommandTable_Register(&ip, rows), 10);
    }
};
}  // namespace

TEST_F(Fixture, LookupIgnoresCaseAndFindsTheLaterOfTwoNames) {
    CConsoleCommand* echo = ip.GetCommand("Echo");
    ASSERT_NE(echo, nullptr);
    for (const char* spelling : {"echo", "ECHO", "eChO"}) {
        EXPECT_EQ(ip.GetCommand(spelling), echo) << spelling;
        EXPECT_EQ(ip.GetCommandLinear(spelling), echo) << spelling;
    }
    // Lookup needs the whole name; a prefix or a longer name finds nothing.
    EXPECT_EQ(ip.GetCommand("Ech"), nullptr);
    EXPECT_EQ(ip.GetCommand("Echoo"), nullptr);

    // A second command with the same name in other case: GetCommand prefers the later one.
    CConsoleCommand* second = CommandTable_Create(&ip, SCommandRow::Function("ECHO", TestCmd_Echo, "", ""));
    EXPECT_EQ(ip.GetCommand("echo"), second);
    // The linear walk returns whichever comes first in list order.
    ip.SortCommands();
    CConsoleCommand* firstInList = nullptr;
    for (CConsoleCommand* c = ip.First(); c && !firstInList; c = c->Next())
        if (c == echo || c == second) firstInList = c;
    // The linear walk follows the sorted list. It answers with whichever of the two sorting put
    // first, which need not be the later one.
    EXPECT_EQ(ip.GetCommandLinear("echo"), firstInList);
    EXPECT_EQ(ip.GetCommand("echo"), second);
    // Deleting the second command unregisters it: the first is found again and the count is back
    // to ten.
    delete second;
    EXPECT_EQ(ip.GetCommand("echo"), echo);
    EXPECT_EQ(ip.GetCount(), 10);
}

TEST_F(Fixture, SortingOrdersTheListCaseInsensitively) {
    ip.SortCommands();
    std::string names;
    for (CConsoleCommand* c = ip.First(); c; c = c->Next()) names += std::string(c->GetName()) + " ";
    // Case is ignored, so "true" sorts between "Str" and "V", and "Chars" comes before "Echo".
    EXPECT_EQ(names, "Chars Echo F Flag GameOnly HostOnly Str true V W ");
    // Links stay consistent in both directions.
    CConsoleCommand* last = ip.First();
    while (last->Next()) last = last->Next();
    int back = 0;
    // Walking back over Prev from the last node must meet every command once.
    for (CConsoleCommand* c = last; c; c = c->Prev()) ++back;
    EXPECT_EQ(back, ip.GetCount());
}

TEST_F(Fixture, ClosestCommandCompletesOrListsTheCandidates) {
    for (const char* n : {"Edit_MoveWordRight", "Edit_MoveLeft", "Edit_MoveWordLeft", "Edit_MoveEnd"})
        CommandTable_Create(&ip, SCommandRow::Function(n, TestCmd_Echo, "", ""));
    ip.SortCommands();
    CStrBuf out;
    host.lines.clear();
    // "edit_move" is a prefix of four names. The call returns 0 and writes their longest common
    // prefix in the commands' case. It prints an empty line (red 255), then each candidate in
    // sorted order (red 128, green 255).
    EXPECT_EQ(ip.GetClosestCommand("edit_move", out), 0);
    EXPECT_STREQ(out.GetText(), "Edit_Move");
    EXPECT_EQ(host.Joined(), "|Edit_MoveEnd|Edit_MoveLeft|Edit_MoveWordLeft|Edit_MoveWordRight");
    EXPECT_EQ(host.lines[0].r, 255);
    EXPECT_EQ(host.lines[1].r, 128);
    EXPECT_EQ(host.lines[1].g, 255);

    // A prefix that fits one name returns 1 with that full name, whatever case was typed.
    EXPECT_EQ(ip.GetClosestCommand("EDIT_MOVEWORDL", out), 1);
    EXPECT_STREQ(out.GetText(), "Edit_MoveWordLeft");
    // "Edit_MoveW" fits both Word commands, so it stops at their common part, "Edit_MoveWord".
    EXPECT_EQ(ip.GetClosestCommand("Edit_MoveW", out), 0);
    EXPECT_STREQ(out.GetText(), "Edit_MoveWord");

    host.lines.clear();
    out.Assign("kept");
    // No match leaves out untouched and prints nothing.
    EXPECT_EQ(ip.GetClosestCommand("zz", out), 0);
    EXPECT_STREQ(out.GetText(), "kept");
    EXPECT_TRUE(host.lines.empty());
    // An empty prefix clears out and returns 0.
    EXPECT_EQ(ip.GetClosestCommand("", out), 0);
    EXPECT_STREQ(out.GetText(), "");
    std::string longPrefix(600, 'e');
    out.Assign("kept");
    // A 600-character prefix matches nothing and leaves out alone.
    EXPECT_EQ(ip.GetClosestCommand(longPrefix.c_str(), out), 0);
    EXPECT_STREQ(out.GetText(), "kept");
}

TEST(CommandArg, ConversionsAndCopies) {
    CCommandArg a;
    int32_t i = 77;
    float f = 7.0f;
    // No text is set yet, so GetInt fails.
    EXPECT_FALSE(a.GetInt(i));
    char text[] = "12abc";
    a.SetText(text);
    // Leading digits are read, so "12abc" gives 12.
    EXPECT_TRUE(a.GetInt(i));
    EXPECT_EQ(i, 12);
    char letters[] = "abc";
    a.SetText(letters);
    i = 77;
    // With no digits the call returns false and the target keeps 77.
    EXPECT_FALSE(a.GetInt(i));
    EXPECT_EQ(i, 77);
    EXPECT_FALSE(a.GetFloat(f));
    char nan[] = "nan";
    a.SetText(nan);
    // "nan" is refused as a float.
    EXPECT_FALSE(a.GetFloat(f));
    char big[] = "99999999999";
    a.SetText(big);
    // Too large for 32 bits, the value saturates at INT32_MAX and still counts as read.
    EXPECT_TRUE(a.GetInt(i));
    EXPECT_EQ(i, INT32_MAX);

    // A copy into a small buffer is always terminated.
    char buf[4];
    a.SetText(letters);
    std::memset(buf, 'x', sizeof buf);
    // Size 3 keeps two characters and the terminator, overwriting the 'x' fill.
    EXPECT_TRUE(a.GetString(buf, 3));
    EXPECT_STREQ(buf, "ab");

    // Alloc(256) gives a buffer the argument owns. Writing 266 bytes shows that all n + 10 bytes
    // are usable.
    char* owned = a.Alloc(256);
    std::memset(owned, 'y', 266);  // the whole n + 10 bytes are usable
    owned[265] = 0;
    EXPECT_TRUE(a.IsOwned());
    a.Alloc(4);  // frees the old buffer (checked by the sanitizers)
    a.Free();
    EXPECT_EQ(a.Text(), nullptr);
    // StrToInt reads a leading signed number and gives 0 when there is none.
    EXPECT_EQ(StrToInt("-42x"), -42);
    EXPECT_EQ(StrToInt("x"), 0);
    EXPECT_FLOAT_EQ(StrToFloat("0.25"), 0.25f);
}

TEST_F(Fixture, StatementsTable) {
    struct Case {
        const char* text;
        const char* lines;
    };
    const Case cases[] = {
        {"Foo;", "No such command: Foo"},
        {"Echo(\"a\", 12, -3, word);", "a,12,-3,word"},
        {"Echo \"a b\";", "a b"},
        {"Echo\r\n(\"multi\",\r\n \"line\");", "multi,line"},
        {"Echo(\"q\\\"b\\\\s\");", "q\"b\\s"},
        {"Echo(\"a\\qb\"); Echo(\"x\");",
         "\\ has to be followed be \" to translate into a \" or \\ to translate into a \\: Echo"},
        // A bare word naming a variable stands for its value; a command name stays a word.
        {"Echo(V, F, Flag, Str, Chars, Exec, Echo);", "3,0.500000,false,,abc,Exec,Echo"},
        {"// Echo(1);\r\nEcho(2);", "2"},
        {"/Echo(3);", "3"},
        {"Echo(\"a\") ;", "a|No such command: "},
        {";", "No such command: "},
        // The end of the text closes a statement that lacks its ';'.
        {"Echo 1", "1"},
        {"Echo(2)", "2"},
        {"Echo(word)", "word"},
        {"Echo(\"q\")", "q"},
        {"Echo", ""},
        // A ';' ends a number or a word and the statement with it.
        {"Echo 1;Echo 2;", "1|2"},
        {"Echo one;Echo two;", "one|two"},
        {"Echo(1) Echo(2);", "1,Echo(2"},
        {"V;", "V = 3"},
        {"F;", "F = 0.500000"},
        {"Flag;", "Flag = false"},
        {"Str;", "Str = "},
        {"Chars;", "Chars = abc"},
        {"true(0);", "true is read only"},
        {"true;", "true = true"},
        {"Echo(\"unterminated", "Missing closing \" in the arguments of Echo; the statement is not run"},
        {"Echo((1, (2", "1,2"},
    };
    for (const Case& c : cases) {
        // Reset because the case "V;" expects 3.
        v = 3;
        EXPECT_EQ(host.Run(c.text), c.lines) << c.text;
    }
    // When only unknown names are met, lastResult is true. Once Echo runs it is false, and an
    // empty text gives true.
    EXPECT_TRUE(host.Run("Nothing;Else;") == "No such command: Nothing|No such command: Else" &&
                host.lastResult);
    host.Run("Echo(1);");
    EXPECT_FALSE(host.lastResult);
    host.Run("");
    EXPECT_TRUE(host.lastResult);
}

TEST_F(Fixture, VariablesConvertClampAndCallBack) {
    struct Case {
        const char* text;
        int32_t v;
        int callbacks;
    };
    const Case cases[] = {
        {"V(9);", 5, 1},   {"V(-7);", 1, 1}, {"V(4);", 4, 1},
        {"V(abc);", 3, 0}, {"V 2", 2, 1},    {"V(5) V(1);", 5, 1},
    };
    // Each case starts from v = 3 with no callbacks. V(9) clamps to 5 and V(-7) to 1, each with
    // one callback. A non-number keeps 3 with no callback. "V 2" works without parentheses. In
    // "V(5) V(1);" the missing ';' makes "V(1" a second argument, so only 5 is set.
    for (const Case& c : cases) {
        v = 3;
        g_callbacks = 0;
        host.Run(c.text);
        EXPECT_EQ(v, c.v) << c.text;
        EXPECT_EQ(g_callbacks, c.callbacks) << c.text;
    }
    // Each of these clears the flag, the quoted "0" as well.
    for (const char* no : {"0", "f", "false", "\"0\""}) {
        flag = 1;
        host.Run((std::string("Flag(") + no + ");").c_str());
        EXPECT_EQ(flag, 0) << no;
    }
    // These set the flag, including "no" and an empty string.
    for (const char* yes : {"1", "true", "yes", "no", "\"\""}) {
        flag = 0;
        host.Run((std::string("Flag(") + yes + ");").c_str());
        EXPECT_EQ(flag, 1) << yes;
    }
    // 3.5 clamps to F's upper limit of 1.0; nan is refused and the value stays.
    host.Run("F(3.5);");
    EXPECT_EQ(f, 1.0f);
    host.Run("F(nan);");
    EXPECT_EQ(f, 1.0f);
    // Str keeps the first six characters. Chars keeps seven, one short of its 8 bytes to leave
    // room for the terminator.
    host.Run("Str(\"abcdefghij\");");
    EXPECT_STREQ(str.GetText(), "abcdef");
    host.Run("Chars(\"0123456789\");");
    EXPECT_STREQ(chars, "0123456");
    // Copying one variable into another goes through substitution.
    v = 4;
    // The bare word V is replaced by its value, 4, before W receives it.
    host.Run("W(V);");
    EXPECT_EQ(w, 4);
}

// Every call reaches its handler, whatever its syntax text or usage says:
// the handler judges its arguments. A variable given a word that is no
// number keeps its value, one given a number out of its limits takes the
// nearer limit, both without a line. What the parse cannot read (a ';'
// before the ')' the '(' asks for) is said, with a damaged text's bytes
// escaped.
TEST_F(Fixture, EveryCallReachesItsHandlerAndVariablesClampSilently) {
    // Order's usage text lists four typed arguments, yet the cases below show the handler gets
    // whatever was written.
    const SCommandRow rows[] = {
        SCommandRow::Function("Order", TestCmd_Echo, "Orders a unit", "Order")
            .Usage("Order(int Unit, float X, float Z[, str Note]);"),
    };
    ASSERT_EQ(CommandTable_Register(&ip, rows), 1);
    struct Case {
        const char* text;
        const char* lines;
        int32_t v;
        float f;
        const char* str;
    };
    const Case cases[] = {
        {"V(abc);", "", 3, 0.5f, ""},
        {"F(\"far\");", "", 3, 0.5f, ""},
        {"V(9); F(-3.5);", "", 5, -1.0f, ""},
        {"V(6x); F(0.25y);", "", 5, 0.25f, ""},
        {"V(-2147483649);", "", 1, 0.5f, ""},
        // "Name = value;" is the name with the arguments "=" and the value.
        {"V = 4;", "", 3, 0.5f, ""},
        {"Str = \"x\";", "", 3, 0.5f, "="},
        {"Order(11);", "11", 3, 0.5f, ""},
        {"Order(1, 2, 3, 4, 5);", "1,2,3,4,5", 3, 0.5f, ""},
        {"Order(1, north, 3);", "1,north,3", 3, 0.5f, ""},
        {"Order();", "", 3, 0.5f, ""},
        {"Echo(\"Quit\";", "Missing ) in Echo(...; the statement is not run", 3, 0.5f, ""},
        {"Echo(1, 2; Echo(3);", "Missing ) in Echo(...; the statement is not run|3", 3, 0.5f, ""},
        {"\xB4\xEB"
         "c`\xB7(1;",
         "Missing ) in \\xB4\\xEBc`\\xB7(...; the statement is not run", 3, 0.5f, ""},
        {"\xAF\xE0;", "No such command: \\xAF\\xE0", 3, 0.5f, ""},
    };
    // Every case resets v, f and str. "V(6x)" reads 6 and clamps to 5, and "F(0.25y)" reads 0.25.
    // "-2147483649" saturates low and clamps to 1. In "V = 4;" the first argument "=" is not a
    // number, so V keeps 3, while Str takes "=" as its text.
    for (const Case& c : cases) {
        v = 3;
        f = 0.5f;
        str.Assign("");
        g_callbacks = 0;
        EXPECT_EQ(host.Run(c.text), c.lines) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
        EXPECT_EQ(f, c.f) << c.text;
        EXPECT_STREQ(str.GetText(), c.str) << c.text;
    }
}

// A quoted argument may be as long as the longest line the terminal takes;
// a longer one refuses its statement with a message, and the parse goes on
// after it: nothing it holds runs, whatever lines it spans.
TEST_F(Fixture, AQuotedArgumentLongerThanALineHoldsRefusesItsStatement) {
    // Length(text) prints how long its argument is.
    CommandTable_Create(&ip, SCommandRow::Function(
                                 "Length",
                                 [](CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
                                     // Prints the length of the first argument as the handler
                                     // receives it, after unescaping.
                                     record->GetInterpreter()->Printf("%zu", std::strlen(args->Text(0)));
                                 },
                                 "", ""));
    // A quoted argument of exactly kMaxQuotedArgument characters is accepted.
    const std::string longest(kMaxQuotedArgument, 'a');
    EXPECT_EQ(host.Run(("Length(\"" + longest + "\");").c_str()), std::to_string(kMaxQuotedArgument));
    // Escapes count as the one character they make.
    const std::string escaped = "\\\\" + std::string(kMaxQuotedArgument - 1, 'b');
    // "\\\\" in the script makes one backslash, so it plus kMaxQuotedArgument - 1 'b's is again
    // exactly the limit.
    EXPECT_EQ(host.Run(("Length(\"" + escaped + "\");").c_str()), std::to_string(kMaxQuotedArgument));

    const std::string refused = "An argument of Echo is longer than " + std::to_string(kMaxQuotedArgument) +
                                " characters; the statement is skipped";
    // The overlong argument spans a newline and holds a quoted Echo. None of it runs, nor does
    // Echo("same line") on the line where the quote closes. Parsing resumes on the next line.
    const std::string inside = std::string(kMaxQuotedArgument, 'c') + "\nEcho(\\\"inside\\\");\n";
    EXPECT_EQ(host.Run(("Echo(\"" + inside + "\"); Echo(\"same line\");\nEcho(\"next\");").c_str()),
              refused + "|next");

    // In a script file the line is named, and the file goes on.
    host.MakeRoot();
    host.WriteFile("long.cfg", "Echo(\"" + std::string(1000000, 'd') + "\");\r\nEcho(\"after\");\r\n");
    const std::string path = host.root + "\\long.cfg";
    host.lines.clear();
    // ExecuteFile still returns true although a statement was refused.
    EXPECT_TRUE(ip.ExecuteFile(path.c_str()));
    EXPECT_EQ(host.Joined(), refused + "|(" + path + ", line 1)|after");
}

TEST_F(Fixture, GameStateMasksGateCallsWithArgumentsOnly) {
    host.bits = kStateNotInGame;
    // Called with an argument while kStateHost is not set, the command is refused with a line.
    EXPECT_EQ(host.Run("HostOnly(1);"), "HostOnly cannot be run at this time or gamestate");
    EXPECT_FALSE(host.lastResult);  // refused statements still count as reached
    EXPECT_EQ(g_hostOnlyRuns, 0);
    // Without arguments a command runs whatever its mask; a handler whose
    // work the state cannot bear asks the state itself.
    EXPECT_EQ(host.Run("HostOnly; HostOnly();"), "");
    // Both argument-less forms ran despite the mask.
    EXPECT_EQ(g_hostOnlyRuns, 2);
    CommandTable_Create(&ip, SCommandRow::Function(
                                 "Guarded",
                                 [](CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
                                     if (record->StateAllows()) record->GetInterpreter()->Print("ran");
                                 },
                                 "", "")
                                 .Mask(kStateHost));
    // The handler's own StateAllows check fails here, so the refusal line appears instead of
    // "ran".
    EXPECT_EQ(host.Run("Guarded;"), "Guarded cannot be run at this time or gamestate");
    w = 7;
    // Without arguments a masked variable still prints its value. With arguments it is refused,
    // and w keeps 7.
    EXPECT_EQ(host.Run("GameOnly;"), "GameOnly = 7");
    EXPECT_EQ(host.Run("GameOnly(9);"), "GameOnly cannot be run at this time or gamestate");
    EXPECT_EQ(w, 7);

    // With the host and in-game bits set, both HostOnly calls run (four runs in all) and GameOnly
    // takes 9.
    host.bits = kStateHost | kStateInGame | kStateSessionLive;
    host.Run("HostOnly; HostOnly(1); GameOnly(9);");
    EXPECT_EQ(g_hostOnlyRuns, 4);
    EXPECT_EQ(host.Run("Guarded;"), "ran");
    EXPECT_EQ(w, 9);
}

TEST(CommandState, BitsFromGameAndSession) {
    struct Case {
        SCommandStateInputs in;
        uint32_t bits;
    };
    SCommandStateInputs none;
    SCommandStateInputs host = none;
    host.hasSession = host.hosting = true;
    SCommandStateInputs client = none;
    client.hasSession = client.clientConnected = true;
    client.gameReset = true;
    SCommandStateInputs playing = host;
    playing.gameState = 2;
    SCommandStateInputs loading = playing;
    loading.gameLoading = true;
    SCommandStateInputs menu = playing;
    menu.guiWord = 1;
    SCommandStateInputs editor = host;
    editor.editorServer = true;
    SCommandStateInputs noSessionFlags = none;
    noSessionFlags.hosting = noSessionFlags.clientConnected = noSessionFlags.editorServer = true;
    // Only the playing case, game state 2 with no loading and a zero guiWord, gets 4 and loses 32.
    // Loading or a nonzero guiWord keep the host bits with 32. Without hasSession the session
    // flags add nothing.
    const Case cases[] = {
        {none, 32},
        {host, 1 | 16 | 32},
        {client, 2 | 32},
        {playing, 1 | 4 | 16},
        {loading, 1 | 16 | 32},
        {menu, 1 | 16 | 32},
        {editor, 1 | 8 | 16 | 32},
        {noSessionFlags, 32},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(CommandState_Bits(cases[i].in), cases[i].bits) << i;
}

TEST_F(Fixture, QuietRunStopsAtTheFirstUnknownName) {
    // In a quiet run an unknown name stops the text silently. The Echo after it never runs, and
    // lastResult is true.
    EXPECT_EQ(host.Run("Nope; Echo(1);", true), "");
    EXPECT_TRUE(host.lastResult);
    // Echo(1) runs before the stop, so there is output and lastResult is false.
    EXPECT_EQ(host.Run("Echo(1); Nope; Echo(2);", true), "1");
    EXPECT_FALSE(host.lastResult);
}

TEST_F(Fixture, InPlaceParseWithinTheGivenLength) {
    // No terminator after the given length: the parser must stop there.
    char text[] = {'E', 'c', 'h', 'o', ' ', '4', '2', 'X', 'X'};
    host.lines.clear();
    // Length 7 ends at "Echo 42", so the two 'X' bytes are never read and the end of the given
    // length closes the statement. The call returns false since a command ran.
    EXPECT_FALSE(ip.Execute(false, text, 7));
    EXPECT_EQ(host.Joined(), "42");
    char text2[] = {'W', '(', '1', '2', '3'};
    // Length 5 ends inside "W(123" before any ')'. The call still runs, and 123 clamps to W's
    // upper limit of 100.
    ip.Execute(false, text2, 5);
    EXPECT_EQ(w, 100);
}

TEST_F(Fixture, HostileTextNeverCrashes) {
    std::string manyArgs = "Echo(";
    for (int i = 0; i < 300; ++i) manyArgs += std::to_string(i) + ",";
    manyArgs += "1);Echo(\"lost\");\nEcho(\"after\");";
    // With 300 arguments the statement is dropped with no line, and Echo("lost") on the same line
    // goes with it.
    EXPECT_EQ(host.Run(manyArgs.c_str()), "after");  // the statement is dropped, its line skipped

    std::string hugeName(100 * 1024, 'n');
    // A 100 KiB name, word or quote loses only its own line, and the Echo on the next line still
    // prints "ok". Only the quote is reported, at the 65536-character limit.
    EXPECT_EQ(host.Run((hugeName + "\nEcho(ok);").c_str()), "ok");
    std::string hugeWord = "Echo(" + std::string(100 * 1024, 'w') + ");\nEcho(ok);";
    EXPECT_EQ(host.Run(hugeWord.c_str()), "ok");
    std::string hugeQuote = "Echo(\"" + std::string(100 * 1024, 'q') + "\");\nEcho(ok);";
    EXPECT_EQ(host.Run(hugeQuote.c_str()),
              "An argument of Echo is longer than 65536 characters; the statement is "
              "skipped|ok");

    std::string binary;
    for (int i = 1; i < 256; ++i) binary += static_cast<char>(i);
    // Bytes 1 to 255 as one text, then unbalanced quotes, brackets and backslashes; here only the
    // absence of a crash is checked.
    host.Run(binary.c_str());
    host.Run("\"\"\"((((;;;;))))\\\\\\");
    host.Run("Echo(\"\\");
    host.Run("-");
    // Nothing of it is left behind to spoil the next statement.
    EXPECT_EQ(host.Run("Echo(\"still\");"), "still");
}

namespace {
// Records the order in which the area callbacks run.
std::string g_areaOrder;
void AreaAI(CCommandInterpreter* ip) {
    g_areaOrder += "ai ";
    // A lower-case name registered first that sorts after "Alpha".
    CommandTable_Create(ip, SCommandRow::Function("zeta", TestCmd_Echo, "", ""));
}
void AreaView(CCommandInterpreter* ip) {
    g_areaOrder += "view ";
    CommandTable_Create(ip, SCommandRow::Function("Alpha", TestCmd_Echo, "", ""));
}
}  // namespace

TEST(Registry, AllAreasRegisterInOrderAndTheListIsSorted) {
    CTestCommandHost host;
    CommandArea_Set(kAreaView, AreaView);
    CommandArea_Set(kAreaAI, AreaAI);
    // AI's area runs before View's whatever order they were set in, and the list is sorted
    // afterwards.
    host.interpreter.RegisterAllCommands();
    // The areas are global, so they are cleared here to avoid staying set for other tests.
    CommandArea_Set(kAreaView, nullptr);
    CommandArea_Set(kAreaAI, nullptr);
    EXPECT_EQ(g_areaOrder, "ai view ");
    ASSERT_NE(host.interpreter.First(), nullptr);
    EXPECT_STREQ(host.interpreter.First()->GetName(), "Alpha");
    EXPECT_STREQ(host.interpreter.First()->Next()->GetName(), "zeta");
}

TEST_F(Fixture, ReadOnlyTextWithALengthRunsOnACopy) {
    // The first 13 characters are Echo("a\\b"); and only that runs; the escaped pair becomes one
    // backslash.
    const char text[] = "Echo(\"a\\\\b\"); Echo(2);";
    host.lines.clear();
    EXPECT_FALSE(ip.Execute(false, text, 13));
    EXPECT_EQ(host.Joined(), "a\\b");
    // The const array is unchanged, so the parse never wrote into it.
    EXPECT_STREQ(text, "Echo(\"a\\\\b\"); Echo(2);");
}

// A script file is the player's data: a statement that cannot be read is
// reported with the file and the line it begins on, and skipped; the rest of
// the file still runs, and the file is remembered as not read cleanly.
TEST_F(Fixture, AScriptFileRunsPastTheStatementsItCannotRead) {
    host.MakeRoot();
    const std::string bad =
        "// settings\r\n"
        "V(2);\r\n"
        "Echo(\"C:\\Fonts\\Tahoma\"); Echo(\"same line\");\r\n"
        "\r\n"
        "Nope(1);\r\n"
        "Echo(\"two\",\r\n"
        "     \"lines\\q\");\r\n"
        "W(8);\r\n" +
        std::string("Echo(") + std::string(300, 'w') + ");\r\n" + "Echo(\"last";
    host.WriteFile("bad.cfg", bad);
    const std::string path = host.root + "\\bad.cfg";
    host.lines.clear();
    // ExecuteFile returns true despite the errors.
    EXPECT_TRUE(ip.ExecuteFile(path.c_str()));
    const std::string escape =
        "\\ has to be followed be \" to translate into a \" or \\ to translate into a \\: Echo";
    // Each message as the language has it, then where it lies.
    const auto at = [&](int line, const char* outcome) {
        return "|(" + path + ", line " + std::to_string(line) + (outcome ? std::string(": ") + outcome : "") +
               ")|";
    };
    const char* skipped = "the statement is skipped";
    // Each message is followed by "(path, line N" with ": the statement is skipped" for a skipped
    // statement; an unknown name gets the location alone.
    EXPECT_EQ(host.Joined(), escape + at(3, skipped) + "No such command: Nope" + at(5, nullptr) + escape +
                                 at(6, skipped) + "An argument is longer than 256 characters" +
                                 at(9, skipped) +
                                 "Missing closing \" in the arguments of Echo; the statement is not run|(" +
                                 path + ", line 10)");
    EXPECT_EQ(v, 2);
    EXPECT_EQ(w, 8);
    // The file is marked as not read cleanly, and the check ignores the case and slashes of the
    // path.
    EXPECT_FALSE(ip.ReadCleanly(path.c_str()));
    EXPECT_FALSE(ip.ReadCleanly((host.root + "/BAD.cfg").c_str()));  // one file, however it is spelt

    // Mended, it reads cleanly again.
    host.WriteFile("bad.cfg", "Echo(\"C:\\\\Fonts\\\\Tahoma\");");
    host.lines.clear();
    // The escapes are now \\, so the path prints whole and the file reads cleanly.
    EXPECT_TRUE(ip.ExecuteFile(path.c_str()));
    EXPECT_EQ(host.Joined(), "C:\\Fonts\\Tahoma");
    EXPECT_TRUE(ip.ReadCleanly(path.c_str()));
}

// A map script from a server's box runs only map-script entries; Exec reads
// the box alone, and the restriction ends with the run.
TEST(RestrictedScriptTest, OnlyMapScriptEntriesRunAndExecStaysInTheBox) {
    CTestCommandHost host;
    CCommandInterpreter& ip = host.interpreter;
    CStrBuf mapDescription, saved;
    const SCommandRow rows[] = {
        SCommandRow::Function("Echo", TestCmd_Echo, "", ""),
        SCommandRow::Function("Place", TestCmd_Echo, "", "").MapScript(),
        SCommandRow::String("si_Map_Description", &mapDescription, 100, "", ""),
        SCommandRow::String("si_Name", &saved, 100, "", "").Config("Server.cfg"),
    };
    // Only Place is marked MapScript, and si_Name is kept in Server.cfg.
    CommandTable_Register(&ip, rows);
    // Adds the script commands, among them the Exec used below.
    RegisterScriptCommands(&ip);

    CTempDir dir;
    dir.Write("outside.vxm", "Place(\"from outside\");");
    CPackWriter pack;
    pack.Add("inner.vxm", "Place(\"from the box\");");
    // The box holds inner.vxm, while outside.vxm lies only in the plain folder.
    ASSERT_TRUE(pack.WriteTo(dir.File("MapData.box")));
    CVFSTable box;
    ASSERT_TRUE(box.MountPack(dir.WinFile("MapData.box").c_str()));

    // From here on statements run under the restriction, and Exec reads from the box.
    ip.BeginRestricted(&box);
    std::string out = host.Run(
        "Echo(\"no\");Place(\"yes\");si_Map_Description(\"Isles\");si_Name(\"x\");Exec(\"outside.vxm\");"
        "Exec(\"inner.vxm\");");
    // Ends the restriction, after which Echo works again.
    ip.EndRestricted();
    EXPECT_NE(out.find("Echo is not allowed in a map script from a server"), std::string::npos) << out;
    EXPECT_NE(out.find("yes"), std::string::npos);
    // Echo was refused, so its "no" never printed.
    EXPECT_EQ(out.find("no|"), std::string::npos);
    EXPECT_STREQ(mapDescription.GetText(), "Isles");
    // si_Map_Description took its value, while si_Name, kept in a settings file, was refused.
    EXPECT_STREQ(saved.GetText(), "");  // kept in a settings file: refused
    // Exec of the file outside the box is refused, while the one inside runs its Place.
    EXPECT_EQ(out.find("from outside"), std::string::npos) << out;
    EXPECT_NE(out.find("is not allowed in a map script from a server"), std::string::npos);
    EXPECT_NE(out.find("from the box"), std::string::npos) << out;
    EXPECT_FALSE(ip.IsRestricted());
    EXPECT_NE(host.Run("Echo(\"again\");").find("again"), std::string::npos);
}
