// Damage, splash, deaths, scores and obituaries.
#include <cmath>

#include "tests/game_sv/play_fixture.h"

namespace {

using Combat = PlayFixture;

// A point one unit from the victim's eye in a body direction (rows of bodyAxis).
void Beside(vec3_t out, const sgClient_t *c, const vec3_t dir) {
    // The offset is applied at eye height on index 1, so callers pass rows such as {0, 0, 1} to
    // hit the front of the body, {0, 0, -1} the back and {±1, 0, 0} the sides.
    out[0] = c->cs.origin[0] + dir[0];
    out[1] = c->cs.origin[1] + c->cs.eyeHeight + dir[1];
    out[2] = c->cs.origin[2] + dir[2];
}

// The minigun's damage splits into a third for health and two thirds for armour. With 90 damage
// and armour 100, armour loses 60 (100 to 40) and health 30 (100 to 70). A row counts as pain when
// an event was added and a hit was credited to the attacker.
TEST_F(Combat, ArmourTakesTwoThirdsAndSmallBlowsOnlyFlinch) {
    struct {
        int health, armor;
        float damage;
        int wantHealth, wantArmor;
        bool pain;
    } cases[] = {
        {100, 30, 90, 40, 0, true},    // armour part 60 exceeds 30: 100 - 30 - 30
        {100, 100, 90, 70, 40, true},
        {100, 0, 0.9f, 100, 0, false}, // below one point: nothing at all
        {100, 0, 1.5f, 100, 0, true},  // one point: both parts 0, the victim flinches
        {100, 50, NAN, 100, 50, false},
    };
    for (const auto &c : cases) {
        // Both slots are joined again in each row, and the expected hit count of 0 or 1 relies on
        // that to start the attacker's stats over.
        sgClient_t *a = Join(0, TEAM_BLUE), *v = Join(1, TEAM_RED, 3);
        v->cs.health = static_cast<uint8_t>(c.health);
        v->cs.armor = static_cast<uint8_t>(c.armor);
        // Any change in the victim's event count after the call is read as the pain event. A blow
        // that does nothing must leave the count as it was.
        const uint32_t events = v->cs.eventCount;
        const vec3_t front = {0, 0, 1};
        vec3_t at;
        Beside(at, v, front);
        // Arguments are victim, means, damage, attacker and the impact point. The point from
        // Beside decides the body side, which matters for the death animation test below.
        SG_DamageClient(v, MOD_MINIGUN, c.damage, a, at);
        EXPECT_EQ(v->cs.health, c.wantHealth) << c.damage;
        EXPECT_EQ(v->cs.armor, c.wantArmor) << c.damage;
        EXPECT_EQ(v->cs.eventCount != events, c.pain) << c.damage;
        EXPECT_EQ(a->stats.hits[MOD_MINIGUN], c.pain ? 1 : 0) << c.damage;
    }
}

// The expected animation depends on the side of the body hit, on whether the damage is 200 or 40,
// and on the means. The grenade row expects 0 even for a heavy frontal hit.
TEST_F(Combat, DeathAnimationFollowsTheSideHitAndTheWeight) {
    struct {
        vec3_t dir;
        float damage;
        int32_t means;
        int32_t anim;
    } cases[] = {
        {{0, 0, 1}, 200, MOD_RAILGUN, 6},   // front, heavy
        {{0, 0, 1}, 40, MOD_RAILGUN, 5},    // front, light
        {{0, 0, -1}, 200, MOD_RAILGUN, 8},  // back
        {{1, 0, 0}, 40, MOD_RAILGUN, 1},    // side row
        {{-1, 0, 0}, 200, MOD_RAILGUN, 4},  // the other side
        {{0, 0, 1}, 200, MOD_GRENGUN, 0},   // a grenade always plays 0
    };
    for (const auto &c : cases) {
        sgClient_t *a = Join(0, TEAM_BLUE), *v = Join(1, TEAM_RED, 3);
        // With only 30 health left, both the 40 and the 200 blows kill, so every row reaches the
        // death branch.
        v->cs.health = 30;
        vec3_t at;
        Beside(at, v, c.dir);
        SG_DamageClient(v, c.means, c.damage, a, at);
        EXPECT_EQ(v->cs.moveType, CS_DEAD);
        EXPECT_EQ(v->deathAnim, c.anim) << c.dir[0] << " " << c.dir[2] << " " << c.damage;
        // The credited damage is the 30 health the victim actually had, not the 40 or 200 of the
        // blow.
        EXPECT_EQ(a->stats.damageGiven, 30);
    }
}

TEST_F(Combat, SelfAndFriendlyDamageAreRefusedWithoutTrace) {
    sgClient_t *a = Join(0, TEAM_BLUE), *mate = Join(1, TEAM_BLUE, 3);
    const vec3_t at = {0, 1, 0};
    // With self damage off, the victim's own MOD_OTHER blow (a fall) leaves full health of 125.
    fake::Set("sg_selfDamage", "0");
    SG_DamageClient(a, MOD_OTHER, 40, a, at);  // a fall
    EXPECT_EQ(a->cs.health, 125);
    // Under these rules a blow on a team mate is refused while friendly fire is off. The hit
    // counter staying at 0 shows that nothing was credited either.
    sg.rules = RULES_CRYSTAL_ROUNDS;
    SG_DamageClient(mate, MOD_MINIGUN, 40, a, at);
    EXPECT_EQ(mate->cs.health, 125);
    EXPECT_EQ(a->stats.hits[MOD_MINIGUN], 0);
    fake::Set("sg_friendlyFire", "1");
    SG_DamageClient(mate, MOD_MINIGUN, 40, a, at);
    EXPECT_LT(mate->cs.health, 125);
}

TEST_F(Combat, UnknownMeansIsReportedAndHurtsNobody) {
    sgClient_t *a = Join(0, TEAM_BLUE), *v = Join(1, TEAM_RED, 3);
    const vec3_t at = {3, 1, 0}, dir = {1, 0, 0};
    // None of these three values is an accepted means. Each call must leave health untouched and
    // report only a warning, never an error that stops the game.
    for (int32_t means : {7, -1, 1000}) {
        SG_DamageEntity(v->entity, a, means, at, dir, 500, 0, 1);
        EXPECT_EQ(v->cs.health, 125) << means;
    }
    EXPECT_TRUE(fake::Reported("bad means"));
    for (const fake::error_t &e : fake::errors) EXPECT_EQ(e.level, ER_WARNING);
    SG_DamageEntity(v->entity, a, MOD_DIRTGUN, at, dir, 500, 0, 1);  // the dirt gun hurts nobody
    EXPECT_EQ(v->cs.health, 125);
    // The event kind is counted before the railgun hit as well, so the later count of 1 can only
    // come from that hit and not from the dirt gun call.
    EXPECT_EQ(Count(23 + 4 * MOD_RAILGUN + 1), 0);
    SG_DamageEntity(v->entity, a, MOD_RAILGUN, at, dir, 10, 0, 1);
    EXPECT_EQ(Count(23 + 4 * MOD_RAILGUN + 1), 1);  // a railgun impact on flesh
}

TEST_F(Combat, SplashReachesFourPointTwoAndTheThrowerTwoPointFive) {
    sgClient_t *thrower = Join(0, TEAM_BLUE, 0, 0);
    const vec3_t center = {0, 0, 2.5f};  // 2.5 from the thrower's feet
    // The thrower stands exactly at its own reach of 2.5 and the edge victim exactly at 4.2, so
    // both get a blow of 0. The near victim, about 2 away, is inside the reach.
    sgClient_t *near = Join(1, TEAM_RED, 2, 2.5f), *edge = Join(2, TEAM_RED, 0, 2.5f + 4.2f);
    SG_SplatterDamage(center, 65, thrower, nullptr, CONTENTS_PLAYER, 0);
    EXPECT_EQ(thrower->cs.health, 125);
    EXPECT_LT(near->cs.health, 125);
    EXPECT_EQ(edge->cs.health, 125);
}

// A blast of 90 at the origin, a body on the +Z line at distance d: the blow is
// 90 * (1 - d / reach), truncated; armourless health loses a third and two thirds of it
// (each rounded down); the push is the blow * sg_knockBack 0.1 away from the blast.
TEST_F(Combat, SplashFallsOffInAStraightLineWithTheDistance) {
    const struct {
        bool thrower;  // the thrower's own body: reach 2.5, else 4.2
        float d;
        int health;  // of 125
        float push;
    } cases[] = {
        {false, 1.0f, 125 - 67, 6.857f},  // blow 68.57: 22 + 45
        {false, 2.0f, 125 - 46, 4.714f},  // 47.14: 15 + 31
        {false, 3.0f, 125 - 24, 2.571f},  // 25.71: 8 + 16
        {false, 4.0f, 125 - 3, 0.429f},   // 4.29: 1 + 2
        {false, 4.19f, 125, 0.0f},        // 0.21: below one point, nothing
        {false, 4.25f, 125, 0.0f},        // out of reach
        {true, 1.1f, 125 - 49, 5.04f},    // 50.4: 16 + 33
        {true, 2.45f, 125, 0.18f},        // 1.8: one point flinches and pushes, costs nothing
        {true, 2.49f, 125, 0.0f},         // 0.36: nothing
    };
    const vec3_t center = {0, 0, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.thrower ? "thrower " : "foe ") << c.d);
        // In foe rows the thrower waits at x = -20, far outside the 4.2 reach, so only the victim
        // is hit. In thrower rows the thrower itself is the body at distance d.
        sgClient_t *thrower = Join(0, TEAM_BLUE, c.thrower ? 0 : -20, c.thrower ? c.d : 0);
        sgClient_t *v = c.thrower ? thrower : Join(1, TEAM_RED, 0, c.d);
        v->cs.health = 125;
        v->cs.armor = 0;
        // Velocity is cleared so the measured push comes only from this blast.
        memset(v->cs.velocity, 0, sizeof v->cs.velocity);
        SG_SplatterDamage(center, 90, thrower, nullptr, CONTENTS_PLAYER, 0);
        EXPECT_EQ(v->cs.health, c.health);
        EXPECT_NEAR(v->cs.velocity[2], c.push, 1e-3f);
        // The victim lies on the z line through the blast, so the whole push goes along z and none
        // along x.
        EXPECT_EQ(v->cs.velocity[0], 0.0f);
    }
}

TEST_F(Combat, ObituariesAndScores) {
    struct {
        int32_t rules;
        int attacker;  // -1 none, 0 the victim itself, 1 a foe, 2 a team mate
        int32_t means;
        const char *line;
        int victimDeaths, attackerFrags, suicides;
    } cases[] = {
        {RULES_DEATH_MATCH, 1, MOD_RAILGUN, "was railed by", 1, 1, 0},
        {RULES_DEATH_MATCH, 0, MOD_GRENGUN, "committed suicide", 1, -1, 1},
        {RULES_DEATH_MATCH, -1, MOD_DIRTGUN, "got crushed", 1, 0, 0},
        {RULES_DEATH_MATCH, -1, MOD_OTHER, "was killed", 1, 0, 0},
        {RULES_CRYSTAL_ROUNDS, 2, MOD_SHOTGUN, "was shot by", 1, -1, 0},
    };
    for (const auto &c : cases) {
        fake::prints.clear();
        sg.rules = c.rules;
        sgClient_t *v = Join(0, TEAM_BLUE), *foe = Join(1, TEAM_RED, 3), *mate = Join(2, TEAM_BLUE, 6);
        // The code 0 makes the victim its own attacker (suicide), 1 picks a foe, 2 a team mate,
        // and -1 passes no attacker.
        sgClient_t *attacker = c.attacker == 0 ? v : c.attacker == 1 ? foe : c.attacker == 2 ? mate : nullptr;
        SG_KillClient(v, attacker, c.means, 1);
        EXPECT_TRUE(fake::Printed(c.line)) << c.line;
        EXPECT_EQ(v->stats.deaths, c.victimDeaths) << c.line;
        EXPECT_EQ(v->stats.suicides, c.suicides) << c.line;
        // A suicide or a team kill costs a frag (-1). Kills without an attacker only add the
        // victim's death.
        if (attacker) {
            EXPECT_EQ(attacker->stats.kills, c.attackerFrags) << c.line;
        }
        EXPECT_EQ(v->cs.moveType, CS_DEAD);
        // A corpse's contents become 0, so it shares no bit with any trace mask.
        EXPECT_EQ(v->entity->contents, 0u);
    }
}

TEST_F(Combat, KilledCarrierDropsTheCrystalAndAmmunition) {
    sg.rules = RULES_CAPTURE_CRYSTAL;
    sgClient_t *v = Join(0, TEAM_BLUE), *foe = Join(1, TEAM_RED, 3);
    v->cs.flags |= CSF_CRYSTAL;
    // The carrier is filed under the crystal's team (red), not under the carrier's own blue team.
    // The death must clear that slot.
    sg.teamCrystalCarrier[TEAM_RED] = v;
    v->cs.weapon = WP_SHOTGUN;
    v->cs.clip[WP_SHOTGUN] = 10;
    v->cs.reserve[WP_SHOTGUN] = 30;
    SG_KillClient(v, foe, MOD_MINIGUN, 1);
    EXPECT_EQ(v->cs.flags & CSF_CRYSTAL, 0u);
    EXPECT_EQ(sg.teamCrystalCarrier[TEAM_RED], nullptr);
    ASSERT_NE(sg.teamCrystal[TEAM_RED], nullptr);  // the red crystal he carried
    EXPECT_EQ(sg.teamCrystal[TEAM_RED]->team, TEAM_RED);
    const sgEntity_t *box = Find(ET_ITEM);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->itemKind, IT_AMMO_SHOTGUN);
    EXPECT_EQ(box->itemAmount, 20);
}

TEST_F(Combat, FeedbackCapsHeatAndHalvesRecoilWhenCrouched) {
    sgClient_t *c = Join(0, TEAM_BLUE);
    SG_AddPlayerBarrelHeat(c, 0.8f);
    // Two additions of 0.8 would make 1.6, and the heat stays capped at 1.0. The walk slowdown of
    // 3 is capped at 1.0 the same way.
    SG_AddPlayerBarrelHeat(c, 0.8f);
    EXPECT_FLOAT_EQ(c->cs.barrelHeat, 1.0f);
    SG_AddPlayerWalkSlow(c, 3);
    EXPECT_FLOAT_EQ(c->cs.slowdown, 1.0f);
    fake::Set("sg_recoil", "1");
    c->cs.crouch = 1;
    // The same seed is set before each recoil, so both calls draw the same random kick and only
    // the crouch differs.
    fake::Seed(7);
    SG_AddPlayerRecoil(c, 100, 0);
    const float crouched = c->cs.kickVelocity[1];
    // The first kick is cleared so the second measurement does not add onto it.
    c->cs.kickVelocity[1] = 0;
    c->cs.crouch = 0;
    fake::Seed(7);
    SG_AddPlayerRecoil(c, 100, 0);
    EXPECT_FLOAT_EQ(c->cs.kickVelocity[1], 2 * crouched);
}

}  // namespace
