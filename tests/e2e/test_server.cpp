// The server inside the real engine, as its start-up sets it up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/client_match.h"
#include "tests/e2e/engine_process.h"
#include "tests/e2e/udp_peer.h"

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

// A password the server cannot take never opens it: after a refused one and the next
// map, players join as they did before it (the password in force holds, for the public
// slots and for the private ones), and a start whose only password was refused lets no
// one in without a password, whatever refused it: the password's own check, or a word
// too long for the console's parser, in autoexec.cfg or typed.  Each joiner connects
// over the wire from its own address.
TEST(EngineServer, ARefusedPasswordNeverOpensTheServer) {
    struct Joiner {
        const char *ip, *name, *password;  // password: nullptr for none at all
        const char *refusal;               // nullptr: joins
    };
    const struct {
        const char *name;
        std::vector<std::string> set;  // +set groups before the map
        std::string lines;             // console lines once it runs, then the map again
        bool onlyPrivateSlots;         // after the map: sv_maxPlayers 0
        std::vector<Joiner> joiners;
        std::string autoexec = "";     // autoexec.cfg's lines
    } cases[] = {
        {"sv_password",
         {"sv_password", "secret1"},
         "sv_password \"a;b\"\n",
         false,
         {{"127.0.0.41", "Stranger", nullptr, "Bad password"},
          {"127.0.0.42", "Guesser", "", "Bad password"},
          {"127.0.0.43", "Friend", "secret1", nullptr}}},
        {"sv_privatePassword",
         {"sv_privatePassword", "secret1"},
         "sv_privatePassword \"a;b\"\n",
         true,
         {{"127.0.0.41", "Stranger", nullptr, "Server full"}, {"127.0.0.43", "Friend", "secret1", nullptr}}},
        {"refused on the command line",
         {"sv_password", "a;b"},
         "",
         false,
         {{"127.0.0.41", "Stranger", nullptr, "Server locked: its password was refused"},
          {"127.0.0.42", "Guesser", "", "Server locked: its password was refused"}}},
        {"too long for the parser in autoexec.cfg",
         {"sv_name", "x"},
         "",
         false,
         {{"127.0.0.41", "Stranger", nullptr, "Server locked: its password was refused"},
          {"127.0.0.42", "Guesser", "", "Server locked: its password was refused"}},
         "sv_password " + std::string(1100, 'p') + "\n"},
        {"too long for the parser, typed where none was in force",
         {"sv_name", "x"},
         "sv_password " + std::string(1100, 'p') + "\n",
         false,
         {{"127.0.0.41", "Stranger", nullptr, "Server locked: its password was refused"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        e2e::CopyData(dir);
        if (!c.autoexec.empty()) dir.write("autoexec.cfg", c.autoexec);
        std::vector<std::string> args = {"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        args.insert(args.end(), {"+set", "map", "forge"});
        Engine engine(dir.path(), args);
        ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
        const int port = e2e::EnginePort(engine);
        ASSERT_GT(port, 0) << engine.output();
        const size_t before = engine.output().size();
        engine.send(c.lines + "map forge\n");
        ASSERT_TRUE(e2e::WaitAfter(engine, "Server is up and running", before, 60)) << engine.output();
        if (c.onlyPrivateSlots) {  // every public slot taken: only a private one is left
            engine.send("sv_maxPlayers 0\nsv_maxPlayers\n");
            ASSERT_TRUE(engine.waitFor("sv_maxPlayers = \"0\"")) << engine.output();
        }
        for (const Joiner &j : c.joiners) {
            SCOPED_TRACE(j.name);
            e2e::Peer peer(j.ip);
            const size_t from = engine.output().size();
            ASSERT_TRUE(e2e::Join(peer, port, j.name, j.password).has_value()) << engine.output();
            // Taken: the server game greets the player; refused: the answer says why.
            const std::string greeting = std::string(j.name) + " connects to server";
            std::string refusal;
            bool joined = false;
            for (const e2e::Deadline deadline(10); !joined && refusal.empty() && !deadline.passed();) {
                const std::string text = peer.receiveText();
                if (text.rfind("disconnect ", 0) == 0) refusal = text.substr(text.find('"'));
                joined = e2e::WaitAfter(engine, greeting, from, 0.05);
            }
            printf("%s: %s with %s: %s\n", c.name, j.name,
                   j.password ? (*j.password ? j.password : "an empty password") : "no password",
                   joined ? "joins" : refusal.empty() ? "no answer" : ("refused " + refusal).c_str());
            if (j.refusal) {
                EXPECT_EQ(refusal, std::string("\"") + j.refusal + "\"");
                EXPECT_FALSE(joined || e2e::WaitAfter(engine, greeting, from, 0.5)) << engine.output().substr(from);
            } else {
                EXPECT_TRUE(joined) << engine.output().substr(from);
            }
        }
        engine.send("quit\n");
        EXPECT_EQ(engine.finish(), 0) << engine.output();
        EXPECT_EQ(engine.output().find(std::string(40, 'p')), std::string::npos) << "a password shown back";
    }
}

// A map cycle that is there but cannot be read is no missing one: nextMap says so with
// the reason the engine found, which the game module asks it for, and runs the current
// map again.
TEST(EngineServer, AMapCycleThatCannotBeReadIsSaidWithItsReason) {
    TempDir dir;
    e2e::CopyData(dir);
    const std::string cycle = dir.path() + "/mapcycle.txt";
    std::remove(cycle.c_str());
    ASSERT_TRUE(std::filesystem::create_directory(cycle));
    Engine engine(dir.path(), {"-dedicated", "-safe", "+set", "map", "forge"});
    ASSERT_TRUE(engine.waitFor("Server is up and running", 60)) << engine.output();
    const size_t before = engine.output().size();
    engine.send("nextMap\n");
    EXPECT_TRUE(e2e::WaitAfter(engine, "Could not read mapcycle.txt (Is a directory)", before, 30))
        << engine.output().substr(before);
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0) << engine.output();
}

// A server locked because its password was refused (one it cannot take, or one longer
// than the variable holds) stays locked across the restart the game time's wrap makes:
// only the operator's word opens it.  The test build starts the game time that close to
// its wrap.
TEST(EngineServer, ALockedServerStaysLockedAcrossTheTimeWrapRestart) {
    for (const std::string &refused : {std::string("a;b"), std::string(200, 'p')}) {
        SCOPED_TRACE(refused.size());
        TempDir dir;
        e2e::CopyData(dir);
        setenv("HM_TEST_TIME_AHEAD", std::to_string(0x7FFFFFFFu - 0x5FFFFu - 10000u).c_str(), 1);
        Engine engine(dir.path(),
                      {"-dedicated", "-safe", "+set", "sv_lanServer", "1", "+set", "sv_password", refused, "+set", "map",
                       "forge"},
                      "engine_headless");
        unsetenv("HM_TEST_TIME_AHEAD");
        ASSERT_TRUE(engine.waitFor("Restarting server due to time wrapping", 60)) << engine.output();
        const size_t restarted = engine.output().rfind("Restarting server due to time wrapping");
        ASSERT_TRUE(e2e::WaitAfter(engine, "Server is up and running", restarted, 60)) << engine.output();
        const int port = e2e::EnginePort(engine);
        ASSERT_GT(port, 0) << engine.output();
        e2e::Peer peer("127.0.0.41");
        ASSERT_TRUE(e2e::Join(peer, port, "Stranger").has_value()) << engine.output();
        std::string refusal;
        for (const e2e::Deadline deadline(10); refusal.empty() && !deadline.passed();) {
            const std::string text = peer.receiveText();
            if (text.rfind("disconnect ", 0) == 0) refusal = text.substr(text.find('"'));
        }
        EXPECT_EQ(refusal, "\"Server locked: its password was refused\"") << engine.output().substr(restarted);
        engine.send("quit\n");
        EXPECT_EQ(engine.finish(), 0) << engine.output();
    }
}

}  // namespace
