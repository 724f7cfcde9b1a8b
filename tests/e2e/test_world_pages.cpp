// The world's pages on the wire, on the shipped planet map: what a client is sent
// against the rate it declared, and whether a client's copy of the world keeps to the
// server's while a player digs.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/udp_peer.h"
#include "tests/e2e/wire_player.h"

namespace {

using e2e::Engine;
using e2e::Input;
using e2e::Player;

// A dedicated server on the planet map, in a fresh copy of the shipped data.
struct PlanetServer {
    e2e::TempDir dir;
    std::unique_ptr<Engine> engine;
    int port = 0;

    PlanetServer() {
        std::filesystem::copy(std::filesystem::path(HM_SOURCE_DIR) / "data", dir.path(),
                              std::filesystem::copy_options::recursive);
        engine = std::make_unique<Engine>(dir.path(), std::vector<std::string>{"-dedicated", "+set", "sv_lanServer",
                                                                               "1", "+set", "map", "planet"});
        if (engine->waitFor("Server is up and running", 60)) port = e2e::EnginePort(*engine);
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A client that never acknowledges a page is due the whole world for as long as it
// stays; what it is sent, pages and snapshots together, still keeps to its rate.
TEST(WorldPages, AClientThatAcknowledgesNoPageIsSentNoMoreThanItsRate) {
    PlanetServer server;
    ASSERT_GT(server.port, 0) << server.engine->output();
    // Nothing can come before the player connects: what it counts from here on, however
    // late it reads it, was sent within the time measured.
    const auto start = std::chrono::steady_clock::now();
    Player player(*server.engine, server.port, "Deaf");
    ASSERT_TRUE(player.joined()) << server.engine->output();
    constexpr int RATE = 5000;
    player.declareRate(RATE);
    player.acknowledgePages(false);
    player.hold(Input{}, 6);
    const double seconds = Seconds(start);
    const int64_t bytes = player.received();
    printf("%lld bytes in %.2f s: %.0f bytes/s against a rate of %d\n", static_cast<long long>(bytes), seconds,
           bytes / seconds, RATE);
    EXPECT_GT(player.pages().size(), 0u) << "pages came";
    EXPECT_GT(player.snapshots(), 0) << "snapshots came beside them";
    // What the server saves up before it sends, two packages of pages, may come on top,
    // and a frame or two at the default rate the player declared on joining.
    EXPECT_LE(bytes, RATE * seconds + 6000);
}

// A player digs, builds and throws grenades in bursts for a minute and a half; between
// bursts the world stands still.  The player keeps its own copy of the world from the
// pages, as a client does, and compares it with every snapshot's checksum: the two may
// differ only while pages are still coming, and once the digging is over the copy is
// the server's world.
TEST(WorldPages, AClientKeepsTheServersWorldWhileAPlayerDigs) {
    PlanetServer server;
    ASSERT_GT(server.port, 0) << server.engine->output();
    Engine &engine = *server.engine;
    Player player(engine, server.port, "Digger");
    ASSERT_TRUE(player.joined()) << engine.output();
    ASSERT_TRUE(engine.waitFor("Digger connects to server", 10)) << engine.output();
    const auto play = [&](const std::function<Input(int)> &input, const std::function<bool()> &done, double seconds) {
        int round = 0;
        for (const e2e::Deadline deadline(seconds); !deadline.passed() && !done(); round++) player.command(input(round));
        return done();
    };
    const auto never = [] { return false; };
    const auto matches = [&] { return player.worldMatches(); };
    Input idle;
    idle.buttons = e2e::JOIN_BLUE;
    player.hold(idle, 0.5);
    ASSERT_TRUE(engine.waitFor("Digger joins blue team", 5)) << engine.output();
    idle.buttons = 0;
    ASSERT_TRUE(play([&](int) { return idle; }, matches, 60)) << "the world within 60 s";
    engine.send("give all\n");  // the grenade gun lies about as an item only

    // Burst by burst: dig at the feet, build ahead, throw grenades ahead, turning round.
    constexpr std::array<float, 3> LOOK_DOWN = {0, 70, 0}, LOOK_AHEAD = {0, 20, 0};
    const auto burst = [&](int n, int r, bool firing) {
        Input in;
        in.weapon = n % 3 == 2 ? e2e::GRENGUN : e2e::DIRTGUN;
        in.angles = n % 3 == 0 ? LOOK_DOWN : LOOK_AHEAD;
        in.angles[2] = static_cast<float>((n * 50 + r * 4) % 360);
        const uint32_t button = n % 3 == 0 ? e2e::FIRE2 : e2e::FIRE;
        in.buttons = firing && (r / 3) % 2 ? button : 0;  // pressed and let go in turn
        return in;
    };
    uint32_t checksum = static_cast<uint32_t>(player.checksum());
    int changes = 0;
    for (int n = 0; n < 15; n++) {
        play([&](int r) { return burst(n, r, true); }, never, 4);
        play([&](int r) { return burst(n, r, false); }, never, 2);
        changes += static_cast<uint32_t>(player.checksum()) != checksum;
        checksum = static_cast<uint32_t>(player.checksum());
    }
    const bool settled = play([&](int) { return idle; }, matches, 60);
    printf("%d bursts changed the world; %d snapshots, checksum %08x, own world %08x; a difference outlasted the "
           "pages by %d snapshots at most\n",
           changes, player.snapshots(), static_cast<unsigned>(player.checksum()), player.worldChecksum(),
           player.staleMismatch());
    EXPECT_GT(changes, 5) << "the world changed";
    // Pages go out before the snapshot of the same frame; only the client's rate holds
    // them back, for a snapshot or two.
    EXPECT_LE(player.staleMismatch(), 20);
    EXPECT_TRUE(settled) << "the player's world is the server's within 60 s of the last change";
}

}  // namespace
