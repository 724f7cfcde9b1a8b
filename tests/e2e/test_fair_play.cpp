// A hostile player on the wire against the real engine and module: it lies about
// its commands' times, forges datagrams in another player's name, types control
// bytes and floods texts.  The server holds it to what an honest player can do.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/e2e/udp_peer.h"
#include "tests/e2e/wire_player.h"

namespace {

using e2e::Engine;
using e2e::Input;
using e2e::Player;
using e2e::ReadFor;
using e2e::TempDir;

// A dedicated server on one of the shipped maps, in a fresh copy of the data.
struct Server {
    TempDir dir;
    std::unique_ptr<Engine> engine;
    int port = 0;
    Server(const char *map, std::vector<std::string> extra = {}) {
        std::filesystem::copy(std::filesystem::path(HM_SOURCE_DIR) / "data", dir.path(),
                              std::filesystem::copy_options::recursive);
        std::vector<std::string> args = {"-dedicated", "+set", "sv_lanServer", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"+set", "map", map});
        engine = std::make_unique<Engine>(dir.path(), args);
    }
    // Waits for the map, then learns the port; false (with the reason printed) when either failed.
    bool Up() {
        if (!engine->waitFor("Server is up and running", 60)) return false;
        port = e2e::EnginePort(*engine);
        return port > 0;
    }
};

// Joins the game under name and stands still on the ground for a moment.
bool Enter(Engine &engine, Player &player, const std::string &name) {
    if (!player.joined() || !engine.waitFor(name + " connects to server", 10)) return false;
    Input in;
    in.buttons = e2e::JOIN_BLUE;
    player.hold(in, 0.5);
    if (!engine.waitFor(name + " joins", 5)) return false;
    player.hold(Input{}, 1);
    return true;
}

// A forge server with one player on the wire who has joined the game.
struct ForgeWithPlayer {
    Server server;
    explicit ForgeWithPlayer(std::vector<std::string> extra = {}) : server("forge", std::move(extra)) {}
    std::unique_ptr<Player> player;
    // False when the server did not come up or the player could not join.
    bool Ready(const std::string &name) {
        if (!server.Up()) return false;
        player = std::make_unique<Player>(*server.engine, server.port, name);
        return Enter(*server.engine, *player, name);
    }
};

struct Position {
    double x = NAN, y = NAN, z = NAN;
    double To(const Position &o) const { return std::sqrt((x - o.x) * (x - o.x) + (y - o.y) * (y - o.y) + (z - o.z) * (z - o.z)); }
};

// Where the server has client slot 0's body, read from the operator's entity list;
// the player keeps sending in while the engine answers.  NAN when no answer came
// within 10 s, or it named no such body.
Position BodyOfFirstClient(Engine &engine, Player &player, const Input &in) {
    const size_t asked = engine.output().size();
    engine.send("entityList\n");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine.output().find("active entities", asked) == std::string::npos && std::chrono::steady_clock::now() < end) {
        player.command(in, 0);
        ReadFor(engine, 0.02);
    }
    Position p;
    // "      0: "Player" sp: 5 <1.00 2.00 3.00>", after the console's time stamp if it has one.
    for (const std::string &line : e2e::Lines(engine.output().substr(asked))) {
        const size_t at = line.find(": \"Player\" sp: ");
        const size_t number = at == std::string::npos ? at : line.find_last_of(' ', at);
        int serial;
        if (number != std::string::npos && line.substr(number + 1, at - number - 1) == "0" &&
            sscanf(line.c_str() + at, ": \"Player\" sp: %d <%lf %lf %lf>", &serial, &p.x, &p.y, &p.z) == 4)
            return p;
    }
    return Position{};
}

// Sends count commands at once every 50 ms for the given seconds, as a client that
// claims more commands than its clock makes.
void Burst(Player &player, const Input &in, int count, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        for (int i = 0; i < count; i++) player.command(in, 0);
        player.waitUntil(next);
    }
}

// The forge's plate has an edge a leg can walk off wherever the player spawned.  The
// way, forward or back, that leads from the spawn towards the plate's centre: short
// steps forward, until the body has moved far enough to tell, show where forward goes.
// A body that spawned by the edge (the plate's half size is 24) is given up for another
// first: the step itself could take it over the rim.  A dead body is waited for, never
// killed again, and a loaded machine may take several respawns to find a spawn inside
// the margin.  0 when no body stood away from the edge in time, or no step showed.
uint32_t Inward(Engine &engine, Player &player) {
    auto awayFromTheEdge = [](const Position &p) { return !std::isnan(p.x) && std::max(std::fabs(p.x), std::fabs(p.z)) < 18; };
    Position from = BodyOfFirstClient(engine, player, Input{});
    for (const e2e::Deadline deadline(120); !deadline.passed() && !awayFromTheEdge(from);) {
        if (!std::isnan(from.x)) {
            Input suicide;
            suicide.buttons = e2e::SUICIDE;
            player.hold(suicide, 0.1);
        }
        player.hold(Input{}, 0.5);
        from = BodyOfFirstClient(engine, player, Input{});
    }
    if (!awayFromTheEdge(from)) return 0;
    Input step;
    step.buttons = e2e::FORWARD;
    Position to = from;
    // A slow server may run a step's commands late: steps go on until one shows.
    for (const e2e::Deadline deadline(10); !deadline.passed() && !(to.To(from) > 0.2);) {
        player.hold(step, 0.1);
        to = BodyOfFirstClient(engine, player, Input{});
    }
    if (!(to.To(from) > 0.2)) return 0;
    const double forwardToCentre = -(to.x - from.x) * from.x - (to.z - from.z) * from.z;
    return forwardToCentre > 0 ? e2e::FORWARD : e2e::BACK;
}

// Two players, each on its own forge server, whose legs run at the same moment from one
// loop, each keeping up beside the other (see Player::playBeside): whatever the machine
// does then (a slow server frame, this process put off) touches both legs alike, so one
// leg is the measure of the other.  Each leg inward is followed by an honest one back.
struct SideBySide {
    struct side_t {
        Engine *engine;
        Player *player;
        uint32_t inward = 0, outward = 0;
    };
    side_t side[2];
    std::string why;  // what went wrong when not ready
    SideBySide(Engine &e0, Player &p0, Engine &e1, Player &p1) : side{{&e0, &p0}, {&e1, &p1}} {
        p0.playBeside(p1);
        p1.playBeside(p0);
        for (side_t &s : side) {
            s.inward = Inward(*s.engine, *s.player);
            if (!s.inward) {
                why = "no spawn away from the plate's edge, or no step showed:\n" + s.engine->output();
                return;
            }
            s.outward = s.inward == e2e::FORWARD ? e2e::BACK : e2e::FORWARD;
        }
    }
    SideBySide(ForgeWithPlayer &a, ForgeWithPlayer &b) : SideBySide(*a.server.engine, *a.player, *b.server.engine, *b.player) {}
    bool ready() const { return side[0].inward && side[1].inward; }

    // The paths of a leg inward of each: sendLegs(in0, in1) sends both legs, with in0
    // and in1 the ways inward.
    template <typename SendLegs>
    std::array<double, 2> Inward1s(SendLegs sendLegs) {
        const std::array<Position, 2> from = Rest();
        uint32_t last[2];
        for (int i = 0; i < 2; i++) first_[i] = side[i].player->sent() + 1;
        sendLegs(Way(side[0].inward), Way(side[1].inward));
        for (int i = 0; i < 2; i++) last[i] = side[i].player->sent();
        const std::array<Position, 2> to = Rest();
        for (int i = 0; i < 2; i++) spanMs[i] = side[i].player->serverSpan(first_[i], last[i]);
        side[1].player->holds(Way(side[1].outward));
        side[0].player->hold(Way(side[0].outward), 1);
        side[1].player->holds(Input{});
        return {to[0].To(from[0]), to[1].To(from[1])};
    }
    // An honest leg of the second player beside whatever the first sends: send(in) sends
    // the first one's leg, with in its way inward.  before(), when given, runs first,
    // with the walker standing: what the first player sends in it is not of the leg.
    template <typename Send>
    std::array<double, 2> BesideAWalker(Send send, const std::function<void()> &before = nullptr) {
        return Inward1s([&](const Input &in, const Input &walk) {
            Player &walker = *side[1].player;
            if (before) before();
            first_[0] = side[0].player->sent() + 1;
            first_[1] = walker.sent() + 1;
            walker.holds(walk);
            const uint32_t walked = walker.walkedMs();
            send(in);
            walkedMs = walker.walkedMs() - walked;
            walker.holds(Input{});
        });
    }
    // Of the last legs: the server's account of the time in which each server ran the
    // leg's commands (see Player::serverSpan), and the time the walker's steps claimed,
    // ms (its commands are honest: what they claim is what it walked).
    std::array<double, 2> spanMs = {NAN, NAN};
    double walkedMs = NAN;

private:
    uint32_t first_[2] = {};  // the number of each leg's first command
    static Input Way(uint32_t buttons) {
        Input in;
        in.buttons = buttons;
        return in;
    }
    // What came before played out and both bodies at rest before they are looked up: the
    // operator's command that asks may run before commands that came with it.
    std::array<Position, 2> Rest() {
        for (side_t &s : side) s.player->holds(Input{});
        side[0].player->hold(Input{}, 0.3);
        return {BodyOfFirstClient(*side[0].engine, *side[0].player, Input{}),
                BodyOfFirstClient(*side[1].engine, *side[1].player, Input{})};
    }
};

// Two forge servers held to 20 frames a second, as the leg tests run them (any share
// of a 50 ms frame's time that a bank paid over the clock would show), one player who
// has joined the game on each.
struct TwoForges {
    ForgeWithPlayer first{{"+set", "base_maxFps", "20"}}, second{{"+set", "base_maxFps", "20"}};
    std::string why;  // what went wrong when not ready
    // False when a server did not come up or its player could not join.
    bool Ready(const std::string &firstName, const std::string &secondName) {
        for (auto [forge, name] : {std::pair{&first, &firstName}, std::pair{&second, &secondName}}) {
            if (!forge->Ready(*name)) {
                why = forge->server.engine->output();
                return false;
            }
        }
        return true;
    }
    // The same, and the two players' legs side by side ready to walk.
    bool ReadyToWalk(const std::string &firstName, const std::string &secondName) {
        if (!Ready(firstName, secondName)) return false;
        legs = std::make_unique<SideBySide>(first, second);
        why = legs->why;
        return legs->ready();
    }
    std::unique_ptr<SideBySide> legs;
};

// Claims of 200 ms, four every 50 ms, for a second: the leg of a client spending time.
void Lie(Player &player, const Input &in) {
    player.claim(200);
    Burst(player, in, 4, 1);
    player.claim(0);
}

// The most ms a leg may move beyond the server's account of the time it ran the leg's
// commands in: the lead commands may run ahead of its clock, and a margin for what the
// walker's steps measure with (its start from a stand and its stop).
constexpr double LEAD_MSEC = 250, AHEAD_MARGIN_MSEC = 75;

// How far the first player's leg moved beyond the server's account of its time, ms: its
// path in the walker's pace (the walker's path over the time its steps claimed) less
// the time its server spent running it.  The paths, the times and that printed; NAN
// when a path is not a number, the walker did not move or a span is missing.
double MsAhead(const SideBySide &legs, const std::array<double, 2> &paths, const std::string &what) {
    const double moved = legs.walkedMs * paths[0] / paths[1], ahead = moved - legs.spanMs[0];
    printf("1 s leg: %s %.2f in %.0f ms of the server's time, walking beside it %.2f in %.0f ms claimed (%.0f ms "
           "of its server's): %.2fx, moved %.0f ms, %.0f ms ahead of the server\n",
           what.c_str(), paths[0], legs.spanMs[0], paths[1], legs.walkedMs, legs.spanMs[1], paths[0] / paths[1], moved,
           ahead);
    return paths[1] > 1.0 ? ahead : NAN;
}

// Commands claim no more than the real time and the lead, and 16 s of honest play earn
// nothing to spend: a leg of claims goes little further than a walker's beside it.
TEST(FairPlay, ClaimedCommandTimeMovesNoFasterThanRealTime) {
    TwoForges forges;
    ASSERT_TRUE(forges.ReadyToWalk("Runner", "Walker")) << forges.why;
    ForgeWithPlayer &forge = forges.first;
    Player &player = *forge.player;

    SideBySide &legs = *forges.legs;
    const double first = MsAhead(legs, legs.BesideAWalker([&](const Input &in) { Lie(player, in); }),
                                 "claiming 200 ms x 4 per 50 ms at first");
    ASSERT_FALSE(std::isnan(first)) << forge.server.engine->output();
    player.hold(Input{}, 16);
    const double later = MsAhead(legs, legs.BesideAWalker([&](const Input &in) { Lie(player, in); }),
                                 "claiming 200 ms x 4 per 50 ms after 16 s");
    ASSERT_FALSE(std::isnan(later)) << forge.server.engine->output();
    EXPECT_LT(first, LEAD_MSEC + AHEAD_MARGIN_MSEC);
    EXPECT_LT(later, LEAD_MSEC + AHEAD_MARGIN_MSEC);
}

// A client that claims less time than passes while its commands keep coming saves
// nothing: a leg of lies right after the saving goes little further than a walker's.
TEST(FairPlay, TimeSavedWhileCommandsKeepComingCannotBeSpent) {
    TwoForges forges;
    ASSERT_TRUE(forges.ReadyToWalk("Saver", "Walker")) << forges.why;
    ForgeWithPlayer &forge = forges.first;
    SideBySide &legs = *forges.legs;
    Player &player = *forge.player;

    // One command every 50 ms, standing, each claiming claimMs; the walker stands beside.
    struct row_t {
        const char *name;
        uint32_t claimMs;
        double seconds;
    } const rows[] = {{"1.2 s of zero-time commands", 1, 1.2}, {"4 s of claims 10% slow", 45, 4}};
    for (const row_t &r : rows) {
        const auto paths = legs.BesideAWalker([&](const Input &in) { Lie(player, in); },
                                              [&] {
                                                  player.claim(r.claimMs);
                                                  Burst(player, Input{}, 1, r.seconds);
                                              });
        const double ahead = MsAhead(legs, paths, std::string("lying after ") + r.name);
        ASSERT_FALSE(std::isnan(ahead)) << forge.server.engine->output();
        EXPECT_LT(ahead, LEAD_MSEC + AHEAD_MARGIN_MSEC) << r.name;
    }
}

// Time saved at the start, as a spectator or with a slow clock in the first seconds of
// play, is not kept for later either: a leg of lies after honest play goes little
// further than a walker's beside it.
TEST(FairPlay, TimeSavedAtTheStartIsNotKeptForLater) {
    struct row_t {
        const char *name;
        bool spectating;
        uint32_t claimMs;
        double seconds;
    } const rows[] = {{"2 s as a spectator with zero-time commands", true, 1, 2},
                      {"the first 4 s of play with claims 10% slow", false, 45, 4}};
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.name);
        Server server("forge", {"+set", "base_maxFps", "20"});  // 50 ms frames, as above
        ForgeWithPlayer walker({"+set", "base_maxFps", "20"});
        ASSERT_TRUE(server.Up()) << server.engine->output();
        ASSERT_TRUE(walker.Ready("Walker")) << walker.server.engine->output();
        Engine &engine = *server.engine;
        Player player(engine, server.port, "Saver");
        ASSERT_TRUE(player.joined() && engine.waitFor("Saver connects to server", 10)) << engine.output();
        player.playBeside(*walker.player);
        auto save = [&] {
            player.claim(r.claimMs);
            Burst(player, Input{}, 1, r.seconds);
            player.claim(0);
        };
        if (r.spectating) save();
        ASSERT_TRUE(Enter(engine, player, "Saver")) << engine.output();
        if (!r.spectating) save();
        SideBySide legs(engine, player, *walker.server.engine, *walker.player);
        ASSERT_TRUE(legs.ready()) << legs.why;
        const auto paths = legs.BesideAWalker([&](const Input &in) { Lie(player, in); });
        const double ahead = MsAhead(legs, paths, std::string("lying after ") + r.name);
        ASSERT_FALSE(std::isnan(ahead)) << engine.output();
        EXPECT_LT(ahead, LEAD_MSEC + AHEAD_MARGIN_MSEC);
    }
}

// Honest clients as they reach the server, in 1 s legs: commands made at 10 to 250 a
// second and stamped with the client's clock when made (or a clock 0.5% fast or slow),
// sent on time, up to 200 ms late, or all at once after a 1 s stall (as a queue on
// the way holds them).  None is cut: each leg goes as far as a walker's beside it.
TEST(FairPlay, HonestClientsAreNotCut) {
    TwoForges forges;
    ASSERT_TRUE(forges.ReadyToWalk("Stepper", "Walker")) << forges.why;
    ForgeWithPlayer &forge = forges.first, &walker = forges.second;
    SideBySide &legs = *forges.legs;
    Player &player = *forge.player;

    // The server keeps 32 commands of a client: a stall at 30 a second fills no more.
    struct row_t {
        const char *name;
        int perSecond, jitterMs;
        bool stall;
        double clockRate = 1;  // the client's clock against the real one
    } const rows[] = {{"10 per second", 10, 0, false},  {"30 per second", 30, 0, false},
                      {"125 per second", 125, 0, false}, {"250 per second", 250, 0, false},
                      {"200 ms jitter", 60, 200, false}, {"a 1 s stall", 30, 0, true},
                      {"a clock 0.5% fast", 60, 0, false, 1.005}, {"a clock 0.5% slow", 60, 0, false, 0.995}};
    for (const row_t &r : rows) {
        // The walker walks the second in which the commands are made.
        auto leg = [&](const Input &in) {
            const auto start = std::chrono::steady_clock::now();
            const auto at = [start](double ms) {
                return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double, std::milli>(ms));
            };
            const uint32_t clock = player.now();
            uint32_t seed = 12345;
            double sendMs = 0;  // in order: none overtakes the one before
            for (int i = 1; i <= r.perSecond; i++) {
                const double made = 1000.0 * i / r.perSecond;
                seed = seed * 1103515245u + 12345u;
                const double late = r.jitterMs ? (seed >> 8) % static_cast<uint32_t>(r.jitterMs + 1) : 0;
                sendMs = std::max(sendMs, r.stall ? 1000.0 : made + late);
                if (sendMs >= 1000) {
                    player.waitUntil(at(1000));
                    walker.player->holds(Input{});
                }
                player.waitUntil(at(sendMs));
                player.commandAt(in, clock + static_cast<uint32_t>(made * r.clockRate), 0);
            }
        };
        const auto paths = legs.BesideAWalker(leg);
        ASSERT_FALSE(std::isnan(MsAhead(legs, paths, r.name))) << forge.server.engine->output();
        EXPECT_GT(paths[0], 0.85 * paths[1]) << r.name;
    }
}

// The shots of a weapon that the server's texts to a player from the first'th on tell,
// in the statistics line that advanced_stats sends ("Railgun 0.0% 0/3 ..."): the newest
// such line's, -1 when none came.
int ShotsTold(const Player &player, const std::string &weapon, size_t first) {
    int told = -1;
    for (size_t t = first; t < player.texts().size(); t++) {
        const std::string line = e2e::Plain(player.texts()[t]);
        const size_t at = line.find(weapon);
        int hits, shots;
        if (at != std::string::npos && sscanf(line.c_str() + line.find('%', at) + 1, " %d/%d", &hits, &shots) == 2)
            told = shots;
    }
    return told;
}

// The shots of a weapon, as the player asks for its statistics.
int Shots(Player &player, const std::string &weapon) {
    const size_t before = player.texts().size();
    Input ask;
    ask.weapon = e2e::RAILGUN;
    ask.text = "advanced_stats";
    player.command(ask);
    for (int i = 0; i < 50; i++) {
        if (const int shots = ShotsTold(player, weapon, before); shots >= 0) return shots;
        Input idle;
        idle.weapon = e2e::RAILGUN;
        player.command(idle);
    }
    return -1;
}

TEST(FairPlay, RailgunFiresNoMoreShotsThanItsRefireTimeAllows) {
    ForgeWithPlayer forge({"+set", "base_maxFps", "20"});  // 50 ms frames, as above
    ASSERT_TRUE(forge.Ready("Gunner")) << forge.server.engine->output();
    Engine &engine = *forge.server.engine;
    Player &player = *forge.player;
    Input in;
    in.weapon = e2e::RAILGUN;
    in.angles = {0, 20, 0};
    player.hold(in, 1.5);  // the switch to the railgun
    ASSERT_EQ(Shots(player, "Railgun"), 0) << engine.output();

    // Eight commands every 50 ms, each claiming 200 ms, the trigger held for 2 s from
    // the first of them: the shots, and how many the refire time allows.
    auto claimingFire = [&] {
        const int before = Shots(player, "Railgun");
        player.claim(200);
        in.buttons = e2e::FIRE;
        const uint32_t first = player.sent() + 1;
        Burst(player, in, 8, 2);
        const uint32_t last = player.sent();
        player.claim(0);
        in.buttons = 0;
        player.hold(in, 0.3);
        // A shot at once, then one per 1,400 ms of the server's time in which it ran the
        // claims and the 250 ms that commands may run ahead of it.
        const double ms = player.serverSpan(first, last);
        printf("railgun claims ran in %.0f ms of the server's time\n", ms);
        return std::pair{Shots(player, "Railgun") - before, std::isnan(ms) ? -1 : 1 + static_cast<int>((ms + 250) / 1400)};
    };
    const auto [first, firstAllowed] = claimingFire();
    // 16 s of honest play earn nothing to spend.
    player.hold(in, 16);
    const auto [later, laterAllowed] = claimingFire();
    printf("railgun shots: %d at first, %d allowed; %d after 16 s, %d allowed\n", first, firstAllowed, later,
           laterAllowed);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, firstAllowed);
    EXPECT_GE(later, 1);
    EXPECT_LE(later, laterAllowed);

    // 1.2 s of zero-time commands save nothing: 0.4 s of claims of 200 ms, four every
    // 50 ms, fire once, as an honest trigger finger would.
    in.buttons = 0;
    player.hold(in, 2);  // the railgun ready again
    const int before = Shots(player, "Railgun");
    player.claim(1);
    Burst(player, in, 1, 1.2);
    player.claim(200);
    in.buttons = e2e::FIRE;
    Burst(player, in, 4, 0.4);
    player.claim(0);
    in.buttons = 0;
    player.hold(in, 0.3);
    const int saved = Shots(player, "Railgun") - before;
    printf("railgun shots within 0.4 s after 1.2 s of zero-time commands: %d\n", saved);
    EXPECT_EQ(saved, 1);
}

// What a client sends every 50 ms in a phase: nothing (it holds its commands back), one
// command standing that claims 1 ms, or four that claim 200 ms each.
enum class Sends { Nothing, ZeroTime, Claims };
struct Phase {
    double seconds;
    Sends sends[2];  // the first player's and the second's
};

// Plays the phases for two players at once from one loop, the claims with the inputs
// given (a text in them goes with the first command of each 50 ms, the zero-time
// commands stand with the same weapon and no text), then both play honestly again, each
// beside the other.  A client that holds its commands back keeps its clock where it
// stood: what it sends next claims only what it says.  step, when given, runs after
// every 50 ms with the phase's number and the ms since the phase began.
void Play(Player &p0, Player &p1, const Input &in0, const Input &in1, const std::vector<Phase> &phases,
          const std::function<void(size_t, double)> &step = nullptr) {
    Player *const players[2] = {&p0, &p1};
    const Input *const in[2] = {&in0, &in1};
    for (Player *p : players) p->playAlone();
    uint32_t claiming[2] = {0, 0};
    size_t number = 0;
    for (const Phase &phase : phases) {
        for (int i = 0; i < 2; i++) {
            const uint32_t claim = phase.sends[i] == Sends::Claims ? 200 : 1;
            if (claim != claiming[i]) players[i]->claim(claiming[i] = claim);
        }
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(phase.seconds));
        for (auto next = start; next < end;) {
            next += std::chrono::milliseconds(50);
            for (int i = 0; i < 2; i++) {
                Input c = *in[i];
                if (phase.sends[i] == Sends::ZeroTime) {
                    c.buttons = 0;
                    c.text.clear();
                    players[i]->command(c, 0);
                } else if (phase.sends[i] == Sends::Claims) {
                    for (int n = 0; n < 4; n++, c.text.clear()) players[i]->command(c, 0);
                }
            }
            if (step)
                step(number, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            p0.waitUntil(next);
        }
        number++;
    }
    for (Player *p : players) p->claim(0);
    p0.playBeside(p1);
    p1.playBeside(p0);
}

// A chain of stalls: commands held back 300 ms, zero-time commands for 200 ms (within
// the first stall's window), held back 300 ms again, then claims of 200 ms four times
// every 50 ms for claimSeconds; beside it, the same after one stall: zero-time commands
// all along before the same last stall.
std::vector<Phase> ChainBesideOneStall(double claimSeconds) {
    return {{0.3, {Sends::Nothing, Sends::ZeroTime}},
            {0.2, {Sends::ZeroTime, Sends::ZeroTime}},
            {0.3, {Sends::Nothing, Sends::Nothing}},
            {claimSeconds, {Sends::Claims, Sends::Claims}}};
}

// Stalls with zero-time commands between them add up to no more than one stall: over
// the second of claims after the chain, its player goes no further than the one beside
// it who stalled once.
TEST(FairPlay, AChainOfStallsMovesNoFurtherThanOneStall) {
    TwoForges forges;
    ASSERT_TRUE(forges.ReadyToWalk("Chainer", "Staller")) << forges.why;
    ForgeWithPlayer &chain = forges.first, &single = forges.second;
    SideBySide &legs = *forges.legs;

    const auto honest = legs.Inward1s([&](const Input &in0, const Input &in1) {
        single.player->holds(in1);
        chain.player->hold(in0, 1);
        single.player->holds(Input{});
    });
    const auto paths = legs.Inward1s([&](const Input &in0, const Input &in1) {
        Play(*chain.player, *single.player, in0, in1, ChainBesideOneStall(1));
    });
    printf("path in a 1 s leg: honest %.2f and %.2f; claiming after a chain of stalls %.2f (%.2fx), after one %.2f "
           "(%.2fx)\n",
           honest[0], honest[1], paths[0], paths[0] / honest[0], paths[1], paths[1] / honest[1]);
    ASSERT_TRUE(honest[0] > 1.0 && honest[1] > 1.0 && !std::isnan(paths[0]) && paths[1] > 1.0)
        << chain.server.engine->output();
    EXPECT_LT(paths[0], 1.1 * paths[1]) << "no more than one stall gives";
}

// The railgun's second shot after a chain of stalls comes no sooner than after one
// stall: both fire once and stand while its refire time runs (it runs only with the
// time their commands move), then play the chain and the single stall above side by
// side with the trigger held through the claims; the statistics asked every 50 ms tell
// when each shot came.
TEST(FairPlay, AChainOfStallsFiresTheRailgunNoSoonerThanOneStall) {
    TwoForges forges;
    ASSERT_TRUE(forges.Ready("Chainer", "Staller")) << forges.why;
    ForgeWithPlayer &chain = forges.first, &single = forges.second;
    Player *const players[2] = {chain.player.get(), single.player.get()};
    Input in;
    in.weapon = e2e::RAILGUN;
    in.angles = {0, 20, 0};
    for (Player *p : players) p->holds(in);  // what each sends while the other is busy
    players[0]->playBeside(*players[1]);
    players[1]->playBeside(*players[0]);
    players[0]->hold(in, 1.5);  // the switch to the railgun
    size_t seen[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(Shots(*players[i], "Railgun"), 0) << (i ? single : chain).server.engine->output();
        seen[i] = players[i]->texts().size();
    }

    // The first shot of each, at the same moment, and told to both before the chain.
    Input fire = in, ask = in;
    fire.buttons = e2e::FIRE;
    ask.text = "advanced_stats";
    for (Player *p : players) p->command(fire, 0);
    bool fired[2] = {false, false};
    for (const e2e::Deadline deadline(10); !deadline.passed() && !(fired[0] && fired[1]);) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        for (int i = 0; i < 2; i++) {
            players[i]->command(ask, 0);
            fired[i] = fired[i] || ShotsTold(*players[i], "Railgun", seen[i]) == 1;
        }
        players[0]->waitUntil(next);
    }
    ASSERT_TRUE(fired[0] && fired[1]) << "each fired once";
    for (int i = 0; i < 2; i++) seen[i] = players[i]->texts().size();

    fire.text = "advanced_stats";
    double second[2] = {NAN, NAN};  // ms into the claims when the second shot was told
    Play(*players[0], *players[1], fire, fire, ChainBesideOneStall(1.5), [&](size_t phase, double ms) {
        for (int i = 0; i < 2; i++) {
            if (phase == 3 && std::isnan(second[i]) && ShotsTold(*players[i], "Railgun", seen[i]) >= 2) second[i] = ms;
            seen[i] = players[i]->texts().size();
        }
    });
    printf("the railgun's second shot, ms into the claims: %.0f after a chain of stalls, %.0f after one\n", second[0],
           second[1]);
    ASSERT_FALSE(std::isnan(second[0]) || std::isnan(second[1])) << "both fired twice";
    // Each shot is told within the 50 ms after it.
    EXPECT_GT(second[0], second[1] - 150) << "no sooner than after one stall";
}

// The ping shown of a player is what the server measured: echoes of stamps the server
// never sent, that make a ping of up to 2^31 - 1, reach neither the client list nor
// the scoreboard (which shows the same number).  Nor does a player who owes its echoes,
// whether it echoes only such guesses or nothing at all, show a ping of 0: it shows at
// least the age of the oldest request it owes.
TEST(FairPlay, AnEchoedPingTheServerNeverSentIsNotShown) {
    ForgeWithPlayer forge;
    ASSERT_TRUE(forge.Ready("Pinger")) << forge.server.engine->output();
    Engine &engine = *forge.server.engine;
    Player &player = *forge.player;
    Player mute(engine, forge.server.port, "Mute");
    ASSERT_TRUE(mute.joined() && engine.waitFor("Mute connects to server", 10)) << engine.output();
    // The engine clock starts at 65,535 ms: a stamp 2^31 - 1 ms before it reads
    // (whatever it reads within ten minutes of its start, a second apart) gives the
    // age 2^31 - 1 less the time to that second.
    for (uint32_t second = 0; second < 600; second += 100) {
        std::vector<uint32_t> stamps;
        for (uint32_t s = second; s < second + 100; s++) stamps.push_back(65535u + 0x80000001u + 1000u * s);
        player.echoPings(stamps);
        player.hold(Input{}, 0.05);
        mute.hold(Input{}, 0.05);
    }
    const size_t asked = engine.output().size();
    engine.send("sg_clientList\n");
    ASSERT_TRUE(engine.waitFor("clients connected to server", 10)) << engine.output();
    const std::string list = e2e::Plain(engine.output().substr(asked));
    for (const char *name : {"Pinger", "Mute"}) {
        const size_t at = list.find(" p:", list.find(name));
        ASSERT_NE(at, std::string::npos) << name << "\n" << list;
        const long ping = atol(list.c_str() + at + 3);
        printf("ping shown of %s, who echoes %s: %ld\n", name, *name == 'P' ? "only guesses" : "nothing", ping);
        EXPECT_GT(ping, 0) << name << "\n" << list;
        EXPECT_LT(ping, 10000) << name << "\n" << list;
    }
}

TEST(FairPlay, ForgedDatagramInAPlayersNameLeavesItConnected) {
    ForgeWithPlayer forge;
    ASSERT_TRUE(forge.Ready("Target")) << forge.server.engine->output();
    Engine &engine = *forge.server.engine;
    Player &player = *forge.player;

    // From the player's address, another port, with its qport, a sequence far
    // ahead and a challenge that is not its own.
    std::string payload;
    e2e::PutLong(payload, e2e::CLIENT_MAGIC);
    e2e::PutLong(payload, 12345);
    payload.push_back(2);  // a keep-alive
    e2e::Peer forger;
    forger.send(forge.server.port, e2e::Datagram(0x1E, 0x04, 0x7FFFFF00, static_cast<int32_t>(8 * payload.size()), payload));

    player.hold(Input{}, 15);
    const int before = player.snapshots();
    player.hold(Input{}, 5);
    EXPECT_GT(player.snapshots(), before + 10) << "snapshots still come 15 to 20 s after the forgery";
    EXPECT_EQ(engine.output().find("Timeout"), std::string::npos) << engine.output();
}

TEST(FairPlay, ChatLineArrivesWithoutControlBytes) {
    ForgeWithPlayer forge;
    ASSERT_TRUE(forge.Ready("Talker")) << forge.server.engine->output();
    Engine &engine = *forge.server.engine;
    Player &player = *forge.player;

    Input in;
    // 7-bit controls, then the 8-bit escape (0x9B, as ESC [) and next line (0x85).
    in.text = "say \"hi\nSERVER: forged\x1b[2J\x07\x9b" "2J\x85!\"";
    player.command(in);
    in.text.clear();
    ASSERT_TRUE(engine.waitFor("Talker: hi", 5)) << engine.output();
    player.hold(in, 0.5);

    std::string said;
    for (const std::string &t : player.texts())
        if (t.find("Talker") != std::string::npos && t.find("forged") != std::string::npos) said = t;
    EXPECT_NE(e2e::Plain(said).find("Talker: hiSERVER: forged[2J2J!"), std::string::npos) << said;
    auto control = [](const char c) {
        const unsigned char b = static_cast<unsigned char>(c);
        return b < 32 || b == 127 || (b >= 0x80 && b <= 0x9F);
    };
    for (const std::string &t : player.texts())
        for (const char c : t) EXPECT_FALSE(control(c)) << t;
    // At the server's terminal: none of the line's escapes, 7-bit or 8-bit.
    for (const char c : {'\x1b', '\x9b', '\x85'}) EXPECT_EQ(engine.output().find(c), std::string::npos) << engine.output();
    for (const std::string &line : e2e::Lines(engine.output())) {
        if (line.find("SERVER: forged") != std::string::npos) {
            EXPECT_NE(line.find("Talker: hi"), std::string::npos) << line;
        }
    }
}

TEST(FairPlay, FloodOfJoinsAndChatIsCutAfterTheBurst) {
    ForgeWithPlayer forge;
    ASSERT_TRUE(forge.Ready("Flooder")) << forge.server.engine->output();
    Engine &engine = *forge.server.engine;
    Player &player = *forge.player;
    player.hold(Input{}, 5);  // a quiet while: the whole burst is there

    const size_t from = engine.output().size();
    const uint32_t first = player.sent() + 1;
    for (int i = 0; i < 40; i++) {
        Input in;
        if (i % 2) in.buttons = i % 4 == 1 ? e2e::JOIN_RED : e2e::JOIN_BLUE;
        else in.text = "say \"flood " + std::to_string(i) + "\"";
        player.command(in, 5);
    }
    const uint32_t last = player.sent();
    player.hold(Input{}, 0.5);
    ReadFor(engine, 1);
    // The server's own account of the time in which it ran the flood: what its allowance grew by.
    const double seconds = player.serverSpan(first, last) / 1000;
    ASSERT_FALSE(std::isnan(seconds)) << "snapshots came around the flood";

    // Every line the others read of the flooder names it.
    int lines = 0;
    for (const std::string &line : e2e::Lines(engine.output().substr(from))) lines += line.find("Flooder") != std::string::npos;
    const int allowed = 5 + static_cast<int>(std::ceil(seconds + 0.5)) + 1;  // a join in play costs two lines
    printf("%d lines broadcast in %.2f s, %d allowed\n", lines, seconds, allowed);
    EXPECT_GE(lines, 5) << engine.output().substr(from);
    EXPECT_LE(lines, allowed);
    bool told = false;
    for (const std::string &t : player.texts()) told |= t.find("Too many messages") != std::string::npos;
    EXPECT_TRUE(told) << "the flooder hears why";
}

// The answer a connect from peer gets: the next "disconnect" text, "" when none came within 10 s.
std::string Refusal(e2e::Peer &peer) {
    for (const e2e::Deadline deadline(10); !deadline.passed();) {
        const std::string text = peer.receiveText();
        if (text.rfind("disconnect ", 0) == 0) return text;
    }
    return "";
}

TEST(FairPlay, OneAddressHoldsNoMoreSlotsThanItsLimit) {
    Server server("forge", {"+set", "sv_maxPlayers", "16"});
    ASSERT_TRUE(server.Up()) << server.engine->output();
    Engine &engine = *server.engine;
    std::vector<std::unique_ptr<Player>> players;
    auto join = [&](const std::string &name, const char *ip) {
        players.push_back(std::make_unique<Player>(engine, server.port, name, ip));
        return players.back()->joined() && engine.waitFor(name + " connects to server", 10);
    };
    // The default limit is 3: the third player from one address is in.
    for (const char *name : {"Twin1", "Twin2", "Twin3"}) ASSERT_TRUE(join(name, "127.0.0.2")) << engine.output();

    // The fourth is told why it is refused.
    e2e::Peer fourth("127.0.0.2");
    const std::optional<int32_t> challenge = e2e::Join(fourth, server.port, "Twin4");
    ASSERT_TRUE(challenge.has_value());
    EXPECT_EQ(Refusal(fourth), "disconnect " + std::to_string(*challenge) + " \"Too many players from your address\"");
    EXPECT_TRUE(engine.waitFor("Twin4 (127.0.0.2:", 5)) << engine.output();

    // Another address still joins, and so do four players on the loop-back itself.
    ASSERT_TRUE(join("Stranger", "127.0.0.3")) << engine.output();
    for (const char *name : {"Host1", "Host2", "Host3", "Host4"}) ASSERT_TRUE(join(name, "127.0.0.1")) << engine.output();

    // With the limit at 0 nobody is held back.
    engine.send("sv_maxPlayersPerIp 0\n");
    ReadFor(engine, 0.5);
    e2e::Join(fourth, server.port, "Twin4");
    EXPECT_TRUE(engine.waitFor("Twin4 connects to server", 10)) << engine.output();
    EXPECT_EQ(engine.output().find("Twin4 left"), std::string::npos);
}

TEST(FairPlay, APlayerWhoseConnectionBrokePlaysAgainAtOnce) {
    ForgeWithPlayer forge;
    ASSERT_TRUE(forge.Ready("Faller")) << forge.server.engine->output();
    Engine &engine = *forge.server.engine;
    Player &player = *forge.player;
    // Seconds of play: the old connection's sequence runs far ahead of what a new one
    // reaches in the time it is given, and so do its commands, whose numbers the
    // server ran tell the two connections apart.
    // Held until the server has run 200 of them: about 6 s on an idle machine, longer
    // when the player's own loop is slowed.
    for (const e2e::Deadline deadline(60); !deadline.passed() && player.executed() < 200;) player.hold(Input{}, 0.5);
    ASSERT_GE(player.executed(), 200) << engine.output();

    // The client starts over from the same address, port and qport, without a word
    // to the server about the connection it lost.
    const auto start = std::chrono::steady_clock::now();
    player.restart("Riser");
    ASSERT_TRUE(player.joined());
    auto runsNewCommands = [&] { return player.executed() > 0 && static_cast<uint32_t>(player.executed()) <= player.sent(); };
    for (const e2e::Deadline deadline(2); !deadline.passed() && !runsNewCommands();) player.command(Input{});
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("the new connection's commands ran after %.0f ms\n", ms);
    EXPECT_TRUE(runsNewCommands()) << "last command run " << player.executed() << ", sent " << player.sent();
    EXPECT_TRUE(engine.waitFor("Riser connects to server", 5)) << engine.output();
    EXPECT_NE(engine.output().find("Faller left server"), std::string::npos) << "the old client leaves the game";
}

// A player who connects and leaves over and over from one address, a new port each
// time: the others read no more of its comings and goings than the text bound (a
// burst of 5, then one a second) lets through.
TEST(FairPlay, ConnectLeaveLoopGivesOthersNoMoreNoticesThanTheTextBound) {
    ForgeWithPlayer forge;
    ASSERT_TRUE(forge.Ready("Watcher")) << forge.server.engine->output();
    Engine &engine = *forge.server.engine;
    Player &watcher = *forge.player;

    constexpr uint8_t CL_DISCONNECT = 5;
    int loops = 0;
    const uint32_t first = watcher.sent() + 1;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        e2e::Peer peer;
        const std::optional<int32_t> challenge = e2e::Join(peer, forge.server.port, "Looper");
        watcher.command(Input{}, 5);
        if (!challenge) continue;
        std::string payload;
        e2e::PutLong(payload, e2e::CLIENT_MAGIC);
        e2e::PutLong(payload, *challenge);
        payload.push_back(static_cast<char>(CL_DISCONNECT));
        peer.send(forge.server.port, e2e::Datagram(0x1E, 0x04, 1, static_cast<int32_t>(8 * payload.size()), payload));
        watcher.command(Input{}, 5);
        ReadFor(engine, 0.005);  // the engine's output is read on: a full pipe would stall it
        loops++;
    }
    const uint32_t last = watcher.sent();
    watcher.hold(Input{}, 0.5);
    ReadFor(engine, 0.5);
    // The server's own account of the time the loop took, whose frames let notices through.
    const double seconds = watcher.serverSpan(first, last) / 1000;
    ASSERT_FALSE(std::isnan(seconds)) << "snapshots came around the loop";

    int notices = 0;
    for (const std::string &t : watcher.texts())
        notices += t.find("Looper") != std::string::npos &&
                   (t.find("connects to server") != std::string::npos || t.find("left server") != std::string::npos);
    int shown = 0;
    for (const std::string &line : e2e::Lines(e2e::Plain(engine.output())))
        shown += line.find("Looper connects to server") != std::string::npos ||
                 line.find("Looper left server") != std::string::npos;
    const int allowed = 5 + static_cast<int>(std::ceil(seconds + 0.5));
    printf("%d connections and leaves in %.2f s: %d notices to the other player, %d allowed, %d on the console\n", loops,
           seconds, notices, allowed, shown);
    // The bound on requests from one address lets it connect about twice a second: with
    // the leaves, more than the notices' bound.
    ASSERT_GT(shown, allowed) << "the loop comes and goes more often than the bound lets notices through";
    EXPECT_GE(notices, 5);
    EXPECT_LE(notices, allowed);
}

TEST(FairPlay, HugeEmptyServerRestartTimeNeverRestartsTheMap) {
    Server server("planet", {"+set", "sg_autoRestartCR", "40000"});
    ASSERT_TRUE(server.Up()) << server.engine->output();
    Engine &engine = *server.engine;
    engine.send("spawnBot\nspawnBot Zed\n");
    ASSERT_TRUE(engine.waitFor("Zed connects to server", 10)) << engine.output();
    ReadFor(engine, 3);
    EXPECT_EQ(engine.output().find("Restarting empty server"), std::string::npos) << engine.output();
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0);
}

TEST(FairPlay, TimeLimitSetBeforeTheServerRunsIsClamped) {
    Server server("arena", {"+set", "sg_timeLimit", "5000"});
    ASSERT_TRUE(server.Up()) << server.engine->output();
    Engine &engine = *server.engine;
    const size_t asked = engine.output().size();
    engine.send("sg_timeLimit\n");
    ASSERT_TRUE(engine.waitFor("default is", 10)) << engine.output();
    EXPECT_NE(engine.output().find("sg_timeLimit = \"999\"", asked), std::string::npos) << engine.output().substr(asked);
    engine.send("quit\n");
    EXPECT_EQ(engine.finish(), 0);
}

}  // namespace
