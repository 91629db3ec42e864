// The console's state: scroll-back, screen messages and their timing, the
// command line with its history and the chat fallback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "console/CommandTable.h"
#include "tests/console/CommandTestHost.h"

namespace {
std::string Line(const CConsole& c, int fromNewest) {
    const CConsoleLine* line = c.GetLine(fromNewest);
    return line ? line->text.GetText() : "<none>";
}
// Same as Line but over the screen-message rows, where 0 is the newest row.
std::string ScreenLine(const CConsole& c, int fromNewest) {
    const CConsoleLine* line = c.GetScreenLine(fromNewest);
    return line ? line->text.GetText() : "<none>";
}
}  // namespace

TEST(Console, ScrollBackRecyclesTheOldestLine) {
    CTestCommandHost host;
    CConsole& c = host.console;
    for (int i = 0; i <= CConsole::kScrollBackLines; ++i) c.Printf("line %d", i);
    EXPECT_EQ(c.GetLineCount(), CConsole::kScrollBackLines);
    EXPECT_EQ(Line(c, 0), "line 6900");
    EXPECT_EQ(Line(c, CConsole::kScrollBackLines - 1), "line 1");
    EXPECT_EQ(Line(c, CConsole::kScrollBackLines), "<none>");

    c.Print("progress 50%", true, 10, 20, 30, false);
    EXPECT_EQ(Line(c, 0), "progress 50%");
    EXPECT_EQ(Line(c, 1), "line 6899");
    EXPECT_EQ(c.GetLine(0)->g, 20);
}

TEST(Console, PrintsBeforeInitAreNotStoredButStillReachTheSink) {
    CConsole c;
    std::vector<std::string> seen;
    c.SetLineSink([](void* user, const char* text, int, int, int,
                     bool) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                  &seen);
    // Before Init nothing is stored, yet the sink still receives the text.
    c.Print("early", false, 255, 255, 255, false);
    EXPECT_EQ(c.GetLineCount(), 0);
    EXPECT_EQ(seen, std::vector<std::string>{"early"});
    // With a ring of three lines the console now stores prints, and the echo flag also puts "late"
    // on a screen row.
    c.Init(3, 17, 8);
    c.Print("late", false, 255, 255, 255, true);
    EXPECT_EQ(c.GetLineCount(), 1);
    EXPECT_EQ(c.GetScreenLine(0)->text.GetText(), std::string("late"));
}

TEST(Console, EchoedAndEmptyPrints) {
    CTestCommandHost host;
    CConsole& c = host.console;
    // An echoed empty text only makes a screen row, while a non-echoed one still adds an empty
    // scroll-back line.
    c.Print("", false, 255, 255, 255, true);  // a screen row, no scroll-back line
    EXPECT_EQ(c.GetLineCount(), 0);
    EXPECT_EQ(ScreenLine(c, 0), "");
    c.Print("", false, 255, 255, 255, false);  // an empty scroll-back line
    EXPECT_EQ(c.GetLineCount(), 1);
    c.Print("both", false, 1, 2, 3, true);
    EXPECT_EQ(Line(c, 0), "both");
    EXPECT_EQ(ScreenLine(c, 0), "both");
    EXPECT_EQ(ScreenLine(c, 1), "");
}

// A line longer than the console keeps is cut, with the count of what was
// left out; one as long as it keeps stays whole.
TEST(Console, ALineLongerThanTheConsoleKeepsIsCutWithTheCountLeftOut) {
    CTestCommandHost host;
    CConsole& c = host.console;
    const std::string whole(CConsole::kMaxLine, 'a');
    c.Print(whole.c_str(), false, 255, 255, 255, true);
    EXPECT_EQ(Line(c, 0), whole);
    // A million characters: the first kMaxLine are kept and the suffix counts the rest, 1000000 -
    // kMaxLine. The scroll-back line and the screen row both get this form.
    c.Print(std::string(1000000, 'b').c_str(), false, 255, 255, 255, true);
    const std::string cut = std::string(CConsole::kMaxLine, 'b') + " ... (" +
                            std::to_string(1000000 - CConsole::kMaxLine) + " more characters not shown)";
    EXPECT_EQ(Line(c, 0), cut);
    EXPECT_EQ(ScreenLine(c, 0), cut);
}

TEST(Console, AScrolledBackViewStaysWhereItIs) {
    CTestCommandHost host;
    CConsole& c = host.console;
    for (int i = 0; i < 10; ++i) c.Printf("%d", i);
    // Ten lines "0" to "9", with "9" newest at offset 0, so three steps older shows "6".
    c.ScrollOlder(3);
    EXPECT_EQ(Line(c, c.GetViewOffset()), "6");
    // A line arrives while scrolled back, and the offset grows by one so the view still shows "6".
    c.Printf("new");
    EXPECT_EQ(Line(c, c.GetViewOffset()), "6");
    // Scrolling past either end clamps: 100 steps newer stops at offset 0, and 1000 older stops on
    // the oldest line, "0".
    c.ScrollNewer(100);
    EXPECT_EQ(c.GetViewOffset(), 0);
    c.Printf("newer");
    EXPECT_EQ(Line(c, c.GetViewOffset()), "newer");
    c.ScrollOlder(1000);
    EXPECT_EQ(Line(c, c.GetViewOffset()), "0");

    // Viewing the oldest line of a full ring: recycling it moves the view to
    // the newest line.
    CConsole small;
    small.Init(3, 17, 8);
    for (const char* t : {"a", "b", "c"}) small.Print(t, false, 255, 255, 255, false);
    small.ScrollToOldest();
    EXPECT_EQ(small.GetLine(small.GetViewOffset())->text.GetText(), std::string("a"));
    // "a" is both the line in view and the one that "d" recycles, so the view falls back to offset
    // 0.
    small.Print("d", false, 255, 255, 255, false);
    EXPECT_EQ(small.GetViewOffset(), 0);
}

TEST(Console, ScreenMessagesMoveUpAfterFourSecondsThenEveryTwo) {
    CTestCommandHost host;
    CConsole& c = host.console;
    // Ticks per second of the host clock; the expiry times below are counted in these ticks.
    const uint64_t f = host.frequency;
    host.now = 1000;
    c.Print("hello", false, 255, 255, 255, true);
    EXPECT_EQ(c.GetScreenExpiry(), 1000 + 4 * f);
    // At exactly the expiry nothing moves. One tick past it, a blank " " row with red 0 is pushed
    // in and "hello" moves to row 1.
    host.now = 1000 + 4 * f;  // not past yet
    c.AdvanceScreenMessages();
    EXPECT_EQ(ScreenLine(c, 0), "hello");
    host.now += 1;
    c.AdvanceScreenMessages();
    EXPECT_EQ(ScreenLine(c, 0), " ");
    EXPECT_EQ(ScreenLine(c, 1), "hello");
    EXPECT_EQ(c.GetScreenLine(0)->r, 0);
    // After the first move the next is due two seconds later: at 2f nothing moves, and one tick
    // more moves the rows again.
    host.now += 2 * f;
    c.AdvanceScreenMessages();
    EXPECT_EQ(ScreenLine(c, 1), "hello");
    host.now += 1;
    c.AdvanceScreenMessages();
    EXPECT_EQ(ScreenLine(c, 1), " ");
    EXPECT_EQ(ScreenLine(c, 2), "hello");
    // A new echoed print holds the messages for four seconds again.
    c.Print("again", false, 255, 255, 255, true);
    // Three seconds after "again" falls within its renewed four-second hold, so it is still row 0.
    host.now += 3 * f;
    c.AdvanceScreenMessages();
    EXPECT_EQ(ScreenLine(c, 0), "again");
}

TEST(Console, PrintsFromManyThreadsWhileTheFrameAdvancesMessages) {
    CTestCommandHost host;
    CConsole& c = host.console;
    // With no sink set, the prints from the four threads only reach the console's own storage.
    c.SetLineSink(nullptr, nullptr);
    std::atomic<bool> go{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&c, t] {
            // Odd iterations are echoed, so screen rows are pushed here while the frame thread
            // moves them. 4 × 2000 = 8000 prints more than fill the 6900-line ring.
            for (int i = 0; i < 2000; ++i) c.Print("x", false, t, 0, 0, (i & 1) != 0);
        });
    std::thread frame([&] {
        while (go) {
            // Each step moves the clock three seconds, past any expiry that was set.
            host.now += host.frequency * 3;
            c.AdvanceScreenMessages();
        }
    });
    for (std::thread& t : threads) t.join();
    go = false;
    frame.join();
    EXPECT_EQ(c.GetLineCount(), CConsole::kScrollBackLines);
}

TEST(Console, CommandLineHistoryAndChat) {
    CTestCommandHost host;
    CConsole& c = host.console;
    CommandTable_Create(&host.interpreter, SCommandRow::Function("Echo", TestCmd_Echo, "", ""));

    // The history keeps the line as it was handed, closing " ;" and all (the
    // console's own key cuts it off again; a chat box's "/" line keeps it).
    c.CommandLine().Assign("");
    // No command named hello exists, so the line goes to chat without its closing " ;", and the
    // call returns true.
    EXPECT_TRUE(c.ExecuteCommandLine("hello world ;"));
    EXPECT_EQ(host.chats, std::vector<std::string>{"hello world"});
    EXPECT_STREQ(c.GetHistory(126), "hello world ;");

    host.lines.clear();
    // Echo ran, so nothing goes to chat. The quiet run then stops at the unknown name without a
    // message.
    c.ExecuteCommandLine("Echo(1); nope ;");
    EXPECT_EQ(host.chats.size(), 1u);  // something ran: no chat
    EXPECT_EQ(host.Joined(), "1");     // the quiet run stops silently at "nope"
    EXPECT_STREQ(c.GetHistory(125), "hello world ;");
    EXPECT_STREQ(c.GetHistory(126), "Echo(1); nope ;");

    c.ExecuteCommandLine("");
    EXPECT_STREQ(c.GetHistory(126), "Echo(1); nope ;");  // an empty line is not kept

    // Slot 126 is the newest of 127. The two earlier entries plus 200 here make 202, so the oldest
    // 75 fall out. Slot 0 then holds entry 75; Echo(i) is entry i + 2, so that is Echo(73).
    for (int i = 0; i < 200; ++i) {
        c.CommandLine().Format("Echo(%d);", i);
        c.ExecuteCommandLine(c.CommandLine().GetText());
    }
    EXPECT_STREQ(c.GetHistory(126), "Echo(199);");
    EXPECT_STREQ(c.GetHistory(0), "Echo(73);");
    // Executing leaves the browse index at 0.
    EXPECT_EQ(c.m_historyIndex, 0);
}

TEST(Console, ClipboardFailuresAreReported) {
    CTestCommandHost host;
    CConsole& c = host.console;
    c.CommandLine().Assign("ab");
    host.clipboard = "cd";
    EXPECT_TRUE(c.PasteToCommandLine());
    EXPECT_STREQ(c.CommandLine().GetText(), "abcd");
    // Line breaks and colour codes of the pasted text stay out of the line.
    host.clipboard =
        "\r\n\x0f"
        "2e\tf\n";
    // The tab is dropped as well, so only 2, e and f reach the line.
    EXPECT_TRUE(c.PasteToCommandLine());
    EXPECT_STREQ(c.CommandLine().GetText(), "abcd2ef");
    c.CommandLine().Assign("abcd");
    // A clipboard that is not text is reported with a line, and the command line is left
    // unchanged.
    host.clipboardState = IConsoleHost::kClipboardNotText;
    host.lines.clear();
    EXPECT_FALSE(c.PasteToCommandLine());
    EXPECT_EQ(host.Joined(), "Clipboard format is not text...");
    host.clipboardState = IConsoleHost::kClipboardOpenFailed;
    host.lines.clear();
    EXPECT_FALSE(c.PasteToCommandLine());
    // Paste and copy each report the open failure, hence two identical lines; the line stays
    // "abcd".
    EXPECT_FALSE(c.CopyFromCommandLine());
    EXPECT_EQ(host.Joined(), "Failed to open clipboard...|Failed to open clipboard...");
    EXPECT_STREQ(c.CommandLine().GetText(), "abcd");

    host.clipboardState = IConsoleHost::kClipboardOk;
    EXPECT_TRUE(c.CopyFromCommandLine());
    EXPECT_EQ(host.clipboard, "abcd");
    int writes = host.clipboardWrites;
    c.CommandLine().Assign("");
    // Copying an empty line returns false and writes nothing, as the unchanged write count shows.
    EXPECT_FALSE(c.CopyFromCommandLine());
    EXPECT_EQ(host.clipboardWrites, writes);
}

TEST(Console, TimeBlinkAndStandardOutput) {
    CTestCommandHost host;
    CConsole& c = host.console;
    host.lines.clear();
    c.PrintTime();
    ASSERT_EQ(host.lines.size(), 1u);
    int h, m, sec, day, month, year;
    char tail;
    // Six fields must match; a seventh match, the trailing char, would mean extra text after the
    // year.
    EXPECT_EQ(std::sscanf(host.lines[0].text.c_str(), "Current time is : %d:%2d:%2d %d/%d, %4d%c", &h, &m,
                          &sec, &day, &month, &year, &tail),
              6)
        << host.lines[0].text;
    EXPECT_TRUE(month >= 1 && month <= 12 && year >= 2000) << host.lines[0].text;

    host.now = 100;
    // Resetting starts the caret in phase 1.
    c.ResetBlink();
    EXPECT_EQ(c.GetBlinkPhase(), 1);
    host.now = 100 + host.frequency / 4;
    // Phase 1 holds for a quarter second, frequency / 4 ticks, and flips to 0 one tick later.
    EXPECT_EQ(c.UpdateBlink(), 1);
    host.now += 1;
    EXPECT_EQ(c.UpdateBlink(), 0);

    c.SetEchoToStdout(true);
    ::testing::internal::CaptureStdout();
    // With stdout echo on, the formatted text goes to stdout with a newline. It still reaches the
    // host with its colour and echo flag.
    c.PrintfColor("%s %d", 255, 0, 0, true, "echoed", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "echoed 7\n");
    EXPECT_EQ(host.lines.back().r, 255);
    EXPECT_EQ(host.lines.back().g, 0);
    EXPECT_TRUE(host.lines.back().echo);
}

TEST(Console, CommandLineKeys) {
    CTestCommandHost host;
    CConsole& c = host.console;
    CommandTable_Create(&host.interpreter, SCommandRow::Function("Echo", TestCmd_Echo, "", ""));
    CommandTable_Create(&host.interpreter, SCommandRow::Function("Exec", TestCmd_Echo, "", ""));

    // Browsing an empty history keeps an empty line.
    c.HistoryOlder();
    // With an empty history, browsing older stays at index 0 and leaves the line empty.
    EXPECT_EQ(c.m_historyIndex, 0);
    EXPECT_STREQ(c.CommandLine().GetText(), "");

    c.CommandLine().Assign("Echo(\"hi\")");
    host.lines.clear();
    // Submitting first prints the line itself in green 128, then runs it. The line is stored in
    // history and cleared, and nothing goes to chat.
    c.SubmitCommandLine();
    EXPECT_EQ(host.Joined(), "Echo(\"hi\")|hi");
    EXPECT_EQ(host.lines[0].g, 128);
    EXPECT_STREQ(c.GetHistory(126), "Echo(\"hi\")");
    EXPECT_STREQ(c.CommandLine().GetText(), "");
    EXPECT_TRUE(host.chats.empty());

    c.CommandLine().Assign("stored only");
    // Stores the line in history without running it.
    c.StoreCommandLine();
    EXPECT_STREQ(c.GetHistory(126), "stored only");
    host.lines.clear();
    // Index 1 is the newest entry and 2 the one before it; a further step older stays on 2.
    c.HistoryOlder();
    EXPECT_STREQ(c.CommandLine().GetText(), "stored only");
    c.HistoryOlder();
    c.HistoryOlder();  // no older entry: stays on the oldest
    EXPECT_STREQ(c.CommandLine().GetText(), "Echo(\"hi\")");
    EXPECT_EQ(c.m_historyIndex, 2);
    // Stepping newer past index 1 returns to 0, which shows an empty line.
    c.HistoryNewer();
    EXPECT_STREQ(c.CommandLine().GetText(), "stored only");
    c.HistoryNewer();
    c.HistoryNewer();
    EXPECT_EQ(c.m_historyIndex, 0);
    EXPECT_STREQ(c.CommandLine().GetText(), "");
    EXPECT_TRUE(host.lines.empty());  // nothing ran

    c.CommandLine().Assign("ec");
    // "ec" matches only Echo, so the line completes to the full name plus a space, and the call
    // returns true.
    EXPECT_TRUE(c.CompleteCommandLine());
    EXPECT_STREQ(c.CommandLine().GetText(), "Echo ");
    c.CommandLine().Assign("e");
    // "e" matches both Echo and Exec. The line becomes their common prefix in the commands' own
    // case, "E", and the call returns false.
    EXPECT_FALSE(c.CompleteCommandLine());
    EXPECT_STREQ(c.CommandLine().GetText(), "E");
    c.CommandLine().Assign("zz");
    // No match leaves the line as typed.
    EXPECT_FALSE(c.CompleteCommandLine());
    EXPECT_STREQ(c.CommandLine().GetText(), "zz");
}
