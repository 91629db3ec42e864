/*
 * Holds the console's text and its command line. Print shortens an overlong line and then, under
 * m_ConsoleMutex, pushes it into the scroll-back ring and, for echoed lines, into the short screen
 * ring. It also copies the line to stdout and to an optional sink. AdvanceScreenMessages ages the
 * screen ring by pushing blank lines. A rings stays empty until Init sizes it, and Print skips an
 * empty ring. SubmitCommandLine echoes the typed line, appends " ;" and runs it through
 * ExecuteCommandLine, which sends it as chat when no entry ran; history is an array with the
 * newest line last.
 */
#include "console/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "console/CommandInterpreter.h"
#include "console/EditField.h"

namespace {
// A line as a terminal shows it: the drawing's colour and style codes (a
// chat line's name colours) left out, each with the letters it takes.
std::string TerminalText(const char* text) {
    std::string plain;
    for (int i = 0; text[i];) {
        // EditInlineCodeLength gives the length of a code starting at i, or 0 for an ordinary
        // letter; a code is skipped whole.
        const int n = EditInlineCodeLength(text, i);
        if (n > 0)
            i += n;
        else
            plain.push_back(text[i++]);
    }
    return plain;
}
}  // namespace

CConsole::CConsole(IConsoleHost* host) : m_host(host) {}

CConsole::~CConsole() {
    ReleasePictures();
    SetBackgroundVideo(nullptr);
}

bool CConsole::Init(int scrollBack, int marginX, int marginY) {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    m_marginX = marginX;
    m_marginY = marginY;
    // The rings are sized only while empty, so a second Init keeps the existing lines and changes
    // only the margins.
    if (m_lines.empty() && scrollBack > 0) {
        m_lines.resize(static_cast<size_t>(scrollBack));
        m_newest = 0;
        m_lineCount = 0;
        m_viewOffset = 0;
    }
    if (m_screen.empty()) {
        m_screen.resize(kScreenLines);
        m_screenNewest = 0;
        m_screenCount = 0;
    }
    return true;
}

void CConsole::Show() {
    m_ConsoleOpen = 1;
    if (m_host) m_host->ConsoleVisibilityChanged();
}

void CConsole::Hide() {
    m_ConsoleOpen = 0;
    if (m_host) m_host->ConsoleVisibilityChanged();
}

uint64_t CConsole::Now() const {
    return m_host ? m_host->ConsoleClockNow() : 0;
}

uint64_t CConsole::Frequency() const {
    return m_host ? m_host->ConsoleClockFrequency() : 0;
}

void CConsole::Push(std::vector<CConsoleLine>& ring, int& newest, int& count, int* viewOffset,
                    const char* text, bool replaceLast, int r, int g, int b) {
    const int n = static_cast<int>(ring.size());
    if (!replaceLast) {
        // The oldest line becomes the newest. A view that follows the newest
        // line keeps following; a scrolled-back view stays on its line, unless
        // that line is the one recycled.
        newest = (newest + 1) % n;
        // Example with n = 4: newest 3 wraps to 0, overwriting the oldest line. A scrolled-back
        // offset counts from the newest line, so it grows by one to stay on its line; reaching n
        // means that line was recycled, and the view returns to the newest.
        if (count < n) ++count;
        if (viewOffset && *viewOffset > 0 && ++*viewOffset >= n) *viewOffset = 0;
    } else if (count == 0)
        count = 1;
    CConsoleLine& line = ring[static_cast<size_t>(newest)];
    line.text.Assign(text);
    line.r = static_cast<uint8_t>(r);
    line.g = static_cast<uint8_t>(g);
    line.b = static_cast<uint8_t>(b);
}

bool CConsole::Print(const char* text, bool replaceLast, int r, int g, int b, bool echo) {
    if (!text) text = "";
    std::string cut;
    const size_t length = std::strlen(text);
    if (length > kMaxLine) {
        cut.assign(text, kMaxLine);
        // The note reports how many characters were dropped: the length minus kMaxLine.
        cut += " ... (" + std::to_string(length - kMaxLine) + " more characters not shown)";
        text = cut.c_str();
    }
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    if (!echo) {
        if (!m_lines.empty()) Push(m_lines, m_newest, m_lineCount, &m_viewOffset, text, replaceLast, r, g, b);
    } else {
        // An echoed line keeps the screen ring from ageing for four seconds of the host clock,
        // counted in ticks as Frequency times 4. Empty echoed text goes only to the screen ring,
        // not to scroll-back.
        m_screenExpiry = Now() + static_cast<uint64_t>(static_cast<double>(Frequency()) * 4.0);
        if (!m_lines.empty() && text[0])
            Push(m_lines, m_newest, m_lineCount, &m_viewOffset, text, replaceLast, r, g, b);
        if (!m_screen.empty())
            Push(m_screen, m_screenNewest, m_screenCount, nullptr, text, replaceLast, r, g, b);
    }
    if (m_echoStdout) {
        // The stdout copy has the inline colour and style codes removed.
        std::fputs(TerminalText(text).c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // The sink runs while the mutex is still held.
    if (m_sink) m_sink(m_sinkUser, text, r, g, b, echo);
    return true;
}

bool CConsole::Printf(const char* format, ...) {
    CStrBuf text;
    va_list ap;
    va_start(ap, format);
    text.FormatV(format, ap);
    va_end(ap);
    return Print(text.GetText(), false, 255, 255, 255, false);
}

bool CConsole::PrintfColor(const char* format, int r, int g, int b, int echo, ...) {
    CStrBuf text;
    va_list ap;
    va_start(ap, echo);
    text.FormatV(format, ap);
    va_end(ap);
    return Print(text.GetText(), false, r, g, b, echo != 0);
}

bool CConsole::PrintAndRender(const char* text, bool replaceLast, bool flag) {
    Print(text, replaceLast, 255, 255, 255, false);
    if (m_host) m_host->ConsoleRenderNow(flag);
    return true;
}

void CConsole::PrintTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The month and year fields of tm are adjusted here by the standard offsets, +1 and +1900.
    Printf("Current time is : %d:%.2d:%.2d %d/%d, %d", local.tm_hour, local.tm_min, local.tm_sec,
           local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

void CConsole::SetLineSink(ConsoleLineSink sink, void* user) {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    m_sink = sink;
    m_sinkUser = user;
}

const CConsoleLine* CConsole::GetLine(int fromNewest) const {
    if (fromNewest < 0 || fromNewest >= m_lineCount) return nullptr;
    const int n = static_cast<int>(m_lines.size());
    // The offset is wrapped into the ring. Example: n = 4, newest 1, fromNewest 2 gives slot (1 -
    // 2 + 4) % 4 = 3.
    return &m_lines[static_cast<size_t>((m_newest - fromNewest + n) % n)];
}

void CConsole::ScrollOlder(int lines) {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    int limit = m_lineCount > 0 ? m_lineCount - 1 : 0;
    // The view is clamped at the oldest stored line (count - 1). The comparison is written as a
    // subtraction so that a large lines value cannot overflow offset + lines.
    m_viewOffset = (lines > limit - m_viewOffset) ? limit : m_viewOffset + lines;
}

void CConsole::ScrollNewer(int lines) {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    m_viewOffset = (lines >= m_viewOffset) ? 0 : m_viewOffset - lines;
}

void CConsole::ScrollToOldest() {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    m_viewOffset = m_lineCount > 0 ? m_lineCount - 1 : 0;
}

void CConsole::AdvanceScreenMessages() {
    // Printing threads change the same ring, so this takes the mutex too.
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    uint64_t now = Now();
    // Once the expiry has passed, one blank black line is pushed every two seconds, moving the
    // screen messages off one at a time.
    if (now <= m_screenExpiry || m_screen.empty()) return;
    m_screenExpiry = now + static_cast<uint64_t>(static_cast<double>(Frequency()) * 2.0);
    Push(m_screen, m_screenNewest, m_screenCount, nullptr, " ", false, 0, 0, 0);
}

const CConsoleScreenLine* CConsole::GetScreenLine(int fromNewest) const {
    if (fromNewest < 0 || fromNewest >= m_screenCount) return nullptr;
    const int n = static_cast<int>(m_screen.size());
    return &m_screen[static_cast<size_t>((m_screenNewest - fromNewest + n) % n)];
}

void CConsole::ClearScreenMessages() {
    CSysScopedLock<CSysMutex> lock(m_ConsoleMutex);
    for (CConsoleScreenLine& line : m_screen) line.text.Clear();
}

void CConsole::ResetBlink() {
    m_blinkPhase = 1;
    m_blinkTime = Now();
}

int CConsole::UpdateBlink() {
    uint64_t now = Now();
    uint64_t quarter = static_cast<uint64_t>(static_cast<double>(Frequency()) * 0.25);
    // The phase flips after a quarter second. Without a host both Now and Frequency are 0, the
    // difference is never above 0, and the phase never flips.
    if (now - m_blinkTime > quarter) {
        m_blinkPhase ^= 1;
        m_blinkTime = now;
    }
    return m_blinkPhase;
}

const char* CConsole::GetHistory(int index) const {
    return (index >= 0 && index < kHistoryLines) ? m_history[index].GetText() : "";
}

void CConsole::PushHistory(const char* text) {
    // Index 0 is the oldest line and is dropped; each later line moves down one slot, and the new
    // line takes the last slot.
    for (int i = 0; i < kHistoryLines - 1; ++i) m_history[i] = static_cast<CStrBuf&&>(m_history[i + 1]);
    m_history[kHistoryLines - 1].Assign(text);
}

bool CConsole::ExecuteCommandLine(const char* text) {
    // The line as it is run, with the " ;" that closes it.
    if (text && *text) PushHistory(text);
    m_historyIndex = 0;
    // History takes the text as passed, " ;" included; SubmitCommandLine trims it afterwards.
    if (!text) return true;
    CCommandInterpreter* interpreter = m_host ? m_host->ConsoleInterpreter() : nullptr;
    // A negative length makes Execute run on a copy of the text. It returns true when no statement
    // reached a registered entry, and quiet makes an unknown name end the run silently, so that
    // case falls through to chat.
    if (interpreter && !interpreter->Execute(true, const_cast<char*>(text), -1)) return true;
    // Nothing ran: the line is chat, without the " ;" the caller appended.
    size_t n = std::strlen(text);
    CStrBuf chat;
    // The last two characters, the " ;" that SubmitCommandLine appended, are left out; the n >= 2
    // check keeps a shorter line from going negative.
    chat.Append(text, static_cast<int32_t>(n >= 2 ? n - 2 : 0));
    if (m_host) m_host->ConsoleSendChat(chat.GetText());
    return true;
}

bool CConsole::PasteToCommandLine() {
    CStrBuf clip;
    IConsoleHost::EClipboard result =
        m_host ? m_host->ConsoleGetClipboard(clip) : IConsoleHost::kClipboardNotText;
    if (result == IConsoleHost::kClipboardNotText) {
        Printf("Clipboard format is not text...");
        return false;
    }
    if (result == IConsoleHost::kClipboardOpenFailed) {
        Printf("Failed to open clipboard...");
        return false;
    }
    // As the edit field pastes: line breaks and colour codes are left out.
    m_CommandLine.Append(EditPastedText(clip.GetText()).c_str());
    return true;
}

bool CConsole::CopyFromCommandLine() {
    if (m_CommandLine.IsEmpty()) return false;
    if (!m_host || !m_host->ConsoleSetClipboard(m_CommandLine.GetText())) {
        Printf("Failed to open clipboard...");
        return false;
    }
    return true;
}

void CConsole::SubmitCommandLine() {
    if (m_CommandLine.IsEmpty()) return;
    PrintfColor("%s", 255, 128, 255, false, m_CommandLine.GetText());
    // The echoed line is shown without the " ;", which is appended only for the run.
    m_CommandLine.Append(" ;");
    CStrBuf text(m_CommandLine);
    ExecuteCommandLine(text.GetText());
    // The history keeps the line as typed.
    CStrBuf& newest = m_history[kHistoryLines - 1];
    int32_t length = newest.GetLength();
    // The newest history entry is the line ExecuteCommandLine just stored with " ;". The
    // terminator written at length - 2 cuts that off, and ShrinkToFit drops the unused space.
    if (length >= 2) newest.SetAt(length - 2, 0);
    newest.ShrinkToFit();
    m_CommandLine.Assign("");
}

void CConsole::StoreCommandLine() {
    if (m_CommandLine.IsEmpty()) return;
    PushHistory(m_CommandLine.GetText());
    m_historyIndex = 0;
    m_CommandLine.Assign("");
}

void CConsole::HistoryOlder() {
    if (m_historyIndex < kHistoryLines) ++m_historyIndex;
    // m_historyIndex counts back from the newest line, with 1 meaning the last slot. Stepping onto
    // an empty slot steps back, so the index stops at the oldest stored line. Example: with two
    // lines stored, 2 becomes 3, finds an empty slot and returns to 2.
    if (m_history[kHistoryLines - m_historyIndex].IsEmpty()) --m_historyIndex;
    m_CommandLine.Assign(m_historyIndex > 0 ? m_history[kHistoryLines - m_historyIndex].GetText() : "");
}

void CConsole::HistoryNewer() {
    if (--m_historyIndex < 0) m_historyIndex = 0;
    // Index 0 means no history line is chosen, and the command line is cleared.
    m_CommandLine.Assign(m_historyIndex > 0 ? m_history[kHistoryLines - m_historyIndex].GetText() : "");
}

bool CConsole::CompleteCommandLine() {
    CCommandInterpreter* interpreter = m_host ? m_host->ConsoleInterpreter() : nullptr;
    if (!interpreter) return false;
    CStrBuf completed(m_CommandLine);
    // completed starts as the current line. GetClosestCommand overwrites it with the whole name,
    // or with the common beginning of several matches; a blank follows only a unique match.
    bool one = interpreter->GetClosestCommand(m_CommandLine.GetText(), completed) == 1;
    m_CommandLine.Assign(completed);
    if (one) m_CommandLine.Append(" ");
    return one;
}
