// Client-side effect entities against the stand-in engine's analytic world: how
// long each kind lives, the bouncing physics, the full pool, spark rain, meteors
// and the makers' shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/g_entity.h"
#include "game/g_main.h"
#include "game_cl/cg_actions.h"
#include "game_cl/cg_centities.h"
#include "game_cl/cg_cvars.h"
#include "game_cl/cg_local.h"
#include "game_cl/cg_media.h"
#include "tests/game/fake_engine.h"

namespace {

// Each test begins with the fake engine installed, world data and entity media zeroed, flat
// gravity off, spark rain and action scripts enabled, the scripts initialised and the effect pool
// emptied; teardown shuts the scripts down before uninstalling the engine, the reverse of setup.
struct CEntities : testing::Test {
    void SetUp() override {
        fake::Install();
        // qgame is a copy of the engine's game state, so it has to be taken again whenever the
        // fake clock moves; otherwise the code under test would still read the old time.
        qgame = fake::qg;
        memset(&cgw, 0, sizeof cgw);
        memset(g_entityMedia, 0, sizeof g_entityMedia);
        cg.flatGravity = 0;
        cg_skipSparkRain.integer = 0;
        cg_skipActionScript.integer = 0;
        CG_InitActionScripts();
        CG_ClearCEntities();
    }
    void TearDown() override {
        CG_ShutdownActionScripts();
        fake::Uninstall();
    }
    // Advances the fake clock and re-copies the game state, so one call moves the time that every
    // think function reads.
    static void Tick(uint32_t ms) {
        fake::Advance(ms);
        qgame = fake::qg;
    }
    // Counts pool records that are both in use and of the given type; free records are skipped
    // whatever type they last held.
    static int InUse(int32_t type) {
        int n = 0;
        for (const centity_t &e : cg.cEntities) n += e.s.inUse && e.s.type == type;
        return n;
    }
    // Returns the in-use record with the latest spawnTime, or null when the pool is empty; the >=
    // lets a later slot win a tie, so of several records made in one frame the last in pool order
    // is returned.
    static centity_t *Newest() {
        centity_t *best = nullptr;
        for (centity_t &e : cg.cEntities)
            if (e.s.inUse && (!best || e.spawnTime - best->spawnTime >= 0)) best = &e;
        return best;
    }
};

const vec3_t ZERO = {0, 0, 0};
const vec3_t FAR_OUT = {0, 1000, 0};  // far above the stand-in world's ball of radius 50
const vec3_t WHITE = {1, 1, 1};
// Row-major identity frame, handed to the shell maker as the shooter's axis.
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Each case makes one record far out, then runs its think at a fixed frame step for up to 6 s;
// lastAlive is the last elapsed time after which the record was still in use, so a spark freed at
// 2600 ms with 100 ms frames reports 2500. Both grenade-flash rows report 500 with 125 and 250 ms
// frames, so that life is counted in elapsed time, not in frames.
TEST_F(CEntities, EachKindLivesItsTimeThenDeletesItself) {
    struct lifeCase_t {
        const char *name;
        void (*make)();
        void (*think)(centity_t *);
        uint32_t frameMs;
        int32_t lastAliveMs;  // the last frame (ms after creation) that still has it
    };
    const lifeCase_t cases[] = {
        {"spark", [] { CG_CreateSpark(FAR_OUT, ZERO, WHITE); }, Spark_Think, 100, 2500},
        {"rain spark", [] { CG_CreateRainSpark(FAR_OUT, ZERO, WHITE); }, Spark_Rain_Think, 100, 3000},
        {"shell", [] { CG_CreateShell(FAR_OUT, IDENTITY, ZERO, ZERO); }, Shell_Think, 100, 2500},
        {"impact flower", [] { CG_CreateImpactFlower(2, FAR_OUT, ZERO); }, ImpactFlower_Think, 100, 1000},
        {"gib", [] { CG_CreateGib(FAR_OUT, ZERO, 1); }, Gib_Think, 100, 4000},
        {"dirt", [] { CG_CreateDirt(FAR_OUT, ZERO); }, Dirt_Think, 100, 4000},
        // Half a second of frame time, whatever the frame rate.
        {"grenade flash, 8 fps", [] { CG_CreateGrenadeFlash(FAR_OUT, ZERO); }, GrenadeFlash_Think, 125, 500},
        {"grenade flash, 4 fps", [] { CG_CreateGrenadeFlash(FAR_OUT, ZERO); }, GrenadeFlash_Think, 250, 500},
    };
    for (const lifeCase_t &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per case so that Newest finds the record this case made and not one left from
        // the case before.
        CG_ClearCEntities();
        c.make();
        centity_t *e = Newest();
        ASSERT_NE(e, nullptr);
        int32_t lastAlive = -1;
        // t counts ms since creation; the loop stops on the first think that frees the record, and
        // lastAlive stays -1 if that happens in the very first frame.
        for (uint32_t t = c.frameMs; t <= 6000; t += c.frameMs) {
            Tick(c.frameMs);
            c.think(e);
            if (!e->s.inUse) break;
            lastAlive = static_cast<int32_t>(t);
        }
        EXPECT_EQ(lastAlive, c.lastAliveMs);
    }
}

// A spark made just before the game time restarts still lives only its time.
TEST_F(CEntities, ASparkFromBeforeTheGameTimeRestartLivesItsTime) {
    fake::qg.time = 0x7FFFFFFFu - 100;
    G_Frame();
    CG_CreateSpark(FAR_OUT, ZERO, WHITE);
    centity_t *e = Newest();
    ASSERT_NE(e, nullptr);
    // The spark was stamped 100 ms below 2^31 - 1; it must still be alive 2500 ms after the
    // restart and gone at 2600, the same life as in the table above, so its age comes from elapsed
    // time and not from the raw stamps.
    fake::RestartGameTime();  // straight after the frame that made it
    fake::Advance(2500);
    G_Frame();
    Spark_Think(e);
    EXPECT_TRUE(e->s.inUse);
    fake::Advance(100);
    G_Frame();
    Spark_Think(e);
    EXPECT_FALSE(e->s.inUse);
}

// A floor at -1000 leaves the spark nothing to hit in ten 125 ms frames, and flatGravity 1 makes
// +y the local up, so only y changes.
TEST_F(CEntities, ASparkInTheOpenFallsAlongTheLocalUpWithGravityFive) {
    fake::flatWorld = true;
    fake::floorY = -1000;
    cg.flatGravity = 1;
    CG_CreateSpark(ZERO, ZERO, WHITE);
    centity_t *e = Newest();
    ASSERT_NE(e, nullptr);
    for (int n = 1; n <= 10; n++) {
        Tick(125);
        Spark_Think(e);
    }
    // Velocity first, then the move: the drop is 5 t² (1 + 2 + ... + 10).
    EXPECT_FLOAT_EQ(e->velocity[1], -5.0f * 1.25f);
    EXPECT_FLOAT_EQ(e->s.origin[1], -5.0f * 0.125f * 0.125f * 55.0f);
    EXPECT_EQ(e->s.origin[0], 0.0f);
    EXPECT_EQ(e->s.origin[2], 0.0f);
    // 1250 ms of a 2500 ms life gives a lifeFraction of 0.5.
    EXPECT_FLOAT_EQ(e->lifeFraction, 1250.0f / 2500.0f);
}

// Starting 0.5 above a floor at 0 and falling at 10, the record hits: the call returns the impact
// speed 10, the upward speed comes out 3.6, the sideways 2 is kept at 0.9 of itself as 1.8, the
// record rests 0.01 above the floor and +y is written as the normal.
TEST_F(CEntities, ABounceReflectsTheNormalSpeedAndKeepsTheFrictionShareAlongTheFloor) {
    fake::flatWorld = true;
    fake::floorY = 0;
    cg.flatGravity = 1;
    Tick(100);
    centity_t *e = CG_CreateCEntity(ET_SPARK);
    e->s.origin[1] = 0.5f;
    e->velocity[0] = 2;
    e->velocity[1] = -10;
    vec3_t normal = {0, 0, 0};
    EXPECT_FLOAT_EQ(CG_CEntityMove(e, 0, 0.01f, 0.4f, 0.9f, normal), 10.0f);
    EXPECT_FLOAT_EQ(e->velocity[1], 3.6f);
    EXPECT_FLOAT_EQ(e->velocity[0], 1.8f);
    EXPECT_NEAR(e->s.origin[1], 0.01f, 1e-6f);
    EXPECT_EQ(normal[1], 1.0f);
    // Nothing in the way: the full move and no impact.
    e->velocity[1] = 1;
    // The normal pointer may be null when the caller has no use for it.
    EXPECT_EQ(CG_CEntityMove(e, 0, 0.01f, 0.4f, 0.9f, nullptr), 0.0f);
}

// A speed of 0.05 is too small to move: for 3900 ms the gib stays at its origin and no trace is
// run; 101 ms more takes it past its 4000 ms life, and the next think frees it.
TEST_F(CEntities, AGibTooSlowToMoveLiesStillUntilItsLifeEnds) {
    const vec3_t slow = {0.05f, 0, 0};
    CG_CreateGib(FAR_OUT, slow, 0);
    centity_t *e = Newest();
    ASSERT_NE(e, nullptr);
    for (int n = 0; n < 39; n++) {
        Tick(100);
        Gib_Think(e);
    }
    EXPECT_TRUE(e->s.inUse);
    EXPECT_EQ(e->s.origin[1], FAR_OUT[1]);
    EXPECT_EQ(fake::traces, 0);
    Tick(101);
    Gib_Think(e);
    EXPECT_FALSE(e->s.inUse);
}

// An empty script body is enough for gib_trail.action to load, and g_numActionScripts reaching 1
// shows that the first think loaded it.
TEST_F(CEntities, AMovingGibSpinsAndLeavesItsTrailEveryFewSteps) {
    fake::files["game/c_actions/gib_trail.action"] = "{ }";
    const vec3_t fast = {10, 0, 0};
    CG_CreateGib(FAR_OUT, fast, 0);
    centity_t *e = Newest();
    ASSERT_NE(e, nullptr);
    Tick(50);
    Gib_Think(e);
    EXPECT_EQ(e->spinSpeed, 600.0f);
    // 50 ms of spin at 600 degrees per second gives 30 degrees.
    EXPECT_FLOAT_EQ(e->spinAngle, 30.0f);
    EXPECT_EQ(g_numActionScripts, 1);
    EXPECT_FLOAT_EQ(e->lastTrailPoint[0], e->s.origin[0]);
    // Half a unit further: not yet far enough from the trail point... then far enough.
    const float trailX = e->lastTrailPoint[0];
    Tick(30);
    Gib_Think(e);
    EXPECT_EQ(e->lastTrailPoint[0], trailX);
    Tick(30);
    Gib_Think(e);
    EXPECT_GT(e->lastTrailPoint[0], trailX);
}

// Slots 300 and 301 share the oldest stamp, 1000, and the rest run from 1010 upward, so the new
// gib taking slot 300 shows that a tie goes to the lower slot; the reused record is reset, with
// one spark fewer in use.
TEST_F(CEntities, AFullPoolGivesUpTheRecordSpawnedLongestAgo) {
    for (int i = 0; i < CG_ENTITIES; i++) {
        CG_CreateCEntity(ET_SPARK)->spawnTime = 1000 + (i == 300 || i == 301 ? 0 : 10 + i);
    }
    centity_t *e = CG_CreateCEntity(ET_GIB);
    EXPECT_EQ(e - cg.cEntities, 300);
    EXPECT_EQ(e->s.type, ET_GIB);
    EXPECT_EQ(e->s.owner, -1);
    EXPECT_EQ(e->spawnTime, static_cast<int32_t>(qgame.time));
    EXPECT_EQ(InUse(ET_SPARK), CG_ENTITIES - 1);
}

// Rain sparks start on the sphere of radius spaceAlt; a period of 0 makes none, and so does
// cg_skipSparkRain 1.
TEST_F(CEntities, SparkRainFallsAtMostOncePerPeriod) {
    cgw.spaceAlt = 80;
    cg_fogRed.value = 0.5f;
    struct rainCase_t {
        int32_t period;
        int32_t skip;
        int made;  // over 33 frames of 30 ms
    };
    // With 100 ms: at 30, 150, 270, ... 990 ms.
    const rainCase_t cases[] = {{0, 0, 0}, {100, 1, 0}, {100, 0, 9}};
    // Each spark waits for the first frame at least a period after the one before, not for a fixed
    // grid: after 30 ms the next frame 100 ms later is 150, then 270, and so on up to 990, which
    // gives 9.
    for (const rainCase_t &c : cases) {
        CG_ClearCEntities();
        cgw.sparkRain = c.period;
        cg_skipSparkRain.integer = c.skip;
        for (int f = 0; f < 33; f++) {
            Tick(30);
            CG_UpdateSparkRain();
        }
        EXPECT_EQ(InUse(ET_RAIN_SPARK), c.made);
    }
    const centity_t *e = Newest();
    ASSERT_NE(e, nullptr);
    // Newest comes from the last case, a spark made with the 100 ms period; a dot product of -80
    // with an origin 80 from the centre means it moves straight at the centre.
    EXPECT_FLOAT_EQ(VectorLength(e->s.origin), 80.0f);
    EXPECT_FLOAT_EQ(_DotProduct(e->s.origin, e->velocity), -80.0f);  // straight down at 1 unit/s
}

// The first meteor starts 2990 out and moves outward, yet it stays until it is older than 2 s and
// is gone at 2100 ms; the second starts on the opposite side moving in and is still alive after 6
// s.
TEST_F(CEntities, AMeteorGoesOnlyWhenBothFarAndOld) {
    struct meteorCase_t {
        const char *name;
        vec3_t head, tail;
        int32_t lastAliveMs;  // -1: still there after 6 s
    };
    const meteorCase_t cases[] = {
        {"far out, goes once 2 s old", {2990, 0, 0}, {3000, 0, 0}, 2000},
        {"flying inward stays", {-2990, 0, 0}, {3000, 0, 0}, -1},
    };
    for (const meteorCase_t &c : cases) {
        SCOPED_TRACE(c.name);
        CG_ClearCEntities();
        CG_CreateMeteor(c.head, c.tail);
        centity_t *e = Newest();
        ASSERT_NE(e, nullptr);
        ASSERT_GE(e->meteorSpeed, 200.0f);
        ASSERT_LE(e->meteorSpeed, 600.0f);
        int32_t lastAlive = -1;
        for (uint32_t t = 100; t <= 6000; t += 100) {
            Tick(100);
            Meteor_Think(e);
            if (!e->s.inUse) break;
            lastAlive = static_cast<int32_t>(t);
        }
        if (c.lastAliveMs >= 0) {
            EXPECT_EQ(lastAlive, c.lastAliveMs);
        } else {
            EXPECT_TRUE(e->s.inUse);
            // meteorClock grows 4 per second, reaching 24 after 6 s.
            EXPECT_NEAR(e->meteorClock, 4.0f * 6.0f, 1e-3f);
            // It keeps its length, head first toward the tail.
            EXPECT_NEAR(e->meteorTail[0] - e->meteorHead[0], 5990.0f, 0.01f);
            EXPECT_NEAR(e->meteorHead[0], -2990.0f + e->meteorSpeed * 6.0f, 0.05f);
        }
    }
    // The points drawn are turned with the sky: here a quarter turn taking x to y.
    const float quarter[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    memcpy(cg.view.skyAxis, quarter, sizeof quarter);
    CG_ClearCEntities();
    const vec3_t head = {10, 0, 0}, tail = {20, 0, 0};
    CG_CreateMeteor(head, tail);
    centity_t *e = Newest();
    ASSERT_NE(e, nullptr);
    Tick(100);
    Meteor_Think(e);
    // With the sky turned, the drawn head (origin) and tail (origin2) carry the moved x values in
    // y and 0 in x, so the turn is applied to the points after the move.
    EXPECT_EQ(e->s.origin[0], 0.0f);
    EXPECT_FLOAT_EQ(e->s.origin[1], e->meteorHead[0]);
    EXPECT_FLOAT_EQ(e->s.origin2[1], e->meteorTail[0]);
}

// On a flat world with +y up, the last argument is the count, here 20 gibs and 3 dirt records;
// every thrown record leaves with an upward speed of 4, the third argument, and a unit spin axis.
TEST_F(CEntities, ExplosionsThrowTheirCountFromAboveTheGround) {
    fake::flatWorld = true;
    fake::floorY = -1000;
    cg.flatGravity = 1;
    const vec3_t up = {0, 1, 0};
    CG_CreateGibExplosion(ZERO, up, 4, 0, 20);
    CG_CreateDirtExplosion(ZERO, up, 4, 0, 3);
    EXPECT_EQ(InUse(ET_GIB), 20);
    EXPECT_EQ(InUse(ET_DIRT), 3);
    bool models[4] = {};
    for (const centity_t &e : cg.cEntities) {
        if (!e.s.inUse) continue;
        EXPECT_FLOAT_EQ(e.velocity[1], 4.0f);
        EXPECT_NEAR(VectorLength(e.spinAxis), 1.0f, 1e-5f);
        if (e.s.type == ET_DIRT) {
            // Dirt starts exactly 0.5 above the blast point and gibs within 0.3 of 1.0; across the
            // 20 gibs all four models, indices 0 to 3, appear.
            EXPECT_EQ(e.s.origin[1], 0.5f);
        } else {
            EXPECT_NEAR(e.s.origin[1], 1.0f, 0.3f);
            ASSERT_GE(e.modelIndex, 0);
            ASSERT_LT(e.modelIndex, 4);
            models[e.modelIndex] = true;
        }
    }
    EXPECT_TRUE(models[0] && models[1] && models[2] && models[3]);
}

// The shell keeps its frame, with row 1 of unit length at right angles to rows 0 and 2; its speed
// along the eject direction lies between 1.5 (with 1% slack) and 1.8, on top of the shooter's 5
// along z.
TEST_F(CEntities, AShellKeepsAnUprightFrameAndLeavesOnTopOfTheShootersVelocity) {
    const float *axis = IDENTITY;
    const vec3_t eject = {1, 0, 0};
    const vec3_t base = {0, 0, 5};
    CG_CreateShell(FAR_OUT, axis, eject, base);
    const centity_t *e = Newest();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->keepAxis, 1);
    EXPECT_NEAR(VectorLength(&e->axis[3]), 1.0f, 1e-5f);
    EXPECT_NEAR(_DotProduct(&e->axis[0], &e->axis[3]), 0.0f, 1e-5f);
    EXPECT_NEAR(_DotProduct(&e->axis[6], &e->axis[3]), 0.0f, 1e-5f);
    EXPECT_GE(e->velocity[0], 1.5f * 0.99f);
    EXPECT_LE(e->velocity[0], 1.8f);
    EXPECT_NEAR(e->velocity[2], 5.0f, 0.1f);
}

}  // namespace
