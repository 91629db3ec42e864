/*
 * Starts a program as a child process with an edited environment, a pipe for its output and, on
 * request, a pipe for its input. A reader thread appends what comes through the output pipe to a
 * shared buffer under a mutex and signals a condition variable, which the wait methods sleep on.
 * m_closed marks the pipe's end, so waits return early once no more can come. Start must come
 * first. Wait, or Stop (which the destructor calls), closes the input, reaps the child within a
 * deadline, kills it if it outlasts that, and then joins the reader. Test_RunShell runs `/bin/sh
 * -c` to its end with this class.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A name with a slash is used as given. Otherwise each PATH entry is tried in turn, an empty entry
// meaning the current folder, and the first executable candidate wins; "" when none is. Without
// PATH, /usr/bin:/bin is searched.
std::string FindOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

bool LineMatches(const std::string& line, const std::string& text, bool partial) {
    return partial ? line.find(text) != std::string::npos : line == text;
}

// A normal exit gives its status; a child ended by a signal gives 128 plus the signal's number, so
// SIGKILL (9) gives 137.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

CTestProcess::~CTestProcess() {
    Stop();
}

bool CTestProcess::Start(const SProcessOptions& options) {
    // m_pid is -1 before the first Start and again after a reap, so a second Start while a child
    // runs returns false.
    if (m_pid > 0) return false;
    std::string program = FindOnPath(options.program);
    if (program.empty()) return false;

    // Everything the child needs is built here: between fork and exec it only
    // moves descriptors, which is safe in a process with threads.
    std::vector<std::string> env;
    // Inherited entries whose name is unset or set anew are dropped, so each name in options.env
    // appears once, with the value added below.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : options.unset) drop = drop || u == name;
        for (const auto& kv : options.env) drop = drop || kv.first == name;
        if (!drop) env.push_back(entry);
    }
    // A name given twice takes its last value.
    for (size_t i = 0; i < options.env.size(); ++i) {
        // For example, env {("A","1"),("A","2")}: at i=0 a later A exists and it is skipped; at
        // i=1 A=2 is added.
        bool later = false;
        for (size_t j = i + 1; j < options.env.size(); ++j)
            later = later || options.env[j].first == options.env[i].first;
        if (!later) env.push_back(options.env[i].first + "=" + options.env[i].second);
    }
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    // argv[0] is the program as the caller gave it, not the path FindOnPath resolved.
    std::vector<std::string> args = {options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec, so that no other child keeps the pipe open after this
    // one ends.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int in[2] = {-1, -1};
    // When the input pipe fails, the descriptors already opened are closed before returning.
    if (options.input && pipe2(in, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        if (devnull >= 0) close(devnull);
        return false;
    }
    // Read into plain locals before fork, so the child uses only these and the arrays built above.
    const char* workDir = options.workDir.empty() ? nullptr : options.workDir.c_str();
    const int outputFd = options.outputFd;
    const bool errorsToo = options.errorsToo;
    const int asUser = options.asUser;

    m_pid = fork();
    if (m_pid == 0) {
        // dup2 leaves close-on-exec off on the new descriptor, so the duplicated pipe ends survive
        // execve while the originals close.
        if (in[0] >= 0) dup2(in[0], 0);
        if (outputFd == 1) {
            dup2(fds[1], 1);
            if (errorsToo)
                dup2(fds[1], 2);
            else if (devnull >= 0)
                dup2(devnull, 2);
        } else {
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            // For another outputFd (an X server's 3, say) stdout and stderr are pointed at
            // /dev/null first, then the pipe takes that descriptor number.
            dup2(fds[1], outputFd);
        }
        // Wait reports these as exit codes: 126 for a working folder that cannot be entered, 125
        // when taking the user fails, 127 when execve fails.
        if (workDir && chdir(workDir) != 0) _exit(126);
        // The groups and gid are dropped before setuid, because after setuid the process could no
        // longer change them.
        if (asUser >= 0 && (setgroups(0, nullptr) != 0 || setgid(asUser) != 0 || setuid(asUser) != 0))
            _exit(125);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent's copy of the write end must close, or the reader would never see end of file.
    close(fds[1]);
    if (devnull >= 0) close(devnull);
    if (in[0] >= 0) close(in[0]);
    m_input = in[1];
    // After a failed fork m_pid stays negative, so Reap sees no child and a later Start may try
    // again.
    if (m_pid < 0) {
        close(fds[0]);
        if (m_input >= 0) close(m_input);
        m_input = -1;
        return false;
    }
    m_closed = false;
    m_stopReading = false;
    // The reader thread owns fds[0] and closes it when it ends.
    m_reader = std::thread(&CTestProcess::Read, this, fds[0]);
    return true;
}

void CTestProcess::Read(int fd) {
    char buf[4096];
    for (;;) {
        // A child that left the pipe open in a process of its own must not
        // keep the reader from ending once the child is gone.
        pollfd p{fd, POLLIN, 0};
        // The 50 ms timeout lets the loop check m_stopReading even while the pipe stays open and
        // silent.
        int ready = poll(&p, 1, 50);
        if (ready == 0) {
            if (m_stopReading) break;
            continue;
        }
        if (ready < 0 && errno == EINTR) continue;
        // A poll error other than EINTR counts as a failed read and ends the loop; a hang-up with
        // no data left makes read return 0, which ends it too.
        ssize_t n = ready < 0 ? -1 : read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_output.append(buf, (size_t)n);
        m_changed.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex with a notify, so a waiting predicate sees it and returns at once.
    m_closed = true;
    m_changed.notify_all();
}

bool CTestProcess::Write(const std::string& text) {
    // A child that is gone must not end the test with SIGPIPE.
    static const bool kIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)kIgnored;
    size_t done = 0;
    // Without an input pipe nothing is written and the result is false; a short write loops until
    // all of the text is sent.
    while (m_input >= 0 && done < text.size()) {
        ssize_t n = write(m_input, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return m_input >= 0;
}

std::string CTestProcess::Output() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output;
}

bool CTestProcess::WaitForOutput(const std::string& text, double seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::duration<double>(seconds),
                       [&] { return m_output.find(text) != std::string::npos || m_closed; });
    return m_output.find(text) != std::string::npos;
}

size_t CTestProcess::OutputSize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output.size();
}

std::string CTestProcess::OutputFrom(size_t at) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return at < m_output.size() ? m_output.substr(at) : std::string();
}

bool CTestProcess::WaitForLine(const std::string& text, double seconds, bool partial, size_t after) {
    // Lines are what std::getline reads: the text between line breaks, the
    // last one even before its break comes. The search looks at each place
    // the text stands from `from` on; an exact match is a place whose line
    // holds nothing else.
    if (text.empty() || text.find('\n') != std::string::npos) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto has = [&] {
            std::istringstream in(m_output.substr(std::min(after, m_output.size())));
            std::string line;
            while (std::getline(in, line))
                if (LineMatches(line, text, partial)) return true;
            return false;
        };
        m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return has() || m_closed; });
        return has();
    }
    // `from` lives on across the predicate's calls, which is how each look searches only what came
    // since the last.
    size_t from = after;
    auto has = [&] {
        // The line that holds `after` counts whole.
        if (from == after && from > 0)
            from = std::min(after, m_output.size()) > 0
                       ? m_output.rfind('\n', std::min(after, m_output.size()) - 1) + 1
                       : 0;
        while (from + text.size() <= m_output.size()) {
            const void* found =
                memmem(m_output.data() + from, m_output.size() - from, text.data(), text.size());
            if (!found) break;
            const size_t at = size_t(static_cast<const char*>(found) - m_output.data());
            const size_t end = at + text.size();
            if (partial ||
                ((at == 0 || m_output[at - 1] == '\n') && (end == m_output.size() || m_output[end] == '\n')))
                return true;
            // Moving on by one byte also checks occurrences that overlap the one just rejected.
            from = at + 1;
        }
        // A match may yet begin where the text's start has come, its end not.
        from = std::max(from, m_output.size() + 1 > text.size() ? m_output.size() + 1 - text.size() : 0);
        return false;
    };
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return has() || m_closed; });
    return has();
}

bool CTestProcess::HasLine(const std::string& text, bool partial) {
    // Zero seconds gives a single check, without waiting.
    return WaitForLine(text, 0.0, partial);
}

int CTestProcess::CountLines(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::istringstream in(m_output);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line == text;
    return n;
}

bool CTestProcess::Reap(double seconds) {
    if (m_pid <= 0) return true;
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    pid_t done = 0;
    // Polls with WNOHANG every 10 ms until the deadline.
    while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) return false;
    // If waitpid fails (-1), the exit code becomes -1 and the pid is forgotten anyway.
    m_exitCode = done == m_pid ? ExitCode(status) : -1;
    m_pid = -1;
    return true;
}

int CTestProcess::Wait(double seconds, bool* timedOut) {
    if (timedOut) *timedOut = false;
    if (m_input >= 0) {
        // Closing the input first lets a child that reads its input to the end finish.
        close(m_input);  // the end of the child's input
        m_input = -1;
    }
    if (!Reap(seconds)) {
        if (timedOut) *timedOut = true;
        kill(m_pid, SIGKILL);
        // After SIGKILL the reap waits without a practical limit.
        Reap(1e9);
    }
    if (m_reader.joinable()) {
        // What the child wrote last is still in the pipe: read it to the end,
        // unless something the child started holds the pipe open.
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Up to 2 s for the reader to reach end of file. After that, m_stopReading stops it at
            // its next quiet poll, even if a process the child started keeps the pipe open.
            m_changed.wait_for(lock, std::chrono::seconds(2), [&] { return m_closed; });
        }
        m_stopReading = true;
        m_reader.join();
    }
    return m_exitCode;
}

int CTestProcess::WaitForExit(double seconds) {
    return Reap(seconds) ? m_exitCode : -1;
}

int CTestProcess::Stop(double graceSeconds) {
    // With no child, Stop only does Wait's cleanup and returns the exit code last kept.
    if (m_pid > 0) kill(m_pid, SIGTERM);
    return Wait(graceSeconds);
}

int Test_RunShell(const std::string& command, std::string* out, bool errorsToo) {
    SProcessOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", command};
    options.errorsToo = errorsToo;
    CTestProcess shell;
    if (!shell.Start(options)) return -1;
    // A command that never ends is the test's own time-out to catch.
    int code = shell.Wait(1e9);
    if (out) *out = shell.Output();
    return code;
}
