// Server traces and entity physics against the stand-in's analytic world.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/g_move.h"
#include "game/g_soup.h"
#include "tests/game_sv/play_fixture.h"
#include "tests/game_sv/sg_test_server.h"

namespace {

struct PhysTest : ServerTest {
    // A box-shaped entity of half size h at a position, with contents.
    static sgEntity_t *Box(float x, float y, float z, uint32_t contents, float h = 0.5f) {
        sgEntity_t *e = SG_CreateEntity(ET_ITEM);
        e->s.origin[0] = x;
        e->s.origin[1] = y;
        e->s.origin[2] = z;
        e->contents = contents;
        e->hasHitBox = 1;
        e->hitHalfSize[0] = e->hitHalfSize[1] = e->hitHalfSize[2] = h;
        SG_FinishEntity(e);
        return e;
    }
    static gameTrace_t Ray(const vec3_t a, const vec3_t b, int32_t mask, void *skip = nullptr) {
        gameTrace_t tr;
        SG_RayTrace(&tr, a, b, skip, mask, 0);
        return tr;
    }
};

TEST_F(PhysTest, MasksSelectWorldAndEntities) {
    // Floor at y = 0; a box whose near face lies at x = 4.5, above the floor.
    sgEntity_t *box = Box(5, 1, 0, CONTENTS_ITEM);
    const vec3_t from = {0, 1, 0}, across = {10, 1, 0}, down = {0, -1, 0};
    struct row_t {
        const float *end;
        int32_t mask;
        float fraction;
        bool entity;
    };
    const row_t rows[] = {
        {across, CONTENTS_WORLD, 1.0f, false},    // the world only: the box is not seen
        {across, CONTENTS_ITEM, 0.45f, true},
        {across, MASK_ALL, 0.45f, true},
        {across, CONTENTS_PLAYER, 1.0f, false},   // contents share no bit
        {down, CONTENTS_ITEM, 1.0f, false},       // the world is not in the mask
        {down, MASK_ALL, 0.5f, false},
    };
    for (const row_t &r : rows) {
        const gameTrace_t tr = Ray(from, r.end, r.mask);
        EXPECT_NEAR(tr.trace.fraction, r.fraction, 1e-5f) << r.mask;
        EXPECT_EQ(tr.entity, r.entity ? box : nullptr) << r.mask;
    }
    const gameTrace_t hit = Ray(from, across, CONTENTS_ITEM);
    EXPECT_NEAR(hit.trace.endpos[0], 4.5f, 1e-5f);
    EXPECT_NEAR(hit.trace.plane[0], -1.0f, 1e-6f);  // against the ray
    EXPECT_EQ(Ray(from, across, MASK_ALL, box).entity, nullptr);  // skipped
}

TEST_F(PhysTest, EqualFractionsGoToTheWorldThenTheLowestSlot) {
    // A ray straight down meets the floor (y = 0) and the tops of two boxes at y = 0 at once.
    sgEntity_t *a = Box(0, -0.5f, 0, CONTENTS_PROP);
    sgEntity_t *b = Box(0, -0.5f, 0, CONTENTS_PROP);
    const vec3_t from = {0, 2, 0}, to = {0, -2, 0};
    EXPECT_EQ(Ray(from, to, MASK_ALL).entity, nullptr);
    const gameTrace_t tr = Ray(from, to, CONTENTS_PROP);
    EXPECT_EQ(tr.entity, a < b ? a : b);
    EXPECT_NEAR(tr.trace.fraction, 0.5f, 1e-5f);
}

TEST_F(PhysTest, DeadPlayersAndEventsAreNeverHit) {
    sgEntity_t *e = Box(5, 1, 0, 0);
    sgEntity_t *ev = Box(3, 1, 0, CONTENTS_ITEM);
    ev->isEvent = 1;
    const vec3_t from = {0, 1, 0}, to = {10, 1, 0};
    EXPECT_EQ(Ray(from, to, MASK_ALL).entity, nullptr);
    int touched = 0;
    static int *touchCount;
    touchCount = &touched;
    e->thinkTouch = [](sgEntity_t *, sgEntity_t *) { (*touchCount)++; };
    sgEntity_t *toucher = Box(5, 1, 0, CONTENTS_PLAYER);
    SG_TouchAllTriggers(toucher, MASK_TOUCH);
    EXPECT_EQ(touched, 0);
}

TEST_F(PhysTest, MovingBoxHitsAnEntityBox) {
    sgEntity_t *box = Box(5, 2, 0, CONTENTS_PLAYER);
    obb_t a = {}, b = {};
    for (obb_t *o : {&a, &b}) {
        o->halfSize[0] = o->halfSize[1] = o->halfSize[2] = 0.25f;
        memcpy(o->axis, identitymatrix3x3, sizeof(o->axis));
        MatrixCopy3x3(o->axisT, identitymatrix3x3);
        o->origin[1] = 2;
    }
    // Steps of a tenth of the smallest half size: 0.4 of this sweep, the second step overlaps.
    a.origin[0] = 3.5f;
    b.origin[0] = 4.5f;
    gameTrace_t tr;
    SG_Trace(&tr, &a, &b, nullptr, MASK_PLAYER_MOVE, 0);
    EXPECT_EQ(tr.entity, box);
    EXPECT_FLOAT_EQ(tr.trace.fraction, 0.4f);
    SG_Trace(&tr, &a, &b, box, MASK_PLAYER_MOVE, 0);
    EXPECT_EQ(tr.entity, nullptr);
    EXPECT_EQ(tr.trace.fraction, 1.0f);
}

TEST_F(PhysTest, TouchingCallsTheOverlappedEntityOfTheMask) {
    static std::vector<std::pair<sgEntity_t *, sgEntity_t *>> touches;
    touches.clear();
    auto touch = [](sgEntity_t *self, sgEntity_t *by) { touches.push_back({self, by}); };
    sgEntity_t *item = Box(0.3f, 1, 0, CONTENTS_ITEM);
    sgEntity_t *far = Box(5, 1, 0, CONTENTS_ITEM);
    sgEntity_t *prop = Box(0.2f, 1, 0, CONTENTS_PROP);
    item->thinkTouch = far->thinkTouch = prop->thinkTouch = touch;
    sgEntity_t *player = Box(0, 1, 0, CONTENTS_PLAYER);
    SG_TouchAllTriggers(player, MASK_TOUCH);
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].first, item);
    EXPECT_EQ(touches[0].second, player);
}

TEST_F(PhysTest, SeekingNearAPoint) {
    sgEntity_t *a = Box(1, 1, 0, 0);
    sgEntity_t *b = Box(3, 1, 0, 0);
    sgEntity_t *m = Box(1, 1, 0, 0);
    m->s.type = ET_MUSHROOM;
    const vec3_t p = {1, 1, 0};
    // Radius 0 returns every entity in turn.
    std::vector<int32_t> found;
    for (int32_t s = SG_SeekRadius(0, nullptr, SEEK_MUSHROOMS, p, 0); s >= 0;
         s = SG_SeekRadius(s + 1, nullptr, SEEK_MUSHROOMS, p, 0))
        found.push_back(s);
    EXPECT_EQ(found, (std::vector<int32_t>{a->number, b->number, m->number}));
    EXPECT_EQ(SG_SeekRadius(0, a, 0, p, 1.0f), -1);  // b too far, the mushroom filtered out
    EXPECT_EQ(SG_SeekRadius(SG_MAX_ENTITIES, nullptr, 0, p, 0), -1);
    EXPECT_EQ(SG_SeekClosest(nullptr, SEEK_MUSHROOMS, p, 0), a->number);  // exact, the lowest slot of two
    EXPECT_EQ(SG_SeekClosest(a, 0, p, 0), -1);
    EXPECT_EQ(SG_SeekClosest(a, 0, p, 5), b->number);
}

TEST_F(PhysTest, CountingKinds) {
    Box(1, 1, 0, 0)->kind = ET_STONE1;
    sgEntity_t *r = Box(2, 1, 0, 0);
    r->kind = ET_STONE1;
    r->randomSpawned = 1;
    Box(3, 1, 0, 0)->kind = ET_BARREL;
    EXPECT_EQ(SG_CountEntityType(ET_STONE1, 0), 2);
    EXPECT_EQ(SG_CountEntityType(ET_STONE1, 1), 1);
    EXPECT_EQ(SG_CountEntityType(ET_PROBE, 0), 0);
}

TEST_F(PhysTest, LooseEntityFallsAndRests) {
    sgEntity_t *e = Box(0, 3, 0, CONTENTS_ITEM);
    for (int i = 0; i < 200 && !e->r.resting; i++) {
        Advance(50);
        EXPECT_EQ(SG_EntityPhys(e, 0.4f, 9.0f), 0);
    }
    EXPECT_EQ(e->r.resting, 1);
    EXPECT_NEAR(e->s.origin[1], 0.4f, 1e-4f);
    EXPECT_EQ(e->velocity[1], 0.0f);
    const float y = e->s.origin[1];
    SG_EntityPhys(e, 0.4f, 9.0f);  // resting: nothing moves
    EXPECT_EQ(e->s.origin[1], y);
}

TEST_F(PhysTest, StuckEntityPopsUpToTheFirstFreeHeight) {
    sgEntity_t *e = Box(0, -0.04f, 0, CONTENTS_PROP);
    EXPECT_EQ(SG_EntityPhys(e, 0, 9.0f), 0);
    EXPECT_NEAR(e->s.origin[1], 0.01f, 0.002f);
    sgEntity_t *deep = Box(0, -3, 0, CONTENTS_PROP);
    EXPECT_EQ(SG_EntityPhys(deep, 0, 9.0f), 1);
    EXPECT_NEAR(deep->s.origin[1], -1.5f, 0.06f);
    fake::Set("sg_skipPhys", "1");
    EXPECT_EQ(SG_EntityPhys(deep, 0, 9.0f), 0);
}

TEST_F(PhysTest, DamageMatterCarvesEveryDiggableMaterial) {
    soup_t shape = {};
    shape.convex = 1;
    soup_t *const saved = g_dirtDeformSoups[0];
    g_dirtDeformSoups[0] = &shape;
    const vec3_t at = {1, 2, 3};
    SG_DamageMatter(at, 2.0f, 50);
    EXPECT_EQ(fake::deforms, (std::vector<std::string>{"undo"}));  // no material is named
    Com_strncpyz(sg.world.materials[4].name, "dirt", WM_NAME_SIZE);
    sg.world.materials[4].subStrenght = 1.0f;
    Com_strncpyz(sg.world.materials[9].name, "rock", WM_NAME_SIZE);
    sg.world.materials[9].subStrenght = 0;
    Com_strncpyz(sg.world.materials[12].name, "clay", WM_NAME_SIZE);
    sg.world.materials[12].subStrenght = 0.1f;
    fake::deforms.clear();
    SG_DamageMatter(at, 2.0f, 50);
    const std::string setup = "setup " + fake::PointerText(&shape);
    EXPECT_EQ(fake::deforms, (std::vector<std::string>{"undo", setup + " 2", "sub 4 0.5", setup + " 3", "blur 4 40 2",
                                                       setup + " 2", "sub 12 0.05", setup + " 3", "blur 12 76 2"}));
    g_dirtDeformSoups[0] = saved;
}

using PlayerPhysTest = PlayFixture;

// Moving into another player's box with no world in the way: the stop must hand
// movement a whole frame (a frame with a zero row ends the process) and keep the
// mover out of the other's box.
TEST_F(PlayerPhysTest, RunningIntoAnotherPlayerStopsThereAndKeepsTheFrame) {
    sgClient_t *runner = Join(0, TEAM_BLUE, 0, 0);
    runner->timeStarted = 1;
    runner->timePaidAt = G_Clock();
    const sgClient_t *standing = Join(1, TEAM_RED, 1.5f, 0);
    sgs.cmoveParams = {};
    cc_t cc = {};
    cc.aim[0] = 1;
    for (int i = 1; i <= 20; i++) {
        runner->cs.velocity[0] = 10;  // towards the other, along the floor
        runner->timeBank = SG_TIME_BEHIND_MSEC;  // the frame pays it; here the commands come directly
        cc.number = static_cast<uint32_t>(i);
        cc.time = qgame.time;
        SG_IssueCC(runner, &cc, 0);
        Advance(50);
    }
    for (const fake::error_t &e : fake::errors) EXPECT_GT(e.level, ER_BUG) << e.text;
    const float *body = &runner->cs.viewAxis[0][0];
    for (int row = 0; row < 3; row++) EXPECT_NEAR(VectorLength(body + 3 * row), 1.0f, 1e-4f) << row;
    EXPECT_LT(runner->cs.origin[0], standing->cs.origin[0] - 0.3f) << "stopped short of the other's body";
    const float stop = runner->cs.origin[0];
    for (int i = 21; i <= 25; i++) {
        runner->cs.velocity[0] = -10;  // and away again
        runner->timeBank = SG_TIME_BEHIND_MSEC;
        cc.number = static_cast<uint32_t>(i);
        cc.time = qgame.time;
        SG_IssueCC(runner, &cc, 0);
        Advance(50);
    }
    EXPECT_LT(runner->cs.origin[0], stop - 1.0f) << "not held by the other's body";
}

}  // namespace

namespace {

// One client whose commands come straight to the server game; the railgun's refire
// timer runs through every millisecond a command moves, so it measures the time the
// commands were given.
struct TimeBankTest : PlayFixture {
    sgClient_t *c = nullptr;
    uint32_t clock = 0;  // the client's command clock
    uint32_t number = 0;
    void SetUp() override {
        PlayFixture::SetUp();
        c = Join(0, TEAM_BLUE);
        clock = qgame.time;
        Arm();
        Send(0);  // the first command starts the client's clock
    }
    // A new client on a new server, for the next row of a table.
    void Fresh() {
        TearDown();
        SetUp();
    }
    // Starts the refire timer over.
    void Arm() {
        c->cs.weapon = WP_RAILGUN;
        c->cs.flags |= CSF_FIRING;
        c->cs.weaponTime = 0;
    }
    // The ms the commands moved since the last Arm.
    double Moved() const { return c->cs.weaponTime * static_cast<double>(G_WeaponClass(WP_RAILGUN)->refireMs); }
    static cc_t Command(uint32_t n, uint32_t time) {
        cc_t cc = {};
        cc.aim[0] = 1;
        cc.weapon = WP_RAILGUN;
        cc.number = n;
        cc.time = time;
        return cc;
    }
    // Commands claiming ms in all, at once: the server's clock is held.
    void Send(uint32_t ms) {
        do {
            const uint32_t step = std::min(ms, CMOVE_MAX_MSEC);
            ms -= step;
            const cc_t cc = Command(++number, clock += step);
            SG_IssueCC(c, &cc, 0);
        } while (ms > 0);
    }
    // Server frames that pay ms in all and bring no command.
    void Frames(uint32_t ms) {
        for (; ms > 0; ms -= std::min(ms, 50u)) {
            Advance(std::min(ms, 50u));
            SG_IssueClientCommands(c);
        }
    }
    // Server frames of 50 ms, each bringing commands that claim claim ms in all.
    void Claims(int count, uint32_t claim) {
        for (int i = 0; i < count; i++) Claim(50, claim);
    }
    // A server frame of ms, of which the game time moves 200 at most, bringing commands
    // that claim claim ms in all.
    void Claim(uint32_t ms, uint32_t claim) {
        fake::engineTime += ms - std::min(ms, 200u);
        Advance(std::min(ms, 200u));
        for (uint32_t left = claim, n = 0; n == 0 || left > 0; n++) {
            const uint32_t step = std::min(left, CMOVE_MAX_MSEC);
            left -= step;
            fake::slots[0].commands.push_back(Command(++number, clock += step));
        }
        SG_IssueClientCommands(c);
    }
};

// Commands may run 250 ms ahead of the server's clock and no further, whatever the
// client did before: 16 s of honest play leave it no more.
TEST_F(TimeBankTest, CommandsRunAtMostTheAheadBoundBeforeTheClock) {
    struct row_t {
        uint32_t honestMs, claimed;
        double moved;
    };
    const row_t rows[] = {{0, 249, 249}, {0, 250, 250}, {0, 251, 250}, {16000, 250, 250}, {16000, 251, 250}};
    for (const row_t &r : rows) {
        Fresh();
        for (uint32_t t = 0; t < r.honestMs; t += 50) {
            Frames(50);
            Send(50);
        }
        Arm();
        Send(r.claimed);
        EXPECT_NEAR(Moved(), r.moved, 0.01) << r.honestMs << " ms honest, " << r.claimed << " ms claimed";
    }
}

// A command the bank cannot pay does not move, but what it presses still acts: a shot
// or a team change of a player whom a stalled server left at the ahead bound.
TEST_F(TimeBankTest, ACommandTheBankCannotPayStillActsOnItsPresses) {
    struct row_t {
        const char *name;
        uint32_t buttons;
        bool (*acted)(const sgClient_t *);
    } const rows[] = {
        {"fire", BT_FIRE, [](const sgClient_t *c) { return (c->cs.flags & CSF_FIRE_HELD) != 0; }},
        {"join red", BT_JOIN_RED, [](const sgClient_t *c) { return c->cs.team == TEAM_RED; }},
    };
    for (const row_t &r : rows) {
        Fresh();
        Send(400);
        ASSERT_EQ(c->timeBank, -SG_TIME_AHEAD_MSEC) << "the bank pays nothing more";
        c->cs.flags &= ~(CSF_FIRING | CSF_FIRE_HELD | CSF_RELOADING | CSF_SWITCHING);
        cc_t cc = Command(++number, clock += 20);
        cc.buttons = r.buttons;
        SG_IssueCC(c, &cc, 0);
        EXPECT_TRUE(r.acted(c)) << r.name;
    }
}

// What the bank cannot pay fires no faster: a client that claims time it has not got
// (tapping the trigger in every command) shoots once, and the refire, a reload and a
// switch end only with time paid.
TEST_F(TimeBankTest, CommandsTheBankCannotPayShootOnceAndEndNoWeaponTimer) {
    Send(400);
    ASSERT_EQ(c->timeBank, -SG_TIME_AHEAD_MSEC) << "the bank pays nothing more";
    c->cs.flags &= ~(CSF_FIRING | CSF_FIRE_HELD | CSF_RELOADING | CSF_SWITCHING);
    c->cs.ownedWeapons = 0xff;
    c->cs.clip[WP_RAILGUN] = 3;
    c->cs.reserve[WP_RAILGUN] = 10;
    const auto unpaid = [&](uint32_t buttons, int32_t weapon) {
        for (int i = 0; i < 20; i++) {
            cc_t cc = Command(++number, clock += CMOVE_MAX_MSEC);
            cc.weapon = static_cast<uint8_t>(weapon);
            cc.buttons = i % 2 ? buttons : 0;
            SG_IssueCC(c, &cc, 0);
        }
    };
    unpaid(BT_FIRE, WP_RAILGUN);
    EXPECT_EQ(c->cs.clip[WP_RAILGUN], 2) << "one shot";
    EXPECT_TRUE(c->cs.flags & CSF_FIRING) << "the refire has not ended";
    c->cs.flags &= ~CSF_FIRING;
    unpaid(BT_RELOAD, WP_RAILGUN);
    EXPECT_TRUE(c->cs.flags & CSF_RELOADING);
    EXPECT_EQ(c->cs.clip[WP_RAILGUN], 2) << "the reload has not ended";
    c->cs.flags &= ~CSF_RELOADING;
    unpaid(0, WP_MINIGUN);
    EXPECT_TRUE(c->cs.flags & CSF_SWITCHING);
    EXPECT_EQ(c->cs.weapon, WP_RAILGUN) << "the switch has not swapped";
}

// Time the client fell behind, while nothing came, may be caught up to 1 s of it; the
// backlog then plays that second and the ahead bound, and what more passed is dropped.
TEST_F(TimeBankTest, AStallIsCaughtUpToASecond) {
    struct row_t {
        uint32_t stall;
        double moved;
    };
    const row_t rows[] = {{999, 1249}, {1000, 1250}, {1001, 1250}, {3000, 1250}};
    for (const row_t &r : rows) {
        Fresh();
        Frames(r.stall);
        Arm();
        Send(1300);
        EXPECT_NEAR(Moved(), r.moved, 0.01) << r.stall << " ms stall";
    }
}

// Time that passed while commands kept coming and claimed less (zero-time commands, a
// slow clock, spectating) is not kept: commands that claim much right after it run no
// more than the ahead bound before the clock.  Time in which none came at all is
// caught up, also by held commands that reach the server over two frames.
TEST_F(TimeBankTest, OnlyTimeInWhichNoCommandCameIsCaughtUp) {
    struct row_t {
        const char *name;
        int count;
        uint32_t claim;
        bool spectating;
    } const rows[] = {{"1.2 s of zero-time commands", 24, 0, false},
                      {"4 s of claims 10% slow", 80, 45, false},
                      {"2 s as a spectator with zero-time commands", 40, 0, true}};
    const vec3_t at = {-8, 0, 0};
    for (const row_t &r : rows) {
        Fresh();
        if (r.spectating) SG_SpawnClientAsSpectator(c, 0);
        Claims(r.count, r.claim);
        if (r.spectating) SG_SpawnClientAsPlayer(c, TEAM_BLUE, at);
        Arm();
        Send(1300);
        EXPECT_NEAR(Moved(), SG_TIME_AHEAD_MSEC, 0.01) << r.name;
    }
    Fresh();
    Frames(600);
    Arm();
    Claims(2, 300);
    EXPECT_NEAR(Moved(), 600, 0.01) << "a 600 ms stall's commands over two frames";
}

// A stall is more than the lead of quiet, and what its commands leave of its time is
// kept for the rest of them only while its window lasts, and does not grow in it:
// commands that claim nothing (and move 1 ms, the first of them 1 ms of the stall) come
// in the frame it ends and on, then the commands that claim much run.
TEST_F(TimeBankTest, AStallsTimeIsKeptOnlyWithinItsWindow) {
    struct row_t {
        uint32_t quiet;  // ms in which no command came, the frame that ends it included
        int frames;      // frames of 50 ms that bring commands claiming nothing
        double moved;
    };
    const row_t rows[] = {{250, 1, SG_TIME_AHEAD_MSEC}, {300, 1, 299 + SG_TIME_AHEAD_MSEC},
                          {300, 6, 299 + SG_TIME_AHEAD_MSEC}, {300, 7, SG_TIME_AHEAD_MSEC}};
    for (const row_t &r : rows) {
        Fresh();
        Frames(r.quiet - 50);
        Claims(r.frames, 0);
        Arm();
        Send(1300);
        EXPECT_NEAR(Moved(), r.moved, 0.01) << r.quiet << " ms quiet, then " << r.frames << " frames";
    }
}

// Stalls with commands between them that claim less than passes add up to no more than
// the last stall alone gives: each stall's time is caught up once, and the time that
// passes while commands keep coming is gone inside a stall's window as outside it.  Nor
// does what is left of a stall add to a quiet stretch too short to be one.
TEST_F(TimeBankTest, AChainOfStallsGivesNoMoreThanOneStall) {
    const auto stall = [&] { Frames(300); };
    const auto zeroTime = [&](int frames) { Claims(frames, 0); };
    struct row_t {
        const char *name;
        std::function<void()> before;  // up to the frame in which the claims come
        double moved;
    } const rows[] = {
        {"one stall after 200 ms of zero-time commands", [&] { zeroTime(4); stall(); }, 350 + SG_TIME_AHEAD_MSEC},
        {"a stall, 200 ms of zero-time commands, a stall", [&] { stall(); zeroTime(4); stall(); },
         350 + SG_TIME_AHEAD_MSEC},
        {"a stall caught up, 150 ms of zero-time commands, a stall",
         [&] { stall(); Claims(1, 350); zeroTime(3); stall(); }, 350 + SG_TIME_AHEAD_MSEC},
        {"three stalls, 100 ms of zero-time commands after each",
         [&] {
             for (int i = 0; i < 3; i++) {
                 stall();
                 zeroTime(2);
             }
             stall();
         },
         350 + SG_TIME_AHEAD_MSEC},
        // 250 ms quiet with the claims' frame, no stall: what the first stall left (its
        // zero-time frame moved 1 ms of it) and the lead.
        {"a stall, one zero-time frame, 200 ms quiet", [&] { stall(); zeroTime(1); Frames(200); },
         349 + SG_TIME_AHEAD_MSEC},
    };
    for (const row_t &r : rows) {
        Fresh();
        r.before();
        Arm();
        Claims(1, 1300);
        EXPECT_NEAR(Moved(), r.moved, 0.01) << r.name;
    }
}

// Honest clients as they reach the server, each for a while: one command every
// 1000 / perSecond ms of real time, stamped by a clock that runs skewPpm parts per
// million fast or slow, arriving 20 ms plus up to jitter ms later, in order; a stall
// holds back all that is sent in its second, from 5 s on, until it ends.  None of
// them is cut, but for the fast clock, which loses no more than its own excess.
TEST_F(TimeBankTest, HonestClientsAreNotCut) {
    struct row_t {
        const char *name;
        int perSecond, jitter, stall, skewPpm, seconds;
    };
    const row_t rows[] = {
        {"10 per second", 10, 0, 0, 0, 20},      {"30 per second", 30, 0, 0, 0, 20},
        {"125 per second", 125, 0, 0, 0, 20},    {"250 per second", 250, 0, 0, 0, 20},
        {"200 ms jitter", 125, 200, 0, 0, 60},   {"200 ms jitter at 10", 10, 200, 0, 0, 60},
        {"1 s stall", 125, 0, 1000, 0, 20},      {"1 s stall at 10", 10, 0, 1000, 0, 20},
        {"clock 0.1% fast", 30, 0, 0, 1000, 600}, {"clock 0.1% slow", 30, 0, 0, -1000, 600},
    };
    for (const row_t &r : rows) {
        Fresh();
        const uint32_t start = clock;
        uint32_t seed = 12345, sent = 0, lastStamp = start;
        double arrival = 0, claimed = 0, moved = 0;
        struct pending_t {
            double arrival;
            uint32_t stamp;
        };
        std::vector<pending_t> wire;
        size_t delivered = 0;
        for (uint32_t now = 50; delivered < wire.size() || now <= 1000u * static_cast<uint32_t>(r.seconds); now += 50) {
            // What the client sent up to now.
            for (double at; (at = 1000.0 * (sent + 1) / r.perSecond) <= now && at <= 1000.0 * r.seconds; sent++) {
                seed = seed * 1103515245u + 12345u;
                double reach = at + 20 + (r.jitter ? (seed >> 8) % static_cast<uint32_t>(r.jitter + 1) : 0);
                if (r.stall && at >= 5000 && at < 5000 + r.stall) reach = std::max(reach, 5000.0 + r.stall + 20);
                arrival = std::max(arrival, reach);
                const uint32_t stamp = start + static_cast<uint32_t>(at * (1 + r.skewPpm / 1e6));
                claimed += std::min(stamp - lastStamp, CMOVE_MAX_MSEC);
                lastStamp = stamp;
                wire.push_back({arrival, stamp});
            }
            Advance(50);
            for (; delivered < wire.size() && wire[delivered].arrival <= now; delivered++)
                fake::slots[0].commands.push_back(Command(++number, wire[delivered].stamp));
            SG_IssueClientCommands(c);
            moved += Moved();
            Arm();
        }
        const double allowed = claimed * std::max(r.skewPpm, 0) / 1e6;
        EXPECT_GE(moved, claimed - allowed - 1) << r.name << ": " << moved << " ms of " << claimed;
        EXPECT_LE(moved, claimed + 1) << r.name;
    }
}

// A server frame that ran longer than the engine lets the game time move (it moves by
// 200 ms at most) still pays the real time that passed: an honest client, whose
// commands claim that time, is not cut, neither then nor by the jitter that follows.
TEST_F(TimeBankTest, AServerFrameLongerThanTheGameTimeMovesCutsNoHonestClient) {
    for (const uint32_t frame : {200u, 600u, 1000u}) {
        Fresh();
        Frames(1000);
        Send(1000);
        Arm();
        fake::engineTime += frame - 200;  // the engine caps the game time's step at 200 ms
        Advance(200);
        SG_IssueClientCommands(c);
        Send(frame);
        EXPECT_NEAR(Moved(), frame, 0.01) << frame << " ms frame";
        // Commands up to the ahead bound early, as jitter brings them, still play.
        Arm();
        Send(250);
        EXPECT_NEAR(Moved(), 250, 0.01) << "after a " << frame << " ms frame";
    }
    // Nor is it a stall of the client's: a 1 s stall's held commands that reach three
    // frames, the second of them 300 ms long, play in full with the time that passed.
    Fresh();
    Frames(950);
    Arm();
    Claim(50, 400);   // the stall ends
    Claim(300, 600);  // 300 ms held, 300 ms of the frame's own
    Claim(50, 350);   // the rest held, 50 ms of the frame's own
    EXPECT_NEAR(Moved(), 1350, 0.01) << "a 300 ms frame amid a stall's held commands";
}

// The engine clock moves on while a frame's work runs, between any two readings of it:
// the bank is paid every millisecond the clock moved, so an honest client whose
// commands claim the clock's time is never cut, however long it plays.
TEST_F(TimeBankTest, TheClockMovingBetweenReadingsCostsAnHonestClientNoTime) {
    fake::engineTimePerReading = 1;
    uint32_t seen = fake::engineTime;
    double claimed = 0, moved = 0;
    for (int frame = 0; frame < 1200; frame++) {  // a minute of 50 ms frames
        Advance(50);
        const uint32_t step = fake::engineTime - seen;
        seen = fake::engineTime;
        claimed += step;
        fake::slots[0].commands.push_back(Command(++number, clock += step));
        SG_IssueClientCommands(c);
        moved += Moved();
        Arm();
    }
    EXPECT_NEAR(moved, claimed, 1) << moved << " ms of " << claimed;
}

// A spawn keeps the client's command clock: the first command after it claims only the
// time since the last one, so a player who dies often never runs ahead of the clock.
TEST_F(TimeBankTest, RespawnsCostAnHonestClientNoTime) {
    for (int n = 1; n <= 10; n++) {
        Frames(50);
        const vec3_t at = {-8, 0, 0};
        SG_SpawnClientAsPlayer(c, TEAM_BLUE, at);
        Arm();
        Send(50);
        EXPECT_NEAR(Moved(), 50, 0.01) << "spawn " << n;
    }
}

// Commands held back by a stall arrive together: up to a second they all play, as
// if they had come one per frame; beyond it, the rest does not move.
TEST_F(TimeBankTest, BurstAfterAStallPlaysInFullUpToASecond) {
    sgClient_t *steady = Join(1, TEAM_BLUE, -8, 0);
    sgClient_t *stalled = Join(2, TEAM_BLUE, 8, 0);
    sgClient_t *longStalled = Join(3, TEAM_BLUE, 0, 8);
    SG_UpdateCMoveParams();  // the shipped walking speeds
    const uint32_t t0 = qgame.time;
    auto walk = [t0](sgClient_t *c, uint32_t n) {
        cc_t cc = {};
        cc.aim[0] = 1;
        cc.buttons = BT_FORWARD;
        cc.number = n;
        cc.time = t0 + 50 * n;
        SG_IssueCC(c, &cc, 0);
    };
    auto from = [](const sgClient_t *c, float x, float z) {
        return std::hypot(c->cs.origin[0] - x, c->cs.origin[2] - z);
    };
    for (sgClient_t *c : {steady, stalled, longStalled}) walk(c, 0);  // their clocks start together
    float steadyPath = 0, stalledPath = 0;
    for (uint32_t frame = 1; frame <= 40; frame++) {
        Advance(50);
        for (sgClient_t *c : {steady, stalled, longStalled}) SG_IssueClientCommands(c);  // pays the bank
        walk(steady, frame);
        if (frame == 16) {
            for (uint32_t n = 1; n <= 16; n++) walk(stalled, n);  // 800 ms held back
            steadyPath = from(steady, -8, 0);
            stalledPath = from(stalled, 8, 0);
        }
    }
    for (uint32_t n = 1; n <= 40; n++) walk(longStalled, n);  // 2,000 ms held back
    const float longPath = from(longStalled, 0, 8), steadyLongPath = from(steady, -8, 0);
    ASSERT_GT(steadyPath, 1.0f);
    EXPECT_NEAR(stalledPath, steadyPath, 0.05f * steadyPath);
    EXPECT_GT(longPath, stalledPath) << "a second and the ahead bound play";
    EXPECT_LT(longPath, 0.7f * steadyLongPath) << "no more than a second and the ahead bound";
}

}  // namespace
