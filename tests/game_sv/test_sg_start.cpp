// Server start, restart and shutdown through the console: paths, rules and player
// limits, what the engine is handed, and failures that leave no server behind.
#include "tests/game_sv/sg_fixture.h"

namespace sgtest {
namespace {

// The start is traced through the fake engine: the exact engine calls, the console lines, and the
// record arrays and game data handed over.
TEST_F(SgTest, MapStartsTheEngineServerAndHandsItTheRecords) {
    ASSERT_TRUE(Start());
    // An exact match, so any extra engine call, or the same calls in another order, fails the
    // test.
    const std::vector<std::string> expected = {"start test.world", "materials", "altitudes", "loadvo2 test.vo2"};
    EXPECT_EQ(fake::calls, expected);
    EXPECT_TRUE(fake::Printed("Starting server..."));
    EXPECT_TRUE(fake::Printed("............ \"test.world\" ............"));
    EXPECT_TRUE(fake::Printed("Server is up and running"));
    // The records grow on this host: the engine always gets their real size.
    EXPECT_EQ(fake::clientBase, static_cast<void *>(sgs.clients));
    EXPECT_EQ(fake::clientStride, static_cast<int32_t>(sizeof(sgClient_t)));
    EXPECT_EQ(fake::entityBase, static_cast<void *>(sg.entities));
    EXPECT_EQ(fake::entityStride, static_cast<int32_t>(sizeof(sgEntity_t)));
    EXPECT_EQ(fake::gameData, static_cast<void *>(&sg));
    EXPECT_EQ(fake::gameDataSize, 20);
    EXPECT_EQ(sgs.entitySerial, 1u);
    // With its defaults, Start() ends in crystal rounds: the short form in sg_rules and the
    // matching value in sg.rules.
    EXPECT_STREQ(sg_rules.string, "CR");
    EXPECT_EQ(sg.rules, RULES_CRYSTAL_ROUNDS);
}

TEST_F(SgTest, MapResolvesItsPathOrRefusesIt) {
    struct row_t {
        const char *arg;
        const char *file;      // the only script there is
        const char *started;   // null: no server
        const char *complaint;
    };
    const row_t rows[] = {
        {"foo", "foo.world", "start foo.world", nullptr},
        {"foo.world", "foo.world", "start foo.world", nullptr},
        {"foo", "game/c_maps/foo.world", "start game/c_maps/foo.world", nullptr},
        {"foo", "maps/foo.world", "start maps/foo.world", nullptr},
        {"foo.txt", "foo.txt", nullptr, "\"foo.txt\": file must have extension .world"},
        {"missing", "foo.world", nullptr, "Could not find file \"missing.world\""},
    };
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.arg);
        // Shutdown with no server does nothing, so every row begins from no server, and a refused
        // row's sgs.running check sees only its own attempt.
        SG_ShutdownServer(0);
        fake::files.clear();
        fake::errors.clear();
        fake::calls.clear();
        fake::files[r.file] = MINIMAL_SCRIPT;
        Run(std::string("map ") + r.arg);
        if (r.started) {
            ASSERT_FALSE(fake::calls.empty());
            EXPECT_EQ(fake::calls[0], r.started);
        } else {
            EXPECT_FALSE(sgs.running);
            EXPECT_TRUE(fake::calls.empty());
            // Refusals come before any engine call: a wrong extension names the file as given, a
            // missing one names it with .world added.
            EXPECT_TRUE(fake::Reported(r.complaint));
        }
    }
    fake::prints.clear();
    Run("map");
    EXPECT_TRUE(fake::Printed("USAGE: map <map filepath> [<rules> <max players>]"));
}

// A limit the server cannot take is held at the one it can, and the operator is told
// which one holds.
TEST_F(SgTest, PlayerLimitAndRulesComeFromTheCommandOrTheScript) {
    struct row_t {
        const char *args;
        const char *maxPlayers;
        const char *rules;
        bool scriptLimit;  // the script's limit is taken, and said so
        const char *said;  // the line saying what limit holds; null: none
    };
    // MOST and OWN hold only the end of the line, so the rows past 32 bits do not check how the
    // huge number is echoed.
    constexpr const char *MOST = "is more than the 16 players a server holds; 16 is used";
    constexpr const char *OWN = "is below 0; the map's own limit is used";
    const row_t rows[] = {
        {"", "6", "F", true, nullptr},  // both from the script
        {"dm 0", "1", "DM", false, "map: the player limit 0 leaves no room; 1 is used"},
        {"cc 40", "16", "CC", false, "map: the player limit 40 is more than the 16 players a server holds; 16 is used"},
        {"cc 16", "16", "CC", false, nullptr},
        {"crystal_rounds 3", "3", "CR", false, nullptr},
        {"dm +7", "7", "DM", false, nullptr},
        {"dm 07", "7", "DM", false, nullptr},
        {"dm -1", "6", "DM", true, "map: the player limit -1 is below 0; the map's own limit is used"},
        // Limits past what 32 bits hold are still above 16, or still negative.
        {"dm 4294967296", "16", "DM", false, MOST},
        {"dm 2147483648", "16", "DM", false, MOST},
        {"dm 99999999999999999999", "16", "DM", false, MOST},
        {"dm -4294967295", "6", "DM", true, OWN},
    };
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.args);
        SG_ShutdownServer(0);
        fake::prints.clear();
        // The script asks for forge and 6 players, and the command's rules and limit win when
        // given. So "dm -1" keeps DM from the command but falls back to the script's 6.
        ASSERT_TRUE(Start("matter test.vo2\nrules forge\nmaxPlayers 6\n", r.args));
        EXPECT_STREQ(fake::Var("sv_maxPlayers")->string, r.maxPlayers);
        EXPECT_STREQ(sg_rules.string, r.rules);
        // The default line is printed exactly when the script's limit is used, and a limit line
        // only on the rows that expect one.
        EXPECT_EQ(fake::Printed("Use default max players"), r.scriptLimit);
        EXPECT_EQ(fake::Printed("map: the player limit"), r.said != nullptr);
        if (r.said) {
            EXPECT_TRUE(fake::Printed(r.said));
        }
    }
}

// A failed start of a second map takes the running server down with it, its connected clients
// included.
TEST_F(SgTest, AFailedStartLeavesNoServerAndNoClients) {
    ASSERT_TRUE(Start());
    const sgClient_t *c = Connect(1);
    ASSERT_NE(c, nullptr);
    const int slot = c->number;
    fake::calls.clear();
    // A worldTags line with nothing after it makes this start fail.
    fake::files["broken.world"] = "matter x.vo2\nworldTags\n";
    Run("map broken");
    EXPECT_FALSE(sgs.running);
    EXPECT_EQ(SG_GetNumClients(), 0);
    EXPECT_FALSE(fake::slots[slot].inUse);
    EXPECT_EQ(fake::calls.back(), "shutdown 0");

    // A world file that cannot be loaded ends the start the same way.
    fake::calls.clear();
    // The fake now fails the world load, and stays so for the rest of the test.
    fake::loadVO2Answer = false;
    Run("map test");
    EXPECT_FALSE(sgs.running);
    EXPECT_EQ(fake::calls.back(), "shutdown 0");
}

// A restart with a client playing on red keeps both its game record and its engine slot, and puts
// it in spectator mode at the new script's spectatorPos, 4 rather than 1.
TEST_F(SgTest, ANewMapKeepsItsClientsAsSpectatorsAtTheStart) {
    ASSERT_TRUE(Start("matter test.vo2\nspectatorPos 1 2 3\n"));
    sgClient_t *c = Connect(1);
    Play(c, TEAM_RED);
    ASSERT_TRUE(Start("matter test.vo2\nspectatorPos 4 5 6\n"));
    EXPECT_TRUE(c->inUse);
    EXPECT_TRUE(fake::slots[c->number].inUse) << "the engine slot stays";
    EXPECT_EQ(c->cs.moveType, CS_SPECTATOR);
    EXPECT_EQ(c->cs.origin[0], 4.0f);
    EXPECT_EQ(fake::calls.back(), "loadvo2 test.vo2");
}

// Votes are counted per map and the objective timer runs on a client's first spawn
// of each map: a client kept across a map change starts both again.
TEST_F(SgTest, ANewMapGivesItsClientsTheirVotesAndTheirFirstSpawnAgain) {
    ASSERT_TRUE(Start("matter test.vo2\n"));
    sgClient_t *c = Connect(1);
    Play(c, TEAM_RED);
    c->votesCalled = 3;
    // Zeroed so the check after the restart shows the first spawn setting it to 3000.
    c->objectiveTime = 0;
    ASSERT_TRUE(Start("matter test.vo2\n"));
    EXPECT_EQ(c->votesCalled, 0);
    Play(c, TEAM_RED);
    EXPECT_EQ(c->objectiveTime, 3000) << "the first spawn on this map";
    c->objectiveTime = 0;
    Play(c, TEAM_RED);
    EXPECT_EQ(c->objectiveTime, 0) << "a second spawn on the same map";
}

// This lets the table tests call SG_ShutdownServer(0) before every row without output or engine
// calls leaking in.
TEST_F(SgTest, ShutdownWithoutServerSaysNothing) {
    SG_ShutdownServer(0);
    EXPECT_TRUE(fake::prints.empty());
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(SgTest, ServerInfoNamesRulesGameAndVersion) {
    char rules[256], game[256], version[256];
    // Set to -1 so the check sees the call write 0 with no server, rather than leave the value
    // alone.
    int32_t protocol = -1;
    SG_GetServerInfo(rules, game, &protocol, version);
    EXPECT_STREQ(rules, "");
    EXPECT_EQ(protocol, 0);
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "cc"));
    SG_GetServerInfo(rules, game, &protocol, version);
    EXPECT_STREQ(rules, "CC");
    EXPECT_STREQ(game, "Hollowmere");
    EXPECT_STREQ(version, "1.10b");
    EXPECT_EQ(protocol, 110);
}

// Two frames first, so any send due at the start has passed; after that a quiet frame sends no
// serverinfo2. A changed movement variable then makes the next frame send one to each client.
TEST_F(SgTest, AMovementChangeReachesEveryClientInTheSameFrame) {
    ASSERT_TRUE(Start());
    Connect(1);
    Connect(2);
    Frame();
    fake::commands.clear();
    Frame();
    EXPECT_EQ(CountCommands(1, "serverinfo2"), 0u) << "sent at most every 30 s otherwise";
    Run("c_gravity 9");
    Frame();
    EXPECT_EQ(sgs.cmoveParams.gravity, 9.0f);
    for (int n : {0, 1}) {
        ASSERT_EQ(CountCommands(n, "serverinfo2"), 1u);
        std::string text;
        for (const std::string &t : fake::CommandsTo(n))
            if (t.rfind("serverinfo2", 0) == 0) text = t;
        EXPECT_NE(text.find(" 9.0000 6.0000 5.0000"), std::string::npos) << text;
    }
}

// Set on the console without a server: sg_timeLimit is held at 999 at most and sg_roundLimit at 0
// at least.
TEST_F(SgTest, LimitsOfTheTimeAndRoundVariables) {
    const struct {
        const char *line;
        cmdVar_t *var;
        const char *expected;
    } rows[] = {
        {"sg_timeLimit 2000", &sg_timeLimit, "999"},
        {"sg_timeLimit 20", &sg_timeLimit, "20"},
        {"sg_roundLimit -1", &sg_roundLimit, "0"},
    };
    for (const auto &r : rows) {
        Run(r.line);
        EXPECT_STREQ(r.var->string, r.expected) << r.line;
    }
}

// Rule names are taken in long or short form and in any case. Each switch, after one frame, sets
// sg.noSolidarity and sends the playing client back to spectator.
TEST_F(SgTest, RulesVariableSwitchesTheRunningMatch) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    sgClient_t *c = Connect(1);
    Play(c, TEAM_BLUE);
    Frame();
    for (const char *rules : {"cc", "F", "capture_crystal", "dm", "cr"}) {
        Run(std::string("sg_rules ") + rules);
        Frame();
        EXPECT_EQ(sg.rules, G_GetRules(rules)) << rules;
        EXPECT_TRUE(sg.noSolidarity);
        EXPECT_EQ(c->cs.moveType, CS_SPECTATOR) << "players watch the new match start";
    }
    EXPECT_STREQ(sg_rules.string, "CR") << "written back in short form";
}

}  // namespace
}  // namespace sgtest
