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

// A player on a slow rate taps jump on every other command for five seconds, alone or
// among seven players who dig and fire: however often its jumps ask for a snapshot at
// once, it gets no more than sv_maxSnaps a second, and no more bytes than its rate
// with the bank the server may have saved up.
TEST(WorldPages, TappingJumpGetsNoSnapshotsOrBytesPastTheRate) {
    constexpr int RATE = 2500, MAX_SNAPS = 20;
    constexpr uint32_t JUMP = 0x20;
    for (const int others : {0, 7}) {
        SCOPED_TRACE(testing::Message() << others << " other players");
        PlanetServer server;
        ASSERT_GT(server.port, 0) << server.engine->output();
        Engine &engine = *server.engine;
        std::vector<std::unique_ptr<Player>> crowd;
        for (int i = 0; i < others; i++) {
            crowd.push_back(std::make_unique<Player>(engine, server.port, "Crowd" + std::to_string(i)));
            ASSERT_TRUE(crowd.back()->joined()) << engine.output();
        }
        Player hopper(engine, server.port, "Hopper");
        ASSERT_TRUE(hopper.joined()) << engine.output();
        ASSERT_TRUE(engine.waitFor("Hopper connects to server", 10)) << engine.output();
        hopper.declareRate(RATE);
        Input blue, red;  // the crowd joins both teams, as the game keeps them even
        blue.buttons = e2e::JOIN_BLUE;
        red.buttons = e2e::JOIN_RED;
        for (const e2e::Deadline joined(10); !joined.passed() && !engine.waitFor("Hopper joins blue team", 0.01);) {
            for (size_t i = 0; i < crowd.size(); i++) crowd[i]->command(i % 2 ? blue : red, 0);
            hopper.command(blue);
        }
        ASSERT_NE(engine.output().find("Hopper joins blue team"), std::string::npos) << engine.output();
        engine.send("give all\n");
        const int snapshots = hopper.snapshots();
        const int64_t bytes = hopper.received();
        const auto start = std::chrono::steady_clock::now();
        int round = 0;
        for (const e2e::Deadline deadline(5); !deadline.passed(); round++) {
            for (size_t i = 0; i < crowd.size(); i++) {
                // Dig at the feet, or fire at the sky (the player who jumps stays alive to
                // jump), pressing and letting go in turn.
                Input busy;
                busy.weapon = i % 2 ? e2e::DIRTGUN : e2e::MINIGUN;
                busy.angles = {0, i % 2 ? 70.0f : -60.0f, static_cast<float>((round * 7 + i * 45) % 360)};
                busy.buttons = (round / 2) % 2 ? (i % 2 ? e2e::FIRE2 : e2e::FIRE) : 0;
                crowd[i]->command(busy, 0);
            }
            Input hop;
            hop.buttons = round % 2 ? JUMP : 0;
            hopper.command(hop, 10);
        }
        const double seconds = Seconds(start);
        const double snaps = (hopper.snapshots() - snapshots) / seconds;
        const double rate = static_cast<double>(hopper.received() - bytes) / seconds;
        printf("%d others: %d commands, %.1f snapshots/s, %.0f bytes/s against a rate of %d, %zu texts\n", others,
               round, snaps, rate, RATE, hopper.texts().size());
        // A loaded machine sends fewer commands; even then the jumps ask for snapshots
        // far more often than the rate allows them.
        EXPECT_GT(round, 5 * MAX_SNAPS) << "the player pressed jump often";
        EXPECT_LE(snaps, MAX_SNAPS + 1.0 / seconds);
        EXPECT_LE(rate, 1.3 * RATE);
    }
}

}  // namespace
