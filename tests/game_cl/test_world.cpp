// Client world logic: the quick reader of world script headers, the turning sky,
// and the world-material tools behind wmList and wmReload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/com_info.h"
#include "game/g_entity.h"
#include "game/g_main.h"
#include "game_cl/cg_commands.h"
#include "game_cl/cg_cvars.h"
#include "game_cl/cg_local.h"
#include "game_cl/cg_world.h"
#include "tests/game/fake_engine.h"

namespace {

struct World : testing::Test {
    void SetUp() override {
        fake::Install();
        memset(&cg, 0, sizeof cg);
        memset(&cgw, 0, sizeof cgw);
        qgame = fake::qg;
    }
    void TearDown() override { fake::Uninstall(); }
};

// Each case writes its text to the same path before parsing, so every case reads only its own
// script. When no key is given, the expected header is rules 1 and maxPlayers 8 with an empty name
// and description.
TEST_F(World, HeaderReaderTakesItsKeysSkipsTheRestAndFailsOnAStrayBrace) {
    struct headerCase_t {
        const char *label;
        std::string text;
        bool ok;
        std::string name, description;
        int32_t rules, maxPlayers;
    };
    // The description is 200 characters long, and the expected header keeps only its first 127.
    const std::string longText(200, 'd');
    const headerCase_t cases[] = {
        {"defaults", "worldFile w.vo2\n", true, "", "", 1, 8},
        {"keys", "name \"Deep Pit\"\nrules cc\nmaxPlayers 12\ndescription \"dig down\"\n", true, "Deep Pit",
         "dig down", 3, 12},
        {"long description is cut", "description " + longText + "\n", true, "", longText.substr(0, 127), 1, 8},
        {"block is skipped whole", "tags\n{\nname Inner\nrules f\n}\nname Outer\n", true, "Outer", "", 1, 8},
        {"other keys skip their line", "spawn name Wrong\nname Right\n", true, "Right", "", 1, 8},
        {"brace on the key's line ends in failure", "tags {\nname Inner\n}\nname Late\n", false, "Inner", "", 1, 8},
    };
    for (const headerCase_t &c : cases) {
        SCOPED_TRACE(c.label);
        fake::files["game/worlds/pit.world"] = c.text;
        worldScriptHeader_t h;
        // Filling the header with 0x55 bytes means any checked field that the reader leaves
        // unwritten would show up as garbage. So the checks prove that path, the texts, rules,
        // maxPlayers and loadingMiniImage are all set, on success and on the stray-brace failure
        // alike.
        memset(&h, 0x55, sizeof h);
        // In the failing case, "Inner" is still expected as the name. Keys read before the brace
        // stay in the header even though the call returns false.
        EXPECT_EQ(CG_TurboParseWorldScript(&h, "game/worlds/pit.world"), c.ok);
        EXPECT_STREQ(h.path, "game/worlds/pit.world");
        EXPECT_EQ(h.name, c.name);
        EXPECT_EQ(h.description, c.description);
        EXPECT_EQ(h.rules, c.rules);
        EXPECT_EQ(h.maxPlayers, c.maxPlayers);
        EXPECT_EQ(h.loadingMiniImage, 0);
    }
    // A stray brace makes the call fail without adding anything to fake::errors.
    EXPECT_TRUE(fake::errors.empty());
}

// A missing script is the one case here that adds an error. The message carries the G_ prefix even
// though CG_TurboParseWorldScript is called, and path and the default rules are still filled in.
TEST_F(World, HeaderReaderReportsAMissingScriptAndRegistersTheMiniImageQuietly) {
    worldScriptHeader_t h;
    EXPECT_FALSE(CG_TurboParseWorldScript(&h, "game/worlds/none.world"));
    EXPECT_EQ(fake::errors,
              (std::vector<fake::error_t>{{ER_ERROR, "G_TurboParseWorldScript: Could not open file \"game/worlds/none.world\""}}));
    EXPECT_STREQ(h.path, "game/worlds/none.world");
    EXPECT_EQ(h.rules, 1);

    fake::errors.clear();
    // With registerFromFiles set, the expectations give a nonzero handle only when the image path
    // exists in fake::files. pic.tga exists, so a.world gets a handle; gone.tga does not, so
    // b.world gets 0. Both parses still succeed with no error.
    fake::registerFromFiles = true;
    fake::files["game/worlds/pic.tga"] = "x";
    fake::files["game/worlds/a.world"] = "loadingMiniImage game/worlds/pic.tga\n";
    fake::files["game/worlds/b.world"] = "loadingMiniImage game/worlds/gone.tga\n";
    ASSERT_TRUE(CG_TurboParseWorldScript(&h, "game/worlds/a.world"));
    EXPECT_NE(h.loadingMiniImage, 0);
    ASSERT_TRUE(CG_TurboParseWorldScript(&h, "game/worlds/b.world"));
    EXPECT_EQ(h.loadingMiniImage, 0);
    EXPECT_TRUE(fake::errors.empty());
}

// Each think adds skySpeed times frameSeconds to the angle and wraps the result into 0 to 360. For
// example, 355 + 10 gives 365, which becomes 5, then 15. On the third axis, 0 - 90 gives -90,
// which wraps upward to 270.
TEST_F(World, SkyTurnsByItsSpeedAndWraps) {
    cgw.skySpeed[1] = 10;
    cg.skyAngles[1] = 355;
    qgame.frameSeconds = 1;
    CG_WorldThink();
    EXPECT_FLOAT_EQ(cg.skyAngles[0], 0);
    EXPECT_FLOAT_EQ(cg.skyAngles[1], 5);
    cgw.skySpeed[2] = -90;
    CG_WorldThink();
    EXPECT_FLOAT_EQ(cg.skyAngles[1], 15);
    EXPECT_FLOAT_EQ(cg.skyAngles[2], 270);
    // A speed that is no number stops that angle at 0 instead of spoiling it.
    cgw.skySpeed[0] = NAN;
    CG_WorldThink();
    EXPECT_FLOAT_EQ(cg.skyAngles[0], 0);
}

// A world info string of the keys.
std::string WorldInfo(const std::vector<std::pair<const char *, const char *>> &keys) {
    // The info string is built in a fixed MAX_INFO_STRING buffer and returned as a std::string.
    // Callers keep that string alive for as long as cg.worldInfo points at its c_str().
    char is[MAX_INFO_STRING];
    Com_IS_ClearAllKeys(is);
    for (const auto &k : keys) Com_IS_AddKey(is, k.first, k.second);
    return is;
}

// The meteors of the effect entities, with their heads.
std::vector<const centity_t *> Meteors() {
    // The returned pointers point into cg.cEntities itself, so they are only good until cg changes
    // again.
    std::vector<const centity_t *> out;
    for (const centity_t &e : cg.cEntities)
        if (e.s.inUse && e.s.type == ET_METEOR) out.push_back(&e);
    return out;
}

TEST_F(World, MeteorsRainAlongTheWorldsDirectionEvery150MsAtMostOncePerFrame) {
    // A space altitude of 40 moves the head-distance band checked below from 75..1075 to
    // 115..1115.
    cgw.spaceAlt = 40;
    const std::string none = WorldInfo({{"name", "Ball"}});
    cg.worldInfo = none.c_str();
    // With no meteor_dir key in the world info, ten frames of 200 ms must spawn nothing.
    for (int i = 0; i < 10; i++) {
        fake::Advance(200);
        qgame = fake::qg;
        CG_WorldThink();
    }
    EXPECT_TRUE(Meteors().empty());

    const std::string rain = WorldInfo({{"name", "Ball"}, {"meteor_dir", "0 0 -2"}});
    cg.worldInfo = rain.c_str();
    // Frames of 50 ms: one meteor each 150 ms; frames of 400 ms: still one per frame.
    const struct {
        uint32_t frameMs;
        int frames;
        size_t meteors;
    } steps[] = {{50, 12, 4}, {400, 3, 3}};
    size_t total = 0;
    // The first frame after 1000 ms with a direction spawns exactly one meteor. That gives the
    // per-step counts a known base.
    fake::Advance(1000);
    qgame = fake::qg;
    CG_WorldThink();
    total = Meteors().size();
    ASSERT_EQ(total, 1u);
    // 12 frames of 50 ms cover 600 ms, which gives 4 meteors at one per 150 ms. 3 frames of 400 ms
    // cover 1200 ms, which would allow 8, but the limit of one per frame leaves 3.
    for (const auto &s : steps) {
        for (int i = 0; i < s.frames; i++) {
            fake::Advance(s.frameMs);
            qgame = fake::qg;
            CG_WorldThink();
        }
        EXPECT_EQ(Meteors().size() - total, s.meteors) << s.frameMs;
        total = Meteors().size();
    }
    for (const centity_t *m : Meteors()) {
        // Tail 120 further along the direction; the head beside the line through the
        // centre at 75 + space altitude to 1075 + space altitude, 3000 up the line.
        EXPECT_NEAR(m->meteorTail[2] - m->meteorHead[2], -120, 1e-3f);
        EXPECT_NEAR(m->meteorHead[2], 3000, 1e-2f);
        // This is the horizontal distance from the line through the centre, since the flight line
        // here runs straight down the z axis.
        const float side = std::hypot(m->meteorHead[0], m->meteorHead[1]);
        EXPECT_GE(side, 115 - 1e-3f);
        EXPECT_LE(side, 1115 + 1e-3f);
    }
}

// A direction from a hostile server that is no number or endless gives no flight line:
// meteors along it would never fly off and would fill the effect pool.  None rains.
TEST_F(World, AMeteorDirectionThatIsNoNumberOrEndlessRainsNothing) {
    // The directions cover NaN, negative and positive infinity, and a very large finite component.
    // Each one must leave no meteor after four 200 ms frames.
    cgw.spaceAlt = 40;
    for (const char *dir : {"nan 0 -1", "0 0 -inf", "inf inf 0", "1e30 0 0"}) {
        const std::string rain = WorldInfo({{"name", "Ball"}, {"meteor_dir", dir}});
        cg.worldInfo = rain.c_str();
        for (int i = 0; i < 4; i++) {
            fake::Advance(200);
            qgame = fake::qg;
            CG_WorldThink();
        }
        EXPECT_TRUE(Meteors().empty()) << dir;
    }
}

struct WorldMaterials : World {
    // SetUp registers variables and commands so that wmList and wmReload exist. It then parses
    // slots 3 and 255. Handle 41 is given to rock.material so the reload test can see it passed to
    // matreload. Prints are cleared so each test sees only its own command's output.
    void SetUp() override {
        World::SetUp();
        CG_RegisterVariables();
        CG_RegisterCommands();
        fake::materialHandles["game/wm/rock.material"] = 41;
        G_ParseWorldMaterial(&cgw.materials[3], "", "game/wm/rock.material", 0);
        G_ParseWorldMaterial(&cgw.materials[255], "", "game/wm/void.material", 1);
        fake::prints.clear();
    }
};

TEST_F(WorldMaterials, ListNamesEachMaterialButTheLast) {
    // Slots 3 and 255 were both parsed, yet exactly one line comes out, and it names slot 3.
    fake::Run("wmList");
    EXPECT_EQ(fake::prints,
              (std::vector<std::string>{"\xA4" "08  3\xA4" "00: \"\xA4" "08game/wm/rock.material\xA4" "00\""}));
}

TEST_F(WorldMaterials, ReloadParsesTheFileAgainAndRetessellates) {
    // The lambdas capture nothing, so they can reach ran only because it is static. It is cleared
    // first because it outlives the test.
    static std::vector<std::string> ran;
    ran.clear();
    fake::functions["matreload"] = [] { ran.push_back("matreload " + fake::args.at(1)); };
    fake::functions["wo_retess"] = [] { ran.push_back("wo_retess"); };
    // The file's new keys must land in slot 3's name and subStrenght once the file is parsed
    // again.
    fake::files["game/wm/rock.material"] = "wm_name Granite\nwm_subStrenght 0.25\n";
    fake::Run("wmReload 3");
    // The order matters here: matreload gets rock's handle 41 before wo_retess is run.
    EXPECT_EQ(ran, (std::vector<std::string>{"matreload 41", "wo_retess"}));
    EXPECT_STREQ(cgw.materials[3].name, "Granite");
    EXPECT_FLOAT_EQ(cgw.materials[3].subStrenght, 0.25f);
    EXPECT_EQ(fake::uploaded.size(), static_cast<size_t>(WORLD_MATTERS_BLOCK_SIZE));
    EXPECT_TRUE(fake::added.empty());  // run at once, not left in the buffer
    EXPECT_TRUE(fake::errors.empty());

    // Once the file is gone, a second reload reports an ER_ERROR naming the path.
    fake::files.erase("game/wm/rock.material");
    fake::Run("wmReload 3");
    EXPECT_EQ(fake::errors, (std::vector<fake::error_t>{{ER_ERROR, "Could not open file \"game/wm/rock.material\""}}));
}

TEST_F(WorldMaterials, ReloadRefusesANumberOutsideTheTable) {
    // The cases are just outside 0..255 on both sides, plus both int32 extremes. Each must upload
    // nothing and print one "no world material" line.
    for (const char *index : {"-1", "256", "2147483647", "-2147483648"}) {
        SCOPED_TRACE(index);
        fake::prints.clear();
        fake::uploaded.clear();
        fake::Run(std::string("wmReload ") + index);
        EXPECT_TRUE(fake::uploaded.empty());
        ASSERT_EQ(fake::prints.size(), 1u);
        EXPECT_NE(fake::prints[0].find("no world material"), std::string::npos);
    }
    EXPECT_TRUE(fake::errors.empty());
}

}  // namespace
