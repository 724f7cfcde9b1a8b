// Clients, entities and the match flow on a running map: connecting and dropping,
// spawning, the entity array, respawns, restarts, the time limit and the next map.
#include <algorithm>

#include "tests/game_sv/sg_fixture.h"

namespace sgtest {
namespace {

// Sixteen distinct addresses fill the server, so the seventeenth is refused. The refusal is
// printed but makes no engine call. A second connect from an address and port already present is
// refused too.
TEST_F(SgTest, ConnectAnnouncesAndRefusesTheSeventeenthAndRepeats) {
    ASSERT_TRUE(Start());
    sgClient_t *first = Connect(1, "Ann");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fake::Printed("\xA4" "08Ann\xA4" "00 connects to server"));
    EXPECT_EQ(first->cs.moveType, CS_SPECTATOR);
    EXPECT_EQ(first->handicap, 100);
    EXPECT_EQ(Connect(1, "Again"), nullptr) << "the same address and port is already here";
    ASSERT_NE(Connect(2), nullptr);
    // The cg_not_alone sound reaches the first client exactly once, when a second client arrives,
    // and not again for later arrivals.
    EXPECT_EQ(CountCommands(first->number, "cg_not_alone"), 1u);
    for (int n = 3; n <= 16; n++) ASSERT_NE(Connect(n), nullptr);
    // Clearing the recorded engine calls just before the refused connect lets the final check
    // prove that the refusal itself made none.
    fake::calls.clear();
    EXPECT_EQ(Connect(17), nullptr);
    EXPECT_TRUE(fake::Printed("SG_ClientConnect: 10.0.0.17:20017 tries to connect but we are full"));
    EXPECT_TRUE(fake::calls.empty()) << "no engine slot for the refused client";
}

// Each row pairs a name as sent with the name the client keeps. Over-long names are cut, and names
// with a double quote, a semicolon or no text fall back to SG_DEFAULT_NAME. Percent signs are kept
// unchanged.
TEST_F(SgTest, NamesFromTheNetworkPassTheNameCheck) {
    ASSERT_TRUE(Start());
    const struct {
        const char *sent;
        const char *kept;
    } rows[] = {
        {"Bob", "Bob"},
        {"a name much longer than it may be", "a name much longer than"},
        {"bad\"quote", SG_DEFAULT_NAME},
        {"semi;colon", SG_DEFAULT_NAME},
        {"", SG_DEFAULT_NAME},
        {"%s%s%n", "%s%s%n"},
    };
    // Every row connects from its own address number, because reusing an address and port would be
    // refused as a duplicate.
    int n = 1;
    for (const auto &r : rows) {
        const sgClient_t *c = Connect(n++, r.sent);
        ASSERT_NE(c, nullptr) << r.sent;
        EXPECT_STREQ(c->name, r.kept);
    }
    // The percent sequences must appear literally in the connect notice, which shows the name went
    // through as an argument and not as a format string.
    EXPECT_TRUE(fake::Printed("\xA4" "08%s%s%n\xA4" "00 connects to server")) << "printed as text, never as a format";
}

// Dropping must print the notice with the play time and reason, release the client, free and
// unlink its entity, and finally delete the engine slot.
TEST_F(SgTest, DropAnnouncesTimeAndFreesEverything) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    sgClient_t *c = Connect(1, "Ann");
    const int slot = c->number;
    Play(c, TEAM_BLUE);
    ASSERT_TRUE(sg.entities[slot].s.inUse);
    // Three minutes plus 5 ms still reads as 3 whole minutes in the notice.
    fake::engineTime += 3 * 60000 + 5;
    SG_DropClient(c, "Timeout");
    EXPECT_TRUE(fake::Printed("\xA4" "08Ann\xA4" "00 left server after 3 mins (Timeout)"));
    EXPECT_FALSE(c->inUse);
    EXPECT_FALSE(sg.entities[slot].s.inUse);
    EXPECT_FALSE(fake::linked[slot]);
    // The engine slot is deleted as the last step of the drop, after the entity is gone.
    EXPECT_EQ(fake::calls.back(), "deleteclient " + std::to_string(slot));
    c = Connect(2, "Bo");
    // With an empty reason the notice has no parenthesised part at all, and a client dropped at
    // once reports 0 mins.
    SG_DropClient(c, "");
    EXPECT_TRUE(fake::Printed("left server after 0 mins") && !fake::Printed("0 mins ()"));
}

// The engine clock restarts at 2^31 ms; a player who joined a minute before it and
// leaves two minutes after it played three minutes, not minus 35,000.
TEST_F(SgTest, DropCountsTheMinutesAcrossTheEngineClocksRestart) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    // The largest int32 value is the last time before the clock restarts.
    constexpr uint32_t restartAt = 0x7FFFFFFFu;
    fake::engineTime = restartAt - 60000;
    // Each G_Frame lets the game read the clock before and after the restart, so it can see the
    // wrap and not just one huge jump.
    G_Frame();
    sgClient_t *c = Connect(1, "Ann");
    fake::engineTime = restartAt - 5;
    G_Frame();
    // After the restart the clock counts again from COM_CLOCK_START. About 60,000 ms before the
    // wrap and 120,005 ms after it add up to the 3 minutes expected.
    fake::engineTime = COM_CLOCK_START + 2 * 60000 + 5;
    G_Frame();
    SG_DropClient(c, "Timeout");
    // If the check fails, the streamed text shows the notice actually printed.
    EXPECT_TRUE(fake::Printed("\xA4" "08Ann\xA4" "00 left server after 3 mins (Timeout)")) << fake::prints.back();
}

TEST_F(SgTest, SpawnGivesLifeByHandicapAndStatisticsFollowTheTeam) {
    // The script sets the deform materials to 3 for blue and 4 for red. The shotgun spawns with a
    // magazine of 7, the railgun spawns with class defaults, and the grengun is defined without
    // spawnWeapon.
    ASSERT_TRUE(Start("matter m.vo2\nblueTeamWM 3\nredTeamWM 4\nshotgun {\nspawnWeapon\nspawnAmmoMag 7\n}\n"
                      "railgun {\nspawnWeapon\n}\ngrengun {\n}\n"));
    sgClient_t *c = Connect(1);
    c->handicap = 50;
    Play(c, TEAM_RED);
    EXPECT_EQ(c->cs.health, 62);
    EXPECT_EQ(c->cs.deformMaterial, 4);
    // WP_NONEGUN is owned along with the two spawn weapons.
    EXPECT_EQ(c->cs.ownedWeapons, (1 << WP_NONEGUN) | (1 << WP_SHOTGUN) | (1 << WP_RAILGUN));
    EXPECT_EQ(c->cs.clip[WP_SHOTGUN], 7);
    // The shotgun's magazine comes from the script, but its reserve still comes from the weapon
    // class. The railgun, with no spawnAmmoMag, takes the class spawnClip.
    EXPECT_EQ(c->cs.reserve[WP_SHOTGUN], G_WeaponClass(WP_SHOTGUN)->spawnReserve);
    EXPECT_EQ(c->cs.clip[WP_RAILGUN], G_WeaponClass(WP_RAILGUN)->spawnClip);
    EXPECT_EQ(c->cs.clip[WP_GRENGUN], 0) << "present but not a spawn weapon";
    EXPECT_EQ(c->objectiveTime, 3000);
    ASSERT_NE(c->entity, nullptr);
    // A player's entity has the same number as its client slot.
    EXPECT_EQ(c->entity->number, c->number);

    c->stats.kills = 5;
    // Respawning on the same team keeps the statistics and counts a second spawn. Joining another
    // team resets them, and so does becoming a spectator, which also frees the entity.
    SG_SpawnClientAsDead(c, TEAM_RED);
    Play(c, TEAM_RED);
    EXPECT_EQ(c->stats.kills, 5) << "same team keeps the statistics";
    EXPECT_EQ(c->spawnCount, 2);
    SG_SpawnClientAsDead(c, TEAM_BLUE);
    EXPECT_EQ(c->stats.kills, 0) << "another team starts over";
    c->stats.kills = 2;
    SG_SpawnClientAsSpectator(c, 0);
    EXPECT_EQ(c->stats.kills, 0);
    EXPECT_EQ(c->entity, nullptr);
    EXPECT_FALSE(sg.entities[c->number].s.inUse);
}

TEST_F(SgTest, TheFullEntityArrayGivesUpSlotSixteenCleanly) {
    ASSERT_TRUE(Start());
    // Entity numbers below SG_CLIENTS belong to clients, so the first entity created elsewhere
    // lands at 16.
    sgEntity_t *first = SG_CreateEntity(ET_CRYSTAL);
    ASSERT_EQ(first->number, 16);
    sg.crystal = first;
    // crystalLink points back at sg.crystal, so when this entity is replaced the global reference
    // can be cleared with it.
    first->crystalLink = &sg.crystal;
    // This fills every remaining slot up to SG_MAX_ENTITIES.
    for (int i = 17; i < SG_MAX_ENTITIES; i++) ASSERT_EQ(SG_CreateEntity(ET_ITEM)->number, i);
    const int32_t oldSerial = first->s.serial;
    // With no free slot, creation takes back slot 16 and gives it a new serial. A handle holding
    // the old serial then no longer matches.
    sgEntity_t *again = SG_CreateEntity(ET_ITEM);
    EXPECT_EQ(again->number, 16);
    EXPECT_NE(again->s.serial, oldSerial);
    EXPECT_EQ(sg.crystal, nullptr) << "the crystal reference went with the old occupant";
    EXPECT_EQ(again->crystalLink, nullptr);
    // A full array keeps giving slot 16 back, while client slots stay unused throughout.
    EXPECT_EQ(SG_CreateEntity(ET_ITEM)->number, 16);
    for (int i = 0; i < SG_CLIENTS; i++) EXPECT_FALSE(sg.entities[i].s.inUse);
}

TEST_F(SgTest, EntitiesLiveOutTheirLifetimeAndRange) {
    ASSERT_TRUE(Start());
    const vec3_t at = {0, 60, 0}, dir = {0, 1, 0};
    sgEntity_t *event = SG_CreateEventEntity(ET_FIRST_EVENT, at, dir);
    const int32_t born = event->createTime;
    sgEntity_t *far = SG_CreateEntity(ET_ITEM);
    // An origin exactly at SG_ENTITY_RANGE already counts as out of range. SG_CheckEntity removes
    // the entity and reports its position to two decimals.
    far->s.origin[0] = SG_ENTITY_RANGE;
    Frame(150);
    EXPECT_EQ(static_cast<int32_t>(qgame.time) - born, 150);
    // The event entity is still in use when exactly its lifetime has passed, and it goes one frame
    // later.
    EXPECT_TRUE(event->s.inUse) << "exactly at its end it lives one more frame";
    EXPECT_FALSE(far->s.inUse);
    EXPECT_TRUE(fake::Reported("SG_CheckEntity: Bad entity position 10000.00 0.00 0.00"));
    Frame(1);
    EXPECT_FALSE(event->s.inUse);
}

// The count-down goes once a second, as its number changes, and not in the frames
// between: a frame's text to a dead client would go at the server's frame rate.
TEST_F(SgTest, DeadPlayersCountDownOnceASecondAndRespawn) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    sgClient_t *c = Connect(1);
    Play(c, TEAM_BLUE);
    // With 50 ms frames, each number is sent in the first frame-long window of its second. For
    // example, 49 and 50 ms send "5" while 51 sends nothing, and 1001 and 1050 send "4" while 1051
    // sends nothing.
    qgame.frameMsec = 50;
    const struct {
        int32_t sinceDeath;
        const char *text;  // "" : nothing
    } rows[] = {{0, "cg_print_center2 \"Spawn in 6 sec\""},   // the first frame dead
                {49, "cg_print_center2 \"Spawn in 5 sec\""},  // the first, later in it
                {50, "cg_print_center2 \"Spawn in 5 sec\""},  // the frame after 6 was shown
                {51, ""},
                {999, ""},
                {1000, ""},
                {1001, "cg_print_center2 \"Spawn in 4 sec\""},
                {1050, "cg_print_center2 \"Spawn in 4 sec\""},
                {1051, ""},
                {4001, "cg_print_center2 \"Spawn in 1 sec\""},
                {5000, ""},
                {5001, "cg_print_center2 \"\""}};  // more than the death time: alive again
    for (const auto &r : rows) {
        // Each row starts dead again and backdates deathTime. The command log is then cleared, so
        // only this single SG_HandleRespawn call is judged.
        SG_SpawnClientAsDead(c, TEAM_BLUE);
        c->deathTime = static_cast<int32_t>(qgame.time) - r.sinceDeath;
        fake::commands.clear();
        SG_HandleRespawn(c);
        const std::vector<std::string> sent = fake::CommandsTo(c->number);
        EXPECT_EQ(sent.empty() ? "" : sent.back(), r.text) << r.sinceDeath;
        // The respawn happens only past 5000 ms since death; at exactly 5000 the client stays
        // dead.
        EXPECT_EQ(c->cs.moveType, r.sinceDeath > 5000 ? CS_PLAYING : CS_DEAD) << r.sinceDeath;
    }
    // With a death time of 0, the next frame respawns the client and clears the centre text with
    // an empty string.
    Run("sg_deathTime 0");
    SG_SpawnClientAsDead(c, TEAM_BLUE);
    Frame();
    EXPECT_EQ(c->cs.moveType, CS_PLAYING);
    const std::vector<std::string> sent = fake::CommandsTo(c->number);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "cg_print_center2 \"\""), sent.end());
}

TEST_F(SgTest, RestartMapAnnouncesBoundedDelays) {
    ASSERT_TRUE(Start());
    Connect(1);
    // A delay of 500 seconds is cut to 99 seconds, which is stored as an absolute restart time.
    Run("restartMap 500");
    EXPECT_TRUE(fake::Printed("Server will restart in 99 seconds..."));
    EXPECT_EQ(sg.restartTime - static_cast<int32_t>(qgame.time), 99000);
    fake::calls.clear();
    // A negative delay becomes 0. The calls were cleared first, so the next frame's only engine
    // call is loading the map's vo2 file.
    Run("restartMap -3");
    EXPECT_TRUE(fake::Printed("Server will restart in 0 seconds..."));
    Frame();
    EXPECT_EQ(fake::calls, std::vector<std::string>{"loadvo2 test.vo2"});
    EXPECT_TRUE(fake::Printed("Restarting server..."));
    EXPECT_FALSE(sg.restartPending);
}

TEST_F(SgTest, TimeLimitAnnouncesEndsAndMovesToTheNextMap) {
    // The current map is test.world, the last entry in the cycle, so the next map wraps round to
    // alpha.world.
    fake::files["mapcycle.txt"] = "alpha.world\ntest.world\n";
    fake::files["alpha.world"] = MINIMAL_SCRIPT;
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    Run("sg_timeLimit 10");
    sgClient_t *a = Connect(1, "Ann"), *b = Connect(2, "Bo");
    Play(a, TEAM_BLUE);
    Play(b, TEAM_BLUE);
    // Bo has the most kills, so Bo is named the deathmatch winner.
    b->stats.kills = 3;
    // Counts how often e appears among the newest events, up to 16, in the client's 16-slot ring.
    // The index (eventCount - 1 - i) & 15 walks back from the newest event.
    auto events = [](const sgClient_t *c, uint8_t e) {
        int n = 0;
        for (uint32_t i = 0; i < c->cs.eventCount && i < 16; i++) n += c->cs.events[(c->cs.eventCount - 1 - i) & 15] == e;
        return n;
    };
    // Each pass is 60 frames of 1000 ms, which is one minute. Each warning must appear exactly
    // once, from its minute onward, without repeating.
    for (int minute = 1; minute <= 9; minute++) {
        Frames(60, 1000);
        EXPECT_EQ(sg.intermission, 0) << minute;
        EXPECT_EQ(events(a, CE_FIVE_MINUTES), minute >= 5 ? 1 : 0) << minute;
        EXPECT_EQ(events(a, CE_ONE_MINUTE), minute >= 9 ? 1 : 0) << minute;
    }
    EXPECT_EQ(sg.timeLeft, 60);
    Frames(60, 1000);
    EXPECT_EQ(sg.intermission, 1);
    EXPECT_TRUE(fake::Printed("\xA4" "08Bo\xA4" "00 won"));
    EXPECT_EQ(a->cs.moveType, CS_INTERMISSION);
    // The scoreboard is sent exactly once at intermission. Its second and third words are the
    // player and spectator counts: two players and none watching.
    EXPECT_EQ(CountCommands(a->number, "cg_scoreboard 2 0 10"), 1u);
    // Raising sv_maxPlayers here lets the map change be seen setting it back to the 16 from its
    // start command.
    Run("sv_maxPlayers 20");
    fake::calls.clear();
    // One frame past the six-second delay lets the automatic map change run.
    Frames(6 * 20 + 1);  // sg_autoNextMap: 6 seconds
    EXPECT_TRUE(fake::Printed("Next map in 6 seconds..."));
    EXPECT_TRUE(fake::Printed("Next map..."));
    ASSERT_FALSE(fake::calls.empty());
    EXPECT_NE(std::find(fake::calls.begin(), fake::calls.end(), "start alpha.world"), fake::calls.end())
        << "the map command named alpha, DM, 16";
    EXPECT_STREQ(fake::Var("sv_maxPlayers")->string, "16");
    EXPECT_EQ(sg.rules, RULES_DEATH_MATCH);
}

TEST_F(SgTest, MatchEndTexts) {
    const struct {
        const char *rules;
        int blue, red, bestKills;
        const char *text;
    } rows[] = {
        {"cr", 3, 1, 0, "Blue team wins"},
        {"cc", 1, 3, 0, "Red team wins"},
        {"cr", 2, 2, 0, "Game over"},
        {"dm", 0, 0, -999999, "Game over"},
        {"f", 0, 0, 0, "Game over"},
    };
    for (const auto &r : rows) {
        // Shutting down before each Start gives every row a fresh server. Clearing the prints
        // makes only this row's text count.
        SG_ShutdownServer(0);
        fake::prints.clear();
        ASSERT_TRUE(Start(MINIMAL_SCRIPT, r.rules));
        sgClient_t *c = Connect(1);
        Play(c, TEAM_BLUE);
        // In a deathmatch, a best score of -999999 names no winner, and forge rules end without
        // one too.
        c->stats.kills = r.bestKills;
        sg.blueScore = static_cast<int16_t>(r.blue);
        sg.redScore = static_cast<int16_t>(r.red);
        SG_SetIntermissionState();
        EXPECT_TRUE(fake::Printed(r.text)) << r.rules << " " << r.text;
    }
    Run("sg_autoNextMap 0");
    fake::added.clear();
    // With sg_autoNextMap off, entering intermission queues no command text.
    SG_SetIntermissionState();
    EXPECT_TRUE(fake::added.empty());
    Run("sg_autoNextMap 1");
    // The intermission flag is cleared so the call enters intermission anew, instead of finding it
    // already set.
    sg.intermission = 0;
    SG_SetIntermissionState();
    EXPECT_EQ(fake::added, std::vector<std::string>{"nextMap 2\n"});
}

TEST_F(SgTest, ScoreboardIsThrottledAndBounded) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    for (int n = 1; n <= 16; n++) {
        // Long names and huge statistics make every row long, so the 1000-byte bound has to cut
        // the list. Clients where n % 3 is zero stay spectators, which gives 11 players and 5
        // spectators.
        sgClient_t *c = Connect(n, "a rather long name 1234");
        if (n % 3) Play(c, TEAM_BLUE);
        c->stats.kills = n * 100000;
        c->stats.playTime = 1999999999;
        c->stats.deaths = c->stats.suicides = c->stats.captures = -1999999999;
    }
    sgClient_t *first = &sgs.clients[0];
    fake::commands.clear();
    SG_SendScoreboard(first);
    // A second request within a second is dropped.
    SG_SendScoreboard(first);
    ASSERT_EQ(CountCommands(0, "cg_scoreboard"), 1u) << "asked twice within a second";
    const std::string text = fake::CommandsTo(0)[0];
    EXPECT_LE(text.size(), 1000u);
    // The counts in front match the rows that follow.
    const std::vector<std::string> words = fake::Words(text);
    const int players = std::stoi(words[1]), spectators = std::stoi(words[2]);
    // The header has 4 words, then each player row has 11 and each spectator row 3. The header
    // counts are the rows actually kept after the cut.
    EXPECT_EQ(words.size(), static_cast<size_t>(4 + players * 11 + spectators * 3));
    EXPECT_GT(players, 0);
    EXPECT_TRUE(fake::Reported("SG_SendScoreboard: scoreboard cut"));
    // A name with spaces is one word, so Words keeps quoted text together.
    EXPECT_EQ(words[4], "a rather long name 1234");
    // The sixth word of the first row holds 1600000 kills, from client 16, which is playing
    // because 16 % 3 is 1. That puts the most kills first.
    EXPECT_EQ(words[9], "1600000") << "most kills first";
    // After a second, a scoreboard is sent again.
    Frame(1000);
    fake::commands.clear();
    SG_SendScoreboard(first);
    EXPECT_EQ(CountCommands(0, "cg_scoreboard"), 1u);
}

TEST_F(SgTest, ByteFieldsAreClampedNotWrapped) {
    const struct {
        int32_t value;
        int expectedByte, expectedShort;
    } rows[] = {{190 + 75, 255, 265}, {-5, 0, 0}, {100, 100, 100}, {70000, 255, 32767}};
    for (const auto &r : rows) {
        EXPECT_EQ(SG_ClampByte(r.value), r.expectedByte) << r.value;
        EXPECT_EQ(SG_ClampShort(r.value), r.expectedShort) << r.value;
    }
    ASSERT_TRUE(Start());
    sgClient_t *c = Connect(1);
    Play(c, TEAM_BLUE);
    c->cs.armor = 190;
    Run("give armor");
    // Giving armor from 190 stops at 200 rather than wrapping.
    EXPECT_EQ(c->cs.armor, 200);
    c->handicap = 100;
    Run("give all");
    EXPECT_EQ(c->cs.health, 125);
}

TEST_F(SgTest, KillAndGiveTakeOnlyGoodArguments) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    sgClient_t *c = Connect(1);
    Play(c, TEAM_BLUE);
    // 16 is past the last client slot, -1 is negative, and "x 1" is not a number, so no line
    // kills.
    for (const char *line : {"sg_kill 16", "sg_kill -1", "sg_kill x 1", "give nothing", "give"}) Run(line);
    EXPECT_EQ(c->cs.moveType, CS_PLAYING);
    EXPECT_TRUE(fake::Printed("HELP kill <client num>"));
    EXPECT_TRUE(fake::Printed("Unknown param \"nothing\""));
    EXPECT_TRUE(fake::Printed("HELP give <all, ammo, weapons, life, armor>"));
    // Only the minigun is owned, so "give ammo" fills that weapon's clip and reserve to their
    // class limits and leaves the shotgun empty.
    c->cs.ownedWeapons = 1 << WP_MINIGUN;
    c->cs.clip[WP_SHOTGUN] = 0;
    Run("give ammo");
    EXPECT_EQ(c->cs.clip[WP_MINIGUN], G_WeaponClass(WP_MINIGUN)->clipSize);
    EXPECT_EQ(c->cs.reserve[WP_MINIGUN], G_WeaponClass(WP_MINIGUN)->maxReserve);
    EXPECT_EQ(c->cs.clip[WP_SHOTGUN], 0) << "weapons not owned stay empty";
    Run("sg_kill " + std::to_string(c->number));
    EXPECT_EQ(c->cs.moveType, CS_DEAD);
}

TEST_F(SgTest, CrystalRoundsWithoutCrystalTagsWarnsOnceAndRuns) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "cr"));
    Frames(10);
    int warnings = 0;
    for (const auto &e : fake::errors) {
        warnings += e.text.find("crystal spawn point") != std::string::npos;
        // An ER_DROP error would end the map, so a missing crystal tag must only warn.
        EXPECT_NE(e.level, ER_DROP) << e.text;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(sgs.running);
    ASSERT_TRUE(Start("matter m.vo2\nworldTags {\nspawn_crystal 0 60 0\n}\n", "cr"));
    Frame();
    ASSERT_NE(sg.crystal, nullptr);
    // After one frame of falling, the crystal is still within half a unit of its tag.
    EXPECT_NEAR(sg.crystal->s.origin[1], 60.0f, 0.5f) << "made at its tag, then falling";
    EXPECT_EQ(sg.crystal->atHome, 1);
    SG_DeleteEntity(sg.crystal);
    // Deleting the crystal clears sg.crystal through its crystalLink.
    EXPECT_EQ(sg.crystal, nullptr);
    Frame();
    EXPECT_NE(sg.crystal, nullptr) << "the rules make a new one";
    // Only a numbered tag: the crystal starts there.
    ASSERT_TRUE(Start("matter m.vo2\nworldTags {\nspawn_crystal3 0 40 0\n}\n", "cr"));
    SG_DeleteEntitiesByType(ET_CRYSTAL);
    SG_RulesThink();  // the rules alone: no physics moves it yet
    ASSERT_NE(sg.crystal, nullptr);
    // Only the rules run here and no physics, so the crystal sits at its numbered tag almost
    // exactly.
    EXPECT_NEAR(sg.crystal->s.origin[1], 40.0f, 0.011f);
}

TEST_F(SgTest, BotsConnectAndAreListed) {
    ASSERT_TRUE(Start());
    Run("spawnBot");
    Run("spawnBot Zed");
    EXPECT_EQ(CountPrints("connects to server"), 2u);
    EXPECT_EQ(SG_GetNumClients(), 2);
    EXPECT_TRUE(sgs.clients[1].isBot);
    EXPECT_STREQ(sgs.clients[1].name, "Zed");
    // The bot's engine slot is marked as a bot as well.
    EXPECT_TRUE(fake::slots[0].bot);
    Frame();
    EXPECT_TRUE(fake::CommandsTo(0).empty()) << "bots get no server commands";
    Run("sg_clientList");
    // The bot created without a name appears in the list under its default name.
    EXPECT_TRUE(fake::Printed("Mirel"));
    EXPECT_TRUE(fake::Printed("2 clients connected to server"));
}

}  // namespace
}  // namespace sgtest
