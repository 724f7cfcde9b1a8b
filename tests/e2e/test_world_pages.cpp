// The world's pages on the wire, on the shipped planet map: what a client is sent
// against the rate it declared, and whether the clients' copies of the world keep to
// the server's while players dig.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
    Player player(*server.engine, server.port, "Deaf");
    ASSERT_TRUE(player.joined()) << server.engine->output();
    ASSERT_TRUE(server.engine->waitFor("Deaf connects to server", 10)) << server.engine->output();
    constexpr int RATE = 5000;
    player.declareRate(RATE);
    player.acknowledgePages(false);
    Input idle;
    player.hold(idle, 1);  // the declared rate is taken, what came before it is read

    const int64_t before = player.received();
    const auto start = std::chrono::steady_clock::now();
    player.hold(idle, 5);
    const double seconds = Seconds(start);
    const int64_t bytes = player.received() - before;
    printf("%lld bytes in %.2f s: %.0f bytes/s against a rate of %d\n", static_cast<long long>(bytes), seconds,
           bytes / seconds, RATE);
    EXPECT_GT(player.pages().size(), 0u) << "pages came";
    EXPECT_GT(player.snapshots(), 0) << "snapshots came beside them";
    // What the server saved up before, two packages of pages, may come on top.
    EXPECT_LE(bytes, RATE * seconds + 4000);
}

}  // namespace
