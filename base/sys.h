// The system layer: everything the engine asks of the operating system (the UDP
// socket functions excepted).  This is Linux's, for a dedicated-only host: a
// millisecond clock, sleeping, the standard-input console, the log, message boxes
// on standard output, directories, loading the game module, the daemon mode, and
// stubs for what a windowed client would need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct netadr_t;
struct sockaddr_in;

constexpr const char *SYS_NAME = "Linux";           // the process banner's system name
constexpr const char *SYS_CPU = "x86-64";            // the build banner's processor name
constexpr const char *SYS_MODULE_SUFFIX = "_linux.so";
constexpr const char *SYS_LOG_FILE = "log.txt";
constexpr int SYS_MAX_PATH = 4096 + 32;    // a file's path and the suffix of its temporary name, with zero
constexpr int SYS_CONSOLE_INPUT = 8190;    // one standard-input line, with its zero: longer ones are refused
constexpr int SYS_MAX_CONSOLE_PRINT = 4000;  // longer texts are not printed
constexpr int SYS_MAX_LOG_TEXT = 1023;       // longer texts are not logged
constexpr int SYS_BOX_STARS = 44;            // width of a message box's frame
constexpr int SYS_EXIT_OK = 0;               // quit, and the parent of a daemon that runs a server
constexpr int SYS_EXIT_ERROR = 1;            // every error path
constexpr int SYS_EXIT_NO_MAP = 2;           // the daemon's parent when the daemon runs no server
constexpr int SYS_DAEMON_QUIET_MSEC = 2000;  // a daemon's console silent this long, its lines run: it gave no map
constexpr int SYS_DAEMON_REPORT_MSEC = 30000;  // a daemon tells its launcher whether a map runs within this

// Local date and time.
struct sysTime_t {
    uint16_t year;         // full year
    uint8_t month;         // 1..12
    uint8_t day;           // 1..31
    uint8_t hour;          // 0..23
    uint8_t minute;        // 0..59
    uint8_t second;        // 0..60
    uint16_t milliseconds; // always 0
};

uint8_t Sys_IsDedicatedOnly();       // 1: this host can only be a dedicated server
// Nothing to declare, open, run or close on this host.
void Sys_Imp();
void Sys_Init();
void Sys_Frame();
void Sys_Shutdown();

// Milliseconds since the first call, counted from the start of that call's second of a
// clock that only moves forward (stepping the wall clock moves no age).
int32_t Sys_Milliseconds();
void Sys_Sleep(int32_t msec);  // blocks the whole process; 0 or less returns at once
// Blocks until descriptor fd has something to read or nsec ns passed.  A shutdown
// signal ends the wait at once, also one that came just before it.  1: readable;
// 0: the time passed (a wait the system refused sleeps it out); -1: a shutdown signal.
// A negative fd waits for the time and the signals alone.
int Sys_WaitReadable(int fd, int64_t nsec);
// Ends the process with the code (SYS_EXIT_ERROR after Sys_SetExitFailure);
// standard output is flushed.
[[noreturn]] void Sys_Exit(int32_t code);
// An error is ending the process: even an orderly shutdown must not report success.
void Sys_SetExitFailure();
// SIGINT, SIGTERM and SIGHUP ask for the orderly shutdown: the first only marks it
// (Sys_ShutdownSignal), a further SIGINT or SIGTERM ends the process at once with the
// signal's default action, and a further SIGHUP is ignored (a closing terminal sends two).
// One ignored when the engine started stays ignored.  SIGPIPE is ignored: output that
// no one reads any more fails as a write; so is SIGXFSZ: a write past the file-size
// limit fails as on a full disk.
void Sys_InstallSignals();
// The signal that asked for the shutdown, 0 while none has.
int32_t Sys_ShutdownSignal();
// A shutdown runs (the orderly one, whether quit or a signal began it, or the panic
// one): from here SIGINT or SIGTERM ends the process at once.
void Sys_ShutdownBegun();
// "SIGINT", "SIGTERM" or "SIGHUP".
const char *Sys_SignalName(int32_t sig);
// Detaches from the terminal when "-D" is given without "-daemon" / "-deamon":
// at a terminal, asks for a remote-console password and a map when needed (a pipe's
// or a file's lines are console lines, never answers), forks, and the parent
// ends with 0 once a server runs, else with SYS_EXIT_NO_MAP after saying that no map
// started; the child goes on with a quiet console, in a session of its own, and
// reads standard input only when it is no terminal.  Without a map at the fork the
// parent waits for the child's word (see Sys_GetMessages).
void Sys_Daemon();

// Both boxes are written on standard output between two lines of asterisks.
void Sys_MessageBox(const char *text, const char *title);
// The answers of an abort / retry / ignore box.
enum sysBoxAnswer_t : int32_t { SYS_BOX_ABORT = 0, SYS_BOX_RETRY = 1, SYS_BOX_IGNORE = 2 };
int32_t Sys_MessageBoxARI(const char *text, const char *title);  // a sysBoxAnswer_t; here always abort
uint8_t Sys_CreateBox(const char *text);  // a non-modal box; 1 when shown: never on this host
void Sys_DestroyBox();                 // nothing on this host

void Sys_GetLocalTime(sysTime_t *t);            // now, in local time
// Fills out with bytes from the system's random source, which nobody outside can
// predict; a host without one ends the process.
void Sys_RandomBytes(void *out, size_t size);
char *Sys_getdcwd(char *buffer, int32_t size);  // the working directory, or null
int32_t Sys_chdir(const char *path);            // -1 on failure
int32_t Sys_mkdir(const char *path);            // 0 on success
int32_t Sys_GetSIMDSupport();                   // 0: none reported
// "host @ system release machine", or "Bad uname() call".
const char *Sys_GetSystemString();

// 1.  With standard input closed, holds its descriptor with /dev/null so that no
// later file (the socket) is read as the console.
uint8_t Sys_InitConsole();
void Sys_ShutdownConsole();  // nothing to close
// Writes text without colour keys and a line feed on standard output, unless quiet.
void Sys_ConsolePrint(const char *text);
// Writes text and a line feed on standard output, bypassing the console (panic path).
void Sys_SafePrint(const char *text);
// Queues every complete line waiting on standard input as a console line, each a
// statement of its own (Cmd_AddLine); lines the command buffer has no room for yet
// wait for a later call.  A line too long for the command buffer is refused whole.
// End of input or a read error is no input; a last line without a line end is queued
// then.  On a terminal an end of input (Ctrl-D) closes nothing: later lines are still read.
// A daemon whose launcher waits tells it here, once, what runs: a map as soon as one
// has started; none once its console has ended (or is a terminal it left), or has
// been silent SYS_DAEMON_QUIET_MSEC, with every line it read run; none after
// SYS_DAEMON_REPORT_MSEC in any case.
void Sys_GetMessages();
// Forgets pending standard-input bytes and a seen end of input (for tests: in the
// engine standard input is read by one process from start to end).
void Sys_ClearConsoleInput();

// Makes an empty file at path, readable and writable by its owner only, where nothing is
// there yet: a file that may hold a secret and is appended to (the log) then keeps that
// mode.  What is there (a file with a mode of its own, a link, a
// FIFO) is left as it is.
void Sys_CreatePrivate(const char *path);

// A file is replaced whole or not at all.  Sys_OpenReplacement creates a new temporary
// file beside path (with the old file's permissions, its owner's alone where there is
// no old file), writable, readable too with
// update; null (errno set) when it cannot be made or path may not be written.  Its name
// is never opened through a link: what stands there and is not a leftover of this
// process number is left alone and the open fails.  Sys_CloseReplacement closes it:
// with keep, flushes it to the disk, renames it over path and syncs path's folder, so
// that the new file, and not the old one, is there after a power loss; true when it is
// in place.  Otherwise, or when any of that failed (errno set), the temporary file is
// removed and path is left as it was.
FILE *Sys_OpenReplacement(const char *path, bool update);
bool Sys_CloseReplacement(FILE *f, const char *path, bool keep);
// Sys_CloseReplacement that asks stillSo(context) once the file is on the disk, right
// before the rename: when it answers false, nothing is renamed, *moved (when given) is
// set, errno is EAGAIN and the result false.  With replaced (replacedSize bytes), the
// file that was at path goes, in the same step, under the temporary name, written into
// replaced ("" when there was none, or the file system cannot exchange two names): the
// caller looks at what a writer added to it after the last look, and removes it.  A
// file made at path since the last look, where there was none, is not replaced then
// (moved, as when stillSo says no).
bool Sys_CloseReplacementIf(FILE *f, const char *path, bool keep, bool (*stillSo)(void *context), void *context,
                            bool *moved, char *replaced = nullptr, size_t replacedSize = 0);
// Removes from dir (not below it) the temporary files "<name>.hmsave-<pid>.tmp" that a writer
// killed in the middle of a replacement left: only plain files of this user whose
// process no longer runs, each removal said.
void Sys_RemoveLeftoverReplacements(const char *dir);

// Opens "<name>_linux.so" from the working directory, else from the engine
// program's directory; *handle (when given) receives the result; null on failure.
void *Sys_LoadGameModule(void **handle, const char *name);
void *Sys_GetGameAPI(void *handle);      // "GetGameAPI" of the module, or null
void Sys_UnloadGameModule(void *handle);

// A zeroed IPv4 socket address: the port in network byte order, the four bytes as they are.
void addr2sockaddr(sockaddr_in *out, const netadr_t *address);
// An IPv4 address (NA_IP, qport 0) from a socket address; the port in host byte order.
void sockaddr2addr(netadr_t *out, const sockaddr_in *address);

void Sys_ClearLog();                     // log.txt becomes one line feed
void Sys_Log(const char *text);          // appends text without colour keys and a line feed; a log it cannot open is said once

// Stubs: no window, no OpenGL, no sound device on this host.
void *Sys_GLXGetProcAddress(const char *name);
void *Sys_GLGetProcAddress(const char *name);
int32_t Sys_Clipboard_GetStringLength();
uint8_t Sys_Clipboard_GetString(int32_t size, char *buffer);
void Sys_Clipboard_SetString(const char *text);
uint8_t Sys_InitOpenGL();
void Sys_ShutdownOpenGL();
void Sys_SwapOpenGLBuffers();
void Sys_AltTabOpenGL(uint8_t activated);
uint8_t Sys_InitSound();
void Sys_ShutdownSound();
void Sys_BeginSoundPainting();
void Sys_EndSoundPainting();
int32_t Sys_FindFiles(char *out, const char *pattern, int32_t stride, int32_t max);
void Sys_ShowCursor(uint8_t show);
void Sys_SetCursorPos(int32_t x, int32_t y);
void Sys_GetCursorPos(int32_t *x, int32_t *y);
void Sys_SetConsoleCaption(const char *text);
int32_t Sys_GetScreenWidth();
int32_t Sys_GetScreenHeight();
