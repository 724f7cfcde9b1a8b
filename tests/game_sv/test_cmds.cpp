// Client commands on the server: texts, weapon actions and buttons.
#include <string>

#include "game/g_move.h"
#include "game_sv/sg_services.h"
#include "tests/game_sv/sg_test_server.h"

namespace {

// FireStub takes the place of every weapon class's fire hook. It counts calls and returns
// fireAnswer, which SetUp resets to 1 for each test.
int firesMade;
uint8_t fireAnswer = 1;
uint8_t FireStub(sgClient_t *, uint8_t) {
    firesMade++;
    return fireAnswer;
}
int reloadsMade;
void ReloadStub(sgClient_t *) { reloadsMade++; }

// SetUp points each g_weaponClass entry's fire and reload at the counting stubs. g_weaponClass is
// global, so TearDown rebuilds it with G_DefineWeapons before the base teardown; otherwise the
// stubs would carry over into later tests.
struct CmdTest : ServerTest {
    void SetUp() override {
        ServerTest::SetUp();
        firesMade = reloadsMade = 0;
        fireAnswer = 1;
        for (weaponClass_t &wc : g_weaponClass) {
            wc.fire = FireStub;
            wc.reload = ReloadStub;
        }
    }
    void TearDown() override {
        G_DefineWeapons();
        ServerTest::TearDown();
    }
    // Say always passes 0 as the last argument of SG_IssueCC, as for a fresh record. Passing 1
    // issues a repeat, which runs no presses or jump request, as ARepeatedRecordDoesNotPressAgain
    // and SuicideAndJumpRequests show.
    static void Say(sgClient_t *c, const char *text, uint32_t buttons = 0) {
        const cc_t cc = Command(text, buttons);
        SG_IssueCC(c, &cc, 0);
    }
    // The loop stops at whichever is smaller, eventCount or the ring size. A count that has run
    // past the ring therefore never reads beyond the array.
    static bool HasEvent(const clientState_t &cs, uint8_t e) {
        for (uint32_t i = 0; i < cs.eventCount && i < CLIENT_EVENT_RING; i++)
            if (cs.events[i] == e) return true;
        return false;
    }
    static bool HasEvent(const sgEntity_t *e, uint8_t ev) {
        for (uint32_t i = 0; i < e->s.eventCount && i < ENTITY_EVENT_RING; i++)
            if (e->s.events[i] == ev) return true;
        return false;
    }
};

// ---- texts ----

TEST_F(CmdTest, SayReachesEverybodyAndTeamSayOnlyPlayingMates) {
    // The sender is dead and on the blue team. Team text must reach only the playing blue mate in
    // slot 1, not the sender, the red player or the blue spectator. Plain say then reaches all
    // four slots.
    sgClient_t *a = Client(0, TEAM_BLUE, CS_DEAD);
    Client(1, TEAM_BLUE, CS_PLAYING);
    Client(2, TEAM_RED, CS_PLAYING);
    Client(3, TEAM_BLUE, CS_SPECTATOR);
    Say(a, "say_team \"go left\"");
    EXPECT_EQ(Received(0, "(team)"), 0);  // the dead sender
    EXPECT_EQ(Received(1, "(team)"), 1);
    EXPECT_EQ(Received(1, "go left"), 1);
    EXPECT_EQ(Received(2, "(team)"), 0);
    EXPECT_EQ(Received(3, "(team)"), 0);
    Say(a, "say hello");
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(Received(slot, "hello"), 1) << slot;
}

TEST_F(CmdTest, TextEndsInsideTheRecordWhateverTheSenderPutThere) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_SPECTATOR);
    Client(1, TEAM_BLUE, CS_SPECTATOR);
    // The text is built by hand so the buffer has no terminator at all, and textLength claims
    // every byte. Of the CC_TEXT_SIZE bytes, 4 hold "say " and the last is turned into the end,
    // which leaves CC_TEXT_SIZE - 5 x's.
    cc_t cc = Command("");
    memcpy(cc.text, "say ", 4);
    memset(cc.text + 4, 'x', CC_TEXT_SIZE - 4);  // no terminator anywhere
    cc.textLength = CC_TEXT_SIZE;
    SG_IssueCC(a, &cc, 0);
    const std::string said(CC_TEXT_SIZE - 5, 'x');  // 123 characters: the last byte became the end
    EXPECT_EQ(Received(1, said), 1);
    EXPECT_EQ(Received(1, said + "x"), 0);
    // The stored copy in lastCC carries the forced terminator too, not just the text that was run.
    EXPECT_EQ(a->lastCC.text[CC_TEXT_SIZE - 1], 0);
}

TEST_F(CmdTest, RepeatedRecordRunsNoText) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_SPECTATOR);
    // Slot 0's queue holds one record. The second issue finds nothing new, so it reruns that
    // record without its text, and "once" is received a single time.
    fake::slots[0].commands.push_back(Command("say once"));
    SG_IssueClientCommands(a);
    SG_IssueClientCommands(a);  // nothing new: the last record again, without its text
    EXPECT_EQ(Received(0, "once"), 1);
    EXPECT_EQ(a->lastCC.number, 1u);
}

TEST_F(CmdTest, IdleClientWithoutRecordsRepeatsAClearedOne) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_SPECTATOR);
    SG_IssueClientCommands(a);
    // With no record ever queued, lastCC gets number 0, and the check shows its aim[0] is 1.
    EXPECT_EQ(a->lastCC.number, 0u);
    EXPECT_EQ(a->lastCC.aim[0], 1.0f);
}

TEST_F(CmdTest, VoteAnswers) {
    struct row_t {
        const char *text;
        int yes, no;
        const char *reply;
    };
    const row_t rows[] = {
        {"vote yes", 1, 0, "Vote cast"},
        {"vote no", 0, 1, "Vote cast"},
        {"vote", 0, 1, "Vote cast"},
        {"vote YES", 0, 1, "Vote cast"},
    };
    // Each row rebuilds slot 0, reopens the vote and clears commands, so counts and replies belong
    // to that row alone. A bare "vote" and "vote YES" both count as no, and only lowercase "yes"
    // counts as yes.
    for (const row_t &r : rows) {
        sgClient_t *a = Client(0, TEAM_BLUE, CS_DEAD);
        sg.voteStart = 1;
        sg.voteYes = sg.voteNo = 0;
        fake::commands.clear();
        Say(a, r.text);
        EXPECT_EQ(sg.voteYes, r.yes) << r.text;
        EXPECT_EQ(sg.voteNo, r.no) << r.text;
        EXPECT_EQ(Received(0, r.reply), 1) << r.text;
        // A second answer in the same vote leaves the total at 1 and gets "Vote already cast".
        Say(a, r.text);  // a second answer is refused
        EXPECT_EQ(sg.voteYes + sg.voteNo, 1) << r.text;
        EXPECT_EQ(Received(0, "Vote already cast"), 1) << r.text;
    }
    // A spectator is refused while a vote runs. With voteStart at 0, the reply changes to "No vote
    // in progress".
    sgClient_t *spec = Client(1, TEAM_BLUE, CS_SPECTATOR);
    Say(spec, "vote yes");
    EXPECT_EQ(Received(1, "Spectators are not allowed to vote"), 1);
    sg.voteStart = 0;
    Say(spec, "vote yes");
    EXPECT_EQ(Received(1, "No vote in progress"), 1);
}

TEST_F(CmdTest, CallingAVoteIsCheckedAndCountsTheCaller) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_DEAD);
    Client(1, TEAM_BLUE, CS_DEAD);
    // With sg_allowVote at 0 the call is refused, and the kind is never reached.
    fake::Set("sg_allowVote", "0");
    Say(a, "call_vote restartmap");
    EXPECT_EQ(Received(0, "Voting not allowed on server"), 1);
    fake::Set("sg_allowVote", "1");
    // "RestartMap" starts a vote, so kind names match without regard to case. The caller counts as
    // one yes and is marked voted. A second call while running is refused, and that reply's count
    // grows by one each round because commands are not cleared. Resetting voteStart and voted
    // allows the next round.
    for (int i = 0; i < 3; i++) {
        Say(a, "call_vote RestartMap");
        EXPECT_NE(sg.voteStart, 0) << i;
        EXPECT_EQ(sg.voteYes, 1) << i;
        EXPECT_EQ(a->voted, 1) << i;
        Say(a, "call_vote blur");
        EXPECT_EQ(Received(0, "Vote already in progress"), i + 1);
        sg.voteStart = 0;
        a->voted = 0;
    }
    // Three calls have been made, so this fourth is refused with the limit message and starts
    // nothing.
    Say(a, "call_vote restartmap");
    EXPECT_EQ(Received(0, "Max 3 votes per map per client"), 1);
    EXPECT_EQ(sg.voteStart, 0);
    sgClient_t *spec = Client(2, TEAM_BLUE, CS_SPECTATOR);
    Say(spec, "call_vote restartmap");
    EXPECT_EQ(Received(2, "Spectators are not allowed to vote"), 1);
    // A refused kind still counts against the caller, who can answer the next vote.
    sgClient_t *b = Client(3, TEAM_RED, CS_DEAD);
    Say(b, "call_vote nonsense");
    EXPECT_EQ(b->votesCalled, 1);
    EXPECT_EQ(sg.voteStart, 0);
    EXPECT_EQ(b->voted, 0);
    a->votesCalled = 0;
    Say(a, "call_vote blur");
    Say(b, "vote no");
    EXPECT_EQ(Received(3, "Vote cast"), 1);
    EXPECT_EQ(sg.voteNo, 1);
}

// Every state has its word in both lists, a bot's too: bots waiting for the next
// round after a restart are dead, not blank.
TEST_F(CmdTest, TheClientListsNameEveryState) {
    const struct {
        uint8_t state;
        const char *word;
    } states[] = {{CS_PLAYING, "PLYR"}, {CS_DEAD, "DEAD"}, {CS_SPECTATOR, "SPEC"}, {CS_INTERMISSION, "INTM"}};
    int32_t slot = 0;
    // Four bots fill slots 0..3, one per state, and the asker is a red spectator in slot 4.
    for (const auto &s : states) Client(slot++, TEAM_BLUE, s.state, true);
    sgClient_t *asker = Client(slot, TEAM_RED, CS_SPECTATOR);
    Say(asker, "client_list");
    fake::prints.clear();
    fake::Run("sg_clientList");
    for (const auto &s : states) {
        const std::string word = std::string(" \xA4" "08") + s.word + "\xA4" "00 f:";
        // A spectator's word is expected twice, because the asker is a spectator too and appears
        // in its own list. Each other state is expected once.
        EXPECT_EQ(Received(slot, word.c_str()), 1 + (s.state == CS_SPECTATOR)) << s.word;
        const std::string row = std::string("0.0.0.0\xA4" "00 ") + s.word + " f:";
        EXPECT_TRUE(fake::Printed(row.c_str())) << s.word;
    }
}

// kills 7 is shown in the f: field. playTime 125000 is shown as 2 in the t: field, so the field
// drops the part below a whole count. Ping 33 comes from the slot.
TEST_F(CmdTest, ClientListAndStatsLines) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    Client(4, TEAM_RED, CS_SPECTATOR);
    a->stats.kills = 7;
    a->stats.playTime = 125000;
    fake::slots[0].ping = 33;
    Say(a, "client_list");
    EXPECT_EQ(Received(0, "PLYR"), 1);
    EXPECT_EQ(Received(0, "SPEC"), 1);
    EXPECT_EQ(Received(0, "f:\xA4" "087\xA4" "00"), 1);
    EXPECT_EQ(Received(0, "t:\xA4" "082\xA4" "00 p:\xA4" "0833"), 1);
    a->stats.shots[WP_MINIGUN] = 3;
    a->stats.hits[WP_MINIGUN] = 1;
    // 1 hit of 3 shots is shown as 33.3 percent. The Nonegun row must not appear at all.
    Say(a, "advanced_stats");
    EXPECT_EQ(Received(0, "Minigun  \xA4" "08 33.3\xA4" "00% \xA4" "08   1\xA4" "00/\xA4" "083   "), 1);
    EXPECT_EQ(Received(0, "Nonegun"), 0);
    EXPECT_EQ(Received(0, "K/D:      \xA4" "087.00"), 1);  // no deaths: the frags
}

// ---- weapon actions ----

TEST_F(CmdTest, FireTakesARoundAndRaisesItsEvents) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    clientState_t &cs = a->cs;
    cs.weapon = WP_RAILGUN;
    cs.ownedWeapons = (1 << WP_RAILGUN) | (1 << WP_NONEGUN);
    cs.clip[WP_RAILGUN] = 2;
    // 0x8000 is not a named flag. Together with CSF_JUMP_HELD, it checks that firing leaves bits
    // outside its own alone. CSF_EMPTY_CLICK is expected to be cleared, and CSF_FIRING set.
    cs.flags = CSF_JUMP_HELD | 0x8000 | CSF_FIRE_HELD | CSF_EMPTY_CLICK;
    SG_IssueFire(a, 0);
    EXPECT_EQ(firesMade, 1);
    EXPECT_EQ(cs.clip[WP_RAILGUN], 1);
    EXPECT_EQ(cs.flags, CSF_JUMP_HELD | 0x8000u | CSF_FIRING | CSF_FIRE_HELD);
    EXPECT_TRUE(HasEvent(cs, 13));
    EXPECT_TRUE(HasEvent(cs, 21));  // the rail's build-up while rounds are left
    EXPECT_TRUE(HasEvent(a->entity, 7));
    EXPECT_TRUE(HasEvent(a->entity, 15));
    // Bit 0 of snapshotFlags is expected to be set by the shot.
    EXPECT_EQ(cs.snapshotFlags & 1, 1u);
    // The last round: no build-up; with no reserve the gun is gone.
    cs.flags = 0;
    cs.eventCount = 0;
    SG_IssueFire(a, 0);
    EXPECT_EQ(cs.clip[WP_RAILGUN], 0);
    EXPECT_FALSE(HasEvent(cs, 21));
    EXPECT_EQ(cs.ownedWeapons, 1 << WP_NONEGUN);
}

TEST_F(CmdTest, EmptyMagazineClicks) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    clientState_t &cs = a->cs;
    // The clip of the shotgun is never filled, so the shot turns into an empty click. The click
    // also resets weaponTime from 0.7 to 0.
    cs.weapon = WP_SHOTGUN;
    cs.weaponTime = 0.7f;
    SG_IssueFire(a, 0);
    EXPECT_EQ(firesMade, 0);
    EXPECT_EQ(cs.flags & (CSF_FIRING | CSF_FIRE_HELD | CSF_EMPTY_CLICK), CSF_FIRING | CSF_FIRE_HELD | CSF_EMPTY_CLICK);
    EXPECT_EQ(cs.weaponTime, 0.0f);
    EXPECT_TRUE(HasEvent(cs, 15 + WP_SHOTGUN));
    EXPECT_TRUE(HasEvent(a->entity, 9 + WP_SHOTGUN));
    // The meelgun needs no rounds.
    cs.flags = 0;
    cs.weapon = WP_MEELGUN;
    SG_IssueFire(a, 0);
    EXPECT_EQ(firesMade, 1);
}

TEST_F(CmdTest, FireIsRefusedWhileBlocked) {
    struct row_t {
        const char *why;
        uint8_t state;
        int32_t weapon;
        uint32_t flags;
        uint8_t secondary;
    };
    const row_t rows[] = {
        {"dead", CS_DEAD, WP_MINIGUN, 0, 0},
        {"spectator", CS_SPECTATOR, WP_MINIGUN, 0, 0},
        {"secondary of a minigun", CS_PLAYING, WP_MINIGUN, 0, 1},
        {"waiting", CS_PLAYING, WP_MINIGUN, CSF_FIRING, 0},
        {"reloading", CS_PLAYING, WP_MINIGUN, CSF_RELOADING, 0},
        {"switching", CS_PLAYING, WP_MINIGUN, CSF_SWITCHING, 0},
        {"dirt gun held", CS_PLAYING, WP_DIRTGUN, CSF_FIRE_HELD, 0},
    };
    // Each row deletes the entity and zeroes the client so slot 0 can be created fresh. The clip
    // of 5 must stay untouched and no fire may be made.
    for (const row_t &r : rows) {
        sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
        a->cs.moveType = r.state;
        a->cs.weapon = r.weapon;
        a->cs.flags = r.flags;
        a->cs.clip[r.weapon] = 5;
        SG_IssueFire(a, r.secondary);
        EXPECT_EQ(firesMade, 0) << r.why;
        EXPECT_EQ(a->cs.clip[r.weapon], 5) << r.why;
        SG_DeleteEntity(a->entity);
        memset(a, 0, sizeof(*a));
    }
    // With sg_dirtgunAutoFire at 1, a dirt gun with fire held fires again, which the last row
    // above refused.
    fake::Set("sg_dirtgunAutoFire", "1");
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    a->cs.weapon = WP_DIRTGUN;
    a->cs.flags = CSF_FIRE_HELD;
    a->cs.clip[WP_DIRTGUN] = 5;
    SG_IssueFire(a, 0);
    EXPECT_EQ(firesMade, 1);
}

TEST_F(CmdTest, DiggingUnderSubGiveGivesARoundBack) {
    fake::Set("sg_subGive", "1");
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    a->cs.weapon = WP_DIRTGUN;
    a->cs.clip[WP_DIRTGUN] = 0;  // no empty click for a dig
    // With sg_subGive, a secondary fire with an empty clip still digs and adds one round, 0 to 1.
    SG_IssueFire(a, 1);
    EXPECT_EQ(firesMade, 1);
    EXPECT_EQ(a->cs.clip[WP_DIRTGUN], 1);
    a->cs.clip[WP_DIRTGUN] = static_cast<uint8_t>(g_weaponClass[WP_DIRTGUN].clipSize);
    a->cs.flags = 0;
    // With a full clip, the round given back does not raise it past clipSize.
    SG_IssueFire(a, 1);
    EXPECT_EQ(a->cs.clip[WP_DIRTGUN], g_weaponClass[WP_DIRTGUN].clipSize);
}

TEST_F(CmdTest, ReloadWhenRoundsWaitAndTheClipIsNotFull) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    clientState_t &cs = a->cs;
    cs.weapon = WP_MINIGUN;
    cs.clip[WP_MINIGUN] = static_cast<uint8_t>(g_weaponClass[WP_MINIGUN].clipSize);
    cs.reserve[WP_MINIGUN] = 10;
    // A full clip blocks the reload, even though the reserve holds 10.
    SG_IssueReload(a);
    EXPECT_EQ(reloadsMade, 0);  // full
    cs.clip[WP_MINIGUN] = 3;
    cs.flags = uint32_t{CSF_FIRE_HELD} | CSF_EMPTY_CLICK;
    cs.weaponTime = 0.5f;
    // This reload clears CSF_EMPTY_CLICK, keeps CSF_FIRE_HELD, sets CSF_RELOADING and resets
    // weaponTime from 0.5 to 0.
    SG_IssueReload(a);
    EXPECT_EQ(reloadsMade, 1);
    EXPECT_EQ(cs.flags, CSF_FIRE_HELD | CSF_RELOADING);
    EXPECT_EQ(cs.weaponTime, 0.0f);
    EXPECT_TRUE(HasEvent(cs, 22));
    EXPECT_TRUE(HasEvent(a->entity, 16));
    SG_IssueReload(a);  // already reloading
    EXPECT_EQ(reloadsMade, 1);
    // The flags are cleared so reloading no longer blocks. The reload is still refused, because
    // the reserve is now empty.
    cs.flags = 0;
    cs.reserve[WP_MINIGUN] = 0;
    SG_IssueReload(a);
    EXPECT_EQ(reloadsMade, 1);
}

TEST_F(CmdTest, WeaponChangeOnlyToOwnedWeaponsInTheTable) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    clientState_t &cs = a->cs;
    cs.weapon = WP_NONEGUN;
    cs.pendingWeapon = WP_NONEGUN;
    cs.ownedWeapons = (1 << WP_SHOTGUN) | (1 << WP_NONEGUN);
    // Each index here leaves pendingWeapon as it was and raises no event.
    for (int32_t bad : {-1, 7, 8, 31, 200, 255}) {
        SG_IssueWeaponChange(a, bad);
        EXPECT_EQ(cs.pendingWeapon, WP_NONEGUN) << bad;
        EXPECT_EQ(cs.eventCount, 0u) << bad;
    }
    // The railgun is not owned. The request raises an event but starts no switch.
    SG_IssueWeaponChange(a, WP_RAILGUN);
    EXPECT_TRUE(HasEvent(cs, 8));
    EXPECT_EQ(cs.flags & CSF_SWITCHING, 0u);
    // The shotgun is owned, so it becomes pending with CSF_SWITCHING set, and barrelHeat is
    // expected at 0.5.
    SG_IssueWeaponChange(a, WP_SHOTGUN);
    EXPECT_EQ(cs.pendingWeapon, WP_SHOTGUN);
    EXPECT_EQ(cs.flags & CSF_SWITCHING, CSF_SWITCHING);
    EXPECT_TRUE(HasEvent(cs, 7));
    EXPECT_TRUE(HasEvent(a->entity, 2));
    EXPECT_FLOAT_EQ(cs.barrelHeat, 0.5f);
}

TEST_F(CmdTest, WeaponByteOfACommandOutsideTheTableChangesNothing) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    a->cs.weapon = WP_NONEGUN;
    // All eight low ownership bits are set, so ownership cannot be what refuses weapon 200. Only
    // the byte's range can refuse it.
    a->cs.ownedWeapons = 0xFF;
    sgs.cmoveParams.gravity = 15.5f;
    cc_t cc = Command("");
    cc.weapon = 200;
    cc.time = qgame.time;
    SG_IssueCC(a, &cc, 0);
    EXPECT_EQ(a->cs.pendingWeapon, 0);
    EXPECT_EQ(a->cs.flags & CSF_SWITCHING, 0u);
}

// ---- buttons ----

TEST_F(CmdTest, JoiningAloneSpawnsAtOnceElseWaitsDead) {
    // In crystal rounds, the first joiner with nobody playing spawns playing at once and is told
    // the rules' name. The second joiner, with a already playing, waits dead on the chosen team.
    sg.rules = RULES_CRYSTAL_ROUNDS;
    sgClient_t *a = Client(0, TEAM_BLUE, CS_SPECTATOR);
    Say(a, "", BT_JOIN_RED);
    EXPECT_EQ(a->cs.moveType, CS_PLAYING);
    EXPECT_EQ(a->cs.team, TEAM_RED);
    EXPECT_EQ(Received(0, "joins red team"), 1);
    EXPECT_EQ(Received(0, "cg_print_center \"Crystal Rounds\""), 1);

    sgClient_t *b = Client(1, TEAM_BLUE, CS_SPECTATOR);
    Say(b, "", BT_JOIN_BLUE);
    EXPECT_EQ(b->cs.moveType, CS_DEAD);
    EXPECT_EQ(b->cs.team, TEAM_BLUE);
    // The same team again while dead does nothing.
    fake::commands.clear();
    Say(b, "", BT_JOIN_BLUE);
    EXPECT_EQ(b->cs.moveType, CS_DEAD);
    EXPECT_EQ(Received(1, "joins"), 0);
}

TEST_F(CmdTest, SpectatorsCannotJoinDuringTheSolidarityCountDown) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_SPECTATOR);
    // While SGF_SOLIDARITY is set, a join press leaves the spectator where it is.
    sg.flags |= SGF_SOLIDARITY;
    Say(a, "", BT_JOIN_BLUE);
    EXPECT_EQ(a->cs.moveType, CS_SPECTATOR);
}

TEST_F(CmdTest, IntermissionIsNotMovedAndGetsTheScoreboard) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_INTERMISSION);
    // The velocity of 5 would move x if the client were moved. x stays 0, while the text still
    // runs and the scoreboard is sent.
    a->cs.velocity[0] = 5;
    Say(a, "say \"still here\"");
    EXPECT_EQ(a->cs.origin[0], 0.0f);
    EXPECT_EQ(Received(0, "cg_scoreboard"), 1);
    EXPECT_EQ(Received(0, "still here"), 1);
}

TEST_F(CmdTest, DeformModeIsLimitedByTheRules) {
    struct row_t {
        int32_t rules;
        uint8_t asked, got;
    };
    // In crystal rounds and death match, the mode is forced to 1. In forge, modes up to 4 are
    // kept, and 9 is cut down to 4.
    const row_t rows[] = {{RULES_CRYSTAL_ROUNDS, 4, 1}, {RULES_CRYSTAL_ROUNDS, 1, 1}, {RULES_FORGE, 4, 4},
                          {RULES_FORGE, 9, 4}, {RULES_DEATH_MATCH, 255, 1}};
    for (const row_t &r : rows) {
        sg.rules = r.rules;
        sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
        cc_t cc = Command("");
        cc.deformMode = r.asked;
        SG_IssueCC(a, &cc, 0);
        EXPECT_EQ(a->deformMode, r.got) << r.rules << " " << int(r.asked);
        SG_DeleteEntity(a->entity);
        memset(a, 0, sizeof(*a));
    }
}

// The button steps over unnamed slots. From 7 with nothing named it lands on 0. With 3 and 250
// named, next goes 0 → 3 → 250 → 3, and prev from 3 goes back to 250.
TEST_F(CmdTest, ForgeMaterialStepsToNamedMaterials) {
    sg.rules = RULES_FORGE;
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    a->cs.deformMaterial = 7;
    Say(a, "", BT_NEXT_DEFORM_MATERIAL);
    EXPECT_EQ(a->cs.deformMaterial, 0);  // none named
    Com_strncpyz(sg.world.materials[3].name, "rock", WM_NAME_SIZE);
    Com_strncpyz(sg.world.materials[250].name, "sand", WM_NAME_SIZE);
    Say(a, "", BT_NEXT_DEFORM_MATERIAL);
    EXPECT_EQ(a->cs.deformMaterial, 3);
    Say(a, "", BT_NEXT_DEFORM_MATERIAL);
    EXPECT_EQ(a->cs.deformMaterial, 250);
    Say(a, "", BT_NEXT_DEFORM_MATERIAL);
    EXPECT_EQ(a->cs.deformMaterial, 3);  // wraps
    Say(a, "", BT_PREV_DEFORM_MATERIAL);
    EXPECT_EQ(a->cs.deformMaterial, 250);
}

// One press travels in one record; when no record comes in a frame the server runs
// the last one again, and that must not count as a second press.
TEST_F(CmdTest, ARepeatedRecordDoesNotPressAgain) {
    sg.rules = RULES_FORGE;
    Com_strncpyz(sg.world.materials[3].name, "rock", WM_NAME_SIZE);
    Com_strncpyz(sg.world.materials[7].name, "sand", WM_NAME_SIZE);
    Com_strncpyz(sg.world.materials[9].name, "clay", WM_NAME_SIZE);
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    // One record and two empty issues leave the material at 3. Had the repeats counted as presses,
    // it would have moved on to 7 and 9.
    fake::slots[0].commands.push_back(Command("", BT_NEXT_DEFORM_MATERIAL));
    SG_IssueClientCommands(a);
    SG_IssueClientCommands(a);  // nothing new arrived
    SG_IssueClientCommands(a);
    EXPECT_EQ(a->cs.deformMaterial, 3);

    struct row_t {
        int32_t rules;
        uint32_t button;
    };
    const row_t rows[] = {{RULES_FORGE, BT_NEXT_DEFORM_MATERIAL},  {RULES_FORGE, BT_PREV_DEFORM_MATERIAL},
                          {RULES_FORGE, BT_DEFORM_SIZE_UP},        {RULES_FORGE, BT_DEFORM_SIZE_DOWN},
                          {RULES_DEATH_MATCH, BT_SUICIDE},         {RULES_DEATH_MATCH, BT_JOIN_SPECTATOR},
                          {RULES_CRYSTAL_ROUNDS, BT_JOIN_RED},     {RULES_CRYSTAL_ROUNDS, BT_DROP}};
    for (const row_t &r : rows) {
        sg.rules = r.rules;
        SG_DeleteEntity(a->entity);
        memset(a, 0, sizeof(*a));
        // Each row rebuilds the client with deformSize 10 and CSF_CRYSTAL, so the size buttons and
        // drop have something to change. A repeat (last argument 1) must leave the whole state
        // byte-equal and send nothing.
        a = Client(0, TEAM_BLUE, CS_PLAYING);
        a->cs.deformSize = 10;
        a->cs.flags |= CSF_CRYSTAL;
        fake::commands.clear();
        const clientState_t before = a->cs;
        const cc_t cc = Command("", r.button);
        SG_IssueCC(a, &cc, 1);
        EXPECT_EQ(memcmp(&a->cs, &before, sizeof before), 0) << std::hex << r.button;
        EXPECT_TRUE(fake::CommandsTo(0).empty()) << std::hex << r.button;
    }
}

TEST_F(CmdTest, ForgeDeformSizeSteps) {
    sg.rules = RULES_FORGE;
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    struct row_t {
        uint8_t from;
        uint32_t button;
        uint8_t to;
    };
    // Largest with the default 250: 25.  Steps of 1 up to 4, then a fifth.
    const row_t rows[] = {{3, BT_DEFORM_SIZE_UP, 4},  {4, BT_DEFORM_SIZE_UP, 5},   {5, BT_DEFORM_SIZE_UP, 6},
                          {24, BT_DEFORM_SIZE_UP, 25}, {25, BT_DEFORM_SIZE_UP, 25}, {10, BT_DEFORM_SIZE_DOWN, 8},
                          {1, BT_DEFORM_SIZE_DOWN, 1}};
    for (const row_t &r : rows) {
        a->cs.deformSize = r.from;
        Say(a, "", r.button);
        EXPECT_EQ(a->cs.deformSize, r.to) << int(r.from);
    }
    EXPECT_EQ(Received(0, "cg_print_center \"Deform Size 250%\""), 2);
    // Each of these limits, the last beyond int32, still lets 99 rise to only 100.
    for (const char *huge : {"5000", "2147483647", "99999999999"}) {
        fake::Set("sg_maxDeformSize", huge);
        a->cs.deformSize = 99;
        Say(a, "", BT_DEFORM_SIZE_UP);
        EXPECT_EQ(a->cs.deformSize, 100) << huge;
    }
}

TEST_F(CmdTest, ViewFollowsCommandsUnlessHeld) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_SPECTATOR);
    cc_t cc = Command("");
    cc.angles[2] = 33;
    // While CSF_VIEW_HELD is set, the record's angle of 33 is ignored. BT_SPECTATOR_AIM clears the
    // hold and applies the record's angles in the same call.
    a->cs.flags |= CSF_VIEW_HELD;
    a->cs.viewAngles[2] = 90;
    SG_IssueCC(a, &cc, 0);
    EXPECT_EQ(a->cs.viewAngles[2], 90.0f);
    cc.buttons = BT_SPECTATOR_AIM;
    SG_IssueCC(a, &cc, 0);
    EXPECT_EQ(a->cs.flags & CSF_VIEW_HELD, 0u);
    EXPECT_EQ(a->cs.viewAngles[2], 33.0f);
}

// An aim is a direction.  Anything else counts as none: a ray along it reaches
// no number, and such a ray "hits" whatever entity it is tested against first.
TEST_F(CmdTest, AimThatIsNotADirectionCountsAsNone) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    // Client 1 stands at x -40. If a bad aim hit whichever entity was tested first, it would show
    // up as aimedClient.
    Client(1, TEAM_RED, CS_PLAYING)->entity->s.origin[0] = -40;  // far behind
    // The cases cover NaN, infinity, huge and tiny components, zero, and length 3. Each must come
    // out as a zero aim.
    const float bad[][3] = {{NAN, 0, 0}, {INFINITY, 0, 0}, {3e38f, 3e38f, 3e38f}, {1e30f, 0, 0},
                            {1e-30f, 0, 0}, {0, 0, 0}, {3, 0, 0}};
    for (const auto &aim : bad) {
        cc_t cc = Command("");
        _VectorCopy(cc.aim, aim);
        SG_IssueCC(a, &cc, 0);
        EXPECT_TRUE(VectorIsZero(a->lastCC.aim)) << aim[0];
        a->aimTime = 0;
        SG_PrintClientAim(a);
        EXPECT_EQ(a->aimedClient, nullptr) << aim[0];
    }
    cc_t cc = Command("");
    // 0.6² + 0.8² = 1, so this is a unit direction.
    const vec3_t slanted = {0.6f, 0, 0.8f};
    _VectorCopy(cc.aim, slanted);
    SG_IssueCC(a, &cc, 0);
    EXPECT_EQ(memcmp(a->lastCC.aim, slanted, sizeof slanted), 0) << "a direction is kept bit for bit";
}

TEST_F(CmdTest, SuicideAndJumpRequests) {
    sgClient_t *a = Client(0, TEAM_BLUE, CS_PLAYING);
    Client(1, TEAM_BLUE, CS_SPECTATOR);
    a->cs.snapshotFlags = 0;
    // A fresh jump press sets bit 0 of snapshotFlags.
    Say(a, "", BT_JUMP);
    EXPECT_EQ(a->cs.snapshotFlags & 1, 1u);
    // The repeat of a jump the engine already showed jumps no one: it asks for nothing,
    // though jump is not marked held (as in the air, where a press does not jump).
    a->cs.snapshotFlags = 0;
    a->cs.flags &= ~CSF_JUMP_HELD;
    const cc_t again = a->lastCC;
    SG_IssueCC(a, &again, 1);
    EXPECT_EQ(a->cs.snapshotFlags & 1, 0u);
    // The suicide leaves the client dead and still blue, even though the join bit for red was
    // pressed too.
    Say(a, "", BT_SUICIDE | BT_JOIN_RED);
    EXPECT_EQ(a->cs.moveType, CS_DEAD);
    EXPECT_EQ(a->cs.team, TEAM_BLUE);  // the join bit after a suicide is not looked at
}

}  // namespace
