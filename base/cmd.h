// Console variables, functions and aliases; the command buffer that runs console text.
//
// One name space holds three kinds of symbol: variables (records owned by the
// subsystem that declares them, linked in here and never freed), functions (a name
// bound to a handler) and aliases (a name bound to command text).  Names are
// case-insensitive everywhere; listings come in byte order of the names.
//
// All console text, whatever its source, is appended to one command buffer and runs
// from it: once per engine frame, and at a few fixed points of start-up.
#pragma once

#include <string>

#include <cstdint>
#include <cstdio>

#include "common/com_msg.h"  // netadr_t: who sent a remote console line
#include "game/g_public.h"  // cmdVar_t, its flags and CMD_MAX_NAME: read in place by both sides

constexpr int CMD_HASH_SIZE = 541;      // buckets of each symbol kind
constexpr int CMD_BUFFER_SIZE = 8192;   // the command buffer, with its zero
constexpr int CMD_MAX_ARGS = 32;        // words stored of one statement
constexpr int CMD_MAX_ARG_LEN = CMD_MAX_WORD + 1;  // one stored word, with its zero
constexpr int CMD_MAX_COMPLETE = 255;   // name characters completion writes into a line
constexpr int CMD_MAX_SLEEP = 5000;     // longest `sleep`, in milliseconds
constexpr int CMD_MAX_FLUSH_DEPTH = 8;  // flushes running inside one another
constexpr int CMD_MAX_SCRIPT_DEPTH = 16;  // scripts run by `exec` from inside scripts
constexpr int CMD_MAX_QUEUED_SCRIPTS = 64;  // scripts waiting in the queue at once
constexpr int CMD_MAX_DAMAGED_SCRIPTS = 8;  // script names remembered as not run as written
constexpr int CMD_MAX_SPANS = 64;       // stretches of the buffer that remote operators or waiting groups own at once
constexpr int CMD_MAX_REFUSAL_HANDLERS = 4;  // variables told when a text given to them is refused

// A console function: a name bound to a handler that reads its words with Cmd_Argv.
struct cmdFunction_t {
    char name[CMD_MAX_NAME];
    uint32_t flags;
    cmdCallback_t handler;
    cmdFunction_t *next;
    cmdFunction_t *hashNext;
};

// A name that runs command text.
struct cmdAlias_t {
    char name[CMD_MAX_NAME];
    char text[CMD_MAX_NAME];
    uint32_t flags;
    cmdAlias_t *next;
    cmdAlias_t *hashNext;
};

// The command system's state.
struct qcmd_t {
    uint8_t allowCheats;
    cmdVar_t *vars;                     // name order
    cmdVar_t *varHash[CMD_HASH_SIZE];
    cmdFunction_t *functions;
    cmdFunction_t *functionHash[CMD_HASH_SIZE];
    cmdAlias_t *aliases;
    cmdAlias_t *aliasHash[CMD_HASH_SIZE];
    int32_t length;                     // bytes used in the buffer
    char buffer[CMD_BUFFER_SIZE];       // always zero-terminated
    int32_t argc;                       // words of the statement being executed
    char argv[CMD_MAX_ARGS][CMD_MAX_ARG_LEN];
    char statement[CMD_BUFFER_SIZE];    // that statement as written, blanks around it left out
    int32_t argEnd[CMD_MAX_ARGS];       // where each stored word ends in statement
    int32_t argLength[CMD_MAX_ARGS];    // characters of each word as written, before its slot cut it
    uint8_t wait;                       // set by `wait`: the flush stops
    uint8_t noVarFunctions;             // variable callbacks withheld
};

extern qcmd_t qcmd;

// ---- variables and functions ----

// Clears the whole state; cheats are allowed.
void Cmd_Startup();
// Declares the console symbols of the command system.
void Cmd_Imp();
void Cmd_Init();      // nothing to do: the state is ready after Cmd_Startup
// Says how many lines of each script, and of the lines that waited their turn, are left
// unrun, and drops them; symbols live as long as the process.
void Cmd_Shutdown();

// Links a caller-owned record in; a duplicate variable name, or a name or default text
// longer than the record keeps (CMD_MAX_NAME - 1 characters), is fatal.
void Cmd_CreateCVarEx(cmdVar_t *var, const char *name, const char *defaultText, uint32_t flags,
                      cmdCallback_t callback);
// Cmd_CreateCVarEx without a callback.
void Cmd_CreateCVar(cmdVar_t *var, const char *name, const char *defaultText, uint32_t flags);
// Registers a handler; a name used by any symbol, or one longer than CMD_MAX_NAME - 1
// characters, is fatal.
void Cmd_CreateFunction(const char *name, cmdCallback_t handler, uint32_t flags);
// Registers command text under a name; a name used by any symbol is an error, and a name
// or text longer than CMD_MAX_NAME - 1 characters is refused (Cmd_TextFits): nothing is made.
void Cmd_CreateAlias(const char *name, const char *text, uint32_t flags);
// The variable of that name (any case), or null; a name longer than any symbol keeps
// names nothing.
cmdVar_t *Cmd_GetCVar(const char *name);
// Sets the text and its readings and calls the callback; force bypasses cheat protection.
// False when refused, with a line saying why, and the old text stays in force: a number
// variable given what it cannot hold as that number, or text longer than the record keeps
// (CMD_MAX_NAME - 1 characters).  Whoever sets, the console or the module, nothing is cut.
bool Cmd_SetCVar(cmdVar_t *var, const char *text, uint8_t force);
// handler runs each time Cmd_SetCVar refuses a text for var, after the line saying so,
// callbacks withheld or not: for a variable whose refused text means more than the old
// one staying in force.  More than CMD_MAX_REFUSAL_HANDLERS variables is fatal.
void Cmd_SetRefusalHandler(const cmdVar_t *var, cmdCallback_t handler);
// A line (length bytes, a zero not needed) refused whole before it ran: too long, a zero
// byte, no room in the buffer, a word the parser would cut.  Each variable its statements
// name is told as for a text Cmd_SetCVar refused (its refusal handler runs); a zero byte
// in it ends a statement as a line end does.
void Cmd_LineRefused(const char *text, int32_t length);
// Cmd_LineRefused for the first part of a line that goes on: the statement the part ends
// inside is left out, to be looked at with the rest.  Where that statement begins (0: it
// fills the part; length: the part ends at a statement's end).
int32_t Cmd_LinePartRefused(const char *text, int32_t length);
// What stands in a shown line for a secret's value.
#define CMD_HIDDEN "********"
// True for the name of a secret: a variable flagged CMD_SECRET, or any name holding
// "password" in any case (the command line is shown before the variables exist).
bool Cmd_IsSecretName(const char *name);
// The line as it may be shown: each statement that gives a secret a value shows the
// name and CMD_HIDDEN in place of the words after it (a name and value quoted into one
// word, CMD_HIDDEN alone).  A buffer of its own, valid until
// the next call.
const char *Cmd_HideSecrets(const char *line);
// True when text of length characters fits a record that keeps limit of them.  Otherwise
// it is refused whole with one line, "<what> refused: <record> holds at most <limit>
// characters; <kept>" (kept says what stays in force), and the caller changes nothing.
bool Cmd_TextFits(size_t length, int limit, const char *what, const char *record, const char *kept);
// Disallowing puts every cheat-protected variable back to its forced or default text.
void Cmd_SetAllowCheat(uint8_t allow);
// While on, variable callbacks are not called.
void Cmd_NoVarFunctions(uint8_t on);

// Words of the statement being executed; Cmd_Argv outside 0..Cmd_Argc()-1 gives "".
int32_t Cmd_Argc();               // 0..CMD_MAX_ARGS
const char *Cmd_Argv(int32_t n);  // word n, cut to CMD_MAX_ARG_LEN - 1 characters
// Characters of word n as written; more than Cmd_Argv holds when its slot cut it.
size_t Cmd_ArgLength(int32_t n);
// The statement's text from word n on as it was written, quotes and all (1..Cmd_Argc()-1;
// "" otherwise).
const char *Cmd_Args(int32_t n);

// Completes the last word of line in place; 1 when any symbol matched.  line needs room
// for CMD_MAX_COMPLETE characters, a blank and a zero from the word's start.
uint8_t Cmd_CompleteCmd(char *line);
// Writes the configuration lines of the saved variables that differ from their defaults.
void Cmd_DumpCmds(FILE *file);
// The variable's configuration line, without its line break: `name "value"`.
std::string Cmd_ConfigLine(const cmdVar_t *v);

// ---- command buffer ----

// Appends text and a ';'; a text that does not fit is dropped whole.
void Cmd_Add(const char *text);
// Appends one line of a terminal or a pipe as a statement of its own: a quote the line
// leaves open ends with it (a warning names the line by number), and a quote left open
// by text queued before it takes no part of it.  False when the buffer has no room for
// it yet: nothing is appended, and the caller offers it again after the buffer has run.
bool Cmd_AddLine(const char *line, uint32_t number);
// Cmd_AddLine for a line an operator sent by remote console from sender: while its
// statements run, and what they queue in turn (an alias's text, a script), Cmd_Sender
// names that operator.  False when the buffer, or its table of stretches
// (CMD_MAX_SPANS), has no room for it now: nothing is appended (text its statements
// queue finding the table full is dropped with a warning, not run as nobody's).
bool Cmd_AddRemoteLine(const char *line, const netadr_t *sender);
// The operator whose remote console line (or what it queued) runs now; null for the
// engine's own console, scripts and everything else.
const netadr_t *Cmd_Sender();
// Runs the buffer, and the scripts `exec` queued at their places in it, until all that
// may run now has run or a `wait` ran; may be called from a handler (a flush nested too
// deep returns at once, and the flush around it runs the text).
void Cmd_Flush();
// Called by a handler that cannot do its work yet (a queue it feeds is full): its
// statement and the rest of its source wait and run again first of it at the next
// flush, in their order.  The source is its script, with the scripts and text that
// script queued, or, for a line of no script, the lines of its sender that wait their
// turn; everything else runs on (but for a line that finds every stretch of the buffer
// taken: it waits in its place, and the whole flush with it, for this frame).  False
// when no flush runs a statement now.
bool Cmd_RunAgain();
// True while text waits to run: in the buffer, or in a script not yet run to its end.
bool Cmd_Waiting();
// True when the statement that runs now belongs to a script: a line of it, or text it
// queued (an alias's, a script it ran).
bool Cmd_RunsFromScript();
// Queues, as `exec name` does, a script whose bytes the caller read (size of them,
// zero-terminated, in a buffer it gives over): it runs what was read, not what the file
// holds by then.
void Cmd_ExecText(const char *name, char *text, int32_t size);
// Flushes, and again until the script of that name has run to its end past its waits,
// as long as each flush runs some script on (an alias that waits in a loop runs none:
// it is left to the frames).
void Cmd_FlushScript(const char *name);
// True when a script of that name, since start, was cut at a zero byte or had a line
// not run or cut short: the file holds more than the engine read from it.
bool Cmd_ScriptDamaged(const char *name);
