#include "base/base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/cmd.h"
#include "base/config.h"
#include "base/console.h"
#include "base/files.h"
#include "base/gate.h"
#include "base/intake.h"
#include "base/meter.h"
#include "base/module.h"
#include "base/net.h"
#include "base/remote.h"
#include "base/renderer.h"
#include "base/sys.h"
#include "client/client.h"
#include "common/com_eval.h"
#include "common/com_hash.h"
#include "common/com_oob.h"
#include "common/com_string.h"
#include "common/common.h"
#include "server/server.h"
#include "world/world.h"

qbase_t qbase;

static char base_line[BASE_CMDLINE_SIZE];  // the arguments, each with its zero
static char *base_argv[BASE_MAX_ARGS];     // slot 0 is never used
static int base_argc = 1;
char base_startTime_string[BASE_STRING_SIZE];
char base_cmdline_string[BASE_STRING_SIZE];

// The main loop's receive buffer: one datagram and its sender.

cmdVar_t base_client, base_updateConfig, base_stressCpu, base_rcon, base_rconPassword, base_log,
    base_timeStamp, base_skipWarning, base_master, base_skipMaster, base_startTime, base_cmdLine,
    base_maxFps, base_pid, m_look, m_invert, m_sensitivity, m_filter, m_yaw, m_pitch, m_accel;

// ======================================================================
// Command line
// ======================================================================

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
static bool HoldsBlank(const char *s) { return std::any_of(s, s + strlen(s), IsBlank); }

int Base_JoinArguments(int argc, char **argv, int first, char *out, int size) {
    if (size < 1) return first;
    int pos = 0;
    out[0] = 0;
    for (int i = first; i < argc; i++) {
        const char *arg = argv[i];
        const int n = static_cast<int>(strlen(arg));
        // An argument with a blank (or an empty one) is quoted so that it splits back
        // whole, and one that a console line would read otherwise so that it runs as the
        // one word it is: a ';' would end the statement (+set sv_password "a;b" sets the
        // password it names, or is refused), a leading ' would open a quote of its own
        // that it takes off, and a leading // or /* would make the rest a comment.
        bool quote = n == 0 || arg[0] == '\'' || (arg[0] == '/' && (arg[1] == '/' || arg[1] == '*'));
        for (int k = 0; k < n && !quote; k++) quote = IsBlank(arg[k]) || arg[k] == ';';
        const int need = n + (quote ? 2 : 0) + 1;  // the argument and its blank
        if (need > size - 1 - pos) return i;        // it would not fit whole: leave it and the rest off
        if (quote) out[pos++] = '"';
        memcpy(out + pos, arg, static_cast<size_t>(n));
        pos += n;
        if (quote) out[pos++] = '"';
        out[pos++] = ' ';
        out[pos] = 0;
    }
    return argc;
}

int Base_TakeArguments(int argc, char **argv) {
    base_argc = 1;
    int pos = 0;
    for (int i = 0; i < argc; i++) {
        const size_t n = strlen(argv[i]);
        if (n >= static_cast<size_t>(BASE_CMDLINE_SIZE - pos) || base_argc >= BASE_MAX_ARGS) return i;
        memcpy(base_line + pos, argv[i], n + 1);
        base_argv[base_argc++] = base_line + pos;
        pos += static_cast<int>(n) + 1;
    }
    return argc;
}

int Base_Argc() { return base_argc; }

const char *Base_Argv(int n) {
    if (n < 1 || n >= base_argc) return "";
    return base_argv[n];
}

int Base_GetParam(const char *text) {
    for (int i = 1; i < base_argc; i++)
        if (!strcmp(base_argv[i], text)) return i;
    return 0;
}

// The end of the set group whose words begin at slot first: the first slot at or
// after it that begins with '-' or '+', or the count.
static int SetGroupEnd(int first) {
    int j = first;
    while (j < base_argc && base_argv[j][0] != '-' && base_argv[j][0] != '+') j++;
    return j;
}

// The switches the engine reads, and how many words after each are their values.
struct baseSwitch_t {
    const char *word;
    int values;
};
constexpr baseSwitch_t BASE_SWITCHES[] = {
    {"-developer", 0}, {"-dedicated", 0}, {"-safe", 0}, {"-record", 0},
    {"-D", 0},         {"-daemon", 0},    {"-deamon", 0},
    {"-basedir", 1},   {"-play", 1},      {"-mod", 1},  {"-local_master", 1},
};

static const char BASE_USAGE[] =
    "Usage: engine [switches] [-set <console line>] [+set <console line>]\n"
    "  -h, --help          print this text and end, starting nothing\n"
    "  -dedicated          run a dedicated server, without a client\n"
    "  -basedir <dir>      use <dir> as the base directory (default: the current one)\n"
    "  -mod <name>         load the packs and the game module <name> (default: game)\n"
    "  -safe               neither run nor save config.cfg\n"
    "  -developer          developer mode: also runs developer.cfg\n"
    "  -D                  daemon mode: detaches; asks for an rcon password and a map first at a terminal\n"
    "  -record             record a journal of the session (0000.jr2, 0001.jr2, ...)\n"
    "  -play <file>        play the journal <file> back\n"
    "  -local_master <n>   ask the master server at 192.168.1.<n>\n"
    "  -set <words>        run the words as a console line before config.cfg\n"
    "  +set <words>        run the words as a console line after every configuration file\n"
    "A set group ends before the next word that begins with '-' or '+'.\n";

static bool IsHelpWord(const char *word) { return !strcmp(word, "-h") || !strcmp(word, "--help"); }

// The switch the word names; null for any other word.
static const baseSwitch_t *FindSwitch(const char *word) {
    for (const baseSwitch_t &s : BASE_SWITCHES)
        if (!strcmp(word, s.word)) return &s;
    return nullptr;
}

// Goes through the command line as the engine reads it: true when it asks for the
// usage text; every other word that no switch or set group takes is warned about,
// since a mistyped switch would otherwise be ignored in silence.  Slot 1 is the
// program path; an empty word is what the trailing blank leaves.
static bool CheckCommandLine(bool warn) {
    bool help = false;
    for (int i = 2; i < base_argc; i++) {
        const char *word = base_argv[i];
        if (!word[0]) continue;
        if (IsHelpWord(word)) {
            help = true;
            continue;
        }
        if (!strcmp(word, "-set") || !strcmp(word, "+set")) {
            i = SetGroupEnd(i + 1) - 1;
            continue;
        }
        if (const baseSwitch_t *known = FindSwitch(word)) {
            // Only a switch's first use is read: a later value, perhaps the user's after a
            // launcher's own, would otherwise be dropped in silence.
            if (warn && known->values && Base_GetParam(word) != i)
                Com_Error(ER_WARNING,
                          "Command-line switch \"%s\" given again: its value \"%s\" ignored, the first one counts",
                          word, Base_Argv(i + 1));
            i += std::min(known->values, base_argc - 1 - i);
        } else if (warn) {
            Com_Error(ER_WARNING, "Unknown command-line word \"%s\" ignored (engine --help lists the words)", word);
        }
    }
    return help;
}

// A port given in a +set group of the command line wins over the configuration's, as
// the group itself does when it runs; the group runs after the socket has opened, so
// its port is taken ahead.  Only a port the socket can open on: any other is refused,
// once, when its group runs.
static void ApplyCommandLinePort() {
    cmdVar_t *port = Cmd_GetCVar("net_port");
    for (int i = 1; i + 2 < base_argc; i++)
        if (!strcmp(base_argv[i], "+set") && !Com_strcmpUpper(base_argv[i + 1], "net_port") &&
            SetGroupEnd(i + 1) > i + 2 && NET_ReadPort(base_argv[i + 2]) >= 0)
            Cmd_SetCVar(port, base_argv[i + 2], 0);
}

// How an argument stands in a set group's console line so that the command tokenizer
// reads it back as the one word it is: bare when the console reads it as it is, else
// between double quotes, or between single quotes when it holds a double quote (the
// tokenizer takes either kind).  A blank, a ';', an opening quote or a leading // or /*
// would be read otherwise.
static char ArgumentQuote(const char *arg) {
    bool bare = arg[0] && arg[0] != '\'' && arg[0] != '"' && !(arg[0] == '/' && (arg[1] == '/' || arg[1] == '*'));
    for (const char *c = arg; *c && bare; c++) bare = !IsBlank(*c) && *c != ';';
    if (bare) return 0;
    return strchr(arg, '"') ? '\'' : '"';
}

// The longest console line a set group makes: every argument quoted, a blank after each,
// and the closing comment; the command buffer takes the whole command line's groups.
constexpr int BASE_SET_LINE_SIZE = BASE_CMDLINE_SIZE + 2 * BASE_MAX_ARGS + 8;
static_assert(BASE_SET_LINE_SIZE < CMD_BUFFER_SIZE, "a command line's set groups fit the command buffer");

// Writes the console line of the set group base_argv[first..end-1] into out, each word as
// ArgumentQuote has it and a blank.  The command buffer ends a statement at a ';' outside
// double quotes, counting every '"', those inside single quotes too: a line with an odd
// number of them ends in a comment holding one more, which the tokenizer skips.  0 when
// the line runs as the group's words, each whole; else the slot of the first word it
// would not keep whole (one opening with a ' and holding a '"', say), and out is not to
// be run.
static int SetGroupLine(int first, int end, char (&out)[BASE_SET_LINE_SIZE]) {
    int starts[BASE_MAX_ARGS];
    int pos = 0, marks = 0;
    out[0] = 0;
    for (int i = first; i < end; i++) {
        const char *const arg = base_argv[i];
        const char q = ArgumentQuote(arg);
        starts[i - first] = pos;
        const size_t room = sizeof out - static_cast<size_t>(pos);
        pos += q ? snprintf(out + pos, room, "%c%s%c ", q, arg, q) : snprintf(out + pos, room, "%s ", arg);
        for (const char *c = arg; *c; c++) marks += *c == '"';
    }
    if (marks % 2) snprintf(out + pos, sizeof out - static_cast<size_t>(pos), "//\"");
    bool quoted = false;
    for (int k = 0; out[k]; k++) {
        if (out[k] == '"') {
            quoted = !quoted;
        } else if (out[k] == ';' && !quoted) {
            int word = 0;
            while (word + 1 < end - first && starts[word + 1] <= k) word++;
            return first + word;
        }
    }
    // Read as the command buffer reads a statement: a word too long for the tokenizer
    // would be refused with its statement, and the start go on without the value asked
    // for (a server without its password).
    const char *p = out;
    for (int i = first; i < end; i++) {
        const char *const word = i == first ? Com_ParseSemi(&p, true) : Com_ParseSemiNullString(&p, false);
        if (!word || com_tokenCut || strcmp(word, base_argv[i]) != 0) return i;
    }
    return first < end && Com_ParseSemiNullString(&p, false) ? end - 1 : 0;
}

// How much of an argument a line about the command line shows: a line longer than one
// print takes would not be printed at all.
constexpr int BASE_SHOWN_ARGUMENT = 60;
static const char *MoreMark(const char *arg) {
    return strlen(arg) > static_cast<size_t>(BASE_SHOWN_ARGUMENT) ? "..." : "";
}

// Whether words[i] is a value a set group gives a secret (a password): it is never shown
// back, on the "Command line:" line, in cmdLine or in a refusal.
static bool SecretValue(char *const *words, int i) {
    const auto isSet = [](const char *word) { return !strcmp(word, "-set") || !strcmp(word, "+set"); };
    // The word right after a group's name is the value meant, even one that begins with
    // '-' or '+' and so ends the group.
    if (i >= 2 && isSet(words[i - 2]) && Cmd_IsSecretName(words[i - 1])) return true;
    // A password's name given with its value in one argument ("sv_password x") is hidden
    // whole.
    if (i >= 1 && isSet(words[i - 1]) && HoldsBlank(words[i]) && Cmd_IsSecretName(words[i])) return true;
    if (words[i][0] == '-' || words[i][0] == '+') return false;
    int j = i - 1;
    while (j >= 0 && words[j][0] != '-' && words[j][0] != '+') j--;
    return j >= 0 && j + 1 < i && isSet(words[j]) && Cmd_IsSecretName(words[j + 1]);
}

// words[i] as a line shows it: CMD_HIDDEN for a secret's value.
static const char *ShownWord(char *const *words, int i) { return SecretValue(words, i) ? CMD_HIDDEN : words[i]; }

// Checks that every set group of the command line runs as its words, each whole: false,
// with a line naming the first argument that would not, when one does not.
static bool CheckSetGroups() {
    for (int i = 1; i < base_argc - 1; i++) {
        if (strcmp(base_argv[i], "-set") && strcmp(base_argv[i], "+set")) continue;
        // A name and its value in one argument ("+set 'sv_password x'") would run as one
        // word, the name of nothing: the value meant would not be in force (a server
        // without its password, a start without its map).
        if (HoldsBlank(base_argv[i + 1])) {
            const char *const name = ShownWord(base_argv, i + 1);
            Com_Printf("Command line: the group \"%s %.*s%s\" has blanks in its name's argument, which the console "
                       "would take whole for the name of nothing (give the name and each word after it as "
                       "arguments of their own); nothing is started",
                       base_argv[i], BASE_SHOWN_ARGUMENT, name, MoreMark(name));
            return false;
        }
        const int j = SetGroupEnd(i + 1);
        // A group of a name alone, before a word that is no switch: the word is the value
        // the operator gave, which begins with '-' or '+' and so ended the group (a password
        // "-secret" would leave the server open, a limit "-5" the default in force).
        const char *const next = j < base_argc ? base_argv[j] : "";
        if (j == i + 2 && next[0] && !FindSwitch(next) && !IsHelpWord(next) && strcmp(next, "-set") &&
            strcmp(next, "+set")) {
            const char *const value = ShownWord(base_argv, j);
            Com_Printf("Command line: \"%.*s%s\" after the group \"%s %.*s%s\" begins with '%c', so it ends the "
                       "group rather than give it a value; nothing is started",
                       BASE_SHOWN_ARGUMENT, value, MoreMark(value), base_argv[i], BASE_SHOWN_ARGUMENT,
                       base_argv[i + 1], MoreMark(base_argv[i + 1]), next[0]);
            return false;
        }
        char line[BASE_SET_LINE_SIZE];
        if (const int bad = SetGroupLine(i + 1, j, line)) {
            const char *const word = ShownWord(base_argv, bad);
            Com_Printf("Command line: argument %d \"%.*s%s\" (%zu characters) of the group \"%s %.*s%s\" cannot be "
                       "given to the console as the one word it is; nothing is started",
                       bad - 1, BASE_SHOWN_ARGUMENT, word, MoreMark(word), strlen(base_argv[bad]), base_argv[i],
                       BASE_SHOWN_ARGUMENT, base_argv[i + 1], MoreMark(base_argv[i + 1]));
            return false;
        }
        i = j - 1;
    }
    return true;
}

void Base_ExecuteSetParams(uint8_t firstPass) {
    const char *marker = firstPass ? "-set" : "+set";
    for (int i = 1; i < base_argc - 1; i++) {
        if (strcmp(base_argv[i], marker)) continue;
        const int j = SetGroupEnd(i + 1);
        // Quoted where needed, so that "two words" stays one word of the console line.
        char line[BASE_SET_LINE_SIZE];
        if (SetGroupLine(i + 1, j, line))
            Com_Printf("%s group \"%.*s%s\" not run: an argument of it cannot be one word of the console", marker,
                       BASE_SHOWN_ARGUMENT, base_argv[i + 1], MoreMark(base_argv[i + 1]));
        else
            Cmd_Add(line);
        i = j - 1;  // the scan resumes at the argument that stopped the group
    }
}

// ======================================================================
// Clock and frame
// ======================================================================

uint32_t Base_Time() {
    return static_cast<uint32_t>(Sys_Milliseconds()) - qbase.timeBase + BASE_CLOCK_START;
}

uint32_t base_testClockAhead, base_testTimeAhead;

// The time base at start: 0, or what puts a test build's clock ahead.
static uint32_t StartTimeBase() { return 0u - base_testClockAhead; }

void Base_RestartClock() {
    const uint32_t from = Base_Time();
    qbase.wrapCount++;
    // The clock ran from BASE_CLOCK_START to here: that, not the restart value, is the
    // time a wrap stands for in upTime.
    qbase.wrapLength = from - BASE_CLOCK_START;
    qbase.timeBase = static_cast<uint32_t>(Sys_Milliseconds());
    qbase.clockRestart = comRestart_t{qbase.clockRestart.count + 1, from, BASE_CLOCK_START};
    qbase.clockCarried += from - BASE_CLOCK_START;
}

void Base_RestartGameTime() {
    qbase.timeCarried += qbase.time - BASE_TIME_START;
    qbase.timeRestart = comRestart_t{qbase.timeRestart.count + 1, qbase.time, BASE_TIME_START};
    qbase.time = qbase.previousTime = BASE_TIME_START;
}

int32_t Base_ClockAge(uint32_t stamp) { return Com_AgeOn(qbase.clockRestart, Base_Time(), stamp); }

int32_t Base_TimeAge(uint32_t stamp) { return Com_AgeOn(qbase.timeRestart, qbase.time, stamp); }

uint64_t Base_LongTime(uint32_t clock) { return qbase.clockCarried + clock; }

uint64_t Base_LongGameTime() { return qbase.timeCarried + qbase.time; }

// Draws of Base_UnpredictableRandom since the last seeding.
static uint32_t unpredictableDraws;

void Base_SeedRandom(uint32_t seed) {
    qbase.randomSeed = seed;
    Com_seedrand(seed);
    unpredictableDraws = 0;
}

uint32_t Base_UnpredictableRandom() {
    if (qbase.in.journal == JOURNAL_OFF) {
        uint32_t n = 0;
        Sys_RandomBytes(&n, sizeof n);
        return n;
    }
    const uint32_t input[2] = {qbase.randomSeed, unpredictableDraws++};
    const byte *digest = Com_GetMD5(nullptr, input, sizeof input);
    return static_cast<uint32_t>(Com_GrabLittleLong(&digest));
}

uint32_t Base_FrameCapSleep(int maxFps, uint32_t elapsed) {
    if (maxFps < 1 || maxFps > BASE_MAX_FPS_CAP) return 0;
    const uint32_t target = 1000u / static_cast<uint32_t>(maxFps);
    if (elapsed >= target) return 0;
    const uint32_t rest = target - elapsed;
    return rest > BASE_MAX_CAP_SLEEP ? BASE_MAX_CAP_SLEEP : rest;
}

void Base_OfferPackages(int side) {
    netPackage_t package;
    while (NET_GetPackage(side, &package)) {
        Msg_ReadBegin(&package.msg);
        Msg_ReadTokenize();
        Base_HandlePackage(&package);
    }
}

void Base_Frame(int msec) {
    qbase.frameMsec = static_cast<uint32_t>(
        msec < BASE_MIN_FRAME_MSEC ? BASE_MIN_FRAME_MSEC : (msec > BASE_MAX_FRAME_MSEC ? BASE_MAX_FRAME_MSEC : msec));

    const uint32_t newTime = qbase.time + qbase.frameMsec;
    if (static_cast<int32_t>(newTime) < 0) {
        // The game time passed 2^31 - 1 ms: it restarts, and this frame runs nothing.
        Base_RestartGameTime();
        if (qbase.serverRunning) {
            // The server starts again on the same map, with fresh state on both sides.
            Com_Printf("! ! ! Restarting server due to time wrapping ! ! !");
            char path[SV_MAP_PATH_SIZE];
            Com_strncpyz(path, SV_GetMapPath(), sizeof path);
            Call_SG_Shutdown();
            SV_ClearForRestart();
            Call_SG_Imp(0);
            Cmd_Add(va("map %s", path));
            Cmd_Flush();
        } else {
            Com_Printf("! ! ! Time wrapping ! ! !");
        }
        return;
    }

    qbase.previousTime = qbase.time;
    qbase.time = newTime;
    qbase.fps = 1000u / qbase.frameMsec;
    qbase.frameSeconds = static_cast<float>(qbase.frameMsec) / 1000.0f;

    if (base_stressCpu.integer) {
        // Busy wait: every frame takes at least that many more milliseconds.
        const uint32_t until = Base_Time() + static_cast<uint32_t>(base_stressCpu.integer);
        while (static_cast<int32_t>(until - Base_Time()) > 0) {
        }
    }

    Base_RemoteFrame(qbase.frameMsec);
    NET_GateLinesFrame();
    Sys_Frame();
    Cmd_Flush();  // console lines run before the module and the server see the frame
    if (!qbase.serverRunning) Sys_SetConsoleCaption(nullptr);
    Call_Main_Frame();
    CL_CCFrame();
    WO_TessDebug(0);
    if (!qbase.serverRunning && !qbase.clientRunning) {
        // Neither drains the transport: the engine takes every package itself.
        Base_OfferPackages(NS_CLIENT);
        Base_OfferPackages(NS_SERVER);
    }
    SV_Frame();
    CL_Frame();
    WO_TessDebug(0);
    WO_ReportRefusedPages();  // pages the network or the game's deformations wanted
    Meter_Frame();
    NET_Frame();
    qbase.frameCount++;
}

void Base_UpTime(uint32_t clock, uint32_t wrapCount, uint32_t wrapLength, uint32_t *days,
                 uint32_t *hours, uint32_t *minutes, uint32_t *seconds) {
    const uint32_t s = wrapLength / 1000u;
    const uint32_t w = wrapCount;
    uint32_t d = (s / 86400u) * w + ((s % 86400u) * w) / 86400u;
    const uint32_t carry = ((s % 86400u) * w) % 86400u;
    const uint32_t total = carry + (clock - BASE_CLOCK_START) / 1000u;
    d += total / 86400u;
    const uint32_t r = total % 86400u;
    *days = d;
    *hours = r / 3600u;
    *minutes = (r / 60u) % 60u;
    *seconds = r % 60u;
}

// ======================================================================
// Base console commands
// ======================================================================

static void Base_Quit_f() { Base_Shutdown(); }

static void Base_DumpConfig_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: dumpconfig <filename>");
        return;
    }
    Base_DumpConfig(Cmd_Argv(1));
}

static void Base_Crash_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: crash <yes>");
        return;
    }
    if (!strcmp(Cmd_Argv(1), "yes")) Com_Error(ER_FATAL, "Crashed on purpose");
}

static void Base_Interrupt_f() {
    // No debugger interrupt in this build; only the usage is checked.
    if (Cmd_Argc() != 2) Com_Printf("USAGE: crash <yes>");
}

static void Base_EvaluateError(int, const char *text) { Com_Printf("ERROR: %s", text); }

static void Base_Evaluate_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: evaluate <expression>");
        return;
    }
    exp_t *context = E_Create();
    if (!context) return;
    E_Bind(context);
    E_ErrorCallback(Base_EvaluateError);
    E_Parse(Cmd_Argv(1));
    Com_Printf("    %f", static_cast<double>(E_Evaluate()));
    E_Delete(context);
}

static constexpr const char *base_grumbles[] = {
    "The terrain remembers every shovel.",
    "Dig where they least expect it.",
    "A wall is just a hill that has not met a grenade.",
    "Never trust a floor you did not build.",
    "Mud is temporary. Craters are forever.",
    "The crystal does not care who carries it.",
    "Every hole is a tunnel with ambition.",
    "Ping is a state of mind.",
    "If you can see the sky, so can the drone.",
    "Patience fills more pits than dirt.",
    "The map was flat when we started.",
    "Aim low: the ground is always there.",
    "Who moved my hill?",
    "Build a bridge, get a sniper.",
    "Voxels do not forgive.",
    "The deepest pit was dug one scoop at a time.",
    "Respawn is not a strategy.",
};
static_assert(std::size(base_grumbles) == 17, "grumble draws one of 17 quotations");

static void Base_Grumble_f() {
    Com_Printf("\"%s\"", base_grumbles[static_cast<size_t>(Com_rand()) % std::size(base_grumbles)]);
}

static void Base_PrintFps_f() { Com_Printf("FPS: \xA4" "08%d\xA4" "00", static_cast<int>(qbase.fps)); }

static void Base_Poll_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: poll <server ip>");
        return;
    }
    netadr_t address;
    Sys_LookupDNS(&address, Cmd_Argv(1));  // a failed lookup leaves a cleared address
    NET_SendOutOfBandPrintf(NS_CLIENT, &address, "poll");
}

static void Base_MemStats_f() { Com_MemStats(); }
static void Base_MemList_f() { Com_MemList(); }
static void Base_MemCheck_f() { Com_CheckMem(); }

static void Base_BeginTime_f() {
    qbase.beginFrame = qbase.frameCount;
    qbase.beginClock = Base_Time();
    Com_Printf("*** Begin Time ***");
}

static void Base_EndTime_f() {
    const int frames = static_cast<int>(qbase.frameCount - qbase.beginFrame);
    const int ms = static_cast<int>(Base_Time() - qbase.beginClock);
    const double rate = ms > 0 ? frames * 1000.0 / ms : 0.0;
    Com_Printf("*** End Time *** \xA4" "08%d\xA4" "00 frames in \xA4" "08%d\xA4" "00 msec is \xA4" "08%.4f\xA4" "00 fps",
               frames, ms, rate);
}

static void Base_Nop_f() {}

static void Base_StopJournal_f() {
    IN_StopRecordJournal();
    IN_StopPlayJournal();
}

static void Base_UpTime_f() {
    uint32_t days, hours, minutes, seconds;
    Base_UpTime(Base_Time(), qbase.wrapCount, qbase.wrapLength, &days, &hours, &minutes, &seconds);
    Com_Printf("Up \xA4" "08%d\xA4" "00 days \xA4" "08%.2d:%.2d:%.2d", static_cast<int>(days),
               static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds));
}

static void Base_MD5_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: md5 <string>");
        return;
    }
    const char *text = Cmd_Argv(1);
    byte digest[MD5_DIGEST_SIZE];
    Com_GetMD5(digest, text, static_cast<int>(strlen(text)));
    Com_Printf("%s", Com_MD52String(digest));
}

static void Base_Time_f() {
    sysTime_t t;
    Sys_GetLocalTime(&t);
    Com_Printf("%d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void Base_Client_v() {
    if (base_client.integer && !qbase.clientRunning)
        CL_Init();
    else if (!base_client.integer && qbase.clientRunning)
        CL_Shutdown();
}

// Registers the base variables and commands, in this order.
static void RegisterBaseSymbols() {
    Cmd_CreateCVarEx(&base_client, "client", "0", CMD_NOSAVE, Base_Client_v);
    Cmd_CreateCVar(&base_updateConfig, "base_updateConfig", "1", 0);
    Cmd_CreateCVar(&base_stressCpu, "base_stressCpu", "0", CMD_NOSAVE);
    Cmd_CreateCVar(&base_rcon, "base_rcon", "0", CMD_NOSAVE);
    Cmd_CreateCVar(&base_rconPassword, "base_rconPassword", "tidewell", CMD_SECRET | CMD_NOSAVE);
    Cmd_CreateCVar(&base_log, "base_log", "0", 0);
    Cmd_CreateCVar(&base_timeStamp, "base_timeStamp", "0", 0);
    Cmd_CreateCVar(&base_skipWarning, "base_skipWarning", "0", CMD_NOSAVE);
    Cmd_CreateCVar(&base_master, "master", "", CMD_READONLY);
    Cmd_CreateCVar(&base_skipMaster, "base_skipMaster", "0", 0);
    Cmd_CreateCVar(&base_startTime, "startTime", base_startTime_string, CMD_READONLY);
    Cmd_CreateCVar(&base_cmdLine, "cmdLine", base_cmdline_string, CMD_READONLY);
    Cmd_CreateCVar(&base_maxFps, "base_maxFps", "0", 0);
    Cmd_CreateCVar(&base_pid, "base_pid", "0", CMD_READONLY);
    Cmd_CreateCVar(&m_look, "m_look", "1", CMD_CLIENT);
    Cmd_CreateCVar(&m_invert, "m_invert", "0", CMD_CLIENT);
    Cmd_CreateCVar(&m_sensitivity, "m_sensitivity", "6", CMD_CLIENT);
    Cmd_CreateCVar(&m_filter, "m_filter", "1", CMD_CLIENT);
    Cmd_CreateCVar(&m_yaw, "m_yaw", "0.01", CMD_CLIENT);
    Cmd_CreateCVar(&m_pitch, "m_pitch", "0.01", CMD_CLIENT);
    Cmd_CreateCVar(&m_accel, "m_accel", "0", CMD_CLIENT);

    Cmd_CreateFunction("quit", Base_Quit_f, 0);
    Cmd_CreateFunction("dumpConfig", Base_DumpConfig_f, 0);
    Cmd_CreateFunction("crash", Base_Crash_f, 0);
    Cmd_CreateFunction("interrupt", Base_Interrupt_f, 0);
    Cmd_CreateFunction("evaluate", Base_Evaluate_f, 0);
    Cmd_CreateFunction("grumble", Base_Grumble_f, 0);
    Cmd_CreateFunction("printFps", Base_PrintFps_f, 0);
    Cmd_CreateFunction("poll", Base_Poll_f, 0);
    Cmd_CreateFunction("mapLink", Base_MapLink_f, 0);
    Cmd_CreateFunction("memStats", Base_MemStats_f, 0);
    Cmd_CreateFunction("memList", Base_MemList_f, 0);
    Cmd_CreateFunction("memCheck", Base_MemCheck_f, 0);
    Base_RemoteImp();  // rcon, rconIp and the master server's address
    Cmd_CreateFunction("listKeys", IN_ListKeys_f, 0);
    Cmd_CreateFunction("listBindings", IN_ListBindings_f, 0);
    Cmd_CreateFunction("bind", IN_Bind_f, 0);
    Cmd_CreateFunction("unbind", IN_Unbind_f, 0);
    Cmd_CreateFunction("unbindAll", IN_UnbindAll_f, 0);
    Cmd_CreateFunction("beginTime", Base_BeginTime_f, 0);
    Cmd_CreateFunction("endTime", Base_EndTime_f, 0);
    Cmd_CreateFunction("nop", Base_Nop_f, 0);
    Cmd_CreateFunction("stopJournal", Base_StopJournal_f, 0);
    Cmd_CreateFunction("upTime", Base_UpTime_f, 0);
    Cmd_CreateFunction("md5", Base_MD5_f, 0);
    Cmd_CreateFunction("time", Base_Time_f, 0);
}

// ======================================================================
// Start-up
// ======================================================================

// Queues text as one console line and runs the buffer.
static void RunLine(const char *text) {
    Cmd_Add(text);
    Cmd_Flush();
}

void Base_Imp() {
    Com_Printf("........... Base_Imp ...........");
    RegisterBaseSymbols();

    // From the system's random source: the seed keys the numbers a journal replays
    // in place of those (Base_UnpredictableRandom), so it must not be guessable.
    uint32_t seed = 0;
    Sys_RandomBytes(&seed, sizeof seed);
    Base_SeedRandom(seed);

    Cmd_Imp();
    Sys_Imp();
    FS_Imp();
    Base_ConfigImp();
    NET_Imp();
    SV_Imp(1);
    CL_Imp();
    Meter_Imp();
    WO_Imp();
    IN_SetAmericanKeyNames();

    qbase.time = qbase.previousTime = BASE_TIME_START + base_testTimeAhead;
    qbase.startClock = Base_Time();

    if (Base_GetParam("-record")) IN_StartRecordJournal();
    if (const int i = Base_GetParam("-play")) IN_StartPlayJournal(Base_Argv(i + 1));

    if (const int i = Base_GetParam("-local_master"); i && i + 1 < Base_Argc()) {
        qbase.localMaster = static_cast<uint32_t>(atoi(Base_Argv(i + 1)));
        Com_Printf("Using local master %d", static_cast<int>(qbase.localMaster));
    }

    qbase.instanceNumber = Base_UnpredictableRandom();

    Com_Printf("Loading pack files...");
    FS_LoadPackBatch("game");
    if (const int i = Base_GetParam("-mod")) {
        FS_LoadPackBatch(Base_Argv(i + 1));
        Base_LoadGame(Base_Argv(i + 1));
    } else {
        Base_LoadGame("game");
    }
    if (!Base_GameLoaded()) Com_Error(ER_DROP, "Could not load a game DLL");

    // The user interface's console starts with what was printed so far, unless
    // the ring has already wrapped.
    static char consoleText[CON_RING_SIZE];
    consoleText[0] = 0;
    if (con_ring.count < static_cast<uint32_t>(CON_RING_SIZE)) {
        memcpy(consoleText, con_ring.ring, con_ring.count);
        consoleText[con_ring.count] = 0;
    }
    Call_Main_Imp();
    Call_SG_Imp(1);
    Call_CG_Imp();
    Call_UI_Imp(consoleText);
    Com_Printf("........... Base_Imp Done ...........");
}

// Asks the master server for a challenge and checks the version.  A master that
// could not be resolved is not asked (its address is cleared).
static void AskMaster(uint8_t force) {
    Base_UpdateMaster(force);
    if (qbase.masterAddress.type != NA_BAD)
        NET_SendOutOfBandPrintf(NS_CLIENT, &qbase.masterAddress, COM_OOB_MASTER_VERSION_CHECK,
                                static_cast<int>(qbase.instanceNumber));
}

void Base_Init() {
    const uint32_t start = Base_Time();
    Com_Printf("........... Base_Init ...........");

    Base_ExecuteSetParams(1);

    Base_ConfigRead();
    RunLine("exec autoexec.cfg");
    if (qbase.developer) RunLine("exec developer.cfg");
    if (base_log.integer) Sys_ClearLog();

    // Whatever an earlier flush left waiting (after a wait) runs without callbacks.
    Cmd_NoVarFunctions(1);
    Cmd_Flush();
    Cmd_NoVarFunctions(0);

    // The socket opens once, on the port the configuration and the command line name,
    // before anything sends: never on the default port (another server's, perhaps) on
    // the way to the one asked for.
    ApplyCommandLinePort();
    NET_Init();
    const cmdVar_t *port = Cmd_GetCVar("net_port");
    const int32_t portAtOpen = port ? port->integer : 0;

    Cmd_Init();
    Sys_Init();
    FS_Init();
    Meter_Init();
    Call_Main_Init();

    if (qbase.developer) {
        Com_Printf("HM will run in \xA4" "09Developer Mode");
        Com_Printf("sizeof( page_t ) == %d", static_cast<int>(sizeof(page_t)));
    }

    AskMaster(0);

    Com_Printf("........... Base_Init Done (%d msec) ...........", static_cast<int>(Base_Time() - start));
    qbase.initialised = 1;

    if (!Base_GetParam("-dedicated") && !Sys_IsDedicatedOnly()) {
        Base_ExecuteSetParams(0);
        Cmd_SetCVar(&base_client, "1", 1);
        Base_ExecuteSetParams(0);
        Cmd_Flush();
    } else {
        Cmd_SetCVar(&sv_lanServer, "0", 1);
        Base_ExecuteSetParams(0);
        Cmd_Flush();
    }
    // A +set line that changed the port another way (a script it ran) reopens the
    // socket; the master's answers go to the socket that asked: ask again.
    if (port && port->integer != portAtOpen) {
        NET_Init();
        AskMaster(1);
    }
}

// Sleep of step 1 of a pass: the less the engine has to show, the longer it sleeps.
static int PassSleep() {
    if (!qbase.clientRunning) return BASE_SLEEP_NO_CLIENT;
    if (qbase.windowInactive) return BASE_SLEEP_INACTIVE;
    return CL_IsConnected(nullptr) ? 0 : BASE_SLEEP_NOT_CONNECTED;
}

// A signal that asked for the end runs the same shutdown as quit.
static void EndOnSignal() {
    if (const int32_t sig = Sys_ShutdownSignal()) {
        Com_Printf("%s received: shutting down as quit does", Sys_SignalName(sig));
        Base_Shutdown();
    }
}

[[noreturn]] static void MainLoop() {
    uint32_t last = Base_Time();
    uint32_t now = last;
    uint32_t passStart = Base_Time();
    uint32_t pacingMark = Base_Time();
    bool backlog = false;  // the last pass left datagrams waiting in the socket
    for (;;) {
        EndOnSignal();
        // Every sleep waits on the socket, which reads what arrives meanwhile.  Datagrams
        // left waiting in the socket are read on at once, frame cap or not: a capped loop
        // would read no more than one pass's room a frame.
        if (const int ms = backlog ? 0 : PassSleep()) NET_IntakeWait(static_cast<uint32_t>(ms));
        now = Base_Time();
        if (const uint32_t ms = backlog || NET_IntakeFull() ? 0 : Base_FrameCapSleep(base_maxFps.integer, now - last))
            NET_IntakeWait(ms);
        // A frame counts at least a millisecond, so a pass that found nothing to
        // sleep for (a connected client without a frame cap) waits for the clock to
        // move: otherwise game time would run ahead of real time.
        while (Base_Time() - last < static_cast<uint32_t>(BASE_MIN_FRAME_MSEC)) {
            if (NET_IntakeFull()) Sys_Sleep(1);
            else NET_IntakeWait(1);
        }

        now = Base_Time();
        if (now >= BASE_CLOCK_WRAP) {
            Base_RestartClock();
            Sys_Sleep(BASE_SLEEP_CLOCK_WRAP);
            last = Base_Time();
            Sys_Sleep(BASE_SLEEP_CLOCK_WRAP);
        } else {
            qbase.pacingTime = Base_Time() - pacingMark;
            const uint32_t msec = now - last;
            if (msec > static_cast<uint32_t>(BASE_STALL_MSEC)) IN_ReleaseAllKeys();

            Sys_GetMessages();
            NET_IntakeRead(Base_Time());
            IN_FrameEvent(msec);
            IN_IssueCommandBuffer();
            backlog = NET_IntakeIssued();
            qbase.passTime = Base_Time() - passStart;
            last = now;
        }
        passStart = Base_Time();
        pacingMark = Base_Time();
    }
}

// The error dump is named after the port this process holds.
static int BoundPort() { return qnet.localAddress.port; }

// Prints the "Command line:" line; a line longer than one print takes goes on in more
// lines, each cut at a blank where it can be.
static void PrintCommandLine(const char *shown) {
    constexpr int PIECE = CON_MAX_PRINT - 40;  // the words and colour keys around it
    const char *p = shown;
    for (bool first = true; first || *p; first = false) {
        int n = static_cast<int>(strlen(p));
        if (n > PIECE) {
            n = PIECE;
            for (int k = PIECE; k > PIECE / 2; k--)
                if (p[k - 1] == ' ') {
                    n = k;
                    break;
                }
        }
        const char *const more = p[n] ? " (goes on)" : "";
        if (first)
            Com_Printf("Command line: \"\xA4" "08%.*s\xA4" "00\"%s", n, p, more);
        else
            Com_Printf("Command line, continued: \"\xA4" "08%.*s\xA4" "00\"%s", n, p, more);
        p += n;
    }
}

// The start, once the argument table holds the command line: shown is the line the
// banner shows; refusal, when not null, says what of the command line did not fit, and
// the start ends there.
[[noreturn]] static void Start(const char *shown, const char *refusal);

void Base_MainArgs(int argc, char **argv) {
    const int taken = Base_TakeArguments(argc, argv);
    // The line shown (and kept in cmdLine) holds no secret's value.
    char *shownWords[BASE_MAX_ARGS];
    for (int i = 0; i < taken; i++) shownWords[i] = const_cast<char *>(ShownWord(argv, i));
    static char shown[BASE_SET_LINE_SIZE];
    Base_JoinArguments(taken, shownWords, 0, shown, sizeof shown);
    static char refusal[CON_MAX_PRINT];
    if (taken < argc) {
        size_t length = 0;
        for (int i = 0; i < argc; i++) length += strlen(argv[i]) + 1;
        const char *const word = ShownWord(argv, taken);
        snprintf(refusal, sizeof refusal,
                 "Command line: %zu characters in %d arguments, more than the engine takes (%d characters, %d "
                 "arguments): argument %d \"%.*s%s\" and the %d after it did not fit; nothing is started",
                 length, argc - 1, BASE_CMDLINE_SIZE, BASE_MAX_ARGS - 2, taken, BASE_SHOWN_ARGUMENT, word,
                 MoreMark(word), argc - 1 - taken);
    }
    Start(shown, taken < argc ? refusal : nullptr);
}

static void Start(const char *shown, const char *refusal) {
    memset(&qbase, 0, sizeof(qbase));
    qbase.timeBase = StartTimeBase();
    memset(&ge, 0, sizeof(ge));
    qbase.frameCount = 1;

    Com_InitByteOrder();
    Com_InitMem();
    // Asked for the usage text only: nothing starts and nothing is written.
    if (CheckCommandLine(false)) {
        fputs(BASE_USAGE, stdout);
        Sys_Exit(SYS_EXIT_OK);
    }
    if (Base_GetParam("-developer")) qbase.developer = 1;

    Com_SetupPrintf(PRF_SINKS, Base_Print, Base_DPrint);
    Com_SetupError(Base_Error);
    con_hooks.boundPort = BoundPort;
    con_hooks.rconEcho = Base_RConEcho;
    con_hooks.moduleConsole = Call_CG_Print;

    Sys_InitConsole();
    // From here a signal waits for the main loop, which ends the engine as quit does.
    Sys_InstallSignals();

    sysTime_t t;
    Sys_GetLocalTime(&t);
    qbase.startTime = baseStartTime_t{t.year, t.month, t.day, t.hour, t.minute, t.second, 0};
    snprintf(base_startTime_string, sizeof(base_startTime_string), "%d-%.2d-%.2d %.2d:%.2d:%.2d", t.year,
             t.month, t.day, t.hour, t.minute, t.second);
    // cmdLine shows the line (the start prints it whole); one longer than a variable
    // keeps shows its beginning and says it goes on, rather than pass for the whole line.
    static_assert(BASE_STRING_SIZE >= CMD_MAX_NAME, "cmdLine's default fits its buffer");
    if (strlen(shown) < CMD_MAX_NAME)
        memcpy(base_cmdline_string, shown, strlen(shown) + 1);
    else
        snprintf(base_cmdline_string, sizeof(base_cmdline_string), "%.*s ...", CMD_MAX_NAME - 5, shown);

    Com_Printf("\xA4" "08-------- %s v%s --------", BASE_PRODUCT, BASE_VERSION);
    Com_Printf("Build: \xA4" "08%s-%s%s %s %s", SYS_NAME, SYS_CPU, "-RELEASE", __DATE__, __TIME__);
    Com_Printf("Starting %s at: \xA4" "08%s", BASE_PRODUCT, base_startTime_string);
    PrintCommandLine(shown);
    // A service's command line runs whole or not at all: a group run without its tail
    // would start a server other than the one asked for.
    if (refusal || !CheckSetGroups()) {
        if (refusal) Com_Printf("%s", refusal);
        Sys_Exit(SYS_EXIT_ERROR);
    }
    Com_Printf("Get system info...");
    Com_Printf("%s", Sys_GetSystemString());
    CheckCommandLine(true);

    Cmd_Startup();
    Com_Printf("Startup File System...");
    if (const int i = Base_GetParam("-basedir"))
        FS_StartUp(Base_Argv(i + 1));
    else
        FS_StartUp(nullptr);

    Base_Imp();
    Base_Init();
    Sys_Daemon();

    while (qbase.in.journal == JOURNAL_PLAYING && !Sys_ShutdownSignal()) {
        Sys_GetMessages();
        if (qbase.in.journal != JOURNAL_PLAYING) break;
        if (IN_ReadJournalNext())
            IN_IssueCommandBuffer();
        else
            IN_StopPlayJournal();
    }

    IN_ReleaseAllKeys();
    qbase.timeBase = StartTimeBase();
    MainLoop();
}

// ======================================================================
// Shutdown
// ======================================================================

void Base_Shutdown() {
    if (qbase.shuttingDown) return;
    qbase.shuttingDown = 1;
    Sys_ShutdownBegun();
    const uint32_t start = Base_Time();
    Com_Printf("Base_Shutdown: shutting down...");

    snd.ClearDMA();
    IN_StopRecordJournal();
    if (base_updateConfig.integer && !Base_GetParam("-safe")) Base_ConfigSave();
    if (qbase.clientRunning) {
        Com_Printf("Shutting down Client...");
        CL_Shutdown();
    }
    Call_Main_Shutdown();
    Base_UnloadGame();

    IN_SetCursorMode();
    IN_StopRecordJournal();
    IN_StopPlayJournal();

    Com_Printf("Shutting down Base modules...");
    Cmd_Shutdown();  // what of the scripts is left unrun, said before the echo's last lines go
    Base_RemoteShutdown();  // an operator who sent quit sees the lines up to here
    Meter_Shutdown();
    NET_Shutdown();
    FS_Shutdown();
    Sys_Shutdown();
    Sys_ShutdownConsole();
    Sys_DestroyBox();

    const uint32_t end = Base_Time();
    IN_UnbindAll_f();  // key commands are heap blocks: released before the check
    Com_CheckMem();
    Com_ShutdownMem();

    Com_Printf("Base_Shutdown: Shut downed all subsystems in %d msec", static_cast<int>(end - start));
    sysTime_t t;
    Sys_GetLocalTime(&t);
    Com_Printf("-------- Quit %s at %d-%.2d-%.2d %.2d:%.2d --------", BASE_PRODUCT, t.year, t.month, t.day,
               t.hour, t.minute);
    Sys_Exit(SYS_EXIT_OK);
}

void Base_PanicShutdown() {
    if (qbase.shuttingDown) return;
    // Marked before anything runs: a signal during the echo's flush (up to
    // RCON_ECHO_END_MSEC) ends the process at once, and an error inside the flush finds
    // the shutdown under way and ends the process rather than beginning it again.
    qbase.shuttingDown = 1;
    Sys_ShutdownBegun();
    Sys_SafePrint("Begin Panic Shutdown...");
    Base_RemoteShutdown();  // the operator sees the lines that led to the error
    Base_CloseGame();
    IN_SetCursorMode();
    IN_StopRecordJournal();
    IN_StopPlayJournal();
    if (qbase.rendererRunning) re.Shutdown();
    FS_Shutdown();
    Sys_Shutdown();
    Sys_ShutdownConsole();
    Com_ShutdownMem();
    // A fatal error is never reported as success to whoever started the engine, and
    // the last line says the status the process ends with.
    char done[64];
    snprintf(done, sizeof done, "Panic Shutdown done. Calling exit( %d )", SYS_EXIT_ERROR);
    Sys_SafePrint(done);
    Sys_Exit(SYS_EXIT_ERROR);
}
