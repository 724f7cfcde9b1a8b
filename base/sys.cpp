// The Linux system layer.
#include "base/sys.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/base.h"
#include "base/files.h"
#include "base/cmd.h"
#include "common/com_string.h"
#include "common/common.h"

uint8_t Sys_IsDedicatedOnly() { return 1; }
void Sys_Imp() {}
void Sys_Init() {}
void Sys_Frame() {}
void Sys_Shutdown() {}

// ---- clock ----

int32_t Sys_Milliseconds() {
    static bool started;
    static time_t baseSecond;
    // A clock that only moves forward: an operator or a time daemon stepping the wall
    // clock must not age every stamp at once.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!started) {
        baseSecond = now.tv_sec;
        started = true;
    }
    // The clock is meant to wrap (the engine guards it); count in unsigned.
    const uint32_t ms = static_cast<uint32_t>(now.tv_sec - baseSecond) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
    return static_cast<int32_t>(ms);
}

void Sys_Sleep(int32_t msec) {
    if (msec > 0) usleep(static_cast<useconds_t>(msec) * 1000u);
}

static bool sys_exitFailure;

void Sys_SetExitFailure() { sys_exitFailure = true; }

void Sys_Exit(int32_t code) {
    fflush(stdout);
    exit(sys_exitFailure ? SYS_EXIT_ERROR : code);
}

// ---- signals ----

// The signal that asked the engine to end, 0 while none has.  Only this flag is set
// in the handler: the shutdown itself runs from the main loop, where every subsystem
// is in a state it can be shut down from.
static volatile sig_atomic_t sys_signal;
// Set once a shutdown runs, whatever began it.
static volatile sig_atomic_t sys_shuttingDown;

// The signals that ask for the orderly shutdown.
static constexpr int sys_shutdownSignals[] = {SIGINT, SIGTERM, SIGHUP};

static void OnShutdownSignal(int sig) {
    if (sys_signal || sys_shuttingDown) {
        // A closing terminal hangs up the engine twice (the shell passes the hang-up on
        // to its jobs, the kernel sends its own as the session ends): a hang-up is
        // nobody's impatience, and the shutdown under way runs to its end.
        if (sig == SIGHUP) return;
        // Asked again, or while the end runs: the operator will not wait for it.
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        sigaction(sig, &plain, nullptr);
        raise(sig);  // delivered, with its default action, when the handler returns
        return;
    }
    sys_signal = sig;
}

void Sys_InstallSignals() {
    struct sigaction action = {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : sys_shutdownSignals) {
        // A signal that whoever started the engine ignores stays ignored (nohup does
        // that with SIGHUP): the server outlives the terminal it was started from.
        struct sigaction was = {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    // Output for a reader that has gone (the tee that the terminal's Ctrl-C ended along
    // with the engine, a log collector restarting) is lost as a failed write: it must
    // not end the engine in the middle of its work or of its shutdown.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    // A write past the file-size limit (ulimit -f) is a failed write, reported and
    // cleaned up as one on a full disk, not the end of the engine.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int32_t Sys_ShutdownSignal() { return sys_signal; }

int Sys_WaitReadable(int fd, int64_t nsec) {
    if (nsec < 0) nsec = 0;
    const timespec span{static_cast<time_t>(nsec / 1000000000), static_cast<long>(nsec % 1000000000)};
    // The shutdown signals are held from the look at the flag until the wait begins, and
    // the wait lets them in again: one that comes in between ends the wait instead of
    // waiting for its time-out.
    sigset_t held, open;
    sigemptyset(&held);
    for (const int sig : sys_shutdownSignals) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &open);
    int result = -1;
    if (!sys_signal) {
        pollfd readable{fd, POLLIN, 0};
        const int n = ppoll(&readable, 1, &span, &open);
        if (n > 0) result = 1;
        else if (n == 0 || (errno == EINTR && !sys_signal)) result = 0;  // another signal: the caller waits on
        else if (errno != EINTR) {
            nanosleep(&span, nullptr);
            result = 0;
        }
    }
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return result;
}

void Sys_ShutdownBegun() { sys_shuttingDown = 1; }

const char *Sys_SignalName(int32_t sig) {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// ---- boxes ----

static void PrintStars() {
    char stars[SYS_BOX_STARS + 1];
    memset(stars, '*', SYS_BOX_STARS);
    stars[SYS_BOX_STARS] = 0;
    printf("%s\n", stars);
}

void Sys_MessageBox(const char *text, const char *title) {
    PrintStars();
    printf("%s: %s\n", title ? title : "", text ? text : "");
    PrintStars();
    fflush(stdout);
}

int32_t Sys_MessageBoxARI(const char *text, const char *title) {
    Sys_MessageBox(text, title);
    return SYS_BOX_ABORT;
}

uint8_t Sys_CreateBox(const char *) { return 0; }
void Sys_DestroyBox() {}

// ---- time, directories, host ----

void Sys_RandomBytes(void *out, size_t size) {
    byte *at = static_cast<byte *>(out);
    while (size > 0) {
        const ssize_t got = getrandom(at, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            Com_Error(ER_FATAL, "Sys_RandomBytes: %s", got < 0 ? strerror(errno) : "the system gave no bytes");
            return;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
}

void Sys_GetLocalTime(sysTime_t *t) {
    if (!t) return;
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    t->year = static_cast<uint16_t>(local.tm_year + 1900);
    t->month = static_cast<uint8_t>(local.tm_mon + 1);
    t->day = static_cast<uint8_t>(local.tm_mday);
    t->hour = static_cast<uint8_t>(local.tm_hour);
    t->minute = static_cast<uint8_t>(local.tm_min);
    t->second = static_cast<uint8_t>(local.tm_sec);
    t->milliseconds = 0;
}

char *Sys_getdcwd(char *buffer, int32_t size) {
    if (!buffer || size < 1) return nullptr;
    return getcwd(buffer, static_cast<size_t>(size));
}

int32_t Sys_chdir(const char *path) { return (path && chdir(path) == 0) ? 0 : -1; }

// Directories are made readable by everyone and writable by the owner (less the umask).
int32_t Sys_mkdir(const char *path) { return path ? mkdir(path, 0755) : -1; }

int32_t Sys_GetSIMDSupport() { return 0; }

const char *Sys_GetSystemString() {
    static char text[4 * sizeof(utsname{}.nodename) + 16];
    utsname u;
    if (uname(&u) != 0) return "Bad uname() call";
    snprintf(text, sizeof text, "%s @ %s %s %s", u.nodename, u.sysname, u.release, u.machine);
    return text;
}

// ---- console ----

void Sys_ShutdownConsole() {}

void Sys_ConsolePrint(const char *text) {
    if (!text || qbase.quietConsole) return;
    if (strlen(text) > SYS_MAX_CONSOLE_PRINT) return;
    char plain[SYS_MAX_CONSOLE_PRINT + 1];
    Com_StripColorKeys(plain, sizeof plain, text);
    // A supervisor reading a pipe sees every line as soon as it is printed.
    printf("%s\n", plain);
    fflush(stdout);
}

void Sys_SafePrint(const char *text) {
    printf("%s\n", text ? text : "");
    fflush(stdout);
}

// Standard input, read without stdio so that polling and reading agree on what
// has arrived.  Bytes wait here until their line is complete.
static struct {
    char pending[SYS_CONSOLE_INPUT + 1];  // room for the longest line with a CR LF end
    int length;
    bool closed;      // end of input or a read error: nothing more will come
    bool endTyped;    // an end of input typed on a terminal (Ctrl-D), which may type on
    bool skipping;    // the rest of an overlong line is being thrown away
    int skipped;      // characters of that line thrown away so far
    uint32_t lines;   // lines taken so far: the last one's number
    bool holding;     // held waits for room in the command buffer
    char held[SYS_CONSOLE_INPUT];
} sys_in;

// A line, a quote that closes it and its ';' fill the command buffer at most.
static_assert(SYS_CONSOLE_INPUT + 2 == CMD_BUFFER_SIZE, "a console line must fit the command buffer whole");

void Sys_ClearConsoleInput() { memset(&sys_in, 0, sizeof sys_in); }

// Reads what standard input holds into the pending bytes; waits for it, or for a
// shutdown signal, when told.
static void FillInput(bool wait) {
    if (sys_in.closed || sys_in.length >= static_cast<int>(sizeof sys_in.pending)) return;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(STDIN_FILENO, &set);
    int ready;
    if (!wait) {
        timeval zero = {0, 0};
        ready = select(STDIN_FILENO + 1, &set, nullptr, nullptr, &zero);
    } else {
        // The shutdown signals stay blocked from the check of their flag until the wait
        // has begun, which lets them in: one that comes in between ends the wait instead
        // of being seen only when input comes.
        sigset_t blocked, before;
        sigemptyset(&blocked);
        for (const int sig : sys_shutdownSignals) sigaddset(&blocked, sig);
        sigprocmask(SIG_BLOCK, &blocked, &before);
        sigset_t during = before;
        for (const int sig : sys_shutdownSignals) sigdelset(&during, sig);
        ready = sys_signal ? 0 : pselect(STDIN_FILENO + 1, &set, nullptr, nullptr, nullptr, &during);
        const int why = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = why;
    }
    if (ready < 0) {
        if (errno != EINTR) sys_in.closed = true;
        return;
    }
    if (ready == 0) return;
    const ssize_t got = read(STDIN_FILENO, sys_in.pending + sys_in.length, sizeof sys_in.pending - sys_in.length);
    if (got == 0 && isatty(STDIN_FILENO)) {
        // Ctrl-D on a terminal ends no input: the operator may still type quit.
        sys_in.endTyped = true;
        return;
    }
    if (got <= 0) {
        if (got == 0 || errno != EINTR) sys_in.closed = true;
        return;
    }
    sys_in.length += static_cast<int>(got);
}

static void DropPending(int count) {
    memmove(sys_in.pending, sys_in.pending + count, static_cast<size_t>(sys_in.length - count));
    sys_in.length -= count;
}

// Takes the next line (without its line end) into out; false when none is complete.
// A line too long for out is refused whole, however many reads it spans, and named
// once its end has come: neither its start runs cut nor its rest as a line of its own.
// At the end of input the last bytes count as a line.
static bool TakeLine(char (&out)[SYS_CONSOLE_INPUT]) {
    for (;;) {
        const char *nl = static_cast<const char *>(memchr(sys_in.pending, '\n', static_cast<size_t>(sys_in.length)));
        if (!nl && !sys_in.closed) {
            if (sys_in.length < static_cast<int>(sizeof sys_in.pending)) return false;  // the end may come next
            // Longer than a line may be: thrown away, but for its last byte, which may be
            // the CR of a CR LF end that the next read completes, and for the statement it
            // ends inside, which is refused with what follows (each statement is, however
            // far into the line).
            int drop = sys_in.length - 1;
            const int last = Cmd_LinePartRefused(sys_in.pending, drop);
            if (last > 0) drop = last;
            else Cmd_LineRefused(sys_in.pending, drop);  // one statement fills it: its name is at its start
            sys_in.skipping = true;
            sys_in.skipped += drop;
            DropPending(drop);
            return false;
        }
        if (!nl && !sys_in.length && !sys_in.skipping) return false;  // the input ended after a whole line
        const int used = nl ? static_cast<int>(nl - sys_in.pending) + 1 : sys_in.length;
        int lineLength = nl ? used - 1 : used;
        if (lineLength > 0 && sys_in.pending[lineLength - 1] == '\r') lineLength--;
        sys_in.lines++;
        if (sys_in.skipping || lineLength >= SYS_CONSOLE_INPUT) {
            Com_Error(ER_ERROR, "console: line %u, of %d characters, is longer than the command buffer; not run",
                      sys_in.lines, sys_in.skipped + lineLength);
            Cmd_LineRefused(sys_in.pending, lineLength);
            sys_in.skipping = false;
            sys_in.skipped = 0;
            DropPending(used);
            continue;
        }
        // A zero byte would end the line where the command buffer reads it: the rest
        // would be lost without a word.
        if (memchr(sys_in.pending, 0, static_cast<size_t>(lineLength))) {
            Com_Error(ER_ERROR, "console: line %u holds a zero byte; not run", sys_in.lines);
            Cmd_LineRefused(sys_in.pending, lineLength);
            DropPending(used);
            continue;
        }
        memcpy(out, sys_in.pending, static_cast<size_t>(lineLength));
        out[lineLength] = 0;
        DropPending(used);
        return true;
    }
}

// Started with standard input closed, whatever file the engine opens next would take
// the number 0 and be read as the console: /dev/null holds the number.
uint8_t Sys_InitConsole() {
    if (fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF) {
        const int fd = open("/dev/null", O_RDONLY);
        if (fd > STDIN_FILENO) close(fd);
        sys_in.closed = true;
    }
    return 1;
}

// The daemon's word to its launcher, still to be said while fd is open.
static struct {
    int fd = -1;
    uint32_t since;     // when the daemon began (Sys_Milliseconds)
    uint32_t lastLine;  // when it last took a console line
} sys_launcher;

// What the daemon tells the parent: first that it left the terminal's session (or was
// asked to end before), then, when no map ran at the fork, whether one started.
constexpr char DAEMON_UP = 1, DAEMON_ASKED_TO_END = 2, DAEMON_MAP = 3, DAEMON_NO_MAP = 4;

// Tells the launcher, once it is known, whether a map runs.  Called before the pass
// reads its lines: those the last pass read have run by now.
static void ReportToLauncher() {
    if (sys_launcher.fd < 0) return;
    const uint32_t now = static_cast<uint32_t>(Sys_Milliseconds());
    char word;
    if (qbase.serverRunning) {
        word = DAEMON_MAP;
    } else if (now - sys_launcher.since >= static_cast<uint32_t>(SYS_DAEMON_REPORT_MSEC)) {
        word = DAEMON_NO_MAP;  // a console that never stops talking holds the launcher no longer
    } else if (sys_in.holding || Cmd_Waiting() || sys_in.length > 0) {
        return;  // lines still to run, or one still coming
    } else if (sys_in.closed || now - sys_launcher.lastLine >= static_cast<uint32_t>(SYS_DAEMON_QUIET_MSEC)) {
        word = DAEMON_NO_MAP;
    } else {
        return;
    }
    while (write(sys_launcher.fd, &word, 1) < 0 && errno == EINTR) {}
    close(sys_launcher.fd);
    sys_launcher.fd = -1;
}

void Sys_GetMessages() {
    ReportToLauncher();
    const uint32_t linesBefore = sys_in.lines;
    FillInput(false);
    // A line waits while the buffer has no room for it: what comes faster than the
    // buffer runs it waits on standard input, and none is dropped.
    while (sys_in.holding || TakeLine(sys_in.held)) {
        sys_in.holding = !Cmd_AddLine(sys_in.held, sys_in.lines);
        if (sys_in.holding) break;
    }
    if (sys_in.lines != linesBefore) sys_launcher.lastLine = static_cast<uint32_t>(Sys_Milliseconds());
}

// Blocks for one line of standard input and keeps it without the blanks at its ends
// (cut to fit); "" when input has ended or a shutdown signal came.
static void ReadLine(char (&out)[SYS_CONSOLE_INPUT]) {
    char line[SYS_CONSOLE_INPUT];
    out[0] = 0;
    sys_in.endTyped = false;
    for (;;) {
        if (TakeLine(line)) break;
        // Ctrl-D answers nothing: stop asking.
        if (sys_in.closed || sys_in.endTyped) return;
        // The wait itself looks for a signal that already asked for the end.
        FillInput(true);
        if (sys_signal) return;
    }
    const char *start = line;
    while (*start == ' ' || *start == '\t') start++;
    size_t n = strlen(start);
    while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t')) n--;
    memcpy(out, start, n);
    out[n] = 0;
}

// The daemon's next word to its launcher, which waits for all of them together at most
// SYS_DAEMON_REPORT_MSEC + SYS_DAEMON_QUIET_MSEC from the fork (since): the daemon says
// within SYS_DAEMON_REPORT_MSEC while its loop runs; one held up (a map still loading, a
// process stopped before it even left the session) holds the launcher no longer, and the
// margin lets the daemon's own word come first.  -1 when it ended without the word; 0
// when a shutdown signal asked this launcher to end first; DAEMON_SILENT when no word
// came in time.
constexpr char DAEMON_SILENT = 5;
constexpr uint32_t SYS_DAEMON_PATIENCE_MSEC = SYS_DAEMON_REPORT_MSEC + SYS_DAEMON_QUIET_MSEC;
static char AwaitWord(int fd, uint32_t since) {
    for (;;) {
        const uint32_t waited = static_cast<uint32_t>(Sys_Milliseconds()) - since;
        if (waited >= SYS_DAEMON_PATIENCE_MSEC) return DAEMON_SILENT;
        const int64_t left = std::min<int64_t>(SYS_DAEMON_PATIENCE_MSEC - waited, 1000);
        const int ready = Sys_WaitReadable(fd, left * 1000000);
        if (ready < 0) return 0;
        if (ready == 0) continue;
        char word = 0;
        const ssize_t got = read(fd, &word, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 1 && word > 0 ? word : -1;
    }
}

void Sys_Daemon() {
    if (!Base_GetParam("-D") || Base_GetParam("-deamon") || Base_GetParam("-daemon")) return;

    // Questions are for an operator at a terminal.  A pipe or a file on standard input
    // is a supervisor's console: each of its lines is a console line, which runs once
    // the daemon is up, and none of them is taken for an answer.
    const bool terminal = isatty(STDIN_FILENO);
    if (terminal && (!base_rcon.integer || !Com_strcmp(base_rconPassword.string, base_rconPassword.defaultString))) {
        Com_Printf("Please set rcon password: ");
        // The whole line: a password may hold blanks ("river stone").
        char password[SYS_CONSOLE_INPUT];
        ReadLine(password);
        if (!password[0]) {
            Com_Printf("Skipping rcon...");
        } else if (Cmd_SetCVar(&base_rconPassword, password, 1)) {  // one too long is refused, said so
            Cmd_SetCVar(&base_rcon, "1", 1);
            Com_Printf("New rcon password set (%zu characters; it is not shown)", strlen(base_rconPassword.string));
        }
    }
    if (terminal && !qbase.serverRunning && !sys_signal) {
        Com_Printf("Please enter map: ");
        char answer[SYS_CONSOLE_INPUT];
        ReadLine(answer);
        if (answer[0]) {
            char line[SYS_CONSOLE_INPUT + 8];
            snprintf(line, sizeof line, "map %s", answer);
            Cmd_Add(line);
            Cmd_Flush();
        }
    }
    // Asked to end while it asked its questions: the main loop ends the engine here, as
    // quit does, rather than in a daemon said to be up and running.
    if (sys_signal) return;
    // The parent says the daemon is up only once the child has left the terminal's
    // session.  Ended sooner, a parent that leads the session (a supervisor's terminal,
    // setsid at one) hangs the terminal up as it ends, while a child that has not yet
    // run is still in the session: the hang-up would end the daemon just said to be up.
    // The child says it has left through a pipe.
    int left[2];
    if (pipe2(left, O_CLOEXEC) != 0) {
        Com_Error(ER_FATAL, "Sys_Daemon: no pipe to the daemon (%s)", strerror(errno));
        return;
    }
    // Nothing buffered so far may be written twice by the two processes: not the
    // printed lines, nor what waits in any open file (a journal being recorded).
    fflush(nullptr);
    const uint32_t forkTime = static_cast<uint32_t>(Sys_Milliseconds());
    const pid_t pid = fork();
    if (pid < 0) {
        close(left[0]);
        close(left[1]);
        Com_Error(ER_FATAL, "fork() returned %d", static_cast<int>(pid));
        return;
    }
    if (pid == 0) {
        // A session of its own, before anything else: the terminal's hang-up, when its
        // user logs out or its supervisor lets go of it, does not reach the daemon.
        setsid();
        close(left[0]);
        // Out of the session no terminal's signal reaches it; one that came before (a
        // Ctrl-C to the whole group) ends it at once, and the parent must not say it is up.
        const char done = sys_signal ? DAEMON_ASKED_TO_END : DAEMON_UP;
        while (write(left[1], &done, 1) < 0 && errno == EINTR) {}
        if (done == DAEMON_UP && !qbase.serverRunning) {
            // The launcher waits for the word on the map that its console may start.
            sys_launcher.fd = left[1];
            sys_launcher.since = sys_launcher.lastLine = static_cast<uint32_t>(Sys_Milliseconds());
        } else {
            close(left[1]);
        }
    } else {
        close(left[1]);
        const char done = AwaitWord(left[0], forkTime);
        if (done == 0 || done == DAEMON_SILENT) {
            // Stopped before it left the session (SIGSTOP, a debugger), or this launcher
            // was asked to end: the daemon may still come up, and its PID is said.
            close(left[0]);
            if (done == 0)
                Com_Printf("Daemon started at PID %d; this launcher was asked to end before the daemon said it was up",
                           static_cast<int>(pid));
            else
                Com_Printf("Daemon started at PID %d, but it has not said within %d seconds that it is up (a "
                           "stopped process, a debugger?)",
                           static_cast<int>(pid), static_cast<int>(SYS_DAEMON_PATIENCE_MSEC / 1000));
            Sys_Exit(SYS_EXIT_NO_MAP);
        }
        if (done != DAEMON_UP && done != DAEMON_ASKED_TO_END) {
            close(left[0]);
            Com_Error(ER_FATAL, "Sys_Daemon: the daemon (PID %d) ended before it was up", static_cast<int>(pid));
            return;
        }
        if (done == DAEMON_ASKED_TO_END) {
            close(left[0]);
            Com_Error(ER_FATAL, "Sys_Daemon: the daemon (PID %d) was asked to end as it started, and ends",
                      static_cast<int>(pid));
            return;
        }
    }
    // base_pid names the daemon in the process that goes on, not only in the parent
    // that ends here.
    char text[32];
    snprintf(text, sizeof text, "%d", static_cast<int>(pid > 0 ? pid : getpid()));
    Cmd_SetCVar(&base_pid, text, 1);
    if (pid > 0) {
        // The launcher's status is a supervisor's only word on what was started: success
        // means a server runs.  A map that could not start (a name that is no map) leaves
        // a daemon that serves nobody until a map command starts one, and the operator
        // learns it here, not from players who find no server.  Without a map yet, the
        // daemon's console (a pipe or a file) may still start one: the daemon says.
        char word = qbase.serverRunning ? DAEMON_MAP : AwaitWord(left[0], forkTime);
        if (word != DAEMON_MAP && word != DAEMON_NO_MAP && word != DAEMON_SILENT && word != 0) word = -1;
        close(left[0]);
        if (word == DAEMON_MAP) {
            Com_Printf("Daemon up and running at PID %d", static_cast<int>(pid));
            Sys_Exit(SYS_EXIT_OK);
        }
        if (word == DAEMON_NO_MAP) {
            Com_Printf("Daemon up and running at PID %d, but no map started: it runs no server until a map command "
                       "(rcon or its console) starts one", static_cast<int>(pid));
        } else if (word == DAEMON_SILENT) {
            Com_Printf("Daemon up and running at PID %d, but it has not said within %d seconds whether a map "
                       "started (one may still be loading)",
                       static_cast<int>(pid), (SYS_DAEMON_REPORT_MSEC + SYS_DAEMON_QUIET_MSEC) / 1000);
        } else if (word == 0) {
            Com_Printf("Daemon up and running at PID %d; this launcher was asked to end before the daemon said "
                       "whether a map started", static_cast<int>(pid));
        } else {
            // Ended before its word: with no map ever, or after one started (a piped map,
            // then quit), and no server runs either way.
            Com_Printf("Daemon at PID %d ended, and runs no server (its console's quit, a signal or an error: "
                       "its log.txt with base_log 1, or its errorlog file, says which)", static_cast<int>(pid));
        }
        Sys_Exit(SYS_EXIT_NO_MAP);
    }
    // A terminal on standard input is left to the shell (read in the background it
    // would stop the daemon, or take the user's lines); a pipe or a file that a
    // supervisor feeds stays the console.
    if (isatty(STDIN_FILENO)) sys_in.closed = true;
    qbase.quietConsole = 1;
}

// ---- replacing files ----

// What marks a temporary name as one of the engine's own saves: "<name>.hmsave-<pid>.tmp".
// A bare "<name>.<digits>.tmp" may be anybody's (a dated note, another program's save),
// and is never taken for a leftover of ours.
constexpr char SYS_REPLACEMENT_MARK[] = ".hmsave-";
constexpr char SYS_REPLACEMENT_SUFFIX[] = ".tmp";

// The temporary name beside path that its replacement is written under: one per
// process, so that two engines replacing the same file never write into one another's.
static bool ReplacementName(char *out, size_t size, const char *path) {
    return snprintf(out, size, "%s%s%d%s", path, SYS_REPLACEMENT_MARK, static_cast<int>(getpid()),
                    SYS_REPLACEMENT_SUFFIX) < static_cast<int>(size);
}

// The process number of a name of the form "<name>.hmsave-<pid>.tmp" (a non-empty name,
// a decimal number without leading zero); 0 for any other name.
static pid_t ReplacementWriter(const char *file) {
    const size_t n = strlen(file);
    constexpr size_t suffix = sizeof SYS_REPLACEMENT_SUFFIX - 1;
    constexpr size_t mark = sizeof SYS_REPLACEMENT_MARK - 1;
    if (n <= suffix || strcmp(file + n - suffix, SYS_REPLACEMENT_SUFFIX) != 0) return 0;
    size_t start = n - suffix;
    while (start > 0 && file[start - 1] >= '0' && file[start - 1] <= '9') start--;
    const size_t digits = n - suffix - start;
    if (digits == 0 || digits > 9 || file[start] == '0' || start <= mark ||
        strncmp(file + start - mark, SYS_REPLACEMENT_MARK, mark) != 0)
        return 0;
    pid_t pid = 0;
    for (size_t i = start; i < n - suffix; i++) pid = pid * 10 + (file[i] - '0');
    return pid;
}

void Sys_RemoveLeftoverReplacements(const char *dir) {
    DIR *d = opendir(dir);
    if (!d) return;
    while (const dirent *e = readdir(d)) {
        const pid_t writer = ReplacementWriter(e->d_name);
        // A writer that still runs (another engine in this directory) may be at work on it.
        if (!writer || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
        // Only a plain file of this user: nothing else is a leftover of ours.
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (unlinkat(dirfd(d), e->d_name, 0) == 0)
            Com_Printf("Removed \"%s\", left by a save that was cut short", e->d_name);
    }
    closedir(d);
}

// Creates the temporary file new, its owner's alone: what the engine saves may hold a
// secret (config.cfg keeps sv_privatePassword and the console's history).  A name of ours
// that is already there is a plain file left by a writer of our process number that is
// gone (removed, and made anew) or something another put there (a link, say), which is
// never written through.
static int CreateReplacement(const char *temp, bool update) {
    const int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(temp, flags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st;
    if (lstat(temp, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || unlink(temp) != 0) {
        errno = EEXIST;
        return -1;
    }
    return open(temp, flags, 0600);
}

void Sys_CreatePrivate(const char *path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

FILE *Sys_OpenReplacement(const char *path, bool update) {
    char temp[SYS_MAX_PATH];
    if (!ReplacementName(temp, sizeof temp, path)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // A file that may not be written (its owner made it read-only to keep it as it is)
    // is not replaced either.
    if (access(path, W_OK) != 0 && errno != ENOENT) return nullptr;
    const int fd = CreateReplacement(temp, update);
    if (fd < 0) return nullptr;
    // The new file keeps who may read the old one (a private configuration stays private).
    struct stat old;
    if (stat(path, &old) == 0) fchmod(fd, old.st_mode & 07777);
    FILE *f = fdopen(fd, update ? "w+" : "w");
    if (!f) {
        close(fd);
        unlink(temp);
    }
    return f;
}

// Puts the rename itself on the disk: until the folder is synced, a power loss may bring
// back the old file, or no file at all where there was none.  A file system that cannot
// sync a folder has nothing more to give.
static void SyncFolderOf(const char *path) {
    char dir[SYS_MAX_PATH];
    Com_strncpyz(dir, path, sizeof dir);
    char *slash = strrchr(dir, '/');
    if (!slash) Com_strncpyz(dir, ".", sizeof dir);
    else if (slash == dir) slash[1] = 0;
    else *slash = 0;
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool Sys_CloseReplacement(FILE *f, const char *path, bool keep) {
    return Sys_CloseReplacementIf(f, path, keep, nullptr, nullptr, nullptr);
}

// Puts temp in path's place, and with replaced, what was at path in temp's: exchanged in
// one step, so that temp then holds the very file the rename took the place of, with
// whatever a writer added to it after the last look; no file there is no file replaced.
// False (errno set) when nothing moved.
static bool PutInPlace(const char *temp, const char *path, bool *replaced) {
    if (replaced) {
        if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_EXCHANGE) == 0) return *replaced = true;
        // None there: one made since the last look must not be taken over either.
        if (errno == ENOENT && renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return true;
        // A file system that can neither exchange nor refuse to replace (a network one)
        // renames as any other: the exchange fails for want of a file before the file
        // system is asked, so its refusal shows only at the second try.
        if (errno != EINVAL && errno != ENOSYS) return false;
    }
    return rename(temp, path) == 0;
}

bool Sys_CloseReplacementIf(FILE *f, const char *path, bool keep, bool (*stillSo)(void *context), void *context,
                            bool *moved, char *replaced, size_t replacedSize) {
    if (moved) *moved = false;
    if (replaced && replacedSize) replaced[0] = 0;
    char temp[SYS_MAX_PATH];
    ReplacementName(temp, sizeof temp, path);  // it fitted when the file was opened
    // Every byte must be on the disk before the old file goes: a full disk shows here.
    bool ok = keep && fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
    int why = errno;
    if (fclose(f) != 0 && ok) {
        ok = false;
        why = errno;
    }
    // The last look comes after the slow part (the sync), right before the rename.
    if (ok && stillSo && !stillSo(context)) {
        if (moved) *moved = true;
        ok = false;
        why = EAGAIN;
    }
    bool swapped = false;
    if (ok && PutInPlace(temp, path, replaced ? &swapped : nullptr)) {
        SyncFolderOf(path);
        if (swapped) Com_strncpyz(replaced, temp, static_cast<int>(replacedSize));
        return true;
    }
    if (ok) why = errno;
    // Made at path since the last look, where there was none.
    if (ok && why == EEXIST && moved) {
        *moved = true;
        why = EAGAIN;
    }
    unlink(temp);
    errno = why;
    return false;
}

// ---- game module ----

// The directory of the engine program, with its final '/'; "" when unknown.
static void ProgramDirectory(char *out, size_t size) {
    out[0] = 0;
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = 0;
    char *slash = strrchr(path, '/');
    if (!slash) return;
    slash[1] = 0;
    Com_strncpyz(out, path, static_cast<int>(size));
}

// The failure names the module's file; the loader's own text says where it looked.
static void *OpenModule(const char *path, const char *file) {
    Com_Printf("Trying dlopen( \"%s\", RTLD_LOCAL | RTLD_LAZY )", path);
    // The loader opens whatever is there and waits on it: a FIFO at the module's name
    // would hold the engine, past any signal, until someone wrote into it.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        Com_Error(ER_ERROR, "Sys_LoadGameModule: Could not dlopen from \"%s\" (%s)", file,
                  FS_WhyWords(FS_NotAFile(st.st_mode)));
        return nullptr;
    }
    void *h = dlopen(path, RTLD_LOCAL | RTLD_LAZY);
    if (!h) {
        const char *why = dlerror();
        Com_Error(ER_ERROR, "Sys_LoadGameModule: Could not dlopen from \"%s\" (%s)", file, why ? why : "");
    }
    return h;
}

void *Sys_LoadGameModule(void **handle, const char *name) {
    if (handle) *handle = nullptr;
    if (!name) return nullptr;
    char file[256];
    snprintf(file, sizeof file, "%s%s", name, SYS_MODULE_SUFFIX);
    char path[4096 + 256];
    snprintf(path, sizeof path, "./%s", file);
    // An installed engine finds its module beside the program.
    if (access(path, F_OK) != 0) {
        char dir[4096];
        ProgramDirectory(dir, sizeof dir);
        char beside[sizeof path];
        snprintf(beside, sizeof beside, "%s%s", dir, file);
        if (dir[0] && access(beside, F_OK) == 0) Com_strncpyz(path, beside, sizeof path);
    }
    void *h = OpenModule(path, file);
    if (handle) *handle = h;
    return h;
}

void *Sys_GetGameAPI(void *handle) { return handle ? dlsym(handle, "GetGameAPI") : nullptr; }

void Sys_UnloadGameModule(void *handle) {
    if (handle) dlclose(handle);
}

// ---- socket addresses ----

void addr2sockaddr(sockaddr_in *out, const netadr_t *address) {
    memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    memcpy(&out->sin_addr.s_addr, address->ip, sizeof address->ip);
    out->sin_port = htons(address->port);
}

void sockaddr2addr(netadr_t *out, const sockaddr_in *address) {
    memset(out, 0, sizeof *out);
    out->type = NA_IP;
    memcpy(out->ip, &address->sin_addr.s_addr, sizeof out->ip);
    out->port = ntohs(address->sin_port);
}

// ---- log ----

// Whether the log's last open failed and that was said: said once until an open works.
static bool sys_logRefusedSaid;

// Opens the log with mode; when it cannot be (something there that is no file, a folder
// that may not be written), says so once: the warning's own line, logged in its turn,
// finds it said.
static FILE *OpenLog(const char *mode) {
    FS_CreatePrivate(SYS_LOG_FILE);  // the console's lines are the operator's, no one else's
    FILE *f = FS_fopen(SYS_LOG_FILE, mode);
    if (f || sys_logRefusedSaid) {
        sys_logRefusedSaid = !f;
        return f;
    }
    sys_logRefusedSaid = true;
    Com_Error(ER_WARNING, "%s cannot be written (%s): the console is not logged", SYS_LOG_FILE, FS_LastFailure());
    return nullptr;
}

void Sys_ClearLog() {
    FILE *f = OpenLog("wt");
    if (!f) return;
    fputs("\n", f);
    FS_fclose(f);
}

void Sys_Log(const char *text) {
    if (!text || strlen(text) > SYS_MAX_LOG_TEXT) return;
    FILE *f = OpenLog("at");
    if (!f) return;
    char plain[SYS_MAX_LOG_TEXT + 1];
    Com_StripColorKeys(plain, sizeof plain, text);
    fprintf(f, "%s\n", plain);
    FS_fclose(f);
}

// ---- stubs ----

void *Sys_GLXGetProcAddress(const char *) { return nullptr; }
void *Sys_GLGetProcAddress(const char *) { return nullptr; }
int32_t Sys_Clipboard_GetStringLength() { return 0; }
uint8_t Sys_Clipboard_GetString(int32_t, char *) { return 0; }
void Sys_Clipboard_SetString(const char *) {}
uint8_t Sys_InitOpenGL() { return 1; }
void Sys_ShutdownOpenGL() {}
void Sys_SwapOpenGLBuffers() {}
void Sys_AltTabOpenGL(uint8_t) {}
uint8_t Sys_InitSound() { return 1; }
void Sys_ShutdownSound() {}
void Sys_BeginSoundPainting() {}
void Sys_EndSoundPainting() {}
int32_t Sys_FindFiles(char *, const char *, int32_t, int32_t) { return 0; }
void Sys_ShowCursor(uint8_t) {}
void Sys_SetCursorPos(int32_t, int32_t) {}
void Sys_GetCursorPos(int32_t *, int32_t *) {}
void Sys_SetConsoleCaption(const char *) {}
int32_t Sys_GetScreenWidth() { return 0; }
int32_t Sys_GetScreenHeight() { return 0; }
