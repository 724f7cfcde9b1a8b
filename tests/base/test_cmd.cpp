// Console variables, functions, aliases and the command buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/cmd.h"
#include "base/files.h"
#include "base/base.h"
#include "base/input.h"
#include "common/common.h"
#include "tests/base/scratch_dir.h"
#include "tests/support/capture.h"
#include "tests/support/command_line.h"

namespace {

using hm_test::captured;

std::vector<std::string> g_ran;  // words of every statement the recorder ran, joined by '|'
int g_callbacks;

void Callback() { g_callbacks++; }
void CmdTest_SetRunning(bool server, bool client, bool renderer) {
    qbase.serverRunning = server;
    qbase.clientRunning = client;
    qbase.rendererRunning = renderer;
}
void Record() {
    std::string s;
    for (int i = 0; i < Cmd_Argc(); i++) s += (i ? "|" : "") + std::string(Cmd_Argv(i));
    g_ran.push_back(s);
}

// A fresh command system with its own commands, sinks that record what would be
// printed and raised, and the engine state flags cleared.
class Cmd : public testing::Test {
protected:
    void SetUp() override {
        Cmd_Startup();
        CmdTest_SetRunning(false, false, false);
        g_ran.clear();
        g_callbacks = 0;
        hm_test::StartCapture();
        Cmd_Imp();
    }
    void TearDown() override {
        CmdTest_SetRunning(false, false, false);
        hm_test::StopCapture();
    }
    static void Run(const char *text) {
        Cmd_Add(text);
        Cmd_Flush();
    }
    static bool Printed(const std::string &line) {
        for (const auto &p : captured.prints)
            if (p == line) return true;
        return false;
    }
};

// ---- variables ----

TEST_F(Cmd, NamesAreFoundInAnyCaseAndShareOneNameSpace) {
    static cmdVar_t v;
    Cmd_CreateCVar(&v, "sv_Hostname", "x", 0);
    EXPECT_EQ(Cmd_GetCVar("SV_HOSTNAME"), &v);
    EXPECT_EQ(Cmd_GetCVar("sv_hostname"), &v);
    EXPECT_EQ(Cmd_GetCVar("sv_hostnam"), nullptr);

    Cmd_CreateFunction("SV_HOSTNAME", Record, 0);
    ASSERT_EQ(captured.errors.size(), 1u);
    EXPECT_EQ(captured.errors[0].level, ER_FATAL);
    EXPECT_EQ(captured.errors[0].text, "Cmd_CreateFunction: Function \"SV_HOSTNAME\" already exist");

    static cmdVar_t again;
    Cmd_CreateCVar(&again, "SV_hostname", "y", 0);
    EXPECT_EQ(captured.errors.back(), (hm_test::errorRecord_t{ER_FATAL, "Cmd_CreateCVarEx: Variable \"SV_hostname\" already exist"}));

    // Only variables are searched when a variable is made.
    Cmd_CreateFunction("both", Record, 0);
    static cmdVar_t both;
    Cmd_CreateCVar(&both, "both", "1", 0);
    EXPECT_EQ(Cmd_GetCVar("both"), &both);

    Cmd_CreateAlias("Both", "x", 0);
    EXPECT_EQ(captured.errors.back(), (hm_test::errorRecord_t{ER_ERROR, "Symbol \"Both\" already exist"}));
}

TEST_F(Cmd, CreationReadsTheDefaultAndCallsBackOnlyWhenAsked) {
    static cmdVar_t a, b, c;
    Cmd_CreateCVarEx(&a, "a", "2.5", 0, Callback);
    EXPECT_EQ(g_callbacks, 0);
    EXPECT_FLOAT_EQ(a.value, 2.5f);
    EXPECT_EQ(a.integer, 2);
    EXPECT_EQ(a.boolean, 1u);
    EXPECT_FLOAT_EQ(a.previousValue, 2.5f);
    EXPECT_EQ(a.modificationCount, 0);
    EXPECT_STREQ(a.defaultString, "2.5");
    Cmd_CreateCVarEx(&b, "b", "0.5", CMD_INITCALL, Callback);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(b.boolean, 0u);  // the integer reading decides
    Cmd_CreateCVar(&c, "c", "x", CMD_READONLY);
    EXPECT_EQ(c.flags, uint32_t(CMD_READONLY | CMD_NOSAVE));

    // A function's handler is called at creation likewise, with no words.
    Cmd_CreateFunction("quiet", Record, 0);
    EXPECT_TRUE(g_ran.empty());
    Cmd_CreateFunction("loud", Record, CMD_INITCALL);
    EXPECT_EQ(g_ran, (std::vector<std::string>{""}));
}

TEST_F(Cmd, SettingTheSameTextStillCountsAndCallsBack) {
    static cmdVar_t v;
    Cmd_CreateCVarEx(&v, "v", "1", 0, Callback);
    Cmd_SetCVar(&v, "1", 0);
    Cmd_SetCVar(&v, "1", 0);
    EXPECT_EQ(v.modificationCount, 2);
    EXPECT_EQ(g_callbacks, 2);
    Cmd_SetCVar(&v, "7", 0);
    EXPECT_EQ(v.integer, 7);
    EXPECT_EQ(v.previousInteger, 1);
    Cmd_SetCVar(&v, nullptr, 0);
    Cmd_SetCVar(nullptr, "1", 0);
    EXPECT_EQ(v.modificationCount, 3);
}

TEST_F(Cmd, CallbacksWaitForTheSubsystemTheyNeed) {
    struct Case {
        uint32_t flag;
        bool server, client, renderer;
        bool called;
    } cases[] = {
        {CMD_CLIENT, false, false, false, false}, {CMD_CLIENT, false, true, false, true},
        {CMD_SERVER, false, true, true, false},   {CMD_SERVER, true, false, false, true},
        {CMD_RENDERER, false, true, false, false}, {CMD_RENDERER, false, false, true, true},
    };
    for (const Case &c : cases) {
        Cmd_Startup();
        static cmdVar_t v;
        Cmd_CreateCVarEx(&v, "v", "0", c.flag, Callback);
        CmdTest_SetRunning(c.server, c.client, c.renderer);
        g_callbacks = 0;
        Cmd_SetCVar(&v, "5", 0);
        EXPECT_STREQ(v.string, "5");
        EXPECT_EQ(v.modificationCount, 1);
        EXPECT_EQ(g_callbacks, c.called ? 1 : 0) << "flag " << c.flag;
    }
    Cmd_Startup();
    static cmdVar_t v;
    Cmd_CreateCVarEx(&v, "v", "0", 0, Callback);
    g_callbacks = 0;
    Cmd_NoVarFunctions(1);
    Cmd_SetCVar(&v, "1", 0);
    Cmd_NoVarFunctions(0);
    EXPECT_EQ(g_callbacks, 0);
}

TEST_F(Cmd, RendererRestartIsAnnouncedOnlyWhileTheRendererRuns) {
    static cmdVar_t v;
    Cmd_CreateCVar(&v, "r_mode", "0", CMD_RESTART);
    Cmd_SetCVar(&v, "1", 0);
    EXPECT_TRUE(captured.prints.empty());
    CmdTest_SetRunning(false, true, true);
    Cmd_SetCVar(&v, "1", 0);
    EXPECT_TRUE(Printed("Restart the renderer for this to take effect (r_restart)"));
}

TEST_F(Cmd, CheatProtectionRefusesUnforcedSetsAndResetsOnDisallow) {
    static cmdVar_t forced, plain, free;
    Cmd_CreateCVar(&forced, "g_speed", "320", CMD_CHEAT);
    Cmd_CreateCVar(&plain, "g_gravity", "800", CMD_CHEAT);
    Cmd_CreateCVar(&free, "name", "player", 0);
    Cmd_SetCVar(&forced, "400", 1);  // as the module sets it
    Cmd_SetCVar(&forced, "500", 0);
    Cmd_SetCVar(&plain, "100", 0);
    Cmd_SetCVar(&free, "other", 0);

    Cmd_SetAllowCheat(0);
    EXPECT_STREQ(forced.string, "400");
    EXPECT_STREQ(plain.string, "800");
    EXPECT_STREQ(free.string, "other");
    EXPECT_TRUE(captured.errors.empty());

    Cmd_SetCVar(&plain, "1", 0);
    EXPECT_STREQ(plain.string, "800");
    ASSERT_EQ(captured.errors.size(), 1u);
    EXPECT_EQ(captured.errors[0], (hm_test::errorRecord_t{ER_ERROR, "\"g_gravity\" is cheat protected"}));
    Cmd_SetCVar(&plain, "1", 1);
    EXPECT_STREQ(plain.string, "1");
}

// A number that a variable's integer reading cannot hold is refused, however it is
// written and whoever sets it, with a line naming the range: the variable keeps its
// value, which is what it shows, saves and uses.  Numbers at the ends of the range are
// taken.  A variable whose default is no number holds text, and takes any.
TEST_F(Cmd, ANumberAVariableCannotHoldIsRefusedAndTheValueKept) {
    static cmdVar_t fps, name;
    Cmd_CreateCVar(&fps, "base_maxFps", "60", 0);
    Cmd_CreateCVar(&name, "sv_name", "Home", 0);
    const std::string oneWrittenLong = "1" + std::string(CMD_MAX_NAME, '0') + "e-" + std::to_string(CMD_MAX_NAME);
    // "1.000…": the longest a variable keeps whole, and one character more.
    const std::string longestOne = "1." + std::string(CMD_MAX_NAME - 3, '0'), oneTooLong = longestOne + "0";
    struct Case {
        const char *text;
        bool taken;
        int32_t integer;  // when taken
    } cases[] = {
        {"4294967297", false, 0},   {"-2147483649", false, 0},   {"99999999999999999999999", false, 0},
        {"1e10", false, 0},         {"4294967297.5", false, 0},  {" 4294967297 frames", false, 0},
        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN}, {"2147483647.5", true, INT32_MAX},
        // Not written whole as a number: each would show as typed and be used as another.
        {"many", false, 0},         {"0x1", false, 0},           {"--1", false, 0},
        {"1abc", false, 0},         {"1e-400", false, 0},        {"", false, 0},
        {"1e", false, 0},           {"inf", false, 0},           {"1 2", false, 0},
        // One number both ways: the integer is the whole part of what the value reads.
        {"1e3", true, 1000},        {"0.5", true, 0},            {"-1", true, -1},
        {"-2.5", true, -2},         {" +7 ", true, 7},           {".5e1", true, 5},
        {"1e-40", true, 0},
        // Longer than a variable's text holds: cut, it would read 1e126 where it says 1.
        {oneWrittenLong.c_str(), false, 0}, {longestOne.c_str(), true, 1}, {oneTooLong.c_str(), false, 0},
    };
    for (const Case &c : cases) {
        for (const uint8_t force : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.text << " forced " << int(force));
            Cmd_SetCVar(&fps, "60", 0);
            captured.prints.clear();
            if (force)
                Cmd_SetCVar(&fps, c.text, 1);
            else
                Run(("base_maxFps \"" + std::string(c.text) + "\"").c_str());
            if (c.taken) {
                EXPECT_STREQ(fps.string, c.text);
                EXPECT_EQ(fps.integer, c.integer);
                EXPECT_TRUE(captured.prints.empty()) << captured.prints.front();
            } else {
                EXPECT_STREQ(fps.string, "60");
                EXPECT_EQ(fps.integer, 60);
                EXPECT_EQ(captured.prints, (std::vector<std::string>{"base_maxFps \"" + std::string(c.text) +
                                                                     "\" refused: a variable holds numbers from "
                                                                     "-2147483648 to 2147483647; base_maxFps stays \"60\""}));
            }
        }
    }
    Run("sv_name 4294967297");
    EXPECT_STREQ(name.string, "4294967297");
    EXPECT_EQ(name.integer, INT32_MAX);  // held at the end of the range, never wrapped
    EXPECT_TRUE(captured.errors.empty());
}

TEST_F(Cmd, ConfigurationLinesHoldChangedAndAlwaysSavedVariables) {
    static cmdVar_t changed, same, always, readOnly, noSave;
    Cmd_CreateCVar(&changed, "b_changed", "one", 0);  // text: a number variable would refuse it
    Cmd_CreateCVar(&same, "b_same", "1", 0);
    Cmd_CreateCVar(&always, "a_always", "1", CMD_ALWAYSSAVE);
    Cmd_CreateCVar(&readOnly, "c_readonly", "one", CMD_READONLY);
    Cmd_CreateCVar(&noSave, "d_nosave", "one", CMD_NOSAVE);
    for (cmdVar_t *v : {&changed, &readOnly, &noSave}) Cmd_SetCVar(v, "two words", 0);
    Cmd_SetCVar(&same, "1", 0);

    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    Cmd_DumpCmds(f);
    fclose(f);
    EXPECT_EQ(std::string(text, size),
              "\n// variables (only dumped non defaults)\n"
              "a_always \"1\"\n"
              "b_changed \"two words\"\n"
              "\n");
    free(text);
}

// Whatever prints variables (the whole list, one asked by name, a completion's list)
// names a secret without its value: the lines go to a remote operator and into the log.
TEST_F(Cmd, NoListingShowsASecretsValue) {
    static cmdVar_t secret, plain;
    Cmd_CreateCVar(&secret, "sv_password", "", CMD_SECRET);
    Cmd_CreateCVar(&plain, "sv_paused", "0", 0);
    Run("sv_password seaWind7");
    ASSERT_STREQ(secret.string, "seaWind7");
    captured.prints.clear();
    Run("listVariables; sv_password");
    char typed[CMD_MAX_COMPLETE + 2] = "sv_pa";
    Cmd_CompleteCmd(typed);
    EXPECT_TRUE(Printed("sv_password is a secret"));
    EXPECT_TRUE(Printed("    sv_password is a secret"));
    for (const auto &p : captured.prints) EXPECT_EQ(p.find("seaWind7"), std::string::npos) << p;
}

TEST_F(Cmd, ListingsComeInByteOrderOfTheNames) {
    static cmdVar_t b, a, upper;
    Cmd_CreateCVar(&b, "b", "1", 0);
    Cmd_CreateCVar(&a, "a", "2", 0);
    Cmd_CreateCVar(&upper, "Z", "3", CMD_SECRET);
    Run("listVariables");
    ASSERT_GE(captured.prints.size(), 4u);
    EXPECT_EQ(captured.prints[0], "Z is a secret");  // listed, its value never shown
    EXPECT_EQ(captured.prints[1], "a \xA4" "08=\xA4" "00 \"2\"");
    EXPECT_EQ(captured.prints[2], "b \xA4" "08=\xA4" "00 \"1\"");
    EXPECT_EQ(captured.prints[3], "cmd_showflipflop \xA4" "08=\xA4" "00 \"0\"");

    captured.prints.clear();
    Run("listFunctions");
    const std::vector<std::string> functions = {"add", "alias", "delete", "exec", "flipflop", "listAlias",
                                                "listFunctions", "listVariables", "resetDefaults", "sleep",
                                                "wait"};
    EXPECT_EQ(captured.prints, functions);

    captured.prints.clear();
    Run("alias zz \"a 1\"; alias yy b");
    Run("listAlias");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"yy \xA4" "08=\xA4" "00 \"b\"", "zz \xA4" "08=\xA4" "00 \"a 1\""}));
}

TEST_F(Cmd, CompletionExtendsToTheCommonPrefixAndListsEveryMatch) {
    static cmdVar_t a, b;
    Cmd_CreateCVar(&a, "net_portAlpha", "1", 0);
    Cmd_CreateCVar(&b, "net_portBeta", "2", CMD_SECRET);
    Cmd_CreateAlias("net_portal", "x", 0);

    char line[512] = "set NET_P";
    EXPECT_EQ(Cmd_CompleteCmd(line), 1);
    EXPECT_STREQ(line, "set net_port");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{
                             "List of: \"NET_P\"",
                             "    net_portAlpha = \"\xA4" "08" "1\xA4" "00\" default is \"1\"",
                             "    net_portBeta is a secret",
                             "    net_portal \xA4" "08=\xA4" "00 \"x\" (alias)",
                         }));

    captured.prints.clear();
    char one[512] = "x;listf";
    EXPECT_EQ(Cmd_CompleteCmd(one), 1);
    EXPECT_STREQ(one, "x;listFunctions ");
    EXPECT_TRUE(captured.prints.empty());

    char none[512] = "nothing";
    EXPECT_EQ(Cmd_CompleteCmd(none), 0);
    EXPECT_STREQ(none, "nothing");

    // Matches whose names differ in case within the typed word keep the word: the
    // line takes the first match's spelling of the common prefix.
    static cmdVar_t upper, lower;
    Cmd_CreateCVar(&upper, "SV_hostname", "x", 0);
    Cmd_CreateCVar(&lower, "sv_maxClients", "8", 0);
    char mixed[512] = "sv_";
    EXPECT_EQ(Cmd_CompleteCmd(mixed), 1);
    EXPECT_STREQ(mixed, "SV_");
}

TEST_F(Cmd, FlipflopAndAddChangeWritableVariables) {
    static cmdVar_t half, text, ro;
    Cmd_CreateCVar(&half, "half", "0.5", 0);
    Cmd_CreateCVar(&text, "text", "abc", 0);
    Cmd_CreateCVar(&ro, "ro", "0", CMD_READONLY);
    Run("flipflop half; flipflop text; flipflop ro; flipflop; flipflop nothing");
    EXPECT_STREQ(half.string, "0");
    EXPECT_STREQ(text.string, "1");
    EXPECT_STREQ(ro.string, "0");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"\"ro\" is a read only variable", "USAGE: flipflop <cmd var>"}));

    captured.prints.clear();
    Run("cmd_showflipflop 1; flipflop half");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"Flipflop \"half\" to 1"}));

    captured.prints.clear();
    Run("add half 2.25; add ro 1; add half");
    EXPECT_STREQ(half.string, "3.250000");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"\"ro\" is a read only variable", "USAGE: add <cmd var> <add value>"}));
}

TEST_F(Cmd, ResetDefaultsPutsEveryVariableBack) {
    static cmdVar_t a, ro, cheat;
    Cmd_CreateCVar(&a, "a", "1", 0);
    Cmd_CreateCVar(&ro, "ro", "2", CMD_READONLY);
    Cmd_CreateCVar(&cheat, "cheat", "3", CMD_CHEAT);
    for (cmdVar_t *v : {&a, &ro, &cheat}) Cmd_SetCVar(v, "9", 0);
    Cmd_SetAllowCheat(0);
    Cmd_SetCVar(&cheat, "9", 1);
    Run("resetDefaults");
    EXPECT_STREQ(a.string, "1");
    EXPECT_STREQ(ro.string, "2");
    EXPECT_STREQ(cheat.string, "9");  // refused while cheats are off
    EXPECT_EQ(captured.errors.size(), 1u);
    EXPECT_TRUE(Printed("Reset all cmd defaults"));
}

// A name or default longer than its record keeps is a fault of the code that declares
// it, found at its first start; a name one character longer than the longest finds no
// symbol, not the one it begins with.
TEST_F(Cmd, NamesAndDefaultsLongerThanTheirRecordsAreNeverCut) {
    static cmdVar_t v, w;
    const std::string longest(CMD_MAX_NAME - 1, 'n'), longer = longest + "x";
    Cmd_CreateCVar(&v, longer.c_str(), "1", 0);
    Cmd_CreateCVar(&w, "w", longer.c_str(), 0);
    Cmd_CreateFunction(longer.c_str(), Record, 0);
    ASSERT_EQ(captured.errors.size(), 3u);
    for (const auto &e : captured.errors) EXPECT_EQ(e.level, ER_FATAL) << e.text;
    EXPECT_EQ(Cmd_GetCVar(longer.c_str()), nullptr);
    EXPECT_EQ(Cmd_GetCVar("w"), nullptr);

    Cmd_CreateFunction(longest.c_str(), Record, 0);
    Run(longest.c_str());
    Run(longer.c_str());
    EXPECT_EQ(g_ran, (std::vector<std::string>{longest}));
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"Unknown command \"" + longer + "\""}));
}

// An alias keeps its name and text whole or is not made: cut, `banit` would ban another
// address than the one it was written with.  The refusal names the limit.
TEST_F(Cmd, AnAliasWhoseNameOrTextDoesNotFitIsRefusedWholeAndNothingRunsCut) {
    Cmd_CreateFunction("rec", Record, 0);
    // "rec <pad>;rec 1.2.3.45" of length characters: cut one short, it runs "rec 1.2.3.4".
    const auto text = [](size_t length) { return "rec " + std::string(length - 17, 'p') + ";rec 1.2.3.45"; };
    const std::string longest(CMD_MAX_NAME - 1, 'a'), longer = longest + "b";
    const struct {
        std::string name, text;
        const char *refused;  // the line, or null when the alias is made
    } rows[] = {
        {"taken", text(CMD_MAX_NAME - 1), nullptr},
        {"banit", text(CMD_MAX_NAME), "alias banit refused: an alias's text holds at most 127 characters; no alias is made"},
        {"banit", text(200), "alias banit refused: an alias's text holds at most 127 characters; no alias is made"},
        {longest, "rec long", nullptr},
        // Its first 127 characters are the alias above: that one stays as it was, and the
        // longer name does not run it.
        {longer, "rec longer", "alias refused: an alias's name holds at most 127 characters; no alias is made"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name.size());
        SCOPED_TRACE(r.text.size());
        g_ran.clear();
        captured.prints.clear();
        captured.errors.clear();
        Run(("alias " + r.name + " \"" + r.text + "\"").c_str());
        Run(r.name.c_str());
        if (r.refused) {
            EXPECT_TRUE(g_ran.empty()) << g_ran.front();
            EXPECT_EQ(captured.prints, (std::vector<std::string>{r.refused, "Unknown command \"" + r.name + "\""}));
        } else {
            std::vector<std::string> ran;
            for (const char *at = r.text.c_str(); *at;) {  // each statement of the text, in order
                const char *end = strchr(at, ';');
                std::string statement(at, end ? end : at + strlen(at));
                statement[3] = '|';
                ran.push_back(statement);
                at = end ? end + 1 : at + strlen(at);
            }
            EXPECT_EQ(g_ran, ran);
            EXPECT_TRUE(captured.prints.empty()) << captured.prints.front();
        }
        EXPECT_TRUE(captured.errors.empty()) << hm_test::AllErrors();
    }
    g_ran.clear();
    Run(longest.c_str());
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|long"}));
}

// A binding keeps the whole word its command was given in, or the key keeps what it had.
TEST_F(Cmd, ABindingLongerThanAWordIsRefusedAndTheKeyKeepsItsOldOne) {
    Cmd_CreateFunction("bind", IN_Bind_f, 0);
    IN_SetAmericanKeyNames();
    const std::string longest(CMD_MAX_WORD, 'l');
    Run(("bind q down \"" + longest + "\"").c_str());
    ASSERT_NE(keys[16].command, nullptr);
    EXPECT_EQ(keys[16].command, longest);
    for (const size_t length : {size_t(CMD_MAX_WORD) + 1, size_t(300), size_t(1000)}) {
        SCOPED_TRACE(length);
        captured.prints.clear();
        Run(("bind q up \"" + std::string(length, 'm') + "\"; bind w down \"" + std::string(length, 'm') + "\"").c_str());
        EXPECT_EQ(keys[16].command, longest);
        EXPECT_EQ(keys[16].bindMode, BIND_DOWN);
        EXPECT_EQ(keys[17].command, nullptr);
        EXPECT_EQ(captured.prints,
                  (std::vector<std::string>{
                      "bind Q refused: a binding holds at most 255 characters; Q stays bound to \"" + longest + "\"",
                      "bind W refused: a binding holds at most 255 characters; W stays unbound"}));
    }
    EXPECT_TRUE(captured.errors.empty()) << hm_test::AllErrors();
    IN_UnbindAll_f();
}

// ---- command buffer ----

TEST_F(Cmd, StatementsSplitOnSemicolonsOutsideDoubleQuotes) {
    Cmd_CreateFunction("rec", Record, 0);
    Run("rec \"a;b\" c; rec 'x;y'");
    // A ';' between single quotes ends the segment.
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|a;b|c", "rec|x"}));
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"Unknown command \"y'\""}));

    g_ran.clear();
    Run("rec \"open; rec still; rec quoted");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|open; rec still; rec quoted;"}));
}

TEST_F(Cmd, LineBreaksEndStatementsAndCommentsAreSkipped) {
    Cmd_CreateFunction("rec", Record, 0);
    Run("rec a // the rest\nrec b /* c */ d\n\"\" e");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|a", "rec|b|d"}));

    g_ran.clear();
    Run("rec x\x01 y; rec z");  // a control byte ends its segment, not the flush
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|x", "rec|z"}));
}

TEST_F(Cmd, WaitDefersTheRestToTheNextFlush) {
    Cmd_CreateFunction("rec", Record, 0);
    Run("rec 1;wait;rec 2");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1"}));
    EXPECT_STREQ(qcmd.buffer, "rec 2;");
    EXPECT_EQ(qcmd.length, 6);
    Cmd_Flush();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1", "rec|2"}));
    EXPECT_EQ(qcmd.length, 0);
}

// What a remote operator's line queues in turn (an alias's text) runs as that operator's,
// or, with no room left to tell whose it is, is not queued and says so: never as nobody's,
// whose lines go to whichever operator sent the last line.
TEST_F(Cmd, TextARemoteLineQueuesRunsAsItsSendersOrNotAtAll) {
    Cmd_CreateFunction("who", [] { g_ran.push_back(Cmd_Sender() ? std::to_string(Cmd_Sender()->ip[3]) : "none"); }, 0);
    Cmd_CreateAlias("later", "who", CMD_USERALIAS);
    const netadr_t a{NA_IP, {127, 0, 0, 1}, 1, 0}, b{NA_IP, {127, 0, 0, 2}, 2, 0};
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        g_ran.clear();
        captured.errors.clear();
        // Lines of two operators in turn, each a stretch of its own: a few, or the table full.
        ASSERT_TRUE(Cmd_AddRemoteLine("later; who", &a));
        const int tried = full ? 1000 : 4;
        int lines = 1;
        while (lines < tried && Cmd_AddRemoteLine("who", lines % 2 ? &b : &a)) lines++;
        EXPECT_EQ(lines, full ? CMD_MAX_SPANS : 4);
        Cmd_Flush();
        std::vector<std::string> expected{"1"};
        for (int i = 1; i < lines; i++) expected.push_back(i % 2 ? "2" : "1");
        if (!full) expected.push_back("1");  // the alias's text, queued after them
        EXPECT_EQ(g_ran, expected);
        EXPECT_EQ(captured.errors.size(), full ? 1u : 0u);
    }
}

// An operator's line after text of its own that left a quote open (an alias's) is parted
// from that text by the quote's closing: with the table of stretches full, it cannot be
// told whose it is, so it is refused (its sender is told), never run as nobody's.
TEST_F(Cmd, ARemoteLineAfterAnOpenQuoteRunsAsItsSendersOrIsRefused) {
    Cmd_CreateFunction("who", [] { g_ran.push_back(Cmd_Sender() ? std::to_string(Cmd_Sender()->ip[3]) : "none"); }, 0);
    Cmd_CreateAlias("openq", "who \"x", CMD_USERALIAS);
    const netadr_t a{NA_IP, {127, 0, 0, 1}, 1, 0}, b{NA_IP, {127, 0, 0, 2}, 2, 0}, c{NA_IP, {127, 0, 0, 3}, 3, 0};
    // a's line first (what stays of it after the wait keeps its stretch), then lines of b
    // and c in turn, then a's again: the table full, the last stretch a's.
    ASSERT_TRUE(Cmd_AddRemoteLine("openq; wait; who", &a));
    for (int i = 1; i < CMD_MAX_SPANS - 1; i++) ASSERT_TRUE(Cmd_AddRemoteLine("who", i % 2 ? &b : &c));
    ASSERT_TRUE(Cmd_AddRemoteLine("who", &a));
    Cmd_Flush();  // the alias's text joins a's last stretch with its quote open; the wait stops the flush
    EXPECT_TRUE(g_ran.empty());
    const bool taken = Cmd_AddRemoteLine("who", &a);
    Cmd_Flush();
    EXPECT_EQ(std::count(g_ran.begin(), g_ran.end(), "none"), 0) << "a line run as nobody's";
    EXPECT_FALSE(taken);
    EXPECT_EQ(g_ran.size(), static_cast<size_t>(CMD_MAX_SPANS + 1));  // every line taken, and the alias's
}

TEST_F(Cmd, AVariableLinePrintsOrSetsIt) {
    static cmdVar_t v, ro, secret;
    Cmd_CreateCVar(&v, "name", "player", 0);
    Cmd_CreateCVar(&ro, "version", "1.10b", CMD_READONLY);
    Cmd_CreateCVar(&secret, "password", "x", CMD_SECRET);
    Run("name; version; password");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{
                             "    name = \"\xA4" "08player\xA4" "00\" default is \"player\"",
                             "    version = \"\xA4" "08" "1.10b\xA4" "00\"",
                             "    password is a secret",
                         }));
    EXPECT_EQ(v.modificationCount, 0);

    captured.prints.clear();
    Run("NAME \"new one\" ignored; version 2\nname third");
    EXPECT_STREQ(v.string, "new one");
    EXPECT_STREQ(ro.string, "1.10b");
    // A read-only refusal ends its segment: the next line of it does not run.
    EXPECT_EQ(captured.prints,
              (std::vector<std::string>{
                  "name: 1 word after the value is ignored: \"ignored\" (a value with blanks goes between double quotes)",
                  "\"version\" is a read only variable"}));
}

// A line shown back (the remote console's, the command line's) keeps every statement
// but a password's value: a variable flagged secret, or any name holding "password".
TEST_F(Cmd, AShownLineHidesEveryPasswordsValue) {
    static cmdVar_t secret;
    Cmd_CreateCVar(&secret, "hidden_key", "", CMD_SECRET);
    const struct {
        const char *line, *shown;
    } cases[] = {
        {"sv_name \"sea wind\"", "sv_name \"sea wind\""},
        {"sv_password", "sv_password"},
        {"sv_password sea", "sv_password ********"},
        {"sg_say a;base_rconPassword \"sea; wind\";banList", "sg_say a;base_rconPassword ********;banList"},
        {"HIDDEN_KEY x y\nsv_privatePassword  z ", "HIDDEN_KEY ********\nsv_privatePassword ********"},
        {"\"sv_password sea\";banList", "********;banList"},  // name and value quoted into one word
    };
    for (const auto &c : cases) EXPECT_STREQ(Cmd_HideSecrets(c.line), c.shown) << c.line;
    // Such a word names nothing, and is said so without its value.
    Run("\"sv_password seaWind7\"");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"Unknown command \"********\""}));
}

// A variable takes one word: words after it are said to be ignored, in one line, and a
// secret's words are not shown there.
TEST_F(Cmd, WordsAfterAVariablesValueAreSaidToBeIgnored) {
    static cmdVar_t name, secret;
    Cmd_CreateCVar(&name, "sv_name", "x", 0);
    Cmd_CreateCVar(&secret, "sv_password", "", CMD_SECRET);
    const struct {
        const char *line, *value;
        std::vector<std::string> said;
    } cases[] = {
        {"sv_name My Server", "My",
         {"sv_name: 1 word after the value is ignored: \"Server\" (a value with blanks goes between double quotes)"}},
        {"sv_name \"My Server\"", "My Server", {}},
        {"sv_password sea wind blows", "sea",
         {"sv_password: 2 words after the value are ignored (a value with blanks goes between double quotes)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        captured.prints.clear();
        Run(c.line);
        EXPECT_STREQ((strcmp(c.value, "sea") ? name : secret).string, c.value);
        EXPECT_EQ(captured.prints, c.said);
    }
}

TEST_F(Cmd, UnknownWordsAndRefusedFunctionsPrintOneLineEach) {
    Cmd_CreateFunction("sv_kick", Record, CMD_SERVER);
    Cmd_CreateFunction("cl_say", Record, CMD_CLIENT);
    Cmd_CreateFunction("r_shot", Record, CMD_RENDERER);
    Cmd_CreateFunction("god", Record, CMD_CHEAT);
    Cmd_SetAllowCheat(0);
    Run("nosuch 1; sv_kick; cl_say; r_shot; god");
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(captured.prints, (std::vector<std::string>{
                             "Unknown command \"nosuch\"",
                             "You must be server to use \"sv_kick\"",
                             "Client must be initialized to use \"cl_say\"",
                             "Renderer must be initialized to use \"r_shot\"",
                         }));
    EXPECT_EQ(captured.errors, (std::vector<hm_test::errorRecord_t>{{ER_ERROR, "\"god\" is cheat protected"}}));

    CmdTest_SetRunning(true, true, false);
    Cmd_SetAllowCheat(1);
    Run("sv_kick; cl_say; r_shot; god");
    EXPECT_EQ(g_ran.size(), 4u);  // functions that need the renderer wait only for the client
}

TEST_F(Cmd, AppendedTextMustLeaveRoomForItsSemicolonAndZero) {
    const std::string fits(8190, 'x'), dropped(8191, 'x'), tooLong(8193, 'x');
    Cmd_Add(dropped.c_str());
    EXPECT_EQ(qcmd.length, 0);
    EXPECT_EQ(captured.errors.back(), (hm_test::errorRecord_t{ER_WARNING, "Cmd_Add: Dropping cmds"}));
    Cmd_Add(tooLong.c_str());
    EXPECT_EQ(captured.errors.back(), (hm_test::errorRecord_t{ER_ERROR, "Cmd_Add: String too long"}));
    Cmd_Add(fits.c_str());
    EXPECT_EQ(qcmd.length, 8191);
    EXPECT_EQ(qcmd.buffer[8190], ';');
    EXPECT_EQ(qcmd.buffer[8191], 0);
}

TEST_F(Cmd, WordsBeyondTheSlotTableAreDroppedWithTheirStatement) {
    Cmd_CreateFunction("rec", Record, 0);
    std::string line = "rec";
    for (int i = 1; i < 40; i++) line += " w" + std::to_string(i);
    line += " rec";  // never runs as a command of its own
    Run(line.c_str());
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(Cmd_Argc(), CMD_MAX_ARGS);
    EXPECT_STREQ(Cmd_Argv(31), "w31");
    EXPECT_STREQ(Cmd_Argv(32), "");
    EXPECT_STREQ(Cmd_Argv(-1), "");
    EXPECT_STREQ(Cmd_Argv(1000), "");

    const std::string word(400, 'w');
    Run(("rec " + word).c_str());
    EXPECT_EQ(std::string(Cmd_Argv(1)), word.substr(0, 255));
}

TEST_F(Cmd, AliasesRunAfterWhatIsQueuedAndSelfReferenceStopsAtTheFullBuffer) {
    Cmd_CreateFunction("rec", Record, 0);
    Run("alias two \"rec a; rec b\"; two; rec c");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|c", "rec|a", "rec|b"}));

    captured.prints.clear();
    Run("alias two x; alias; alias rec y; alias exec z");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"Symbol \"two\" already exist", "USAGE: alias <name> <cmds>",
                                                   "Symbol \"rec\" already exist", "Symbol \"exec\" already exist"}));

    captured.errors.clear();
    Run("alias loop loop; loop");
    EXPECT_EQ(qcmd.length, 0);
    ASSERT_FALSE(captured.errors.empty());
    EXPECT_EQ(captured.errors.back(), (hm_test::errorRecord_t{ER_WARNING, "Cmd_Add: Dropping cmds"}));
}

// A handler that queues and flushes from inside a flush, as the client game does.
void NestedFlush() {
    Record();
    Cmd_Add("rec inner");
    Cmd_Flush();
}

TEST_F(Cmd, NestedFlushRunsEverythingExactlyOnce) {
    Cmd_CreateFunction("rec", Record, 0);
    Cmd_CreateFunction("nest", NestedFlush, 0);
    Run("rec 1; nest; rec 2; rec 3");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1", "nest", "rec|2", "rec|3", "rec|inner"}));
    EXPECT_EQ(qcmd.length, 0);
}

void FlushAgain() {
    Record();
    Cmd_Flush();
}

TEST_F(Cmd, FlushesNestedDeepLeaveTheirTextToTheFlushAround) {
    Cmd_CreateFunction("again", FlushAgain, 0);
    std::string text;
    for (int i = 0; i < 1000; i++) text += "again;";
    Run(text.c_str());
    EXPECT_EQ(g_ran.size(), 1000u);
    EXPECT_EQ(qcmd.length, 0);
}

// Scripts are read through the file system, based in a directory of the test's own.
class CmdExec : public Cmd {
protected:
    ScratchDir dir{true};
    void SetUp() override {
        Cmd::SetUp();
        FS_StartUp(nullptr);
        captured.prints.clear();
    }
    void TearDown() override {
        dir.Leave();
        FS_StartUp(nullptr);  // no later test may find the file system in a removed directory
        Cmd::TearDown();
    }
};

// A statement refused whole before it ran, whatever refused it, is a refused text for
// the variable it names: its refusal handler runs, as for a text the variable refused
// itself (so a refused password locks the server rather than leave it open).
TEST_F(CmdExec, AStatementRefusedWholeIsARefusalForTheVariableItNames) {
    static cmdVar_t guarded, other;
    static int refusals;
    Cmd_CreateCVar(&guarded, "guarded", "", 0);
    Cmd_CreateCVar(&other, "other", "", 0);
    Cmd_SetRefusalHandler(&guarded, [] { refusals++; });
    const std::string cut = "guarded " + std::string(1100, 'p');
    const std::string overBuffer = "other x; guarded " + std::string(CMD_BUFFER_SIZE + 10, 'q') + "\n";
    const struct {
        const char *name;
        std::function<void()> run;
        int refusals;
    } cases[] = {
        {"a word the parser would cut, typed", [&] { Run(cut.c_str()); }, 1},
        {"a word the parser would cut, in a script",
         [&] {
             dir.Write("cut.cfg", cut + "\n");
             Run("exec cut.cfg");
         },
         1},
        {"a script's command longer than the buffer",
         [&] {
             dir.Write("long.cfg", overBuffer);
             Run("exec long.cfg");
         },
         1},
        {"a script's statements after a zero byte, which cuts it",
         [&] {
             dir.Write("zero.cfg", std::string("other x\n") + '\0' + "\nguarded y\n");
             Run("exec zero.cfg");
         },
         1},
        {"a script that begins with a zero byte",
         [&] {
             dir.Write("zero.cfg", std::string(1, '\0') + "guarded y\n");
             Run("exec zero.cfg");
         },
         1},
        {"a line refused before it reached the buffer",
         [] {
             const char line[] = "other 1; guarded 2\nGUARDED 3";
             Cmd_LineRefused(line, static_cast<int32_t>(strlen(line)));
         },
         2},
        {"a refused line's statement after a zero byte",
         [] {
             const char line[] = "other \"1\0guarded 2";
             Cmd_LineRefused(line, sizeof line - 1);
         },
         1},
        {"a statement that ran", [] { Run("guarded fine; other 1"); }, 0},
        {"another variable's refusal", [] { Run(("other " + std::string(1100, 'o')).c_str()); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        refusals = 0;
        c.run();
        EXPECT_EQ(refusals, c.refusals);
    }
}

TEST_F(CmdExec, AFileWithWindowsLineEndsRunsEveryLine) {
    Cmd_CreateFunction("rec", Record, 0);
    static cmdVar_t v;
    Cmd_CreateCVar(&v, "name", "player", 0);
    dir.Write("config.cfg", "rec 1\r\n// comment\r\nname \"two words\"\r\n\r\nrec \"a;b\"\r\n");
    Run("exec config.cfg");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1", "rec|a;b"}));
    EXPECT_STREQ(v.string, "two words");
    EXPECT_TRUE(captured.prints.empty());
}

// A number a variable cannot hold, read from a file, is refused naming the file, and
// the file counts as not read as written: a save keeps it and writes beside it.
TEST_F(CmdExec, ANumberRefusedFromAFileNamesItAndKeepsItFromBeingSavedOver) {
    static cmdVar_t fps;
    Cmd_CreateCVar(&fps, "base_maxFps", "60", 0);
    dir.Write("held.cfg", "base_maxFps 4294967297\n");
    Run("exec held.cfg");
    EXPECT_STREQ(fps.string, "60");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"exec \"held.cfg\": base_maxFps \"4294967297\" refused: a "
                                                         "variable holds numbers from -2147483648 to 2147483647; "
                                                         "base_maxFps stays \"60\""}));
    EXPECT_TRUE(Cmd_ScriptDamaged("held.cfg"));
}

// A lone carriage return (old Mac files) ends a line as surely as a line feed.
TEST_F(CmdExec, ALoneCarriageReturnOrLineFeedEndsALine) {
    Cmd_CreateFunction("rec", Record, 0);
    for (const char *end : {"\r", "\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR" : "LF");
        g_ran.clear();
        const std::string lines[] = {"rec 1", "// comment", "rec \"two words\"", "", "rec 3"};
        std::string text;
        for (const std::string &l : lines) text += l + end;
        dir.Write("config.cfg", text);
        Run("exec config.cfg");
        EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1", "rec|two words", "rec|3"}));
    }
    EXPECT_TRUE(captured.prints.empty());
}

TEST_F(CmdExec, ConfigurationLinesRunAgainToTheSameValues) {
    static cmdVar_t quoted, after;
    Cmd_CreateCVar(&quoted, "a_name", "player", 0);
    Cmd_CreateCVar(&after, "b_fov", "90", 0);
    Cmd_SetCVar(&quoted, "Mr \"X; the one", 0);  // as the module may set it
    Run("b_fov 110");
    FILE *f = fopen("config.cfg", "w");
    Cmd_DumpCmds(f);
    fclose(f);

    Cmd_SetCVar(&quoted, "player", 0);
    Cmd_SetCVar(&after, "90", 0);
    Run("exec config.cfg");
    EXPECT_STREQ(quoted.string, "Mr 'X; the one");
    EXPECT_STREQ(after.string, "110");
}

// What a player set at the console is written at quit and read back by the next start:
// each binding and value comes back as it was, or, where the reader has no way to hold
// it, as the nearest text that cannot spoil the lines after it.
TEST_F(CmdExec, BindingsAndValuesReadBackAsTheConsoleSetThem) {
    Cmd_CreateFunction("bind", IN_Bind_f, 0);
    Cmd_CreateFunction("unbindall", IN_UnbindAll_f, 0);
    IN_SetAmericanKeyNames();
    static cmdVar_t said, apostrophe;
    Cmd_CreateCVar(&said, "a_said", "x", 0);
    Cmd_CreateCVar(&apostrophe, "b_apostrophe", "x", 0);
    const std::string longest(CMD_MAX_WORD, 'l');
    const struct {
        int key;
        std::string line;      // the console line that sets the binding
        std::string readBack;  // its command after quit and start
    } rows[] = {
        {16, "bind q down 'say \"gg\"'", "say \"gg\""},
        {17, "bind w down 'echo \"a;b\" // c'", "echo \"a;b\" // c"},
        {18, "bind e down 'say \"hi'", "say 'hi"},  // an unpaired quote cannot be kept
        {19, "bind r down \"a;b\"", "a;b"},
        {20, "bind t down \"say\nit's\"", "say;it's"},  // a script's line end reads as ';'
        {21, "bind y pressed +attack", "+attack"},
        {22, "bind u down \"" + longest + "\"", longest},
        {23, "bind i up \"\"", ""},
    };
    for (const auto &r : rows) Run(r.line.c_str());
    Run("a_said 'say \"hi\" // there'");
    Run("b_apostrophe \"it's\"");
    ASSERT_TRUE(captured.prints.empty()) << captured.prints.front();
    ASSERT_TRUE(captured.errors.empty()) << hm_test::AllErrors();

    FILE *f = fopen("config.cfg", "w");
    Cmd_DumpCmds(f);
    IN_DumpKeyBindings(f);
    fclose(f);
    IN_UnbindAll_f();
    Cmd_SetCVar(&said, "x", 0);
    Cmd_SetCVar(&apostrophe, "x", 0);
    Run("exec config.cfg");

    for (const auto &r : rows)
        EXPECT_EQ(keys[r.key].command ? keys[r.key].command : "(unbound)", r.readBack) << r.line;
    EXPECT_EQ(keys[21].bindMode, BIND_PRESSED);
    EXPECT_STREQ(said.string, "say \"hi\" // there");
    EXPECT_STREQ(apostrophe.string, "it's");
    EXPECT_TRUE(captured.prints.empty()) << captured.prints.front();
    EXPECT_TRUE(captured.errors.empty()) << hm_test::AllErrors();
    IN_UnbindAll_f();
}

// A line of a script ends its statement even inside a quote it never closed, with a
// warning naming the line: the lines after it run as written.
TEST_F(CmdExec, ALineEndsItsStatementEvenInsideAQuoteItNeverClosed) {
    Cmd_CreateFunction("rec", Record, 0);
    static cmdVar_t name, limit;
    Cmd_CreateCVar(&name, "sv_name", "x", 0);
    Cmd_CreateCVar(&limit, "sg_timeLimit", "0", 0);
    dir.Write("config.cfg",
              "sv_name \"unterminated value\nsg_timeLimit \"44\"\nrec \"a;b\"\r\nrec \"open\r\nrec 3\rrec \"cr\rrec \"end");
    Run("exec config.cfg");
    EXPECT_STREQ(name.string, "unterminated value");
    EXPECT_STREQ(limit.string, "44");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|a;b", "rec|open", "rec|3", "rec|cr", "rec|end"}));
    std::vector<std::string> warned;
    for (const auto &e : captured.errors) warned.push_back(e.text);
    const auto unclosed = [](int line) {
        return "exec \"config.cfg\": line " + std::to_string(line) + " has a quote that is not closed; it ends with the line";
    };
    EXPECT_EQ(warned, (std::vector<std::string>{unclosed(1), unclosed(4), unclosed(6), unclosed(7)}));
}

// A word too long for the parser refuses its statement, typed, queued or in a script,
// with a line saying so: what stood inside its quotes never runs as statements of its own.
TEST_F(CmdExec, AWordTooLongRefusesItsStatementAndNothingInsideItsQuotesRuns) {
    Cmd_CreateFunction("rec", Record, 0);
    static cmdVar_t limit;
    Cmd_CreateCVar(&limit, "sg_timeLimit", "15", 0);
    const std::string longText(1030, 'x');
    enum Source { TYPED, QUEUED, SCRIPT };
    const struct {
        std::string statement;
        Source source;
    } rows[] = {
        {"rec \"" + longText + ";sg_timeLimit 130\"", TYPED},
        {"rec \"" + longText + ";sg_timeLimit 130\"", SCRIPT},
        {"rec '" + longText + "\nsg_timeLimit 130'", QUEUED},  // as the module or rcon may queue it
        {"rec " + longText + "y", TYPED},
        {"rec " + longText + "y", SCRIPT},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.statement.substr(0, 6) << " from source " << r.source);
        g_ran.clear();
        captured.errors.clear();
        if (r.source == TYPED) {
            ASSERT_TRUE(Cmd_AddLine(r.statement.c_str(), 1));
            ASSERT_TRUE(Cmd_AddLine("rec after", 2));
            Cmd_Flush();
        } else if (r.source == QUEUED) {
            Run((r.statement + "\nrec after").c_str());
        } else {
            dir.Write("autoexec.cfg", r.statement + "\nrec after\n");
            Run("exec autoexec.cfg");
            EXPECT_TRUE(Cmd_ScriptDamaged("autoexec.cfg"));
        }
        EXPECT_STREQ(limit.string, "15");
        EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|after"}));
        ASSERT_EQ(captured.errors.size(), 1u);
        EXPECT_EQ(captured.errors[0].text, std::string(r.source == SCRIPT ? "exec \"autoexec.cfg\": " : "") +
                                               "\"rec\": a word longer than 1023 characters; not run");
    }
}

TEST_F(CmdExec, MissingFileAndWrongWordCountAreReported) {
    // A name longer than a word keeps would run the file its first characters name.
    dir.Write(std::string(CMD_MAX_WORD, 'f'), "rec cut");
    Cmd_CreateFunction("rec", Record, 0);
    Run(("exec missing.cfg; exec; exec a b; exec " + std::string(CMD_MAX_WORD + 1, 'f')).c_str());
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"Couldn't find file \"missing.cfg\"", "USAGE: exec <filename>",
                                                   "USAGE: exec <filename>",
                                                   "exec refused: a file name holds at most 255 characters; nothing is run"}));
    EXPECT_TRUE(g_ran.empty());
}

// Text a variable cannot keep whole is refused whole, whichever way it comes: the module's
// set, a typed line, the command line's +set, config.cfg.  The old value stays in force and
// a line names the limit; a secret's value is shown neither way, whatever other flags
// it carries (the engine's own are never saved either).
TEST_F(CmdExec, AVariableTextLongerThanItsRecordIsRefusedWholeByEveryWayOfSetting) {
    static cmdVar_t name, password, unsaved;
    Cmd_CreateCVar(&name, "sv_name", "Home", 0);
    Cmd_CreateCVar(&password, "sv_password", "tide", CMD_SECRET);
    Cmd_CreateCVar(&unsaved, "rconPassword", "well", CMD_SECRET | CMD_NOSAVE);
    enum Way { MODULE, TYPED, COMMAND_LINE, CONFIG };
    for (cmdVar_t *v : {&name, &password, &unsaved}) {
        for (const Way way : {MODULE, TYPED, COMMAND_LINE, CONFIG}) {
            for (const int length : {CMD_MAX_NAME - 1, CMD_MAX_NAME, 200}) {
                SCOPED_TRACE(testing::Message() << v->name << " way " << way << " length " << length);
                Cmd_SetCVar(v, v->defaultString, 1);
                captured.prints.clear();
                const std::string text(static_cast<size_t>(length), static_cast<char>('a' + way));
                const std::string line = std::string(v->name) + " \"" + text + "\"";
                if (way == MODULE) {
                    Cmd_SetCVar(v, text.c_str(), 1);  // the module's set is a forced one
                } else if (way == TYPED) {
                    ASSERT_TRUE(Cmd_AddLine(line.c_str(), 1));
                    Cmd_Flush();
                } else if (way == COMMAND_LINE) {
                    hm_test::TakeCommandLine({"engine", "+set", v->name, text});
                    Base_ExecuteSetParams(0);
                    Cmd_Flush();
                } else {
                    dir.Write("config.cfg", line + "\n");
                    Run("exec config.cfg");
                }
                if (length < CMD_MAX_NAME) {
                    EXPECT_EQ(v->string, text);
                    EXPECT_TRUE(captured.prints.empty()) << captured.prints.front();
                    continue;
                }
                EXPECT_STREQ(v->string, v->defaultString);
                const std::string stays = v == &name ? "sv_name stays \"Home\"" : v->name + std::string(" stays as it was");
                EXPECT_EQ(captured.prints,
                          (std::vector<std::string>{std::string(way == CONFIG ? "exec \"config.cfg\": " : "") + v->name +
                                                    " refused: a variable's text holds at most 127 characters; " + stays}));
            }
        }
    }
    EXPECT_TRUE(captured.errors.empty()) << hm_test::AllErrors();
}

TEST_F(CmdExec, AFileManyTimesTheBufferRunsWholeInOrderAsTheBufferDrains) {
    Cmd_CreateFunction("rec", Record, 0);
    std::string text;
    std::vector<std::string> expected = {"rec|before", "rec|after"};
    for (int i = 0; i < 4000; i++) {  // about 40 KB
        text += "rec " + std::to_string(i) + (i == 2500 ? "\nwait\n" : "\n");
        expected.push_back("rec|" + std::to_string(i));
    }
    dir.Write("big.cfg", text);
    // The script runs after what was queued before it; a wait in it holds the rest
    // for the next flush, and what is queued meanwhile waits behind the script.
    Run("rec before; exec big.cfg; rec after");
    EXPECT_EQ(g_ran, std::vector<std::string>(expected.begin(), expected.begin() + 2503));
    Cmd_Add("rec later");
    Cmd_Flush();
    expected.push_back("rec|later");
    EXPECT_EQ(g_ran, expected);
    EXPECT_TRUE(captured.errors.empty()) << captured.errors.front().text;
    EXPECT_EQ(qcmd.length, 0);
}

// A statement whose handler cannot do its work yet runs again at the next flush, in its
// place, whether it came from a script or a line: every statement of its source runs
// once, in order, and what a script queued itself (an alias's text, a script it ran)
// waits behind it.  Nothing else waits: a typed line, a remote operator's line, the
// game's command, a binding and another script queued meanwhile run in their flush.
TEST_F(CmdExec, AStatementThatMustWaitHoldsBackOnlyItsOwnSource) {
    static int room;  // statements "take" can do in this flush
    Cmd_CreateFunction("rec", Record, 0);
    Cmd_CreateFunction("take", [] {
        if (room == 0) {
            EXPECT_TRUE(Cmd_RunAgain());
            return;
        }
        room--;
        Record();
    }, 0);
    Cmd_CreateAlias("mine", "rec mine", CMD_USERALIAS);
    constexpr int TAKES = 21, ROOM = 3;  // the source still waits after the last of the others
    std::string script = "take 0\nmine\nexec tail.cfg\n", line = "take 0;mine";
    for (int i = 1; i < TAKES; i++) {
        script += "take " + std::to_string(i) + "\n";
        line += (i % 5 ? ";" : "\n") + std::string("take ") + std::to_string(i);
    }
    dir.Write("lines.cfg", script);
    dir.Write("tail.cfg", "rec tail");
    dir.Write("other.cfg", "rec other");
    const netadr_t op{NA_IP, {127, 0, 0, 9}, 9, 0};
    static keyState_t key{};
    key.state = KEY_DOWN;
    key.bindMode = BIND_DOWN;
    key.command = const_cast<char *>("rec binding");
    const struct {
        const char *ran;  // what the other source's line records
        void (*queue)(const netadr_t &);
    } others[] = {
        {"rec|typed", [](const netadr_t &) { Cmd_AddLine("rec typed", 7); }},
        {"rec|remote", [](const netadr_t &from) { Cmd_AddRemoteLine("rec remote", &from); }},
        {"rec|game", [](const netadr_t &) { Cmd_Add("rec game"); }},
        {"rec|binding", [](const netadr_t &) { IN_ProcessBindKey(&key); }},
        {"rec|other", [](const netadr_t &) { Cmd_AddLine("exec other.cfg", 8); }},
    };
    for (const bool fromScript : {true, false}) {
        SCOPED_TRACE(fromScript);
        g_ran.clear();
        room = ROOM;
        Run(fromScript ? "exec lines.cfg" : line.c_str());
        std::vector<std::string> expected;
        int took = 0;
        const auto took_ = [&](int n) {
            for (; n > 0 && took < TAKES; n--, took++) expected.push_back("take|" + std::to_string(took));
        };
        took_(ROOM);
        // A line is no script: the text it queued before its wait is nobody's and runs.
        if (!fromScript) expected.push_back("rec|mine");
        EXPECT_EQ(g_ran, expected);
        for (const auto &other : others) {
            ASSERT_TRUE(Cmd_Waiting());
            other.queue(op);
            room = ROOM;
            Cmd_Flush();
            took_(ROOM);  // the waiting source first, in its place
            expected.push_back(other.ran);
            EXPECT_EQ(g_ran, expected);
        }
        for (int flush = 0; flush < TAKES && Cmd_Waiting(); flush++) {
            room = ROOM;
            Cmd_Flush();
            took_(ROOM);
        }
        if (fromScript) expected.insert(expected.end(), {"rec|mine", "rec|tail"});
        EXPECT_EQ(g_ran, expected);
        EXPECT_FALSE(Cmd_Waiting());
    }
    EXPECT_FALSE(Cmd_RunAgain()) << "no statement runs";
    key.command = nullptr;
}

// A typed line whose statement must wait waits whole, the statements after it in the
// line included, and the line after it runs.  At the end, what still waits says how much
// of it is never run: the lines left of each script (blank ones aside), and the lines
// typed that waited their turn.
TEST_F(CmdExec, ALineThatMustWaitWaitsWholeAndTheShutdownCountsWhatIsLeft) {
    Cmd_CreateFunction("hold", [] { EXPECT_TRUE(Cmd_RunAgain()); }, 0);
    Cmd_CreateFunction("rec", Record, 0);
    dir.Write("held.cfg", "rec 1\nhold\nrec 2\n\n   \nrec 3");
    dir.Write("one.cfg", "hold");
    Run("exec held.cfg; exec one.cfg");
    ASSERT_TRUE(Cmd_AddLine("hold; rec 4", 1));
    ASSERT_TRUE(Cmd_AddLine("rec 5", 2));
    ASSERT_TRUE(Cmd_AddLine("hold", 3));
    Cmd_Flush();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1", "rec|5"}));
    Cmd_Flush();  // what waits tries again, and waits again
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1", "rec|5"}));
    captured.prints.clear();
    Cmd_Shutdown();
    EXPECT_EQ(captured.prints, (std::vector<std::string>{
                                   "exec \"held.cfg\": 3 lines of it are not run: the engine is shutting down",
                                   "exec \"one.cfg\": 1 line of it is not run: the engine is shutting down",
                                   "2 lines that waited their turn are not run: the engine is shutting down"}));
    EXPECT_FALSE(Cmd_Waiting() && qcmd.length == 0) << "the scripts are dropped";
}

// A script's line that waits its turn frame after frame is read again each time, but
// what is wrong with it (a quote it leaves open) is said once, not once a frame.
TEST_F(CmdExec, AScriptLineThatWaitsAgainAndAgainIsWarnedAboutOnce) {
    static int holds;
    Cmd_CreateFunction("rec", Record, 0);
    Cmd_CreateFunction("hold", [] {
        if (holds-- > 0) EXPECT_TRUE(Cmd_RunAgain());
        else Record();
    }, 0);
    dir.Write("open.cfg", "hold \"open\nrec \"shut\nrec after\n");
    holds = 5;
    Run("exec open.cfg");
    for (int flush = 0; flush < 8 && Cmd_Waiting(); flush++) Cmd_Flush();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"hold|open", "rec|shut", "rec|after"}));
    std::vector<std::string> warned;
    for (const auto &e : captured.errors) warned.push_back(e.text);
    EXPECT_EQ(warned, (std::vector<std::string>{
                          "exec \"open.cfg\": line 1 has a quote that is not closed; it ends with the line",
                          "exec \"open.cfg\": line 2 has a quote that is not closed; it ends with the line"}));
}

TEST_F(CmdExec, ScriptsAliasesAndNestedFlushesKeepTheOrderOfTheQueue) {
    Cmd_CreateFunction("rec", Record, 0);
    Cmd_CreateFunction("nest", NestedFlush, 0);
    std::string pad;
    for (int i = 0; i < 1000; i++) pad += "// keeps the script longer than the buffer\n";
    dir.Write("a.cfg", pad + "rec a1\nexec b.cfg\nalias al \"rec al\"\nal\nnest\nrec a2\nrec \"unbalanced;x");
    dir.Write("b.cfg", "rec \"b;1\"\nrec b2");
    Run("exec a.cfg; rec queued");
    // Everything runs after what was queued before it: a.cfg after "rec queued", and
    // what a.cfg queued (b.cfg, the alias's text, the nested handler's line) after the
    // rest of a.cfg, in its order.  An unbalanced quote does not reach past its script.
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|queued", "rec|a1", "nest", "rec|a2", "rec|unbalanced;x",
                                               "rec|b;1", "rec|b2", "rec|al", "rec|inner"}));
    EXPECT_EQ(qcmd.length, 0);
}

TEST_F(CmdExec, WhatAScriptCannotRunIsReported) {
    Cmd_CreateFunction("rec", Record, 0);
    dir.Write("long.cfg", "rec 1\nrec " + std::string(9000, 'x') + "\nrec 2\n");
    Run("exec long.cfg");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1", "rec|2"}));
    ASSERT_EQ(captured.errors.size(), 1u);
    EXPECT_EQ(captured.errors[0], (hm_test::errorRecord_t{
                                      ER_ERROR, "exec \"long.cfg\": a command of 9004 characters is longer than the "
                                                "command buffer; not run"}));

    // A script that runs itself stops at the depth limit, and says so.
    g_ran.clear();
    captured.errors.clear();
    dir.Write("self.cfg", "rec self\nexec self.cfg\n");
    Run("exec self.cfg");
    EXPECT_EQ(g_ran.size(), size_t(CMD_MAX_SCRIPT_DEPTH));
    ASSERT_EQ(captured.errors.size(), 1u);
    EXPECT_EQ(captured.errors[0].text, "exec \"self.cfg\": scripts run from scripts more than 16 deep; not run");

    // A script that runs itself twice would double at every level: the queue's limit
    // bounds it, and every script refused is reported.
    g_ran.clear();
    captured.errors.clear();
    dir.Write("fan.cfg", "rec fan\nexec fan.cfg\nexec fan.cfg\n");
    Run("exec fan.cfg");
    EXPECT_GT(g_ran.size(), size_t(CMD_MAX_QUEUED_SCRIPTS));
    EXPECT_LE(g_ran.size(), size_t(CMD_MAX_QUEUED_SCRIPTS * CMD_MAX_SCRIPT_DEPTH));
    EXPECT_FALSE(captured.errors.empty());
    EXPECT_EQ(captured.errors.back().text.find("exec \"fan.cfg\": "), 0u);

    // A zero byte ends the text: what follows it is reported, not silently dropped,
    // with the line it is on whatever the file's line ends.
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        g_ran.clear();
        captured.errors.clear();
        dir.Write("zero.cfg", "rec 1" + end + std::string(1, '\0') + "rec 2\n");
        Run("exec zero.cfg");
        EXPECT_EQ(g_ran, (std::vector<std::string>{"rec|1"}));
        ASSERT_EQ(captured.errors.size(), 1u);
        EXPECT_EQ(captured.errors[0],
                  (hm_test::errorRecord_t{ER_WARNING, "exec \"zero.cfg\": a zero byte at " + std::to_string(5 + end.size()) +
                                                          ", on line 2, ends the script; the 7 bytes from there on are not run"}));
    }
}

TEST_F(Cmd, SleepAndDeleteCheckTheirWords) {
    Run("sleep; sleep -5; delete anything; sleep 1");
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"USAGE: sleep <ms>"}));
}

}  // namespace

// With every stretch of the buffer taken by lines that wait their turn, a typed line
// whose statement must wait still waits in its place, and so does a remote line whose
// group would need a stretch of its own: nothing is dropped, and nothing of its line
// runs before it.
TEST_F(CmdExec, AStatementThatMustWaitWhileEveryStretchIsTakenIsKeptInItsPlace) {
    static bool held;
    Cmd_CreateFunction("rec", Record, 0);
    Cmd_CreateFunction("hold", [] {
        if (!held) return Record();
        EXPECT_TRUE(Cmd_RunAgain());
    }, 0);
    const netadr_t a{NA_IP, {127, 0, 0, 1}, 1, 0}, b{NA_IP, {127, 0, 0, 2}, 2, 0};
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "a typed line" : "a remote line");
        g_ran.clear();
        held = true;
        // Senders in turn, so that no two neighbouring lines wait in one group.
        const int others = typed ? CMD_MAX_SPANS : CMD_MAX_SPANS - 1;
        for (int i = 0; i < others; i++) ASSERT_TRUE(Cmd_AddRemoteLine("hold op", i % 2 ? &b : &a));
        if (!typed) {
            ASSERT_TRUE(Cmd_AddRemoteLine("hold last; rec after", others % 2 ? &b : &a));
        }
        Cmd_Flush();
        if (typed) {
            ASSERT_TRUE(Cmd_AddLine("hold last; rec after", 1));
            Cmd_Flush();
        }
        EXPECT_TRUE(g_ran.empty());
        EXPECT_TRUE(captured.errors.empty()) << hm_test::AllErrors();
        held = false;
        for (int flush = 0; flush < 4 && Cmd_Waiting(); flush++) Cmd_Flush();
        std::vector<std::string> expected(static_cast<size_t>(others), "hold|op");
        expected.insert(expected.end(), {"hold|last", "rec|after"});
        EXPECT_EQ(g_ran, expected);
        EXPECT_FALSE(Cmd_Waiting());
    }
}
