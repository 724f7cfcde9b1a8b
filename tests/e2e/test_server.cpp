// The server inside the real engine, as its start-up sets it up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/engine_process.h"

namespace {

using e2e::Engine;
using e2e::TempDir;

TEST(EngineServer, ADedicatedEngineIsNoLanOnlyServerUnlessTheOperatorSaysSo) {
    struct {
        std::vector<std::string> args;
        const char *lan;
    } const cases[] = {
        {{"-dedicated", "-safe"}, "0"},
        {{"-dedicated", "-safe", "+set", "sv_lanServer", "1"}, "1"},  // the operator's word wins
    };
    for (const auto &c : cases) {
        TempDir dir;
        Engine engine(dir.path(), c.args);
        ASSERT_TRUE(engine.waitFor("Base_Init Done")) << engine.output();
        engine.send("sv_lanServer\n");
        EXPECT_TRUE(engine.waitFor(std::string("sv_lanServer = \"") + c.lan + "\"", 10)) << engine.output();
        engine.send("quit\n");
        EXPECT_EQ(engine.finish(), 0) << engine.output();
    }
}

// A material file the world names holds a key this build does not know: the operator of
// a dedicated server, which has no client game to show such messages, reads why.
TEST(EngineServer, ADedicatedServerPrintsWhyAMaterialFileWasNotReadWhole) {
    TempDir dir;
    e2e::CopyData(dir);
    std::ofstream(dir.path() + "/game/c_materials/world/rock.material", std::ios::app) << "\nwm_shine 1\n";
    Engine engine(dir.path(), {"-dedicated", "+set", "sv_lanServer", "1", "+set", "map", "planet"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    const std::string shown = "ERROR: game/c_materials/world/rock.material(8): Unknown token \"wm_shine\"";
    EXPECT_NE(e2e::Plain(engine.output()).find(shown), std::string::npos) << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
}

// An operator command that cannot do what it was asked says why in one line, and a map
// command that is not understood starts no match at all.
TEST(EngineServer, OperatorCommandsThatDoNothingSayWhy) {
    TempDir dir;
    e2e::CopyData(dir);
    Engine engine(dir.path(), {"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set", "map", "ridge"},
                  "engine_headless");
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    // A client in the same process, kept away from the local server, for connect.
    engine.send("cg_skipForceLocal 1\ncg_skipIntro 1\ncon_skipNotify 1\nui_skipUi 1\nclient 1\n");
    ASSERT_TRUE(engine.waitFor("CL_Init: Starting up client done", 60)) << engine.output();
    const auto starts = [&] {
        size_t n = 0;
        for (const std::string &line : e2e::Lines(engine.output())) n += line == "Starting server...";
        return n;
    };
    const size_t startsBefore = starts();

    const struct {
        const char *command;
        const char *says;
    } rows[] = {
        {"kick bob", "kick: no player has the client number \"bob\" (sg_clientList lists them)"},
        {"kick 7", "kick: no player has the client number \"7\" (sg_clientList lists them)"},
        {"banIp 127.0.0.1",
         "banIp: \"127.0.0.1\" is the in-process loop-back and cannot be banned; "
         "\"banIp localhost\" bans this machine's address"},
        {"banIp 1.2.3.999", "banIp: could not resolve \"1.2.3.999\", nothing was banned"},
        {"banIp 0.0.0.0:80", "banIp: \"0.0.0.0:80\" is the address 0.0.0.0, which matches nobody; nothing was banned"},
        {"banIp localhost\nbanList", "    0: IP 127.0.0.1"},  // the machine's address is banned
        {"map ridge XX 6", "map: unknown rules \"XX\" (DM, CR, CC or F); no map started"},
        {"map ridge CC abc", "map: the player limit \"abc\" is not a number; no map started"},
        {"connect 1.2.3.999", "connect: could not resolve \"1.2.3.999\""},
    };
    for (const auto &r : rows) {
        const size_t from = engine.output().size();
        engine.send(std::string(r.command) + "\n");
        EXPECT_TRUE(engine.waitFor(std::string("\n") + r.says + "\n", 10)) << r.command << "\n"
                                                                          << engine.output().substr(from);
    }
    // The refused maps started nothing: the server is still the first one.
    engine.send("banList\n");
    ASSERT_TRUE(engine.waitFor("1 bans\n", 10)) << engine.output();
    EXPECT_EQ(starts(), startsBefore) << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
}

}  // namespace
