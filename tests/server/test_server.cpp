// The server's state, slots, handshake and the reading of client packages, driven
// through the same entry points the frame and the module use.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files.h"
#include "base/gate.h"
#include "base/module.h"
#include "base/net.h"
#include "base/remote.h"
#include "base/sys.h"
#include "common/com_hash.h"
#include "common/common.h"
#include "server/server.h"
#include "tests/base/scratch_dir.h"
#include "tests/base/small_disk.h"
#include "tests/support/capture.h"
#include "tests/support/held_clock.h"
#include "tests/support/udp_peer.h"
#include "tests/world/world_build.h"

// Runs once at the next fsync of the program: for a save, its new file is on its way to the
// disk, after the engine read bans.txt and before it renames the new file over it.
static std::function<void()> duringSave;
extern "C" int fsync(int fd) {
    if (duringSave) {
        const std::function<void()> now = std::move(duringSave);
        duringSave = nullptr;
        now();
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

// Runs once at the next sleep of the program: a read that waits for bans.txt to settle
// sleeps between its reads.
static std::function<void()> duringSleep;
extern "C" int usleep(useconds_t usec) {
    if (duringSleep) {
        const std::function<void()> now = std::move(duringSleep);
        duringSleep = nullptr;
        now();
    }
    const timespec t{static_cast<time_t>(usec / 1000000), static_cast<long>(usec % 1000000) * 1000};
    return nanosleep(&t, nullptr);
}

namespace {

using hm_test::captured;
using hm_test::HeldClock;
using hm_test::HeldGameTime;
using hm_test::Printed;
using hm_test::Reported;

int32_t Now() { return static_cast<int32_t>(Base_Time()); }

// The peer a remote player would be, with its address as the server sees it.
struct Peer : hm_test::UdpPeer {
    netadr_t address{NA_IP, {127, 0, 0, 1}, port(), 0};
};

struct Server : testing::Test {
    static void SetUpTestSuite() {
        hm_test::StartCapture();
        Cmd_Startup();
        NET_Imp();
        SV_Imp(1);
        Cmd_SetCVar(Cmd_GetCVar("net_port"), "0", 1);
        NET_Init();
    }
    void SetUp() override {
        qbase.serverRunning = 0;
        qbase.clientRunning = 0;
        Cmd_SetCVar(&sv_name, "Mere", 1);
        Cmd_SetCVar(&sv_password, "", 1);
        Cmd_SetCVar(&sv_privatePassword, "", 1);
        Cmd_SetCVar(&sv_maxPlayers, "8", 1);
        Cmd_SetCVar(&sv_maxPlayersPerIp, "3", 1);
        Cmd_SetCVar(&sv_pure, "0", 1);
        Cmd_SetCVar(&sv_lanServer, "1", 1);
        SV_Imp(0);
        FS_StartUp(nullptr);  // bans.txt lives in the test's own directory
        SV_StartServer("worlds/ring.vo2");
        SV_UploadClientStateReference(records, sizeof records[0]);
        package = std::make_unique<netPackage_t>();
        NET_GateLinesClear();  // no test's lines count against another's
        captured = {};
    }
    void TearDown() override {
        SV_ShutdownServer(0);
        dir.Leave();
        FS_StartUp(nullptr);  // no later test may find the file system in a removed directory
    }

    // A server started anew on a bans.txt of text, with no bans saved beside it.
    void StartWithBans(const std::string &text) {
        SV_ShutdownServer(0);
        std::filesystem::remove(dir / "bans.new.txt");
        dir.Write("bans.txt", text);
        SV_StartServer("worlds/ring.vo2");
    }
    // A server started anew with no ban file at all, for the tests after this one.
    void ForgetBanFiles() {
        SV_ShutdownServer(0);
        std::filesystem::remove(dir / "bans.txt");
        std::filesystem::remove(dir / "bans.new.txt");
        SV_StartServer("worlds/ring.vo2");
    }
    // A server started anew where bans.txt is a directory, which no read takes: the bans
    // typed go beside it.  beside is bans.new.txt's text, or null for none.
    void StartBesideAnUnreadableBanFile(const char *beside = nullptr) {
        SV_ShutdownServer(0);
        std::filesystem::remove_all(dir / "bans.txt");
        std::filesystem::remove(dir / "bans.new.txt");
        std::filesystem::create_directory(dir / "bans.txt");
        if (beside) dir.Write("bans.new.txt", beside);
        SV_StartServer("worlds/ring.vo2");
    }
    // The operator puts a file of text where the directory stood.
    void MendBanFile(const std::string &text) {
        std::filesystem::remove_all(dir / "bans.txt");
        dir.Write("bans.txt", text);
    }
    // The words bans.new.txt holds: what follows its record of the bans.txt it was saved
    // beside ("" when there is no such file).
    std::string BesideWords() const {
        const std::string text = dir.Read("bans.new.txt");
        if (text.empty()) return text;
        if (text.rfind("// saved beside bans.txt (", 0) != 0) return "no record: " + text;
        return text.substr(text.find('\n') + 1);
    }
    // Offers one out-of-band text as the frame does.
    void Text(const std::string &text, const netadr_t &from) {
        package->address = from;
        Msg_WriteBegin(&package->msg);
        Msg_WriteBytes(text.c_str(), static_cast<int>(text.size()) + 1);
        Msg_ReadBegin(&package->msg);
        Msg_ReadTokenize();
        SV_HandlePackage(package.get());
    }
    // Starts a client package of slot's challenge; records follow with Msg_Write*.
    void Begin(int32_t challenge = 4242) {
        Msg_WriteBegin(&package->msg);
        Msg_WriteLong(CLSV_MAGIC);
        Msg_WriteLong(challenge);
    }
    void Deliver(const netadr_t &from) {
        package->address = from;
        Msg_ReadBegin(&package->msg);
        Msg_ReadTokenize();
        SV_HandlePackage(package.get());
    }
    // A keep-alive in a package of the given pipe sequence, as a playing client sends.
    void KeepAlive(int32_t challenge, const netadr_t &from, int32_t sequence) {
        Begin(challenge);
        Msg_WriteByte(CLP_KEEPALIVE);
        package->sequence = sequence;
        Deliver(from);
    }
    // The challenge the server hands peer, whose address is address.
    int32_t Challenge(hm_test::UdpPeer &peer, const netadr_t &address) {
        Text("get_challenge", address);
        return atoi(peer.ReceiveText().c_str() + 10);
    }
    // Whether a connect from peer with challenge, at game time at, finds it known: a
    // known challenge is refused here for its game version, with an answer; an unknown
    // one gets none.
    bool Known(HeldGameTime &time, Peer &peer, int32_t challenge, uint32_t at) {
        time.At(at, [&] {
            Text("connect 109 none \"Ada\" -1 " + std::to_string(challenge) + " 0 110", peer.address);
            return 0;
        });
        bool refused = false;
        for (std::string text; !(text = peer.ReceiveText(100)).empty();)
            refused = refused || text == "disconnect " + std::to_string(challenge) + " \"Bad game version\"";
        return refused;
    }
    // Occupies slot for a peer at address with challenge 4242.
    svClient_t *Occupy(int slot, const netadr_t &address) {
        SV_AddClient(slot, &address, -1, 4242);
        return &sv_clients[slot];
    }

    ScratchDir dir{true};
    uint8_t records[SV_MAX_CLIENTS][920] = {};
    std::unique_ptr<netPackage_t> package;
    const netadr_t player{NA_IP, {127, 0, 0, 9}, 30001, 77};
};

// ---- state, start and shutdown ----

TEST_F(Server, VariablesAreForcedIntoTheirRanges) {
    struct {
        cmdVar_t *var;
        const char *set, *reads;
    } const cases[] = {
        {&sv_maxPlayers, "20", "16"}, {&sv_maxPlayers, "-3", "0"}, {&sv_maxPlayers, "12", "12"},
        {&sv_minRate, "100", "2500"}, {&sv_maxRate, "2000", "2500"}, {&sv_maxSnaps, "2", "5"},
    };
    for (const auto &c : cases) {
        Cmd_SetCVar(c.var, c.set, 0);
        EXPECT_STREQ(c.var->string, c.reads) << c.var->name << " " << c.set;
    }
}

// A password the server cannot take is refused where it is set: the one in force
// stays, in the server and in the variable, through the next start as well.
TEST_F(Server, NamesAndPasswordsOnlyReachTheStateWhenValid) {
    Cmd_SetCVar(&sv_password, "open sesame", 1);
    Cmd_SetCVar(&sv_privatePassword, "vip", 1);
    EXPECT_STREQ(svs.password, "open sesame");
    Cmd_SetCVar(&sv_password, "semi;colon", 1);
    Cmd_SetCVar(&sv_privatePassword, "semi;colon", 1);
    EXPECT_TRUE(Printed("sv_password refused: the password in force stays"));
    EXPECT_TRUE(Printed("sv_privatePassword \"semi;colon\" refused: it stays \"vip\""));
    EXPECT_FALSE(Printed("semi;colon\" refused: it stays \"open sesame\"")) << "a secret is never shown";
    for (const bool restarted : {false, true}) {
        if (restarted) SV_StartServer("worlds/next.vo2");
        EXPECT_STREQ(svs.password, "open sesame") << restarted;
        EXPECT_STREQ(sv_password.string, "open sesame") << restarted;
        EXPECT_STREQ(svs.privatePassword, "vip") << restarted;
        EXPECT_STREQ(sv_privatePassword.string, "vip") << restarted;
        EXPECT_EQ(svs.passwordLocked, 0) << restarted;
    }

    // The name likewise: the reason, a line, and the variable (saved in config.cfg) back
    // to the name in force, through the next start as well.
    const struct {
        const char *name, *reason;
    } names[] = {
        {"a name that is far too long for the list", "name must can max be 23 cars"},
        {"semi;colon", "Character ';' is not allowed in name"},
        {"", "name must be at lest 1 char"},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        captured = {};
        Cmd_SetCVar(&sv_name, n.name, 1);
        EXPECT_TRUE(Printed(n.reason));
        EXPECT_TRUE(Printed("sv_name \"" + std::string(n.name) + "\" refused: it stays \"Mere\""));
        EXPECT_STREQ(sv_name.string, "Mere");
        SV_StartServer("worlds/ring.vo2");
        EXPECT_STREQ(svs.name, "Mere");
        EXPECT_STREQ(sv_name.string, "Mere");
    }
    // With no name in force yet (a fresh engine), a refused one gives the fallback name.
    SV_ShutdownServer(0);
    SV_Imp(0);
    Cmd_SetCVar(&sv_name, "semi;colon", 1);
    EXPECT_TRUE(Printed("sv_name \"semi;colon\" refused: it is \"" + std::string(SV_FALLBACK_NAME) + "\""));
    EXPECT_STREQ(sv_name.string, SV_FALLBACK_NAME);
    SV_StartServer("worlds/ring.vo2");
    EXPECT_STREQ(svs.name, SV_FALLBACK_NAME);
}

// A refused sv_password where none was in force (given on the command line before the
// first start, or on a server without one) locks the server rather than leaving it open,
// at this start and the next: only the private password (and the loop-back) gets in,
// until a valid sv_password is set; sv_password "" opens it as the operator's own word.
TEST_F(Server, ARefusedPasswordWithNoneInForceLocksTheServer) {
    SV_ShutdownServer(0);
    Cmd_SetCVar(&sv_password, "a;b", 0);
    Cmd_SetCVar(&sv_privatePassword, "vip", 0);
    SV_StartServer("worlds/ring.vo2");
    SV_StartServer("worlds/next.vo2");
    EXPECT_TRUE(Printed("sv_password refused, and no password is in force: the server is locked"));
    Peer peer;
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    const std::string empty = Com_MD52String(Com_GetMD5(nullptr, "", 0));
    const std::string vip = Com_MD52String(Com_GetMD5(nullptr, "vip", 3));
    const struct {
        const char *set;     // sv_password before the connect, nullptr: as it is
        std::string digest;  // what the client sends
        const char *answer;  // the refusal, "" when admitted
    } cases[] = {
        {nullptr, "none", "Server locked: its password was refused"},
        {nullptr, empty, "Server locked: its password was refused"},
        {nullptr, vip, ""},
        {"good", empty, "Bad password"},
        {"", empty, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.set ? c.set : "(as it is)") + " " + c.digest);
        if (c.set) Cmd_SetCVar(&sv_password, c.set, 0);
        const int32_t challenge = Challenge(peer, peer.address);
        Text("connect 110 " + c.digest + " \"Ada\" -1 " + std::to_string(challenge) + " 0 110", peer.address);
        const std::string refusal = *c.answer ? "disconnect " + std::to_string(challenge) + " \"" + c.answer + "\"" : "";
        EXPECT_EQ(peer.ReceiveText(100), refusal);
    }
    Cmd_SetCVar(&sv_password, "a;b", 0);  // none in force again: locked again
    EXPECT_EQ(svs.passwordLocked, 1);
    Text("get_challenge", local);
    netPackage_t answer;
    ASSERT_TRUE(NET_GetPackage(NS_SERVER, &answer));
    Msg_ReadBegin(&answer.msg);
    Msg_ReadTokenize();
    Text("connect 110 none \"Host\" -1 " + std::string(Msg_Argv(1)) + " 0 110", local);
    EXPECT_FALSE(NET_GetPackage(NS_SERVER, &answer)) << "the loop-back's own player is no stranger";
}

// A password longer than the variable keeps is refused by the variable itself, which
// keeps its old text: with none in force the server is locked all the same, at this start
// and the next, and a password in force stays in force.
TEST_F(Server, APasswordLongerThanTheVariableKeepsLocksTheServerAsAnyRefusedOne) {
    const std::string longer(CMD_MAX_NAME, 'x');
    SV_ShutdownServer(0);
    Cmd_SetCVar(&sv_password, longer.c_str(), 0);  // on the command line, before the first start
    for (const char *world : {"worlds/ring.vo2", "worlds/next.vo2"}) {
        SV_StartServer(world);
        EXPECT_EQ(svs.passwordLocked, 1) << world;
    }
    EXPECT_TRUE(Printed("sv_password refused, and no password is in force: the server is locked"));
    Cmd_SetCVar(&sv_password, "", 0);
    EXPECT_EQ(svs.passwordLocked, 0);
    Cmd_SetCVar(&sv_password, longer.c_str(), 0);  // on a server that has none
    EXPECT_EQ(svs.passwordLocked, 1);
    Cmd_SetCVar(&sv_password, "good", 0);
    Cmd_SetCVar(&sv_password, longer.c_str(), 0);
    SV_StartServer("worlds/ring.vo2");
    EXPECT_EQ(svs.passwordLocked, 0);
    EXPECT_STREQ(svs.password, "good");
    EXPECT_FALSE(Printed(longer.substr(0, 20))) << "a secret is never shown";
}

TEST_F(Server, NewMapKeepsClientsAndMakesTheWholeWorldDueAgain) {
    svClient_t *c = Occupy(3, player);
    c->pageAck[100] = 7;
    c->pageSent[100] = 1234;
    c->snapAcked = 5;
    const int32_t world = svs.worldId, info = svs.worldInfoVersion;
    SV_StartServer("worlds/next.vo2");
    EXPECT_EQ(c->inUse, 1);
    EXPECT_EQ(c->challenge, 4242);
    EXPECT_EQ(c->snapAcked, 5);
    EXPECT_EQ(c->pageAck[100], -1);
    EXPECT_EQ(c->pageSent[100], 0);
    EXPECT_EQ(svs.worldId, world + 1);
    EXPECT_EQ(svs.worldInfoVersion, info + 1);
    EXPECT_STREQ(SV_GetMapPath(), "worlds/next.vo2");

    SV_ShutdownServer(1);  // keeps running with its slots
    EXPECT_EQ(qbase.serverRunning, 1);
    EXPECT_EQ(c->inUse, 1);
    SV_ShutdownServer(0);
    EXPECT_EQ(qbase.serverRunning, 0);
    EXPECT_EQ(c->inUse, 0);
    EXPECT_EQ(c->state, records[3]);  // the server game's record stays attached
}

TEST_F(Server, OverlongMapPathIsRefusedNotCut) {
    SV_StartServer(std::string(300, 'w').c_str());
    EXPECT_STREQ(SV_GetMapPath(), "");
    EXPECT_TRUE(Reported(ER_WARNING, "map path too long"));
}

TEST_F(Server, GameDataReferenceAcceptsUpTo128Bytes) {
    uint8_t block[256];
    SV_UploadSnapshotGameDataReference(block, 128);
    EXPECT_EQ(sv.gameDataSize, 128);
    EXPECT_TRUE(captured.errors.empty());
    SV_UploadSnapshotGameDataReference(block, 129);
    EXPECT_TRUE(Reported(ER_FATAL, "SV_UploadSnapshotGameDataReference: size max 128"));
    EXPECT_EQ(sv.gameDataSize, 128);
}

TEST_F(Server, LinkingMovesToTheTailAndBadNumbersAreRefused) {
    static uint8_t entities[SV_MAX_ENTITIES][764];
    memset(entities, 0, sizeof entities);
    SV_UploadEntityStateReference(entities, 764);
    EXPECT_EQ(sv.entities[2].shared, entities[2] + 204);
    entities[1][0] = entities[2][0] = entities[3][0] = 1;
    SV_LinkEntity(1);
    SV_LinkEntity(2);
    SV_LinkEntity(3);
    SV_LinkEntity(1);  // already linked: to the tail
    std::vector<long> order;
    for (svEntity_t *e = sv.entityList.next; e != &sv.entityList; e = e->next) order.push_back(e - sv.entities);
    EXPECT_EQ(order, (std::vector<long>{2, 3, 1}));

    SV_UnlinkEntity(3);
    EXPECT_EQ(sv.entities[3].next, nullptr);
    SV_UnlinkEntity(3);
    EXPECT_TRUE(Reported(ER_DEVWARNING, "SV_UnlinkEntity: Entity num 3 is not linked"));
    SV_LinkEntity(4);
    EXPECT_TRUE(Reported(ER_FATAL, "SV_LinkEntity: Entity num 4 not active"));
    SV_LinkEntity(512);
    EXPECT_TRUE(Reported(ER_FATAL, "SV_LinkEntity: Bad entity num 512"));
    SV_UnlinkEntity(-1);
    EXPECT_TRUE(Reported(ER_FATAL, "SV_UnlinkEntity: Bad entity num -1"));
}

TEST_F(Server, CheatsAreAnnouncedUnlessSilent) {
    Cmd_SetCVar(&sv_cheats, "1", 1);
    EXPECT_TRUE(Printed("Cheats is now ON"));
    EXPECT_EQ(sv.cheats, 1);
    captured.prints.clear();
    Cmd_Add("sv_cheats 0 silent");
    Cmd_Flush();
    EXPECT_FALSE(Printed("Cheats is now"));
    EXPECT_EQ(sv.cheats, 0);
}

// ---- frame helpers ----

TEST_F(Server, TimeOutAfterFifteenSilentSeconds) {
    svClient_t *c = Occupy(0, player);
    HeldClock clock;
    const uint32_t t = Base_Time() + 100000;
    for (const auto &[silent, out] : {std::pair{14999, 0}, {15000, 0}, {15001, 1}}) {
        EXPECT_EQ(clock.At(t, [&] {
            c->lastReceive = static_cast<int32_t>(t) - silent;
            return SV_CheckClientConnection(c);
        }), out) << silent << " ms silent";
    }
}

TEST_F(Server, RateComesFromTheInfoStringAndNeverBelowTheFloor) {
    svClient_t *c = Occupy(0, player);
    c->rate = 9000;
    SV_ClientInfo(c);  // empty info: kept
    EXPECT_EQ(c->rate, 9000);
    strcpy(c->info, "name \"Ada\";");
    SV_ClientInfo(c);  // no rate key: kept
    EXPECT_EQ(c->rate, 9000);
    strcpy(c->info, "name \"Ada\";rate \"1000\";");
    SV_ClientInfo(c);
    EXPECT_EQ(SV_ClientRate(c), 2500);
    strcpy(c->info, "rate \"20000\";");
    SV_ClientInfo(c);
    EXPECT_EQ(c->rate, 20000);
    strcpy(c->info, "rate \"99999999999999999999\";");
    SV_ClientInfo(c);
    EXPECT_EQ(c->rate, INT32_MAX);
}

// ---- handshake ----

TEST_F(Server, ChallengesAreKeyedPerAddressAndPortAndLastTwoWindows) {
    constexpr uint32_t W = SV_CHALLENGE_WINDOW_MSEC;
    HeldGameTime time;
    const uint32_t t = 40 * W + 1000;
    Peer peer;
    time.At(t, [&] { return Text("get_challenge", peer.address); });
    const std::string first = peer.ReceiveText();
    ASSERT_EQ(first.rfind("challenge ", 0), 0u) << first;
    Text("get_challenge 12", peer.address);
    EXPECT_EQ(peer.ReceiveText(), first);
    const int32_t challenge = SV_Challenge(&peer.address);
    EXPECT_EQ(first, "challenge " + std::to_string(challenge));
    // The qport is no part of it (0 matches any); the port and the address are.
    netadr_t other = peer.address;
    other.qport = 99;
    EXPECT_EQ(SV_Challenge(&other), challenge);
    for (const uint16_t bit : {0x1, 0x100}) {  // both bytes of the port
        other.port = static_cast<uint16_t>(peer.address.port ^ bit);
        EXPECT_NE(SV_Challenge(&other), challenge) << "port " << other.port;
    }
    other = peer.address;
    other.ip[3] = 2;
    EXPECT_NE(SV_Challenge(&other), challenge);

    // Good in its window and the next; two windows on, it is unknown.
    EXPECT_TRUE(Known(time, peer, challenge, t));
    EXPECT_TRUE(Known(time, peer, challenge, t + W));
    EXPECT_FALSE(Known(time, peer, challenge, t + 2 * W));
    // The challenge of the window now is another, and known.
    const int32_t later = time.At(t + 2 * W, [&] { return SV_Challenge(&peer.address); });
    EXPECT_NE(later, challenge);
    EXPECT_TRUE(Known(time, peer, later, t + 2 * W));

    // The windows are the game time's, which a journal's replay gives back: the engine
    // clock, which a replay runs afresh, moves none of them.
    HeldClock clock;  // puts the engine clock back
    qbase.timeBase -= 5 * W;
    EXPECT_TRUE(Known(time, peer, later, t + 2 * W)) << "the engine clock five windows on";
    qbase.timeBase += 10 * W;
    EXPECT_EQ(SV_Challenge(&peer.address), later) << "the engine clock five windows back";
}

// The window is the game time's: a challenge is good one whole window after it was made
// and never two, however long the server was quiet before and whatever was asked of it
// meanwhile; the game time's restart neither cuts a fresh challenge short nor, when the
// game time reads an old challenge's time again, brings it back.
TEST_F(Server, AChallengeLivesOneWindowAndNeverTwoWhateverCameBetween) {
    constexpr uint32_t W = SV_CHALLENGE_WINDOW_MSEC;
    struct {
        const char *what;
        std::vector<uint32_t> asked;  // ms after it was made: other challenges made meanwhile
        uint32_t used;                // ms after it was made
        bool known;
    } const cases[] = {
        {"one window on", {}, W, true},
        {"two windows on", {}, 2 * W, false},
        {"asked for meanwhile, one window on", {W / 2}, W, true},
        {"asked for meanwhile, two windows on", {W / 2, 19 * W / 10}, 2 * W, false},
        {"asked for meanwhile, nearly three windows on", {19 * W / 10}, 28 * W / 10, false},
    };
    Peer peer;
    HeldGameTime time;
    uint32_t made = BASE_TIME_START + 1000;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        made += 100 * W;  // a long quiet before each
        const int32_t challenge = time.At(made, [&] { return SV_Challenge(&peer.address); });
        for (const uint32_t at : k.asked) time.At(made + at, [&] { return SV_Challenge(&peer.address); });
        EXPECT_EQ(Known(time, peer, challenge, made + k.used), k.known);
    }

    // Across the game time's restart (past INT32_MAX ms): one made early in its run, one
    // just before its end.
    const uint32_t early = BASE_TIME_START + 3 * W + 500;
    const int32_t old = time.At(early, [&] { return SV_Challenge(&peer.address); });
    const int32_t late = time.At(INT32_MAX - 100, [&] { return SV_Challenge(&peer.address); });
    time.At(INT32_MAX, [] { return 0; });
    Base_RestartGameTime();
    EXPECT_TRUE(Known(time, peer, late, BASE_TIME_START + 100)) << "200 ms old";
    EXPECT_FALSE(Known(time, peer, late, BASE_TIME_START + 2 * W + 100)) << "over two windows old";
    EXPECT_FALSE(Known(time, peer, old, early)) << "the game time reads its time again, a whole run later";
}

// master_poll is answered to the master, whoever sent it: 2,000 senders at one instant
// draw no more than the master's own bound, a burst and then one per NET_GATE_MSEC.
TEST_F(Server, MasterPollAnswersAreBoundedPerDestination) {
    NET_GateClear();
    Peer master;
    qbase.masterAddress = master.address;
    qbase.masterChallenge = 31;
    const uint32_t start = Base_Time();
    for (int i = 0; i < 2000; i++) {
        const netadr_t sender{NA_IP, {127, 1, static_cast<uint8_t>(i / 250), static_cast<uint8_t>(1 + i % 250)}, 9, 0};
        Text("master_poll", sender);
    }
    const uint32_t spent = Base_Time() - start;
    int answers = 0;
    while (master.ReceiveText(100).rfind("serverinfo 31 ", 0) == 0) answers++;
    // Each answer goes twice, against loss.
    EXPECT_GE(answers, 2 * NET_GATE_BURST);
    EXPECT_LE(answers, 2 * (NET_GATE_BURST + 1 + static_cast<int>(spent / NET_GATE_MSEC)));
    qbase.masterChallenge = 0;
    memset(&qbase.masterAddress, 0, sizeof qbase.masterAddress);
}

// With no master known, master_poll is not answered and charges no bucket.
TEST_F(Server, MasterPollWithoutAMasterIsIgnored) {
    NET_GateClear();
    memset(&qbase.masterAddress, 0, sizeof qbase.masterAddress);
    for (int i = 0; i < 10; i++) Text("master_poll", netadr_t{NA_IP, {127, 1, 0, static_cast<uint8_t>(1 + i)}, 9, 0});
    const netadr_t nowhere{NA_IP, {0, 0, 0, 0}, 0, 0};
    int room = 0;
    for (int i = 0; i < NET_GATE_BURST; i++) room += NET_GateMaySendTo(&nowhere, Base_Time()) ? 1 : 0;
    EXPECT_EQ(room, NET_GATE_BURST);
}

TEST_F(Server, ConnectRefusalsNameTheirReason) {
    Peer peer;
    Text("get_challenge", peer.address);
    const int challenge = atoi(peer.ReceiveText().c_str() + 10);
    const std::string digest = Com_MD52String(Com_GetMD5(nullptr, "pw", 2));
    Cmd_SetCVar(&sv_password, "pw", 1);
    Cmd_SetCVar(&sv_pure, "1", 1);
    qbase.packChecksum = 5555;
    auto connect = [&](int game, const std::string &pass, int pack, int engine) {
        char line[512];
        snprintf(line, sizeof line, "connect %d %s \"Ada\" -1 %d %d %d", game, pass.c_str(), challenge, pack, engine);
        Text(line, peer.address);
        return peer.ReceiveText();
    };
    const std::string expect = "disconnect " + std::to_string(challenge) + " ";
    EXPECT_EQ(connect(109, digest, 5555, 110), expect + "\"Bad game version\"");
    EXPECT_TRUE(Printed("Ada (127.0.0.1:" + std::to_string(peer.address.port) +
                        ") tries to connect with bad game version (109 != 110)"));
    EXPECT_EQ(connect(110, digest, 5555, 111), expect + "\"Bad engine version\"");
    EXPECT_EQ(connect(110, "nonsense", 5555, 110), expect + "\"Bad password\"");
    EXPECT_EQ(connect(110, digest, 5556, 110), expect + "\"Server and client game.pack don't match\"");

    Cmd_SetCVar(&sv_maxPlayers, "0", 1);
    EXPECT_EQ(connect(110, digest, 5555, 110), expect + "\"Server full\"");

    // An unknown challenge gets no answer at all.
    captured.prints.clear();
    Text("connect 110 " + digest + " \"Ada\" -1 12345 5555 110", peer.address);
    EXPECT_EQ(peer.ReceiveText(100), "");
    EXPECT_TRUE(Printed("tries to connect with unknown challenge num"));

    // The name reaches the server's terminal without its control bytes.
    captured.prints.clear();
    Text("connect 110 " + digest + " \"\x1b[2JEve\x07\x7f\" -1 12345 5555 110", peer.address);
    EXPECT_TRUE(Printed("[2JEve (127.0.0.1:" + std::to_string(peer.address.port) +
                        ") tries to connect with unknown challenge num"));
    for (const std::string &p : captured.prints) EXPECT_EQ(p.find_first_of("\x1b\x07\x7f"), std::string::npos) << p;
}

// The lines a flood of connects with a wrong challenge prints: each address its burst and
// then one a second, all addresses together theirs; the rest are counted, and once a
// second one line tells how many, the last count too when no further line comes.
namespace lines {
std::vector<std::string> Refusals() {
    std::vector<std::string> out;
    for (const std::string &p : captured.prints)
        if (p.find("tries to connect with unknown challenge num") != std::string::npos) out.push_back(p);
    return out;
}
// The counts the tellings gave, in order.
std::vector<long> Told() {
    std::vector<long> out;
    for (const std::string &p : captured.prints) {
        if (p.find("caused by remote senders") == std::string::npos) continue;
        std::string digits;
        for (const char ch : p.substr(0, p.find(' ')))
            if (ch != ',') digits += ch;
        out.push_back(std::stol(digits));
    }
    return out;
}
long Sum(const std::vector<long> &v) {
    long n = 0;
    for (const long x : v) n += x;
    return n;
}
}  // namespace lines

TEST_F(Server, LinesAboutWrongChallengesAreBoundedPerAddressAndTheRestAreToldOnceASecond) {
    HeldClock clock;
    const uint32_t t = Base_Time() + 1000;
    const netadr_t flooder{NA_IP, {127, 0, 6, 1}, 5000, 0}, other{NA_IP, {127, 0, 6, 2}, 5000, 0};
    long sent = 0;  // a case the held clock runs again sends again: every connect is counted
    auto flood = [&](uint32_t at, int connects, const netadr_t &from) {
        clock.At(at, [&] {
            for (int i = 0; i < connects; i++, sent++) Text("connect 110 none \"Flo\" -1 12345 0 110", from);
            NET_GateLinesFrame();
            return 0;
        });
    };
    // 3 s of 2,000 connects a second, 20 every 10 ms.
    for (uint32_t ms = 0; ms < 3000; ms += 10) flood(t + ms, 20, flooder);
    EXPECT_EQ(lines::Refusals().size(), static_cast<size_t>(NET_LINES_BURST + 2 * NET_LINES_PER_SECOND));
    // Another address is heard all the while, within the bound of all.
    captured.prints.clear();
    flood(t + 3000, 1, other);
    EXPECT_TRUE(Printed("Flo (127.0.6.2:5000) tries to connect with unknown challenge num"));

    // The last count comes out a second after its first line, with no further line.
    flood(t + 4000, 0, flooder);
    flood(t + 5000, 0, flooder);
    captured.prints.clear();
    sent = 0;
    for (uint32_t ms = 0; ms < 3000; ms += 10) flood(t + 10000 + ms, 20, flooder);
    flood(t + 14000, 0, flooder);
    const std::vector<long> told = lines::Told();
    const size_t printed = lines::Refusals().size();
    EXPECT_LE(told.size(), 4u) << "one telling a second at most";
    EXPECT_EQ(lines::Sum(told) + static_cast<long>(printed), sent) << "every line printed or counted";
    // Counts of thousands read with their commas.
    const std::regex telling(R"(\d{1,3}(,\d{3})* lines caused by remote senders were not printed in the last )"
                             R"(\d+\.\d s \(too many at once\))");
    for (const std::string &p : captured.prints) {
        if (p.find("caused by remote senders") == std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(p, telling)) << p;
    }
    EXPECT_TRUE(Printed("were not printed in the last 1.0 s"));
}

TEST_F(Server, AFloodOfWrongChallengesFromManyAddressesPrintsNoMoreThanTheBoundOfAll) {
    HeldClock clock;
    const uint32_t t = Base_Time() + 1000;
    int next = 0;
    // A case the held clock runs again takes new addresses: none is sent twice.
    auto flood = [&](uint32_t at, int connects) {
        clock.At(at, [&] {
            for (int i = 0; i < connects; i++, next++) {
                const netadr_t from{NA_IP, {10, static_cast<uint8_t>(next >> 16), static_cast<uint8_t>(next >> 8),
                                            static_cast<uint8_t>(next)}, 5000, 0};
                Text("connect 110 none \"Many\" -1 12345 0 110", from);
            }
            return 0;
        });
    };
    for (int i = 0; i < 100; i++) flood(t, 20);
    EXPECT_EQ(lines::Refusals().size(), static_cast<size_t>(NET_LINES_ALL_BURST));
    // Two seconds of 20 new addresses every 10 ms: the bound of all refills, no faster.
    for (uint32_t ms = 10; ms <= 2000; ms += 10) flood(t + ms, 20);
    const size_t printed = lines::Refusals().size();
    EXPECT_LE(printed, static_cast<size_t>(NET_LINES_ALL_BURST + 2 * NET_LINES_ALL_PER_SECOND));
    EXPECT_GE(printed, static_cast<size_t>(NET_LINES_ALL_BURST + 2 * NET_LINES_ALL_PER_SECOND - 1))
        << "the bound of all is used, not stuck closed";
}

TEST_F(Server, PrivatePasswordOpensSlotsBeyondTheLimitButNeverBeyondSixteen) {
    Peer peer;
    Text("get_challenge", peer.address);
    const int challenge = atoi(peer.ReceiveText().c_str() + 10);
    Cmd_SetCVar(&sv_privatePassword, "vip", 1);
    const std::string vip = Com_MD52String(Com_GetMD5(nullptr, "vip", 3));
    for (int i = 0; i < 8; i++) SV_AddClient(i, nullptr, -1, 0);
    const std::string line = "connect 110 " + vip + " \"Ada\" -1 " + std::to_string(challenge) + " 0 110";
    Text(line, peer.address);
    EXPECT_EQ(peer.ReceiveText(100), "");  // admitted: handed to the server game, no refusal
    for (int i = 8; i < 16; i++) SV_AddClient(i, nullptr, -1, 0);
    Text(line, peer.address);
    EXPECT_EQ(peer.ReceiveText(), "disconnect " + std::to_string(challenge) + " \"Server full\"");
}

TEST_F(Server, LoopBackPassesThePasswordCheck) {
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    Cmd_SetCVar(&sv_password, "pw", 1);
    Text("get_challenge", local);
    netPackage_t answer;
    ASSERT_TRUE(NET_GetPackage(NS_SERVER, &answer));
    Msg_ReadBegin(&answer.msg);
    Msg_ReadTokenize();
    const std::string challenge = Msg_Argv(1);
    Text("connect 110 whatever \"Ada\" -1 " + challenge + " 0 110", local);
    EXPECT_FALSE(Printed("bad password"));
    EXPECT_FALSE(NET_GetPackage(NS_SERVER, &answer));  // no refusal
}

TEST_F(Server, PlayersFromOneAddressAreLimitedButNotOnTheLoopBack) {
    Cmd_SetCVar(&sv_maxPlayers, "16", 1);
    struct Case {
        uint8_t last;        // the connecting peer is 127.0.0.last
        const char *limit;   // sv_maxPlayersPerIp
        int same, bots;      // slots held by its address, and by bots
        bool admitted;
    } const cases[] = {
        {2, "3", 1, 0, true},   // inside the limit
        {2, "3", 2, 0, true},   // the one that makes it exactly
        {2, "3", 3, 0, false},  // one past it
        {2, "1", 1, 0, false},
        {2, "0", 9, 0, true},   // 0: no limit
        {2, "3", 2, 6, true},   // bots hold no address
        {1, "3", 5, 0, true},   // the loop-back is not limited
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "127.0.0." << int(c.last) << " limit " << c.limit << " same " << c.same);
        for (int i = 0; i < SV_MAX_CLIENTS; i++) SV_DeleteClient(i);
        Cmd_SetCVar(&sv_maxPlayersPerIp, c.limit, 1);
        const std::string ip = "127.0.0." + std::to_string(c.last);
        hm_test::UdpPeer peer(ip.c_str());
        const netadr_t address{NA_IP, {127, 0, 0, c.last}, peer.port(), 0};
        int slot = 0;
        for (int i = 0; i < c.same; i++) Occupy(slot++, {NA_IP, {127, 0, 0, c.last}, static_cast<uint16_t>(9 + i), 5});
        for (int i = 0; i < c.bots; i++) SV_AddClient(slot++, nullptr, -1, 0);
        Occupy(slot++, {NA_IP, {127, 0, 0, 3}, 9, 5});  // another address counts for nobody here
        const int32_t challenge = Challenge(peer, address);
        captured.prints.clear();
        Text("connect 110 x \"Ada\" -1 " + std::to_string(challenge) + " 0 110", address);
        if (c.admitted) {
            EXPECT_EQ(peer.ReceiveText(100), "");
        } else {
            EXPECT_EQ(peer.ReceiveText(), "disconnect " + std::to_string(challenge) +
                                              " \"Too many players from your address\"");
            EXPECT_TRUE(Printed("Ada (" + ip + ":" + std::to_string(peer.port()) + ") tries to connect, but " +
                                c.limit + " players from that address are in"));
        }
    }
}

// The server game as the engine sees it: a client comes into the lowest free slot
// unless its address holds one already, and a dropped client's slot is freed.
std::vector<std::string> gameDrops;
int32_t SlotKeeper(int number, gameArg_t *args) {
    if (number == GCALL_SG_CLIENT_CONNECT) {
        const netadr_t *address = Arg_Ptr<const netadr_t>(args, 0);
        for (const svClient_t &c : sv_clients)
            if (c.inUse && Com_adrcmp(&c.pipe.remote, address)) return 0;
        for (int i = 0; i < SV_MAX_CLIENTS; i++) {
            if (sv_clients[i].inUse) continue;
            SV_AddClient(i, address, Arg_Int(args, 2), Arg_Int(args, 3));
            break;
        }
    } else if (number == GCALL_SG_CLIENT_DROP) {
        gameDrops.push_back(Arg_Ptr<const char>(args, 1));
        SV_DeleteClient(Arg_Int(args, 0));
    }
    return 0;
}

// Every step that makes or checks a challenge runs with both clocks held, whichever of
// them the challenge window reads: at t, or one window on, where the challenge made at
// t is still good wherever t falls in its window.
TEST_F(Server, AConnectFromTheAddressOfAnEstablishedSlotTakesItOverAtOnce) {
    hm_test::UdpPeer peer("127.0.0.2");
    const netadr_t address{NA_IP, {127, 0, 0, 2}, peer.port(), 0};
    hm_test::HeldClocks clocks;
    const uint32_t t = Base_Time() + 1000, windowOn = t + SV_CHALLENGE_WINDOW_MSEC;
    // A connect the held clocks ran again is a retry before the client spoke on its
    // connection, which changes nothing (shown below).
    auto connect = [&](uint32_t at, int32_t challenge) {
        clocks.At(at, [&] {
            Text("connect 110 x \"Ada\" -1 " + std::to_string(challenge) + " 0 110", address);
            return 0;
        });
    };
    const int32_t challenge = clocks.At(t, [&] { return Challenge(peer, address); });
    ge.call = SlotKeeper;
    gameDrops.clear();
    // With the player in, the server is full and its address at its limit.
    Cmd_SetCVar(&sv_maxPlayers, "1", 1);
    Cmd_SetCVar(&sv_maxPlayersPerIp, "1", 1);
    connect(t, challenge);
    svClient_t *c = &sv_clients[0];
    ASSERT_EQ(c->inUse, 1);
    // A retry of the connect before the client spoke on its connection is the same
    // client: neither refused for the slot it holds nor dropped.
    connect(t, challenge);
    EXPECT_EQ(peer.Receive(100), "");
    EXPECT_TRUE(gameDrops.empty());
    // A retry with the challenge of the window after: the client's packages carry that
    // one from now on.
    const int32_t newer = clocks.At(windowOn, [&] { return SV_Challenge(&address); });
    connect(windowOn, newer);
    EXPECT_NE(newer, challenge);
    EXPECT_EQ(c->challenge, newer);
    EXPECT_TRUE(gameDrops.empty());
    connect(windowOn, challenge);  // the first again, still good
    EXPECT_EQ(c->challenge, challenge);

    // The client plays for a while: both ends of the pipe are far into their sequences.
    KeepAlive(challenge, address, 700);
    ASSERT_EQ(c->pipe.incomingSequence, 700);
    c->pipe.outgoingSequence = 900;
    while (!peer.Receive(100).empty()) {
    }

    // Its connection broke on its side: it connects again from the same address.
    connect(windowOn, challenge);
    EXPECT_EQ(gameDrops, std::vector<std::string>{"Reconnected"});
    EXPECT_EQ(SV_GetNumClients(), 1);
    ASSERT_EQ(c->inUse, 1);
    EXPECT_EQ(c->pipe.incomingSequence, -1) << "the new connection's own numbers are taken";
    EXPECT_EQ(c->pipe.outgoingSequence, 900) << "the client's fresh pipe may have taken the old slot's numbers";
    EXPECT_EQ(peer.Receive(100), "") << "no drop, no refusal reaches the new connection";
    ge.call = nullptr;
}

// A slot whose client has not spoken yet takes a package carrying a challenge made
// since for the slot's very address, port and qport: the connect that would have
// brought it there was lost.  No other package moves the slot's challenge.
TEST_F(Server, ASlotTakesANewerChallengeOnlyFromItsOwnPortBeforeItsClientSpoke) {
    hm_test::HeldClocks clocks;
    const uint32_t t = Base_Time() + 1000, windowOn = t + SV_CHALLENGE_WINDOW_MSEC;
    const netadr_t own{NA_IP, {127, 0, 0, 2}, 40001, 5}, otherPort{NA_IP, {127, 0, 0, 2}, 40002, 5};
    const struct {
        const char *name;
        const netadr_t &from;
        bool spoke, made, taken;
    } cases[] = {
        {"its own port, before it spoke", own, false, true, true},
        {"a challenge never made", own, false, false, false},
        {"after it spoke", own, true, true, false},
        {"another port of its address", otherPort, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < SV_MAX_CLIENTS; i++) SV_DeleteClient(i);
        const int32_t first = clocks.At(t, [&] { return SV_Challenge(&own); });
        SV_AddClient(0, &own, -1, first);
        svClient_t *const slot = &sv_clients[0];
        if (c.spoke) KeepAlive(first, own, 1);
        const int32_t newer = clocks.At(windowOn, [&] { return SV_Challenge(&c.from); });
        ASSERT_NE(newer, first);
        const int32_t sent = c.made ? newer : newer ^ 1;
        clocks.At(windowOn, [&] {
            KeepAlive(sent, c.from, 5);
            return 0;
        });
        EXPECT_EQ(slot->challenge, c.taken ? sent : first);
        EXPECT_EQ(slot->pipe.incomingSequence, c.taken ? 5 : (c.spoke ? 1 : -1));
    }
}

// A game started again binds its port again but draws a new qport: the slot still
// held at that address and port is the old program's, and its packages would fill
// the new program's fresh pipe with numbers the new slot's never reach.
TEST_F(Server, AConnectFromTheAddressOfASlotWithAnotherQportTakesItOver) {
    for (const bool spoke : {true, false}) {
        SCOPED_TRACE(spoke ? "the old program played" : "the old program never spoke");
        for (int i = 0; i < SV_MAX_CLIENTS; i++) SV_DeleteClient(i);
        hm_test::UdpPeer peer("127.0.0.2");
        const netadr_t before{NA_IP, {127, 0, 0, 2}, peer.port(), 101}, after{NA_IP, {127, 0, 0, 2}, peer.port(), 202};
        auto connect = [](int32_t challenge) {
            return "connect 110 x \"Ada\" -1 " + std::to_string(challenge) + " 0 110";
        };
        ge.call = SlotKeeper;
        gameDrops.clear();
        Cmd_SetCVar(&sv_maxPlayers, "1", 1);
        Cmd_SetCVar(&sv_maxPlayersPerIp, "1", 1);
        const int32_t old = Challenge(peer, before);
        Text(connect(old), before);
        svClient_t *c = &sv_clients[0];
        ASSERT_EQ(c->inUse, 1);
        if (spoke) KeepAlive(old, before, 700);
        ASSERT_EQ(c->pipe.incomingSequence, spoke ? 700 : -1);
        c->pipe.outgoingSequence = 900;
        while (!peer.Receive(100).empty()) {
        }

        const int32_t challenge = Challenge(peer, after);
        Text(connect(challenge ^ 1), after);  // a challenge never handed out takes nothing
        EXPECT_TRUE(gameDrops.empty());
        Text(connect(challenge), after);
        EXPECT_EQ(gameDrops, std::vector<std::string>{"Reconnected"});
        EXPECT_EQ(SV_GetNumClients(), 1);
        ASSERT_EQ(c->inUse, 1);
        EXPECT_EQ(c->pipe.remote.qport, 202);
        EXPECT_EQ(c->challenge, challenge);
        EXPECT_EQ(c->pipe.outgoingSequence, 900);
        EXPECT_EQ(peer.Receive(100), "");
        ge.call = nullptr;
    }
}

TEST_F(Server, SlotsServeTheModule) {
    svClient_t *c = Occupy(2, player);
    EXPECT_EQ(c->snapAcked, -1);
    EXPECT_EQ(c->snapInterval, 50);
    EXPECT_EQ(c->pageAck[0], -1);
    EXPECT_EQ(SV_GetNumClients(), 1);
    EXPECT_STREQ(SV_GetClientInfo(2), "");
    strcpy(c->info, "name \"Ada\";");
    EXPECT_STREQ(SV_GetClientInfo(2), "name \"Ada\";");
    EXPECT_STREQ(SV_GetClientInfo(3), "");
    EXPECT_STREQ(SV_GetClientInfo(16), "");
    EXPECT_EQ(SV_GetClientCommand(99), nullptr);

    SV_SendServerCommand(2, std::string(1001, 'x').c_str());
    EXPECT_TRUE(Reported(ER_WARNING, "SV_SendServerCommand: Server command was 1001 bytes (max is 1000), dropped"));

    SV_DeleteClient(2);
    EXPECT_EQ(c->inUse, 0);
    EXPECT_EQ(SV_GetNumClients(), 0);
}

netPipe_t *SlotPipe(const netadr_t *a) {
    svClient_t *c = SV_GetClientByAddr(a);
    return c ? &c->pipe : nullptr;
}
// The player's end of the loop-back connection; each test opens it anew.
netPipe_t playerPipe;
netPipe_t *PlayerPipe(const netadr_t *) { return &playerPipe; }
void OpenPlayerPipe() {
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    NET_SetupPipe(&playerPipe, NS_CLIENT, &local);
    NET_SetPipeFinders(SlotPipe, PlayerPipe);
}

TEST_F(Server, OnlyAProvenPackageFromTheSameIpAndQportMovesASlotToANewPort) {
    svClient_t *c = Occupy(2, player);
    netadr_t moved = player;
    moved.port = 30999;
    struct lookup_t {
        uint16_t qport;
        bool found;
    } lookups[] = {{77, true}, {78, false}, {0, false}};  // a qport of 0 matches nobody
    for (const lookup_t &l : lookups) {
        moved.qport = l.qport;
        EXPECT_EQ(SV_GetClientByAddr(&moved), l.found ? c : nullptr) << l.qport;
    }
    EXPECT_EQ(c->pipe.remote.port, player.port) << "a look-up changes nothing";

    // A spoofed package from the new port, with the wrong challenge, moves nothing.
    moved.qport = 77;
    Begin(999);
    Msg_WriteByte(CLP_KEEPALIVE);
    Deliver(moved);
    EXPECT_EQ(c->pipe.remote.port, player.port);
    // The client's own package does.
    Begin();
    Msg_WriteByte(CLP_KEEPALIVE);
    Deliver(moved);
    EXPECT_EQ(c->pipe.remote.port, 30999);
}

TEST_F(Server, DeletingAPeerSendsTheDropAndABotSendsNothing) {
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    OpenPlayerPipe();
    Occupy(1, local);
    SV_AddClient(5, nullptr, -1, 0);
    EXPECT_EQ(sv_clients[5].noPeer, 1);
    SV_DeleteClient(5);
    netPackage_t answer;
    EXPECT_FALSE(NET_GetPackage(NS_SERVER, &answer));
    SV_DeleteClient(1);
    ASSERT_TRUE(NET_GetPackage(NS_SERVER, &answer));
    Msg_ReadBegin(&answer.msg);
    EXPECT_EQ(Msg_ReadByte(), SVP_DROP);
    EXPECT_TRUE(Msg_IsEOF());
}

TEST_F(Server, AServerCommandSentWhileAnotherMessageIsWrittenLeavesThatMessageAlone) {
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    OpenPlayerPipe();
    Occupy(1, local);
    static msg_t other;
    Msg_WriteBegin(&other);
    Msg_WriteByte(42);
    SV_SendServerCommand(1, "cg_print hi");
    Msg_WriteByte(43);
    EXPECT_EQ(Msg_WriteCurrent(), &other);
    EXPECT_EQ(other.curBits, 16);
    EXPECT_EQ(other.data[1], 43);
    netPackage_t answer;
    ASSERT_TRUE(NET_GetPackage(NS_SERVER, &answer));
    EXPECT_EQ(answer.msg.curBits, 8 * 12);
    EXPECT_STREQ(reinterpret_cast<const char *>(answer.msg.data), "cg_print hi");
}

// ---- client packages ----

// Writes a command against previous (zero for the first) with every field explicit.
void WriteCommand(uint32_t number, uint32_t time, const char *text, int sentLength = -1, uint32_t buttons = 0x11) {
    Msg_WriteByte(CCF_ANGLE_0 | CCF_BUTTONS | CCF_BYTES | CCF_AIM | (text ? CCF_TEXT : 0));
    Msg_WriteLong(static_cast<int32_t>(number));
    Msg_WriteLong(static_cast<int32_t>(time));
    Msg_WriteShort(16384);  // 90 degrees
    Msg_WriteChar(120);
    Msg_WriteChar(-60);
    Msg_WriteChar(0);
    Msg_WriteByte(3);
    Msg_WriteByte(1);
    Msg_WriteLong(static_cast<int32_t>(buttons));
    if (text) {
        // The length byte says what the client had; at most 127 bytes follow it.
        const int n = static_cast<int>(strlen(text));
        Msg_WriteByte(static_cast<uint8_t>(sentLength < 0 ? n : sentLength));
        Msg_WriteBytes(text, n < CC_TEXT_SIZE - 1 ? n : CC_TEXT_SIZE - 1);
    }
}

TEST_F(Server, CommandRecordsAreDecodedAndQueued) {
    svClient_t *c = Occupy(0, player);
    c->snapNext = 10;
    c->lastReceive = 0;
    Begin();
    Msg_WriteByte(CLP_CC);
    Msg_WriteLong(4);   // snapshot acknowledged
    Msg_WriteLong(2);   // world info acknowledged
    Msg_WriteByte(1);   // world incomplete
    WriteCommand(1, 500, "say hi");
    Msg_WriteByte(CCF_NUMBER_NEXT);  // number 2, everything else as before
    Msg_WriteLong(510);
    const std::string longText(200, 'q');
    WriteCommand(3, 520, longText.c_str());
    Deliver(player);

    EXPECT_TRUE(captured.errors.empty()) << captured.errors[0].text;
    EXPECT_NE(c->lastReceive, 0);
    EXPECT_EQ(c->snapAcked, 4);
    EXPECT_EQ(c->worldInfoAck, 2);
    EXPECT_EQ(records[0][4], 1);
    EXPECT_EQ(c->ccNewest, 3);
    const cc_t &one = c->ccRing[1], &two = c->ccRing[2], &three = c->ccRing[3];
    EXPECT_FLOAT_EQ(one.angles[0], 90.0f);
    EXPECT_FLOAT_EQ(one.aim[0], 1.0f);
    EXPECT_FLOAT_EQ(one.aim[1], -0.5f);
    EXPECT_EQ(one.weapon, 3);
    EXPECT_EQ(one.buttons, 0x11u);
    EXPECT_STREQ(one.text, "say hi");
    EXPECT_EQ(two.number, 2u);
    EXPECT_EQ(two.time, 510u);
    EXPECT_EQ(two.buttons, 0x11u);
    EXPECT_EQ(two.textLength, 0u);  // no text flag: no text
    EXPECT_EQ(strlen(three.text), 127u);  // a length byte of 200 reads 127 bytes
}

TEST_F(Server, HostilePackagesAreDroppedWithTheirWarning) {
    svClient_t *c = Occupy(0, player);
    struct Case {
        const char *name;
        void (*write)();
        int level;
        const char *warning;
    } const cases[] = {
        {"bad pack type", [] { Msg_WriteByte(9); }, ER_WARNING, "SV_HandlePackage: Bad pack type dropping package"},
        {"pack type 0", [] { Msg_WriteByte(0); }, ER_WARNING, "Bad pack type"},
        {"negative command", [] {
             Msg_WriteByte(CLP_CC);
             Msg_WriteLong(0), Msg_WriteLong(0), Msg_WriteByte(0);
             WriteCommand(0x80000000u, 1, nullptr);
             WriteCommand(5, 1, nullptr);
             WriteCommand(6, 1, nullptr);
         }, ER_WARNING, "SV_HandlePackageCC: Bad package from 127.0.0.9:30001"},
        {"cut command", [] {
             Msg_WriteByte(CLP_CC);
             Msg_WriteLong(0), Msg_WriteLong(0), Msg_WriteByte(0);
             WriteCommand(5, 1, nullptr);
         }, ER_WARNING, "SV_HandlePackageCC: Bad package from"},
        // Each axis's bound on its own: one past the last cell, the others inside.
        {"page outside the grid in x", [] {
             Msg_WriteByte(CLP_PAGEACK);
             Msg_WriteByte(32), Msg_WriteByte(0), Msg_WriteByte(0), Msg_WriteLong(0);
         }, ER_DEVWARNING, "SV_HandlePageAck: Bad xyz: 32 0 0"},
        {"page outside the grid in y", [] {
             Msg_WriteByte(CLP_PAGEACK);
             Msg_WriteByte(0), Msg_WriteByte(32), Msg_WriteByte(0), Msg_WriteLong(0);
         }, ER_DEVWARNING, "SV_HandlePageAck: Bad xyz: 0 32 0"},
        {"page outside the grid in z", [] {
             Msg_WriteByte(CLP_PAGEACK);
             Msg_WriteByte(0), Msg_WriteByte(0), Msg_WriteByte(32), Msg_WriteLong(0);
         }, ER_DEVWARNING, "SV_HandlePageAck: Bad xyz: 0 0 32"},
        {"ack ahead of the page", [] {
             Msg_WriteByte(CLP_PAGEACK);
             Msg_WriteByte(1), Msg_WriteByte(2), Msg_WriteByte(3), Msg_WriteLong(0x7FFFFFFF);
         }, ER_DEVWARNING, "SV_HandlePageAck: (1,2,3) Bad Ack: 2147483647"},
        {"huge info", [] {
             Msg_WriteByte(CLP_INFO);
             Msg_WriteLong(1), Msg_WriteLong(-1);
         }, ER_DEVWARNING, "SV_HandleClientInfo: Bad info string size -1"},
        {"info longer than the package", [] {
             Msg_WriteByte(CLP_INFO);
             Msg_WriteLong(1), Msg_WriteLong(1000);
             Msg_WriteBytes("rate", 4);
         }, ER_DEVWARNING, "SV_HandleClientInfo: Bad info string size 1000"},
        {"cut ping", [] {
             Msg_WriteByte(CLP_PING);
             Msg_WriteShort(3);
         }, ER_WARNING, "Truncated record"},
        {"cut page ack", [] {
             Msg_WriteByte(CLP_PAGEACK);
             Msg_WriteByte(1), Msg_WriteByte(2), Msg_WriteByte(3), Msg_WriteShort(0);
         }, ER_WARNING, "Truncated record"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        captured.errors.clear();
        c->lastReceive = 1;
        c->ping = c->smoothedPing = 7;
        strcpy(c->info, "keep \"me\";");
        Begin();
        k.write();
        Msg_WriteByte(CLP_KEEPALIVE);
        Deliver(player);
        EXPECT_TRUE(Reported(k.level, k.warning));
        EXPECT_EQ(c->lastReceive, 1);  // not read to its end
        EXPECT_STREQ(c->info, "keep \"me\";");
        EXPECT_EQ(c->ping, 7);  // a cut record changes nothing
        EXPECT_EQ(c->smoothedPing, 7);
        EXPECT_EQ(c->inUse, 1);
    }

    captured.errors.clear();
    Begin(999);
    Deliver(player);
    EXPECT_TRUE(Reported(ER_DEVWARNING, "SV_HandlePackage: Bad challenge num from 127.0.0.9:30001 (999 != 4242)"));
    Msg_WriteBegin(&package->msg);
    Msg_WriteLong(0x1234);
    Deliver(player);
    EXPECT_TRUE(Reported(ER_DEVWARNING, "SV_HandlePackage: Bad CLSV_MAGIC from 127.0.0.9:30001"));
}

TEST_F(Server, ACommandRecordWithOneBadNumberQueuesNone) {
    svClient_t *c = Occupy(0, player);
    Begin();
    Msg_WriteByte(CLP_CC);
    Msg_WriteLong(0), Msg_WriteLong(0), Msg_WriteByte(0);
    WriteCommand(5, 1, "first");
    WriteCommand(6, 2, nullptr);
    WriteCommand(0x80000000u, 3, nullptr);
    Deliver(player);
    EXPECT_TRUE(Reported(ER_WARNING, "SV_HandlePackageCC: Bad package from"));
    EXPECT_EQ(c->ccNewest, 0);
    EXPECT_EQ(c->ccRing[5].number, 0u);
    EXPECT_EQ(c->ccRing[6].number, 0u);
    EXPECT_EQ(SV_GetClientCommand(0), nullptr);
}

TEST_F(Server, PageAcksAndDeltasReferToTheLastAcceptedAck) {
    svClient_t *c = Occupy(0, player);
    auto index = [](int x, int y, int z) { return (z * WO_GRID_PAGES + y) * WO_GRID_PAGES + x; };
    wo_seqGrid[index(4, 5, 6)] = 3;
    wo_seqGrid[index(5, 5, 6)] = 3;
    Begin();
    Msg_WriteByte(CLP_PAGEACK);
    Msg_WriteByte(4), Msg_WriteByte(5), Msg_WriteByte(6), Msg_WriteLong(3);
    Msg_WriteByte(CLP_KEEPALIVE);
    Deliver(player);
    EXPECT_EQ(c->pageAck[index(4, 5, 6)], 3);

    Begin();
    Msg_WriteByte(CLP_PAGEACK);
    Msg_WriteByte(40), Msg_WriteByte(5), Msg_WriteByte(6), Msg_WriteLong(3);  // refused
    Deliver(player);
    Begin();
    Msg_WriteByte(CLP_PAGEACK_DELTA);
    Deliver(player);
    EXPECT_EQ(c->pageAck[index(5, 5, 6)], 3);

    // Another player's delta does not follow this one's acknowledgements; before
    // any of its own it names no page at all.
    const netadr_t other{NA_IP, {127, 0, 0, 10}, 30002, 78};
    svClient_t *o = Occupy(1, other);
    wo_seqGrid[index(6, 5, 6)] = 3;
    captured.errors.clear();
    Begin();
    Msg_WriteByte(CLP_PAGEACK_DELTA);
    Deliver(other);
    EXPECT_EQ(o->pageAck[index(6, 5, 6)], -1);
    EXPECT_EQ(o->pageAck[index(0, 0, 0)], -1);
    EXPECT_TRUE(Reported(ER_DEVWARNING, "SV_HandlePageAck: Bad xyz: 32 0 0"));
    wo_seqGrid[index(6, 5, 6)] = 0;
    wo_seqGrid[index(4, 5, 6)] = 0;
    wo_seqGrid[index(5, 5, 6)] = 0;
}

TEST_F(Server, PingInfoAndDisconnectRecords) {
    svClient_t *c = Occupy(0, player);
    c->smoothedPing = 80;
    const int32_t sent = SV_NotePingRequest(c, Now() - 40);
    // The time the request went is no echo: a client could send it before the request came.
    Begin();
    Msg_WriteByte(CLP_PING);
    Msg_WriteLong(Now() - 40);
    Deliver(player);
    EXPECT_EQ(c->smoothedPing, 80);
    Begin();
    Msg_WriteByte(CLP_PING);
    Msg_WriteLong(sent);
    Msg_WriteByte(CLP_INFO);
    Msg_WriteLong(3);
    Msg_WriteLong(10);
    Msg_WriteBytes("rate \"9\";", 10);
    Deliver(player);
    EXPECT_GE(c->ping, 40);
    EXPECT_LT(c->ping, 100);
    EXPECT_EQ(c->smoothedPing, (80 * 7 + c->ping) >> 3);
    EXPECT_EQ(c->infoVersion, 3);
    EXPECT_EQ(std::string(c->info, 10), std::string("rate \"9\";\0", 10));

    // Only the echo of a stamp the server sent, once, is measured: the same echo
    // again, or any other number, changes nothing.
    const int32_t measured = c->ping, smoothed = c->smoothedPing;
    Begin();
    for (const int32_t echo : {sent, INT32_MIN, INT32_MAX, 0, Now() - 5000, Now() + 5}) {
        Msg_WriteByte(CLP_PING);
        Msg_WriteLong(echo);
    }
    Deliver(player);
    EXPECT_TRUE(captured.errors.empty());
    EXPECT_EQ(c->ping, measured);
    EXPECT_EQ(c->smoothedPing, smoothed);
    // A stamp SV_PING_STAMPS requests old is no longer echoed.
    const int32_t oldest = SV_NotePingRequest(c, Now() - 900);
    for (int i = 1; i < SV_PING_STAMPS; i++) SV_NotePingRequest(c, Now() - 900 + i);
    Begin();
    Msg_WriteByte(CLP_PING);
    Msg_WriteLong(sent);
    Msg_WriteByte(CLP_PING);
    Msg_WriteLong(oldest);
    Deliver(player);
    EXPECT_GE(c->ping, 900);
    EXPECT_LT(c->ping, 1000);

    Begin();  // a shorter info string replaces the old one whole
    Msg_WriteByte(CLP_INFO);
    Msg_WriteLong(4), Msg_WriteLong(2);
    Msg_WriteBytes("ab", 2);
    Deliver(player);
    EXPECT_STREQ(c->info, "ab");

    c->lastReceive = 1;
    Begin();
    Msg_WriteByte(CLP_DISCONNECT);
    Msg_WriteByte(CLP_INFO);  // never read: the disconnect ends the package
    Deliver(player);
    EXPECT_STREQ(c->info, "ab");
    EXPECT_EQ(c->lastReceive, 1);
}

// The ping shown is never less than the age of the oldest request still owed an echo:
// a client that echoes nothing, or guesses, is not shown as quick.  A request older
// than the newest echoed one was lost and is owed nothing.
TEST_F(Server, TheShownPingIsAtLeastTheAgeOfTheOldestRequestNotEchoed) {
    constexpr int guess = -1;
    struct echo_t {
        int request;  // index into sent, or guess: a number the server never sent
        int at;       // ms
    };
    struct {
        const char *what;
        std::vector<int> sent;  // ms each request went
        std::vector<echo_t> echoes;
        int at, shown;
    } const cases[] = {
        {"nothing echoed: the oldest request's age", {0, 100, 200}, {}, 250, 250},
        {"which grows as the requests age", {0, 100, 200}, {}, 1000, 1000},
        {"guesses echoed: the same", {0, 100, 200}, {{guess, 40}, {guess, 240}}, 1000, 1000},
        {"each echoed: what was measured", {0, 100, 200}, {{0, 40}, {1, 150}, {2, 230}}, 1000, 30},
        {"a request lost before echoed ones is owed nothing", {0, 100, 200, 300}, {{1, 150}, {2, 250}, {3, 350}},
         1000, 50},
        {"one owed after the echoed one still counts", {0, 100, 200, 300}, {{1, 150}}, 360, 160},
        {"only the kept requests are owed",
         {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}, {}, 2000,
         2000 - 200},
    };
    HeldClock clock;
    const uint32_t t = Base_Time() + 100000;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        svClient_t *c = Occupy(0, player);
        std::vector<int32_t> tokens;
        for (const int sent : k.sent) tokens.push_back(SV_NotePingRequest(c, static_cast<int32_t>(t) + sent));
        for (const echo_t &e : k.echoes) {
            // A case the held clock runs again starts from the same measurements.
            svPingStamp_t stamps[SV_PING_STAMPS];
            memcpy(stamps, c->pingStamps, sizeof stamps);
            const uint32_t answered = c->pingAnswered;
            const int32_t ping = c->ping;
            clock.At(t + static_cast<uint32_t>(e.at), [&] {
                memcpy(c->pingStamps, stamps, sizeof stamps);
                c->pingAnswered = answered;
                c->ping = ping;
                Begin();
                Msg_WriteByte(CLP_PING);
                Msg_WriteLong(e.request == guess ? static_cast<int32_t>(t) + e.at : tokens[e.request]);
                Deliver(player);
                return 0;
            });
        }
        EXPECT_EQ(clock.At(t + static_cast<uint32_t>(k.at), [] { return SV_GetClientPing(0); }), k.shown);
    }
}

TEST_F(Server, UnknownSendersAreOnlyNoted) {
    Begin();
    Msg_WriteByte(CLP_KEEPALIVE);
    Deliver(player);
    EXPECT_TRUE(captured.errors.empty());
}

TEST_F(Server, CommandsAreHandedOutInOrderAndGapsAreSkippedLate) {
    svClient_t *c = Occupy(0, player);
    c->ccExecuted = 9;
    for (uint32_t n : {10u, 13u}) c->ccRing[n & 31].number = n;
    c->ccNewest = 13;
    cc_t *cmd = SV_GetClientCommand(0);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->number, 10u);
    EXPECT_EQ(SV_GetClientCommand(0), nullptr);
    EXPECT_EQ(c->ccExecuted, 11);
    EXPECT_TRUE(Reported(ER_DEVWARNING, "SV_GetClientCommand: \xA4" "03DROPED\xA4" "00 CCs (13 != 11)"));
    EXPECT_EQ(SV_GetClientCommand(0), nullptr);  // 12 may still come

    c->ccRing[14 & 31].number = 14;
    c->ccNewest = 14;
    cmd = SV_GetClientCommand(0);  // 12 is given up now
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->number, 13u);

    // Far behind: only the newest 31 are kept.
    c->ccNewest = 100;
    captured.errors.clear();
    SV_GetClientCommand(0);
    EXPECT_TRUE(Reported(ER_DEVWARNING, "CCS Overflow, dropping CCs (in: 100 out: 13)"));
    EXPECT_GE(c->ccExecuted, 69);
}

// A client that sends faster than the server runs (a command each millisecond, a
// server frame of 40): the ring keeps the newest 31, and a button pressed and a line
// typed in one command that did not run go on with the first that does, exactly once.
TEST_F(Server, APressInADroppedCommandGoesOnWithTheNextThatRuns) {
    struct row_t {
        const char *name;
        uint32_t pressedIn;
    } const rows[] = {
        {"overwritten in the ring", 2}, {"given up by the overflow", 40 - 31}, {"kept", 20}, {"newest", 40}};
    constexpr uint32_t PRESS = 0x400;
    for (const row_t &r : rows) {
        Occupy(0, player);
        for (uint32_t n = 3; n <= 40; n++) {
            // As the client sends them: each package the newest and the two before it.
            Begin();
            Msg_WriteByte(CLP_CC);
            Msg_WriteLong(0), Msg_WriteLong(0), Msg_WriteByte(0);
            for (uint32_t k = n - 2; k <= n; k++) {
                const bool press = k == r.pressedIn;
                WriteCommand(k, k, press ? "vote yes" : nullptr, -1, press ? PRESS : 0);
            }
            package->sequence = static_cast<int32_t>(n);
            Deliver(player);
        }
        int ran = 0, pressed = 0, typed = 0;
        while (const cc_t *cmd = SV_GetClientCommand(0)) {
            ran++;
            if (cmd->buttons & PRESS) pressed++;
            if (cmd->textLength == 8 && !strcmp(cmd->text, "vote yes")) typed++;
        }
        EXPECT_EQ(ran, 31) << r.name;
        EXPECT_EQ(pressed, 1) << r.name;
        EXPECT_EQ(typed, 1) << r.name;
        SV_DeleteClient(0);
    }
}

// ---- server info, heartbeats and bans ----

// An address is banned once, however often the file or the operator names it, and
// each command says what it did.  The file keeps the operator's comment and blank line.
TEST_F(Server, BansComeFromTheFileAndGoBackToItAndEachCommandSaysWhatItDid) {
    SV_ShutdownServer(0);
    dir.Write("bans.txt", "// operators' list\nbanIp 10.0.0.7\nbanIp 10.0.0.7\n\nbanIp 127.0.0.9\n");
    SV_StartServer("worlds/ring.vo2");
    EXPECT_TRUE(Printed("SV_InitBans: Read bans.txt (2 bans)"));

    Peer peer;
    netadr_t banned = peer.address;
    banned.ip[3] = 9;  // 127.0.0.9: the reply goes nowhere
    EXPECT_TRUE(SV_IsBanned(&banned));
    const struct {
        const char *command;
        std::vector<std::string> says;
    } rows[] = {
        {"unbanIp 10.0.0.7", {"Removed the ban on 10.0.0.7"}},
        {"unbanIp 10.0.0.7", {"No ban on 10.0.0.7"}},
        {"unbanIp 10.9.9.9", {"No ban on 10.9.9.9"}},
        {"banIp 10.0.0.8", {"Banned 10.0.0.8"}},
        {"banIp 10.0.0.8", {"10.0.0.8 is already banned"}},
        {"banIp 127.0.0.9", {"127.0.0.9 is already banned"}},
        {"banIp", {"USAGE: banIp <ip>"}},
        {"banList", {"    0: IP 127.0.0.9", "    1: IP 10.0.0.8", "\xA4" "082\xA4" "00 bans"}},
    };
    for (const auto &r : rows) {
        captured.prints.clear();
        Cmd_Add(r.command);
        Cmd_Flush();
        EXPECT_EQ(captured.prints, r.says) << r.command;
    }

    SV_ShutdownServer(0);
    EXPECT_EQ(dir.Read("bans.txt"), "// operators' list\n\nbanIp 127.0.0.9\nbanIp 10.0.0.8\n");
    SV_StartServer("worlds/ring.vo2");
}

// Each line of bans.txt is a statement of its own: a line that cannot be read is named
// and passed over, the bans after it are read, and a save keeps the line as written while
// the bans made go into bans.txt.  Comments and blank lines are read and are no damage.
TEST_F(Server, ADamagedBanLineIsNamedPassedOverAndKeptAsWrittenWhileTheBansGoIntoTheFile) {
    const struct {
        const char *name;
        std::string line;  // line 2, between banIp 1.2.3.4 and banIp 5.6.7.8
        const char *why;   // its warning; null when the line is no damage
    } rows[] = {
        {"zero byte", std::string("banIp 4.4.4.4") + '\0' + "x", "it holds a zero byte"},
        {"control byte", "banIp 4.4.4.4\x1b", "it holds the control byte 0x1B"},
        {"open quote", "banIp \"4.4.4.4", "it has a quote that is not closed"},
        {"open single quote", "banIp 4.4.4.4 'spammer", "it has a quote that is not closed"},
        {"overlong line", "banIp " + std::string(5000, '7'), "it is longer than 1023 characters"},
        {"no such address", "banIp 300.1.2.3", "\"300.1.2.3\" names no address a ban can hold"},
        {"empty address", "banIp \"\"", "\"\" names no address a ban can hold"},
        {"too many parts", "banIp 1.2.3.4.5.6.7.8.9", "\"1.2.3.4.5.6.7.8.9\" names no address a ban can hold"},
        {"stray quote in the address", "banIp 4.4.4.4\"", "\"4.4.4.4\"\" names no address a ban can hold"},
        {"free entry", "banIp 0.0.0.0", "\"0.0.0.0\" names no address a ban can hold"},
        {"no address", "banIp", "it is not \"banIp ADDRESS\""},
        {"other words", "something else", "it is not \"banIp ADDRESS\""},
        {"two addresses", "banIp 4.4.4.4 6.6.6.6", "it is not \"banIp ADDRESS\""},
        {"comment", "// banIp 4.4.4.4 (lifted)", nullptr},
        {"comment left open", "/* banIp 4.4.4.4", nullptr},
        {"blank", " \t", nullptr},
        {"carriage return line end", "banIp 4.4.4.4\r", nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        SV_ShutdownServer(0);
        std::filesystem::remove(dir / "bans.new.txt");
        const std::string text = "banIp 1.2.3.4\n" + r.line + "\nbanIp 5.6.7.8\nbanIp 9.9.9.9\n";
        dir.Write("bans.txt", text);
        captured = {};
        SV_StartServer("worlds/ring.vo2");
        EXPECT_EQ(Reported(ER_WARNING, std::string("SV_InitBans: bans.txt, line 2: ") + (r.why ? r.why : "") +
                                           "; the line is passed over, and kept as written"),
                  r.why != nullptr)
            << hm_test::AllErrors();
        const bool fourth = r.line.rfind("banIp 4.4.4.4\r", 0) == 0;
        const std::string count = fourth ? "4" : "3";
        EXPECT_TRUE(Printed("SV_InitBans: Read bans.txt (" + count + " bans)")) << hm_test::PrintedText();
        captured.prints.clear();
        Cmd_Add("banIp 10.0.0.1");
        Cmd_Add("banList");
        Cmd_Flush();
        EXPECT_TRUE(Printed("\xA4" "08" + std::string(fourth ? "5" : "4") + "\xA4" "00 bans")) << hm_test::PrintedText();
        EXPECT_EQ(dir.Read("bans.txt"), text + "banIp 10.0.0.1\n");
        EXPECT_FALSE(dir.Exists("bans.new.txt"));
        EXPECT_FALSE(Reported(ER_WARNING, "bans.new.txt")) << hm_test::AllErrors();
    }
}

// Lines that name no address store nothing: with no ban in memory, nothing is written.
TEST_F(Server, BanLinesThatNameNoAddressBanNobody) {
    SV_ShutdownServer(0);
    const std::string lines = "banIp 300.1.2.3\nbanIp \"\"\nbanIp 0.0.0.0\nbanIp\n";
    dir.Write("bans.txt", lines);
    SV_StartServer("worlds/ring.vo2");
    EXPECT_TRUE(Printed("SV_InitBans: Read bans.txt (0 bans)"));
    captured.prints.clear();
    Cmd_Add("banList");
    Cmd_Flush();
    EXPECT_EQ(captured.prints, (std::vector<std::string>{"\xA4" "080\xA4" "00 bans"}));
    SV_ShutdownServer(0);
    EXPECT_EQ(dir.Read("bans.txt"), lines);
    EXPECT_FALSE(dir.Exists("bans.new.txt"));
    SV_StartServer("worlds/ring.vo2");
}

// While bans.txt cannot be read, the list stays in memory through the maps, and what is
// typed goes beside it as words, in order: a lift of a ban the list here lacks too, as
// bans.txt may hold it.  Once bans.txt can be read (mended, whatever its times), the words
// apply after what it holds, go into it, and leave: bans.new.txt goes, saying so.
TEST_F(Server, WordsTypedWhileTheBanFileCannotBeReadGoIntoItOnceItCanAndLeave) {
    StartBesideAnUnreadableBanFile();
    captured = {};
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Add("unbanIp 4.4.4.4");
    Cmd_Flush();
    EXPECT_TRUE(Printed("No ban on 4.4.4.4 is in force here; bans.txt could not be read (Is a directory), so the "
                        "lift is saved beside it and applies to it once it can be taken")) << hm_test::PrintedText();
    EXPECT_FALSE(Printed("No ban on 4.4.4.4\n")) << hm_test::PrintedText();
    EXPECT_TRUE(Reported(ER_WARNING, "bans.txt could not be read (Is a directory): it is kept as it is, and the bans "
                                     "are saved to \"bans.new.txt\"")) << hm_test::AllErrors();
    EXPECT_FALSE(Reported(ER_WARNING, "not read whole")) << hm_test::AllErrors();
    const netadr_t made{NA_IP, {10, 0, 0, 1}, 0, 0}, lifted{NA_IP, {4, 4, 4, 4}, 0, 0};
    captured = {};
    SV_StartServer("worlds/next.vo2");
    EXPECT_TRUE(Printed("SV_InitBans: Kept the bans in memory, as bans.txt could not be read (Is a directory); it is "
                        "read again when the server starts anew")) << hm_test::PrintedText();
    EXPECT_TRUE(SV_IsBanned(&made));
    EXPECT_EQ(BesideWords(), "banIp 10.0.0.1\nunbanIp 4.4.4.4\n");

    MendBanFile("// mended\nbanIp 1.2.3.4\nbanIp 4.4.4.4\n");
    captured = {};
    SV_SaveBansAt(Base_Time() + SV_BANS_LOOK_MSEC);
    EXPECT_TRUE(Printed("SV_SaveBans: bans.txt can be read again: its 2 bans are taken in with the 2 words of "
                        "bans.new.txt, and its other lines are kept"))
        << hm_test::PrintedText();
    EXPECT_TRUE(Printed("SV_SaveBans: Removed bans.new.txt: its bans are in bans.txt")) << hm_test::PrintedText();
    EXPECT_EQ(dir.Read("bans.txt"), "// mended\nbanIp 1.2.3.4\nbanIp 10.0.0.1\n");
    EXPECT_FALSE(dir.Exists("bans.new.txt"));
    SV_ShutdownServer(0);
    SV_StartServer("worlds/ring.vo2");
    EXPECT_TRUE(SV_IsBanned(&made));
    EXPECT_FALSE(SV_IsBanned(&lifted));
    ForgetBanFiles();
}

// A ban that neither bans.txt nor bans.new.txt could take holds in memory only; once
// bans.txt can be read again, the look that takes it back saves the ban into it, so a
// kill after that keeps it, rather than waiting for the next ban, map or quit.
TEST_F(Server, ABanHeldInMemoryOnlyIsSavedOnceTheBanFileCanBeTakenAgain) {
    StartBesideAnUnreadableBanFile();
    std::filesystem::create_directories((dir / "bans.new.txt") + "/inside");
    captured = {};
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    ASSERT_TRUE(Printed("banIp: the ban holds in memory only; the next ban, map or quit saves the list again"))
        << hm_test::PrintedText() << hm_test::AllErrors();
    MendBanFile("banIp 1.2.3.4\n");
    SV_SaveBansAt(Base_Time() + 2 * SV_BANS_SAVE_MSEC);
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\nbanIp 10.0.0.1\n") << hm_test::PrintedText() << hm_test::AllErrors();
    EXPECT_TRUE(std::filesystem::exists((dir / "bans.new.txt") + "/inside"));
    SV_ShutdownServer(0);
    std::filesystem::remove_all(dir / "bans.new.txt");
    ForgetBanFiles();
}

// A word beside bans.txt applies until it is in bans.txt, then never again: a later word
// typed the other way holds at the next start and the next map.  The line of bans.new.txt
// that could not be read stays there, said, for the operator.
TEST_F(Server, AWordSavedIntoTheBanFileNeverAppliesAgain) {
    const std::string record = "// saved beside bans.txt (unreadable)\n", passed = "banIp \"4.4.4.9\n";
    const struct {
        const char *beside;  // the word in bans.new.txt
        const char *typed;   // typed once it is in bans.txt
        bool banned;         // 4.4.4.4 after what was typed
    } rows[] = {{"unbanIp 4.4.4.4\n", "banIp 4.4.4.4", true}, {"banIp 4.4.4.4\n", "unbanIp 4.4.4.4", false}};
    const netadr_t address{NA_IP, {4, 4, 4, 4}, 0, 0};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.typed);
        SV_ShutdownServer(0);
        dir.Write("bans.txt", "banIp 1.2.3.4\nbanIp 4.4.4.4\n");
        dir.Write("bans.new.txt", record + r.beside + passed);
        captured = {};
        SV_StartServer("worlds/ring.vo2");
        EXPECT_TRUE(Reported(ER_WARNING, "SV_InitBans: bans.new.txt, line 2: it has a quote that is not closed; the "
                                         "line is passed over, and kept as written")) << hm_test::AllErrors();
        EXPECT_TRUE(Printed("SV_InitBans: The bans of bans.new.txt are in bans.txt: it keeps only the 1 line that "
                            "could not be read")) << hm_test::PrintedText();
        EXPECT_EQ(SV_IsBanned(&address), !r.banned);
        EXPECT_EQ(BesideWords(), passed);
        Cmd_Add(r.typed);
        Cmd_Flush();
        SV_StartServer("worlds/next.vo2");
        EXPECT_EQ(SV_IsBanned(&address), r.banned);
        SV_ShutdownServer(0);
        captured = {};
        SV_StartServer("worlds/ring.vo2");
        EXPECT_EQ(SV_IsBanned(&address), r.banned);
        EXPECT_EQ(dir.Read("bans.txt").find("banIp 4.4.4.4\n") != std::string::npos, r.banned);
        EXPECT_EQ(BesideWords(), passed);
        EXPECT_TRUE(Reported(ER_WARNING, "SV_InitBans: bans.new.txt, line 1: it has a quote that is not closed"))
            << hm_test::AllErrors();
    }
    ForgetBanFiles();
}

// bans.new.txt is read whole at each change: a hand mend that keeps its length is taken
// in, and so is another engine's word added after it; a line that still cannot be read
// stays in it when the words leave for bans.txt.
TEST_F(Server, EveryChangeOfTheBesideFileIsReadWholeAndItsUnreadLineStays) {
    const std::string record = "// saved beside bans.txt (unreadable)\n", passed = "banIp \"10.0.0.9\n";
    StartBesideAnUnreadableBanFile((record + "banIp 10.0.0.1\nbanIp 10.0.0.x\n" + passed).c_str());
    const netadr_t mended{NA_IP, {10, 0, 0, 4}, 0, 0}, added{NA_IP, {10, 0, 0, 5}, 0, 0};
    uint32_t later = Base_Time();
    dir.Write("bans.new.txt", record + "banIp 10.0.0.1\nbanIp 10.0.0.4\n" + passed);
    SV_SaveBansAt(later += SV_BANS_LOOK_MSEC);
    EXPECT_TRUE(SV_IsBanned(&mended));
    std::ofstream(dir / "bans.new.txt", std::ios::app) << "banIp 10.0.0.5\n";
    SV_SaveBansAt(later += SV_BANS_LOOK_MSEC);
    EXPECT_TRUE(SV_IsBanned(&added));

    MendBanFile("banIp 1.2.3.4\n");
    SV_SaveBansAt(later += SV_BANS_LOOK_MSEC);
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\nbanIp 10.0.0.1\nbanIp 10.0.0.4\nbanIp 10.0.0.5\n");
    EXPECT_EQ(BesideWords(), passed);
    ForgetBanFiles();
}

// A bans.new.txt emptied by hand, and still empty a look later, holds no words: the bans
// typed after go into it again, not into memory only.
TEST_F(Server, AnEmptiedBesideFileTakesTheBansTypedAfter) {
    StartBesideAnUnreadableBanFile();
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    ASSERT_EQ(BesideWords(), "banIp 10.0.0.1\n");
    std::filesystem::resize_file(dir / "bans.new.txt", 0);
    uint32_t later = Base_Time();
    captured = {};
    for (int look = 1; look <= 2; look++) SV_SaveBansAt(later += SV_BANS_LOOK_MSEC);
    Cmd_Add("banIp 10.0.0.2");
    Cmd_Flush();
    SV_SaveBansAt(later += SV_BANS_SAVE_MSEC);
    EXPECT_FALSE(Reported("Could not write bans.new.txt")) << hm_test::AllErrors();
    EXPECT_EQ(BesideWords(), "banIp 10.0.0.2\n") << hm_test::PrintedText() << hm_test::AllErrors();
    ForgetBanFiles();
}

// A bans.txt emptied by hand, and still empty a look later, is the operator's word, as
// the next start would take it: its bans are lifted, and the bans typed after go into it,
// not beside it as into a file in the middle of a rewrite.
TEST_F(Server, AnEmptiedBanFileStillEmptyAtTheNextLookLiftsItsBansAndTakesTheNext) {
    StartWithBans("banIp 1.2.3.4\n");
    std::filesystem::resize_file(dir / "bans.txt", 0);
    uint32_t later = Base_Time();
    for (int look = 1; look <= 2; look++) SV_SaveBansAt(later += SV_BANS_LOOK_MSEC);
    const netadr_t listed{NA_IP, {1, 2, 3, 4}, 0, 0};
    EXPECT_FALSE(SV_IsBanned(&listed));
    captured = {};
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 10.0.0.1\n");
    EXPECT_FALSE(dir.Exists("bans.new.txt"));
    EXPECT_FALSE(Reported(ER_WARNING, "middle of a rewrite")) << hm_test::AllErrors();
    ForgetBanFiles();
}

// An older release's bans.new.txt has no record line: a copy of its whole list, which it
// never read back.  It is read as that release read it, not at all: a ban lifted since
// stays lifted, and the file is left as it is, said; the bans typed go into bans.txt, or,
// while bans.txt cannot be read either, hold in memory only, said.
TEST_F(Server, AnOlderReleasesBesideFileIsLeftUnreadAndAsItIs) {
    const std::string older = "banIp 1.2.3.4\nbanIp 10.0.0.2\n";
    const netadr_t liftedSince{NA_IP, {10, 0, 0, 2}, 0, 0};
    for (const bool unreadableMain : {false, true}) {
        SCOPED_TRACE(unreadableMain ? "bans.txt cannot be read" : "bans.txt read whole");
        captured = {};
        if (unreadableMain) {
            StartBesideAnUnreadableBanFile(older.c_str());
        } else {
            SV_ShutdownServer(0);
            dir.Write("bans.txt", "banIp 1.2.3.4\n");
            dir.Write("bans.new.txt", older);
            SV_StartServer("worlds/ring.vo2");
        }
        EXPECT_TRUE(Reported(ER_WARNING, "SV_InitBans: bans.new.txt has no record of the bans.txt it was saved beside: "
                                         "it is an older release's copy of its list, which that release never read "
                                         "back; it is not read, and is left as it is")) << hm_test::AllErrors();
        EXPECT_FALSE(SV_IsBanned(&liftedSince));
        Cmd_Add("banIp 10.0.0.3");
        Cmd_Flush();
        SV_ShutdownServer(0);
        EXPECT_EQ(dir.Read("bans.new.txt"), older);
        if (unreadableMain) {
            EXPECT_TRUE(Reported(ER_WARNING, "banIp: Could not write bans.new.txt: it is an older release's copy of "
                                             "its list, without a record line, and is left as it is"))
                << hm_test::AllErrors();
        } else {
            EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\nbanIp 10.0.0.3\n");
        }
        SV_StartServer("worlds/ring.vo2");
    }
    ForgetBanFiles();
}

// Two servers beside a bans.txt that cannot be read take turns on bans.new.txt: each adds
// its words to what the other wrote there, and takes the other's in within a second.
TEST_F(Server, WordsAnotherEngineSavedBesideAKeptBanFileAreTakenInAndKept) {
    StartBesideAnUnreadableBanFile();
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    ASSERT_EQ(BesideWords(), "banIp 10.0.0.1\n");
    // The other engine, in its turn: its words after this one's.
    const std::string record = dir.Read("bans.new.txt").substr(0, dir.Read("bans.new.txt").find('\n') + 1);
    dir.Write("bans.new.txt", record + "banIp 10.0.0.1\nbanIp 10.0.0.2\nunbanIp 10.0.0.1\n");
    SV_SaveBansAt(Base_Time() + SV_BANS_LOOK_MSEC);
    const netadr_t other{NA_IP, {10, 0, 0, 2}, 0, 0}, liftedThere{NA_IP, {10, 0, 0, 1}, 0, 0};
    EXPECT_TRUE(SV_IsBanned(&other));
    EXPECT_FALSE(SV_IsBanned(&liftedThere));
    Cmd_Add("banIp 10.0.0.3");
    Cmd_Flush();
    SV_SaveBansAt(Base_Time() + 2 * SV_BANS_SAVE_MSEC);
    EXPECT_EQ(BesideWords(), "banIp 10.0.0.1\nbanIp 10.0.0.2\nunbanIp 10.0.0.1\nbanIp 10.0.0.3\n");
    ForgetBanFiles();
}

// Another engine on the folder took the words beside bans.txt into it (mended) and
// removed bans.new.txt; an operator's edit made before this engine looks again is the
// latest word: the words that were beside it are in bans.txt already, and are not applied
// a second time over that edit.
TEST_F(Server, WordsAnotherEngineRetiredIntoTheBanFileAreNotAppliedAgainOverALaterEdit) {
    StartBesideAnUnreadableBanFile();
    Cmd_Add("unbanIp 5.6.7.8");
    Cmd_Flush();
    ASSERT_EQ(BesideWords(), "unbanIp 5.6.7.8\n");
    // The other engine mended and retired; then the operator banned 5.6.7.8 again by hand.
    std::filesystem::remove(dir / "bans.new.txt");
    MendBanFile("banIp 1.2.3.4\nbanIp 5.6.7.8\n");
    captured = {};
    SV_SaveBansAt(Base_Time() + 2 * SV_BANS_SAVE_MSEC);
    SV_SaveBansAt(Base_Time() + 4 * SV_BANS_SAVE_MSEC);
    const netadr_t again{NA_IP, {5, 6, 7, 8}, 0, 0};
    EXPECT_TRUE(SV_IsBanned(&again)) << hm_test::PrintedText();
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\nbanIp 5.6.7.8\n");
    EXPECT_FALSE(dir.Exists("bans.new.txt"));
    ForgetBanFiles();
}

// A bans.new.txt that cannot be read (a directory here; another user's private file is the
// end-to-end case) is never taken for an empty one nor removed, beside a whole bans.txt or
// a kept one: it is said with the reason, and left as it is.
TEST_F(Server, ABesideFileThatCannotBeReadIsSaidAndNeverRemoved) {
    for (const bool keptMain : {false, true}) {
        SCOPED_TRACE(keptMain ? "bans.txt kept" : "bans.txt whole");
        SV_ShutdownServer(0);
        std::filesystem::remove_all(dir / "bans.new.txt");
        std::filesystem::create_directories((dir / "bans.new.txt") + "/inside");
        std::filesystem::remove_all(dir / "bans.txt");
        if (keptMain)
            std::filesystem::create_directory(dir / "bans.txt");
        else
            dir.Write("bans.txt", "banIp 1.2.3.4\n");
        captured = {};
        SV_StartServer("worlds/ring.vo2");
        EXPECT_TRUE(Reported(ER_WARNING, "SV_InitBans: bans.new.txt is there but could not be read (Is a directory): "
                                         "it is left as it is, and the bans in it are not in force"))
            << hm_test::AllErrors();
        // Where the typed bans go is said as it is: not to a file that cannot be written.
        EXPECT_EQ(Reported(ER_WARNING, "bans.txt could not be read (Is a directory): it is kept as it is, and the bans "
                                       "made here cannot be saved beside it, as \"bans.new.txt\" cannot take them (it "
                                       "is there but could not be read (Is a directory)): they hold in memory only"),
                  keptMain)
            << hm_test::AllErrors();
        Cmd_Add("banIp 10.0.0.1");
        Cmd_Flush();
        SV_ShutdownServer(0);
        EXPECT_FALSE(Reported(ER_WARNING, "saved to \"bans.new.txt\"")) << hm_test::AllErrors();
        EXPECT_FALSE(Printed("Removed bans.new.txt")) << hm_test::PrintedText();
        EXPECT_TRUE(std::filesystem::exists((dir / "bans.new.txt") + "/inside"));
        EXPECT_EQ(Reported(ER_WARNING, "SV_ShutdownBans: Could not write bans.new.txt: it is there but could not be "
                                       "read (Is a directory), and is left as it is"), keptMain)
            << hm_test::AllErrors();
        SV_StartServer("worlds/ring.vo2");
    }
    SV_ShutdownServer(0);
    std::filesystem::remove_all(dir / "bans.new.txt");
    std::filesystem::remove_all(dir / "bans.txt");
    ForgetBanFiles();
}

// A turn on bans.txt that another holds for good is waited for and said once: the saves
// that follow each second try without waiting and say nothing more, and the list is saved
// once the turn comes back.
TEST_F(Server, ABanFileTurnHeldForGoodIsSaidOnceAndSavedWhenGivenBack) {
    StartWithBans("banIp 1.2.3.4\n");
    const int holder = open((dir / "bans.txt.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    EXPECT_TRUE(Reported(ER_WARNING, "banIp: another program held bans.txt.lock for over 3000 ms: the bans are in "
                                     "memory, and saved once it gives the turn back")) << hm_test::AllErrors();
    captured = {};
    for (uint32_t second = 1; second <= 3; second++) SV_SaveBansAt(Base_Time() + second * SV_BANS_SAVE_MSEC);
    EXPECT_TRUE(captured.errors.empty()) << hm_test::AllErrors();
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\n");
    close(holder);
    SV_SaveBansAt(Base_Time() + 4 * SV_BANS_SAVE_MSEC);
    EXPECT_TRUE(Printed("SV_SaveBans: bans.txt.lock was given back: the bans are saved in turn again"))
        << hm_test::PrintedText();
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\nbanIp 10.0.0.1\n");
}

// A ban reaches the file as it is made or lifted, not only at the next map or at quit:
// a server killed meanwhile keeps it.  A burst costs one save a second: what follows a
// save within the second waits for the frame's save once the second is over.
TEST_F(Server, ABanReachesTheFileWithinASecondAndABurstIsSavedOnce) {
    const uint32_t start = Base_Time();
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 10.0.0.1\n");
    for (int i = 2; i <= 50; i++) Cmd_Add(("banIp 10.0.0." + std::to_string(i)).c_str());
    Cmd_Add("unbanIp 10.0.0.1");
    Cmd_Flush();
    if (Base_Time() - start < static_cast<uint32_t>(SV_BANS_SAVE_MSEC)) {
        EXPECT_EQ(dir.Read("bans.txt"), "banIp 10.0.0.1\n");
    }
    // A second past now is a second past the first save, however long the burst took.
    SV_SaveBansAt(Base_Time() + SV_BANS_SAVE_MSEC);
    std::string all;
    for (int i = 2; i <= 50; i++) all += "banIp 10.0.0." + std::to_string(i) + "\n";
    EXPECT_EQ(dir.Read("bans.txt"), all);
}

// bans.txt edited by hand while the server runs is not written over: the next save takes
// in the operator's bans (one taken out, one added, one lifted here put back) with those
// made here, keeps the file's other lines, and says so.  An edit that cannot be read
// whole is kept as it is, and the list (what it holds that can be read, and the bans
// made here since) goes beside it.
TEST_F(Server, AnOperatorsEditOfTheBanFileIsMergedNotWrittenOver) {
    SV_ShutdownServer(0);
    dir.Write("bans.txt", "// list\nbanIp 1.2.3.4\nbanIp 2.2.2.2\n");
    SV_StartServer("worlds/ring.vo2");
    Cmd_Add("unbanIp 2.2.2.2");
    Cmd_Flush();
    EXPECT_EQ(dir.Read("bans.txt"), "// list\nbanIp 1.2.3.4\n");
    const netadr_t madeHere{NA_IP, {10, 0, 0, 1}, 0, 0};
    SV_AddBan(&madeHere);  // not saved yet
    dir.Write("bans.txt", "// list\nbanIp 6.6.6.6\nbanIp 2.2.2.2\n// by hand");
    captured = {};
    SV_SaveBansAt(Base_Time() + SV_BANS_SAVE_MSEC);
    EXPECT_EQ(dir.Read("bans.txt"), "// list\nbanIp 6.6.6.6\nbanIp 2.2.2.2\n// by hand\nbanIp 10.0.0.1\n");
    EXPECT_TRUE(Printed("SV_SaveBans: bans.txt was changed since the engine read or wrote it: its 2 bans are taken in "
                        "with what was done here since (banned 10.0.0.1), and its other lines are kept"))
        << hm_test::PrintedText();
    for (const auto &[ip, banned] : std::vector<std::pair<netadr_t, bool>>{{{NA_IP, {6, 6, 6, 6}, 0, 0}, true},
                                                                             {{NA_IP, {10, 0, 0, 1}, 0, 0}, true},
                                                                             {{NA_IP, {1, 2, 3, 4}, 0, 0}, false},
                                                                             {{NA_IP, {2, 2, 2, 2}, 0, 0}, true}})
        EXPECT_EQ(SV_IsBanned(&ip), banned) << static_cast<int>(ip.ip[0]);

    // A line of the edit that cannot be read is said by whoever read it, once, and kept.
    const std::string damaged = "banIp \"7.7.7.7\nbanIp 6.6.6.6\n";
    dir.Write("bans.txt", damaged);
    captured = {};
    Cmd_Add("banIp 10.0.0.2");
    Cmd_Flush();
    EXPECT_TRUE(Reported(ER_WARNING, "banIp: bans.txt, line 1: it has a quote that is not closed; the line is passed "
                                     "over, and kept as written")) << hm_test::AllErrors();
    SV_SaveBansAt(Base_Time() + 2 * SV_BANS_SAVE_MSEC);
    EXPECT_EQ(dir.Read("bans.txt"), damaged + "banIp 10.0.0.2\n");
    dir.Write("bans.txt", damaged + "banIp 10.0.0.2\nbanIp 10.0.0.3\n");
    captured = {};
    SV_SaveBansAt(Base_Time() + 4 * SV_BANS_SAVE_MSEC);
    const netadr_t byHand{NA_IP, {10, 0, 0, 3}, 0, 0};
    EXPECT_TRUE(SV_IsBanned(&byHand));
    EXPECT_TRUE(captured.errors.empty()) << hm_test::AllErrors();
    EXPECT_FALSE(dir.Exists("bans.new.txt"));
}

// The operator's latest word wins, typed or edited: a ban lifted by hand and then typed
// again is banned, a ban added by hand and then lifted at the console is lifted, each
// answer says so, and the saves that follow agree.
TEST_F(Server, TheOperatorsLatestWordWinsWhetherTypedOrEdited) {
    StartWithBans("banIp 1.0.0.2\n");
    const netadr_t lifted{NA_IP, {1, 0, 0, 2}, 0, 0}, added{NA_IP, {3, 3, 3, 3}, 0, 0};
    const struct {
        const char *edit;     // bans.txt by hand
        const char *command;  // typed after it
        const char *says;
        const netadr_t *address;
        bool banned;          // after the command, and after the next save
    } rows[] = {
        {"// lifted by hand\n", "banIp 1.0.0.2", "Banned 1.0.0.2", &lifted, true},
        {"banIp 1.0.0.2\nbanIp 3.3.3.3\n", "unbanIp 3.3.3.3", "Removed the ban on 3.3.3.3", &added, false},
    };
    uint32_t later = Base_Time();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.command);
        dir.Write("bans.txt", r.edit);
        captured.prints.clear();
        Cmd_Add(r.command);
        Cmd_Flush();
        EXPECT_TRUE(Printed(r.says)) << hm_test::PrintedText();
        EXPECT_EQ(SV_IsBanned(r.address), r.banned);
        SV_SaveBansAt(later += 2 * SV_BANS_SAVE_MSEC);
        EXPECT_EQ(SV_IsBanned(r.address), r.banned);
        EXPECT_EQ(dir.Read("bans.txt").find(std::string("banIp ") + (r.command + (r.banned ? 6 : 8))) !=
                      std::string::npos,
                  r.banned)
            << dir.Read("bans.txt");
    }
}

// An edit is told by its bytes: one that keeps the size and the second is taken in.
TEST_F(Server, AnEditOfTheBanFileThatKeepsItsSizeIsTakenIn) {
    StartWithBans("banIp 1.2.3.4\n");
    const auto mtime = std::filesystem::last_write_time(dir / "bans.txt");
    dir.Write("bans.txt", "banIp 1.2.3.5\n");
    std::filesystem::last_write_time(dir / "bans.txt", mtime);
    Cmd_Add("banIp 9.9.9.9");
    Cmd_Flush();
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.5\nbanIp 9.9.9.9\n");
    const netadr_t edited{NA_IP, {1, 2, 3, 4}, 0, 0};
    EXPECT_FALSE(SV_IsBanned(&edited));
}

// What lands in bans.txt while a save is under way is merged, never replaced: a line an
// editor appends, and a rewrite in place caught between its truncation and its writing.
// A rewrite that leaves the file empty is no operator's word: bans.txt is kept as it is,
// the list stays and goes beside it.
TEST_F(Server, AnEditLandingWhileASaveRunsIsMergedNotLost) {
    const std::string before = "banIp 1.2.3.4\n", edited = before + "banIp 7.7.7.7\n";
    const struct {
        const char *name;
        bool truncate;      // the editor empties the file first
        bool writes;        // then writes the edited text, a little later
        std::string saved;  // bans.txt after the save
        std::string beside; // bans.new.txt after it
        std::string later;  // what a file left empty holds at last: written, or put back as it was
    } rows[] = {
        {"an appended line", false, true, edited + "banIp 10.0.0.1\n", "", ""},
        {"a rewrite in place", true, true, edited + "banIp 10.0.0.1\n", "", ""},
        {"a rewrite cut short", true, false, "", "banIp 10.0.0.1\n", edited},
        {"a rewrite undone", true, false, "", "banIp 10.0.0.1\n", before},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        StartWithBans(before);
        captured = {};
        duringSave = [&] {
            if (!r.truncate) {
                std::ofstream(dir / "bans.txt", std::ios::app) << "banIp 7.7.7.7\n";
                return;
            }
            std::filesystem::resize_file(dir / "bans.txt", 0);
            // The editor writes while the engine waits for the file to settle.
            if (r.writes)
                duringSleep = [&] { std::ofstream(dir / "bans.txt", std::ios::in | std::ios::out) << edited; };
        };
        Cmd_Add("banIp 10.0.0.1");
        Cmd_Flush();
        EXPECT_FALSE(duringSleep);
        duringSave = nullptr;
        duringSleep = nullptr;
        EXPECT_EQ(dir.Read("bans.txt"), r.saved);
        EXPECT_EQ(BesideWords(), r.beside);
        const netadr_t hand{NA_IP, {7, 7, 7, 7}, 0, 0}, listed{NA_IP, {1, 2, 3, 4}, 0, 0};
        EXPECT_EQ(SV_IsBanned(&hand), r.writes);
        EXPECT_TRUE(SV_IsBanned(&listed));
        if (!r.writes) {
            EXPECT_TRUE(Reported(ER_WARNING, "banIp: bans.txt was empty, and stayed so: it is taken for a rewrite "
                                             "under way, not for the operator's list, unless it is still empty at "
                                             "the next look"))
                << hm_test::AllErrors();
            // Written at last, or put back as it was: the next save merges with it and goes
            // into bans.txt again.
            dir.Write("bans.txt", r.later);
            Cmd_Add("banIp 10.0.0.2");
            Cmd_Flush();
            SV_SaveBansAt(Base_Time() + SV_BANS_SAVE_MSEC);
            EXPECT_EQ(dir.Read("bans.txt"), r.later + "banIp 10.0.0.1\nbanIp 10.0.0.2\n");
            // What went beside it is in it now: no stale copy outlives its use unsaid.
            EXPECT_FALSE(dir.Exists("bans.new.txt"));
            EXPECT_TRUE(Printed("SV_SaveBans: Removed bans.new.txt: its bans are in bans.txt")) << hm_test::PrintedText();
        }
    }
    ForgetBanFiles();
}

// A bans.txt that an edit left unreadable (another user's, private) is no missing one: it
// is kept as it is, the reason is said, and the list goes beside it.  The engine runs as
// another user for it when the tests run as root, whom no permission refuses.
TEST_F(Server, ABanFileThatBecameUnreadableAfterAnEditIsKeptAndTheListGoesBeside) {
    StartWithBans("banIp 1.2.3.4\n");
    dir.Write("bans.txt", "banIp 1.2.3.4\nbanIp 5.5.5.5\n");
    std::filesystem::permissions(dir / "bans.txt", std::filesystem::perms::none);
    std::filesystem::permissions(dir / "", std::filesystem::perms::all);
    const bool root = geteuid() == 0;
    ASSERT_TRUE(!root || (setegid(65534) == 0 && seteuid(65534) == 0));
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    ASSERT_TRUE(!root || (seteuid(0) == 0 && setegid(0) == 0));
    EXPECT_TRUE(Reported(ER_WARNING, "banIp: bans.txt is there but could not be read (Permission denied)"))
        << hm_test::AllErrors();
    std::filesystem::permissions(dir / "bans.txt", std::filesystem::perms::owner_read);
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\nbanIp 5.5.5.5\n");
    EXPECT_EQ(BesideWords(), "banIp 10.0.0.1\n");
    ForgetBanFiles();
}

// A bans.txt that can be read but not replaced (another user's, read-only to the engine)
// is kept as it is like one that cannot be read: the bans typed wait beside it, not in
// memory only.  The engine runs as another user for it when the tests run as root.
TEST_F(Server, ABanFileThatCannotBeReplacedKeepsTheBansBesideIt) {
    StartWithBans("banIp 1.2.3.4\n");
    std::filesystem::permissions(dir / "", std::filesystem::perms::all);
    std::filesystem::permissions(dir / "bans.txt", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    const bool root = geteuid() == 0;
    // Whether a file may be written is asked with the real user: the saved one brings root back.
    ASSERT_TRUE(!root || (setresgid(65534, 65534, 0) == 0 && setresuid(65534, 65534, 0) == 0));
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    ASSERT_TRUE(!root || (setresuid(0, 0, 0) == 0 && setresgid(0, 0, 0) == 0));
    EXPECT_TRUE(Reported(ER_WARNING, "bans.txt could not be written (Permission denied): it is kept as it is, and the "
                                     "bans are saved to \"bans.new.txt\"")) << hm_test::AllErrors();
    EXPECT_FALSE(Printed("in memory only")) << hm_test::PrintedText();
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 1.2.3.4\n");
    EXPECT_EQ(BesideWords(), "banIp 10.0.0.1\n");
    std::filesystem::permissions(dir / "bans.txt", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write);
    ForgetBanFiles();
}

// A bans.txt that is there but cannot be read (larger than a read takes) holds more than
// the engine knows: no save replaces it, the bans go beside it.
TEST_F(Server, ABanFileThatCannotBeReadIsNotOverwritten) {
    SV_ShutdownServer(0);
    dir.Write("bans.txt", "banIp 1.2.3.4\n");
    const uintmax_t size = uintmax_t{3} << 30;  // sparse: no disk is spent
    std::filesystem::resize_file(dir / "bans.txt", size);
    SV_StartServer("worlds/ring.vo2");
    EXPECT_TRUE(Reported(ER_WARNING, "SV_InitBans: bans.txt is there but could not be read")) << hm_test::AllErrors();
    Cmd_Add("banIp 10.0.0.1");
    Cmd_Flush();
    EXPECT_EQ(std::filesystem::file_size(dir / "bans.txt"), size);
    EXPECT_EQ(BesideWords(), "banIp 10.0.0.1\n");
    SV_ShutdownServer(0);
    std::filesystem::remove(dir / "bans.txt");
    SV_StartServer("worlds/ring.vo2");
}

// A long file naming each address many times, across many blocks of the list: each
// is read once and counted once; a save keeps the file's lines and adds the new ban.
TEST_F(Server, ABanFileFullOfRepeatsListsEachAddressOnceAndKeepsItsLines) {
    SV_ShutdownServer(0);
    std::string text;
    for (int round = 0; round < 3; round++)
        for (int i = 0; i < 600; i++) text += "banIp 10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200) + "\n";
    dir.Write("bans.txt", text);
    SV_StartServer("worlds/ring.vo2");
    EXPECT_TRUE(Printed("SV_InitBans: Read bans.txt (600 bans)"));
    captured.prints.clear();
    Cmd_Add("banIp 10.0.2.199");
    Cmd_Add("banList");
    Cmd_Flush();
    ASSERT_FALSE(captured.prints.empty());
    EXPECT_EQ(captured.prints.front(), "10.0.2.199 is already banned");
    EXPECT_EQ(captured.prints.back(), "\xA4" "08600\xA4" "00 bans");
    // Read whole, the file holds the list: a map change leaves it as the operator wrote it.
    SV_ShutdownServer(0);
    SV_StartServer("worlds/ring.vo2");
    EXPECT_EQ(dir.Read("bans.txt"), text);
    Cmd_Add("banIp 10.0.3.1");
    Cmd_Flush();
    EXPECT_EQ(dir.Read("bans.txt"), text + "banIp 10.0.3.1\n");
}

// An operator's edit of bans.txt while the server runs is neither overwritten by a map
// change nor lost: the next map reads it.  A list longer than a block is saved in the
// order it was read.
TEST_F(Server, AMapChangeReadsAnEditedBanFileAndRewritesNothing) {
    SV_ShutdownServer(0);
    std::string text = "// the operator's\nbanIp 1.2.3.4\n";
    for (int i = 0; i < 300; i++) text += "banIp 10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200) + "\n";
    dir.Write("bans.txt", text);
    SV_StartServer("worlds/ring.vo2");
    text += "banIp 6.6.6.6\n";
    dir.Write("bans.txt", text);
    SV_ShutdownServer(0);
    EXPECT_EQ(dir.Read("bans.txt"), text);
    SV_StartServer("worlds/ring.vo2");
    netadr_t added{NA_IP, {6, 6, 6, 6}, 0, 0};
    EXPECT_TRUE(SV_IsBanned(&added));
    Cmd_Add("unbanIp 1.2.3.4");
    Cmd_Flush();
    const std::string back = dir.Read("bans.txt");
    EXPECT_LT(back.find("banIp 10.1.0.0\n"), back.find("banIp 10.1.1.99\n"));
    EXPECT_LT(back.find("banIp 10.1.1.99\n"), back.find("banIp 6.6.6.6\n"));
}

TEST_F(Server, NoBanBlockWritesNoFileAndAnEmptiedListWritesALineBreak) {
    SV_ShutdownServer(0);
    EXPECT_FALSE(std::filesystem::exists(dir / "bans.txt"));
    SV_StartServer("worlds/ring.vo2");
    Cmd_Add("banIp 127.0.0.5");
    Cmd_Flush();
    Cmd_Add("unbanIp 127.0.0.5");
    Cmd_Flush();
    SV_ShutdownServer(0);
    EXPECT_EQ(dir.Read("bans.txt"), "\n");
    SV_StartServer("worlds/ring.vo2");

    // A new map straight away, without a shutdown: the new ban is kept.
    Cmd_Add("banIp 127.0.0.6");
    Cmd_Flush();
    SV_StartServer("worlds/next.vo2");
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 127.0.0.6\n");
    EXPECT_TRUE(Printed("SV_InitBans: Read bans.txt (1 bans)"));
}

// A ban that bans.txt cannot take is said and holds in memory, through a new map too:
// reading the old file back would lift every ban made since it was last written.
TEST_F(Server, BansTheDiskWouldNotTakeHoldOnTheNextMap) {
    netadr_t banned = Peer().address;
    banned.ip[3] = 6;
    {
        SmallDisk disk(4);  // a full disk
        ASSERT_TRUE(disk.ok());
        Cmd_Add("banIp 127.0.0.6");
        Cmd_Flush();
        EXPECT_TRUE(Reported(ER_WARNING, "banIp: Could not write bans.txt (File too large)")) << hm_test::AllErrors();
        EXPECT_TRUE(Printed("banIp: the ban holds in memory only; the next ban, map or quit saves the list again"));
        SV_StartServer("worlds/next.vo2");
        EXPECT_TRUE(Printed("SV_InitBans: Kept the bans in memory, as bans.txt could not be written"));
        EXPECT_TRUE(SV_IsBanned(&banned));
    }
    SV_StartServer("worlds/ring.vo2");
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 127.0.0.6\n");
    EXPECT_TRUE(SV_IsBanned(&banned));
}

// A directory where bans.txt should be is said, left alone, and the list goes beside it.
TEST_F(Server, ADirectoryInPlaceOfTheBanFileIsLeftAndTheBansGoBeside) {
    std::filesystem::create_directory(dir / "bans.txt");
    Cmd_Add("banIp 127.0.0.6");
    Cmd_Flush();
    EXPECT_TRUE(Reported(ER_WARNING, "banIp: bans.txt is there but could not be read (Is a directory)"))
        << hm_test::AllErrors();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "bans.txt"));
    EXPECT_EQ(BesideWords(), "banIp 127.0.0.6\n");
    ForgetBanFiles();
}

TEST_F(Server, BannedPlayersAreRefused) {
    Peer peer;
    netadr_t address = peer.address;
    SV_AddBan(&address);
    Text("get_challenge", address);
    const std::string challenge = peer.ReceiveText().substr(10);
    Text("connect 110 x \"Ada\" -1 " + challenge + " 0 110", address);
    EXPECT_EQ(peer.ReceiveText(), "disconnect " + challenge + " \"You are banned from this server\"");
}

// "banIp localhost" is written as 127.0.0.1, the digits that otherwise name the
// in-process loop-back: the next map must read it back as this machine's address,
// and unbanIp of the number banList shows must lift it.
TEST_F(Server, ABanOfThisMachineHoldsOnTheNextMap) {
    Cmd_Add("banIp localhost");
    Cmd_Flush();
    SV_StartServer("worlds/next.vo2");
    EXPECT_EQ(dir.Read("bans.txt"), "banIp 127.0.0.1\n");
    Peer peer;
    Text("get_challenge", peer.address);
    const std::string challenge = peer.ReceiveText().substr(10);
    Text("connect 110 x \"Ada\" -1 " + challenge + " 0 110", peer.address);
    EXPECT_EQ(peer.ReceiveText(), "disconnect " + challenge + " \"You are banned from this server\"");

    // banList shows it as 127.0.0.1, and that number lifts it.
    Cmd_Add("unbanIp 127.0.0.1");
    Cmd_Flush();
    EXPECT_TRUE(Printed("Removed the ban on 127.0.0.1"));
    EXPECT_FALSE(SV_IsBanned(&peer.address));
}

TEST_F(Server, PollsAreAnsweredTwice) {
    Peer peer;
    Cmd_SetCVar(&sv_password, "pw", 1);
    Text("poll 7 9", peer.address);
    const std::string expect = "serverinfo 7 9 P \"Mere\" \"ring\"  0 8 \"\" 0 1 3 " +
                               std::to_string(qnet.localAddress.port) + " \"\"";
    EXPECT_EQ(peer.ReceiveText(), expect);
    EXPECT_EQ(peer.ReceiveText(), expect);
    EXPECT_EQ(peer.ReceiveText(100), "");
}

TEST_F(Server, ALanServerNeverBeatsToTheMaster) {
    Peer master;
    qbase.masterAddress = master.address;
    qbase.masterChallenge = 31;
    SV_Heartbeat_f();
    EXPECT_EQ(master.ReceiveText(100), "");
    Cmd_SetCVar(&sv_lanServer, "0", 1);
    SV_Heartbeat_f();
    EXPECT_EQ(master.ReceiveText(), "serverinfo 31 0 N \"Mere\" \"ring\"  0 8 \"\" 0 0 3 " +
                                 std::to_string(qnet.localAddress.port) + " \"\"");
    master.ReceiveText();
    SV_Heartbeat();  // too soon after the last try
    EXPECT_EQ(master.ReceiveText(100), "");
    SV_ShutdownServer(0);
    EXPECT_EQ(master.ReceiveText(), "server_shutdown 31");
    Cmd_SetCVar(&sv_lanServer, "1", 1);
    qbase.masterChallenge = 0;
    memset(&qbase.masterAddress, 0, sizeof qbase.masterAddress);
    SV_StartServer("worlds/ring.vo2");
}

// The master is tried every two seconds at most, and beaten every minute plus the jitter.
TEST_F(Server, TheMasterIsTriedEveryTwoSecondsAndBeatenEveryMinute) {
    Peer master;
    qbase.masterAddress = master.address;
    qbase.masterChallenge = 31;
    Cmd_SetCVar(&sv_lanServer, "0", 1);
    HeldClock clock;
    const uint32_t t = Base_Time() + 100000;
    const struct {
        int32_t tryAge, beatAge;
        bool tried, beaten;
    } cases[] = {
        {1999, 90000, false, false}, {2000, 90000, true, true},
        {2000, 60036, true, false},  {2000, 60037, true, true},  // a jitter of 37 ms
    };
    for (const auto &k : cases) {
        const auto [tried, beaten] = clock.At(t, [&] {
            svs.lastHeartbeatTry = static_cast<int32_t>(t) - k.tryAge;
            svs.lastHeartbeat = static_cast<int32_t>(t) - k.beatAge;
            svs.heartbeatJitter = 37;
            SV_Heartbeat();
            return std::pair{svs.lastHeartbeatTry == static_cast<int32_t>(t), svs.lastHeartbeat == static_cast<int32_t>(t)};
        });
        EXPECT_EQ(tried, k.tried) << k.tryAge << " " << k.beatAge;
        EXPECT_EQ(beaten, k.beaten) << k.tryAge << " " << k.beatAge;
    }
    Cmd_SetCVar(&sv_lanServer, "1", 1);
    qbase.masterChallenge = 0;
    memset(&qbase.masterAddress, 0, sizeof qbase.masterAddress);
}

// ---- page transfer and world info ----

struct Pages : Server {
    void SetUp() override {
        Server::SetUp();
        OpenPlayerPipe();
        c = Occupy(0, local);
        for (int i = 0; i < WO_GRID_CELLS; i++) c->pageAck[i] = static_cast<int32_t>(wo_seqGrid[i]);
        c->rateBank = int64_t{1} << 50;  // the writer's calls here are not held to a rate
        Drain();
    }
    void TearDown() override {
        for (int i : touched) wo_seqGrid[i] = 0, wo_pageGrid[i] = WO_CELL_EMPTY;
        Server::TearDown();
    }
    static int Cell(int x, int y, int z) { return (z * WO_GRID_PAGES + y) * WO_GRID_PAGES + x; }
    // Makes a page due: its sequence one above the client's acknowledgement.
    void Due(int x, int y, int z, uint32_t seq = 5) {
        const int i = Cell(x, y, z);
        wo_seqGrid[i] = seq;
        c->pageAck[i] = static_cast<int32_t>(seq) - 1;
        touched.push_back(i);
    }
    void Drain() {
        netPackage_t p;
        while (NET_GetPackage(NS_SERVER, &p)) {
        }
    }
    // The page records of the next package as text: "x,y,z:seq:a" for full ones, "+" for compact ones.
    std::string Records() {
        netPackage_t p;
        if (!NET_GetPackage(NS_SERVER, &p)) return "none";
        Msg_ReadBegin(&p.msg);
        std::string out;
        while (!Msg_IsEOF()) {
            const int type = Msg_ReadByte();
            if (type == SVP_PAGE_DELTA) {
                out += "+";
                continue;
            }
            if (type != SVP_PAGE) return out + "?" + std::to_string(type);
            const int x = Msg_ReadByte(), y = Msg_ReadByte(), z = Msg_ReadByte();
            const int32_t seq = Msg_ReadLong(), world = Msg_ReadLong(), a = Msg_ReadLong(), b = Msg_ReadLong();
            EXPECT_EQ(world, svs.worldId);
            EXPECT_EQ(a, b);
            out += " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ":" +
                   std::to_string(seq) + ":" + std::to_string(a);
        }
        return out;
    }
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    svClient_t *c = nullptr;
    std::vector<int> touched;
};

TEST_F(Pages, RunsOfEmptyPagesGoAsOneRecordAndCompactOnes) {
    for (int x = 2; x < 12; x++) Due(x, 3, 0);
    EXPECT_EQ(SV_WritePages(c), 0);
    EXPECT_EQ(Records(), " 2,3,0:5:0+++++++++");
    EXPECT_EQ(c->pageAck[Cell(2, 3, 0)], 4);  // still due until acknowledged
}

TEST_F(Pages, CompactRecordsNeedTheSameRowAndSequence) {
    Due(31, 3, 0);
    Due(0, 4, 0);
    Due(5, 5, 0);
    Due(6, 6, 0);
    Due(7, 6, 0, 9);
    Due(8, 6, 0, 9);
    wo_pageGrid[Cell(8, 6, 0)] = WO_CELL_SOLID;
    SV_WritePages(c);
    EXPECT_EQ(Records(), " 31,3,0:5:0 0,4,0:5:0 5,5,0:5:0 6,6,0:5:0 7,6,0:9:0 8,6,0:9:-1");
}

// Due pages go out in order from the cell after the cursor round to it, wherever they
// lie: in the cursor's own run of cells, at the ends of the grid, or alone among
// pages the client holds.
TEST_F(Pages, DuePagesGoOutFromTheCursorRoundTheWholeGrid) {
    for (const int *xyz : {(const int[]){21, 0, 0}, (const int[]){31, 0, 0}, (const int[]){0, 1, 0},
                           (const int[]){16, 4, 0}, (const int[]){15, 5, 3}, (const int[]){31, 31, 31},
                           (const int[]){0, 0, 0}, (const int[]){19, 0, 0}})
        Due(xyz[0], xyz[1], xyz[2]);
    c->pageAck[Cell(7, 7, 7)] = -7;  // never acknowledged, whatever the negative number
    Due(9, 9, 9, 0xFFFFFFFFu);
    c->pageAck[Cell(9, 9, 9)] = -1;  // ... even where its bits equal the sequence number
    c->pageCursor = Cell(19, 0, 0);
    EXPECT_EQ(SV_WritePages(c), 0);
    EXPECT_EQ(Records(), " 21,0,0:5:0 31,0,0:5:0 0,1,0:5:0 16,4,0:5:0 15,5,3:5:0 7,7,7:0:0 9,9,9:-1:0 31,31,31:5:0"
                         " 0,0,0:5:0 19,0,0:5:0");
    c->pageAck[Cell(7, 7, 7)] = 0;
}

TEST_F(Pages, ResendsFollowTwiceTheSmoothedPingWithinBounds) {
    Due(1, 1, 1);
    struct {
        int smoothedPing, age;
        bool sent;
    } const cases[] = {
        {10, 74, false}, {10, 75, true},      // 20 ms would be too soon: 75 at least
        {450, 899, false}, {450, 900, true},  // twice the ping
        {900, 1249, false}, {900, 1250, true},  // 1,250 at most
    };
    HeldClock clock;
    const uint32_t t = Base_Time() + 100000;
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.smoothedPing << " " << k.age);
        c->smoothedPing = k.smoothedPing;
        const std::string records = clock.At(t, [&] {
            Drain();
            c->pageSent[Cell(1, 1, 1)] = static_cast<int32_t>(t) - k.age;
            SV_WritePages(c);
            return Records();
        });
        EXPECT_EQ(records, k.sent ? " 1,1,1:5:0" : "none");
    }
}

TEST_F(Pages, TooHighAcknowledgementIsNotedAndSkipped) {
    Due(4, 4, 4);
    c->pageAck[Cell(4, 4, 4)] = 6;
    SV_WritePages(c);
    EXPECT_EQ(Records(), "none");
    EXPECT_TRUE(Printed("SV_WritePages: LOCAL has too high seqNumber"));
}

TEST_F(Pages, ANewClientGetsTheWorldInBudgetSizedPackages) {
    for (int i = 0; i < WO_GRID_CELLS; i++) c->pageAck[i] = -1;
    int packages = 0;
    while (SV_WritePages(c) && packages < 1000) {
        netPackage_t p;
        ASSERT_TRUE(NET_GetPackage(NS_SERVER, &p));
        EXPECT_LE(p.msg.curBits / 8, SV_PAGE_BUDGET);
        packages++;
    }
    Drain();
    EXPECT_GT(packages, 20);
    EXPECT_LT(packages, 1000);
    for (int i = 0; i < WO_GRID_CELLS; i++) ASSERT_EQ(c->pageSent[i] != 0, true) << i;
}

TEST_F(Pages, AnAcknowledgementFromBeforeAMapChangeLeavesThePageDueInTheNewWorld) {
    const int i = Cell(4, 5, 6);
    touched.push_back(i);
    wo_pageGrid[i] = WO_CELL_SOLID;
    wo_seqGrid[i] = 1;  // a uniform cell, changed once while the world loaded
    // The map changes during the download; in the new world the cell is again solid and changed once.
    SV_ShutdownServer(1);
    SV_StartServer("worlds/other.vo2");
    wo_pageGrid[i] = WO_CELL_SOLID;
    wo_seqGrid[i]++;
    // Only now the acknowledgement the client sent for the old world arrives.
    Begin();
    Msg_WriteByte(CLP_PAGEACK);
    for (const uint8_t xyz : {4, 5, 6}) Msg_WriteByte(xyz);
    Msg_WriteLong(1);
    Deliver(local);
    EXPECT_FALSE(Reported(ER_DEVWARNING, "Bad Ack"));
    EXPECT_LT(c->pageAck[i], static_cast<int32_t>(wo_seqGrid[i])) << "the page of the new world is still due";
}

TEST_F(Pages, WorldInfoIsCompletedVersionedAndResentUntilAcknowledged) {
    const int32_t version = svs.worldInfoVersion;
    SV_UploadWorldInfoString("world \"ring\";");
    EXPECT_STREQ(svs.worldInfo, "world \"ring\";cheat \"0\";pure \"0\";eof \"\";");
    EXPECT_EQ(svs.worldInfoVersion, version + 1);
    SV_UploadWorldInfoString("world \"ring\";");
    EXPECT_EQ(svs.worldInfoVersion, version + 1);

    SV_WriteWorldInfoString(c);
    netPackage_t p;
    ASSERT_TRUE(NET_GetPackage(NS_SERVER, &p));
    Msg_ReadBegin(&p.msg);
    EXPECT_EQ(Msg_ReadByte(), SVP_WORLDINFO);
    EXPECT_EQ(Msg_ReadLong(), svs.worldId);
    EXPECT_EQ(Msg_ReadLong(), version + 1);
    char text[SV_INFO_SIZE];
    Msg_ReadString(text, sizeof text);
    EXPECT_STREQ(text, svs.worldInfo);
    // Unacknowledged, again after 500 ms.
    HeldClock clock;
    const uint32_t t = Base_Time() + 100000;
    for (const auto &[age, again] : {std::pair{0, false}, {499, false}, {500, true}}) {
        EXPECT_EQ(clock.At(t, [&] {
            Drain();
            c->lastWorldInfoSent = static_cast<int32_t>(t) - age;
            SV_WriteWorldInfoString(c);
            return NET_GetPackage(NS_SERVER, &p);
        }), again) << age << " ms after the last";
    }
    Drain();
    c->lastWorldInfoSent = Now() - 600;
    c->worldInfoAck = version + 1;  // acknowledged: never again
    SV_WriteWorldInfoString(c);
    EXPECT_FALSE(NET_GetPackage(NS_SERVER, &p));

    // A text that leaves no room for the engine's keys changes nothing and ends nothing.
    const std::string before = svs.worldInfo;
    SV_UploadWorldInfoString(std::string(1345, 'k').c_str());
    EXPECT_TRUE(Reported(ER_WARNING, "SV_UploadWorldInfoString: MAX_INFO_STRING"));
    EXPECT_FALSE(Reported(ER_DROP, ""));
    EXPECT_EQ(svs.worldInfo, before);
    EXPECT_EQ(svs.worldInfoVersion, version + 1);
}

// ---- snapshots ----

struct Snapshots : Server {
    static uint8_t entities[SV_MAX_ENTITIES][764];
    void SetUp() override {
        Server::SetUp();
        memset(entities, 0, sizeof entities);
        SV_UploadEntityStateReference(entities, 764);
        c = Occupy(0, player);
        SetOrigin(records[0], 10, 20, 30);
        c->rate = 25000;
    }
    static void SetOrigin(uint8_t *record, float x, float y, float z) {
        const float v[3] = {x, y, z};
        memcpy(record + 20, v, sizeof v);
    }
    uint8_t *Entity(int n, float x, float y, float z) {
        entities[n][0] = 1;
        SetOrigin(entities[n], x, y, z);
        return entities[n];
    }
    // Writes one snapshot now; the header's fields and its size in bits.
    struct header_t {
        int type, number, base, executed, bits, entities;
    };
    header_t Snap() {
        c->lastSnapshot = 0;
        Msg_WriteBegin(&sv_msg);
        header_t h{};
        if (!SV_WriteSnapshot(c)) return h;
        h.bits = sv_msg.curBits;
        Msg_ReadBegin(&sv_msg);
        h.type = Msg_ReadByte();
        h.number = Msg_ReadLong();
        h.base = Msg_ReadLong();
        h.executed = Msg_ReadLong();
        const snapshot_t &s = c->snaps[h.number & 15];
        h.entities = 0;
        for (int n = 0; n < SV_MAX_ENTITIES; n++) h.entities += s.entities[n].inUse;
        return h;
    }
    svClient_t *c = nullptr;
};
uint8_t Snapshots::entities[SV_MAX_ENTITIES][764];

TEST_F(Snapshots, NewClientsGetWholeSnapshotsAndAcknowledgedOnesDeltas) {
    header_t h = Snap();
    EXPECT_EQ(h.type, SVP_SNAPSHOT);
    EXPECT_EQ(h.number, 0);
    EXPECT_EQ(h.base, -1);
    c->snapAcked = 0;
    c->ccExecuted = 7;
    h = Snap();
    EXPECT_EQ(h.number, 1);
    EXPECT_EQ(h.base, 0);
    EXPECT_EQ(h.executed, 7);

    Cmd_SetCVar(&sv_skipSnapDelta, "1", 1);
    EXPECT_EQ(Snap().base, -1);
    Cmd_SetCVar(&sv_skipSnapDelta, "0", 1);

    // An acknowledgement older than the ring holds: whole again.
    for (int i = 0; i < 16; i++) Snap();
    EXPECT_EQ(Snap().base, -1);
}

TEST_F(Snapshots, EntitiesAreSentWhenNearOrFlaggedAndUnchangedOnesCostTenBits) {
    Entity(20, 10, 20, 35.9f);  // 5.9 from the client
    Entity(21, 10, 20, 36.1f);  // 6.1: no visible page holds it
    uint8_t *far = Entity(22, -40, -40, -40);
    int32_t always = 1;
    memcpy(far + SV_ENTITY_STATE_SIZE, &always, 4);
    // Pages everywhere, none of them visible to the client.
    int32_t mins[3], maxs[3];
    memcpy(mins, wo_pagedMins, sizeof mins), memcpy(maxs, wo_pagedMaxs, sizeof maxs);
    for (int i = 0; i < 3; i++) wo_pagedMins[i] = 0, wo_pagedMaxs[i] = WO_GRID_PAGES - 1;
    Snap();
    memcpy(wo_pagedMins, mins, sizeof mins), memcpy(wo_pagedMaxs, maxs, sizeof maxs);
    const snapshot_t &s = c->snaps[0];
    EXPECT_EQ(s.entities[20].inUse, 1);
    EXPECT_EQ(s.entities[21].inUse, 0);
    EXPECT_EQ(s.entities[22].inUse, 1);

    entities[21][0] = 0;
    c->snapAcked = 0;
    const int withEntities = Snap().bits;
    entities[20][0] = entities[22][0] = 0;
    c->snapAcked = 1;
    const int without = Snap().bits;
    EXPECT_EQ(withEntities - without, 2 * 10);
}

TEST_F(Snapshots, SmallMovesTravelAsShortDeltas) {
    uint8_t *e = Entity(30, 10, 20, 31);
    Snap();
    c->snapAcked = 0;
    const int still = Snap().bits;
    SetOrigin(e, 10.5f, 20, 31);
    c->snapAcked = 1;
    const int small = Snap().bits;
    SetOrigin(e, 14, 20, 31);
    c->snapAcked = 2;
    const int large = Snap().bits;
    EXPECT_EQ(small - still, 24 + 48);  // a change mask and three shorts
    EXPECT_EQ(large - still, 24 + 96);  // a change mask and three floats
}

TEST_F(Snapshots, TheIntervalFollowsTheRateAndTheCap) {
    Cmd_SetCVar(&sv_maxSnaps, "3", 1);
    Snap();
    EXPECT_STREQ(sv_maxSnaps.string, "5");
    EXPECT_EQ(c->snapInterval, 200);  // small snapshot: the cap
    Cmd_SetCVar(&sv_maxSnaps, "20", 1);

    // Dozens of busy entities at the lowest rate: one per second, however large.
    for (int n = 40; n < 80; n++) {
        uint8_t *e = Entity(n, 10, 20, 31);
        for (int b = 44; b < SV_ENTITY_STATE_SIZE; b++) e[b] = static_cast<uint8_t>(n * 7 + b);
        memset(e + 56, 0, 24);  // angles stay finite
    }
    c->rate = 1000;
    const header_t h = Snap();
    ASSERT_GT(h.bits / 8, 2500);
    EXPECT_EQ(c->snapInterval, 1000);
}

// The client's rate buys whole snapshots a second of the size they have: at the edge of
// ten a second, a byte of rate short of it and a byte over.
TEST_F(Snapshots, TheRateBuysWholeSnapshotsASecond) {
    for (int n = 40; n < 60; n++) {
        uint8_t *e = Entity(n, 10, 20, 31);
        for (int b = 44; b < SV_ENTITY_STATE_SIZE; b++) e[b] = static_cast<uint8_t>(n * 7 + b);
        memset(e + 56, 0, 24);  // angles stay finite
    }
    const int size = (Snap().bits + 7) / 8;  // whole snapshots: none is acknowledged
    ASSERT_GE(10 * size - 1, sv_minRate.integer);
    ASSERT_LE(10 * size + 1, sv_maxRate.integer);
    const struct {
        int rate, interval;
    } rows[] = {{10 * size - 1, 1000 / 9}, {10 * size, 100}, {10 * size + 1, 100}};
    for (const auto &r : rows) {
        c->rate = r.rate;
        ASSERT_EQ((Snap().bits + 7) / 8, size);
        EXPECT_EQ(c->snapInterval, r.interval) << r.rate - 10 * size << " bytes a second over ten snapshots";
    }
}

// A snapshot is due once exactly its interval has passed: at 50 ms frames a client
// allowed 20 a second gets one every frame.
TEST_F(Snapshots, ASnapshotIsDueTheMillisecondItsIntervalIsOver) {
    HeldClock clock;
    const uint32_t start = Base_Time() + 100000;
    // Offers a snapshot at t, the last one sent at `last`; true when it went.
    const auto offer = [&](uint32_t t, int32_t last) {
        return clock.At(t, [&] {
            c->lastSnapshot = last;
            Msg_WriteBegin(&sv_msg);
            return SV_WriteSnapshot(c) == 1;
        });
    };
    int sent = 0;
    c->lastSnapshot = static_cast<int32_t>(start - 1000);
    for (uint32_t frame = 0; frame < 20; frame++) sent += offer(start + 50 * frame, c->lastSnapshot);
    EXPECT_EQ(c->snapInterval, 50);
    EXPECT_EQ(sent, 20) << "snapshots in one second of 50 ms frames";

    for (const auto &[age, due] : {std::pair{49u, false}, {50u, true}, {51u, true}})
        EXPECT_EQ(offer(start + age, static_cast<int32_t>(start)), due) << age << " ms after the last";
}

TEST_F(Snapshots, AFullMessageStopsAddingEntitiesAndTheSnapshotStaysConsistent) {
    // 300 busy entities sent to everybody: far more than one message holds.
    const int32_t always = SVF_ALWAYS_SEND;
    for (int n = 100; n < 400; n++) {
        uint8_t *e = Entity(n, 10, 20, 31);
        for (int b = 44; b < SV_ENTITY_STATE_SIZE; b++) e[b] = static_cast<uint8_t>(n * 7 + b);
        memset(e + 56, 0, 24);  // angles stay finite
        memcpy(e + SV_ENTITY_STATE_SIZE, &always, sizeof always);
    }
    Msg_WriteBegin(&sv_msg);
    snapshot_t *s = SV_CreateSnapshot(c);
    const int written = SV_EncodeSnapshot(s, nullptr);
    EXPECT_FALSE(sv_msg.overflowed);
    EXPECT_TRUE(Msg_WriteIsRoom(8 + 32)) << "room for the ping request";
    EXPECT_GT(written, 50);
    EXPECT_LT(written, 300);
    // What later snapshots are coded against holds exactly what the client got.
    int kept = 0;
    for (int n = 0; n < SV_MAX_ENTITIES; n++) kept += s->entities[n].inUse;
    EXPECT_EQ(kept, written);
    // Through the writer, a joining client gets its snapshot.
    EXPECT_EQ(Snap().type, SVP_SNAPSHOT);
    EXPECT_FALSE(sv_msg.overflowed);
}

// A snapshot's time is on the clock the server game stamps its entities with: an
// entity made two seconds of game time ago reads two seconds old, however far the
// engine clock stands from the game time.
TEST_F(Snapshots, TheServerTimeIsTheGameTimeEntitiesAreStampedWith) {
    const uint32_t time = qbase.time;
    qbase.time = 9000000;
    const int32_t made = 9000000 - 2000;
    memcpy(Entity(30, 10, 20, 31) + offsetof(entityState_t, spawnTime), &made, sizeof made);
    const header_t h = Snap();
    ASSERT_EQ(h.type, SVP_SNAPSHOT);
    const snapshot_t &s = c->snaps[h.number & 15];
    ASSERT_EQ(s.entities[30].inUse, 1);
    EXPECT_EQ(s.serverTime - s.entities[30].spawnTime, 2000);
    qbase.time = time;
}

// The engine clock restarts at 2^31 ms; stamps taken before it keep their ages:
// snapshots stay due, and a silent client still times out.
TEST_F(Snapshots, ClientsAreServedAndTimedOutAcrossTheClockRestart) {
    qbase.timeBase = static_cast<uint32_t>(Sys_Milliseconds()) + BASE_CLOCK_START - (BASE_CLOCK_WRAP - 200);
    c->snapInterval = 50;
    c->lastSnapshot = Now();
    c->lastReceive = Now() - SV_TIMEOUT_MSEC + 300;
    Base_RestartClock();
    qbase.timeBase -= 60;  // 60 ms into the new run
    Msg_WriteBegin(&sv_msg);
    EXPECT_EQ(SV_WriteSnapshot(c), 1) << "the last snapshot is older than its interval";
    EXPECT_EQ(SV_WriteSnapshot(c), 0) << "and the new one is not";
    EXPECT_EQ(SV_CheckClientConnection(c), 0);
    qbase.timeBase -= 500;
    EXPECT_EQ(SV_CheckClientConnection(c), 1);
    qbase.timeBase = 0;
    qbase.wrapCount = qbase.wrapLength = 0;
    qbase.clockRestart = comRestart_t{};
    qbase.clockCarried = 0;
}

// The server game's "now" brings a snapshot sooner than the rate's interval, but no
// sooner than sv_maxSnaps allows and never while the rate's bank is in debt: it stays
// asked until both allow it.  One a second goes whatever the bank.
TEST_F(Snapshots, TheServerGameCanAskForASnapshotSoonerButNotPastMaxSnapsOrTheRate) {
    HeldClock clock;
    const uint32_t t = Base_Time() + 100000;
    const struct {
        const char *what;
        int32_t age;
        int64_t bank;
        bool asked;
        int written;
        bool stillAsked;
    } rows[] = {
        {"not asked, before its interval", 60, 0, false, 0, false},
        {"asked", 50, 0, true, 1, false},
        {"asked sooner than sv_maxSnaps allows", 49, 0, true, 0, true},
        {"asked with the bank in debt", 500, -1, true, 0, true},
        {"a second on, in debt all the same", 1000, -1000000, false, 1, false},
    };
    ASSERT_EQ(sv_maxSnaps.integer, 20);
    for (const auto &r : rows) {
        const int written = clock.At(t, [&] {
            c->lastSnapshot = static_cast<int32_t>(t) - r.age;
            c->snapInterval = 500;
            c->rateBank = r.bank;
            records[0][0] = r.asked ? records[0][0] | 1 : records[0][0] & ~1;
            Msg_WriteBegin(&sv_msg);
            return SV_WriteSnapshot(c);
        });
        EXPECT_EQ(written, r.written) << r.what;
        EXPECT_EQ((records[0][0] & 1) != 0, r.stillAsked) << r.what;
    }
}

// ---- frame ----

// The rate bank step by step: the rate fills it up to a burst of SV_RATE_BANK; what is
// sent draws on it; a debt is never more than a second of the rate, and a second pays
// it back; the rate is never below sv_minRate, whatever the client asks.
TEST_F(Pages, TheRateBankHoldsABurstCapsItsDebtAndServesAtLeastTheMinimumRate) {
    struct {
        const char *what;
        int32_t declared, minRate;
        int64_t bank;  // bytes before
        int32_t ms;    // filled for
        int draw;      // bytes sent after
        int64_t after;
    } const cases[] = {
        {"a tenth of a second", 3000, 2500, 0, 100, 0, 300},
        {"a burst is all it saves", 3000, 2500, 0, 60000, 0, SV_RATE_BANK},
        {"a burst drawn", 3000, 2500, SV_RATE_BANK, 0, 1000, SV_RATE_BANK - 1000 - NET_HEADER_SIZE},
        {"a debt is at most a second", 3000, 2500, 0, 0, 9000, -3000},
        {"a second pays it back", 3000, 2500, -3000, 1000, 0, 0},
        {"a millisecond short of it", 3000, 2500, -3000, 999, 0, -3},
        {"sv_minRate fills", 3000, 5000, 0, 100, 0, 500},
        {"sv_minRate bounds the debt", 3000, 5000, 0, 0, 9000, -5000},
    };
    const int32_t t = 100000;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        Cmd_SetCVar(&sv_minRate, std::to_string(k.minRate).c_str(), 1);
        c->rate = k.declared;
        c->rateBank = k.bank * 1000;
        c->rateFilled = t;
        SV_FillRateBank(c, t + k.ms);
        SV_DrawRateBank(c, k.draw * 8);
        EXPECT_EQ(c->rateBank, k.after * 1000);
    }
    Cmd_SetCVar(&sv_minRate, "2500", 1);

    // Page records go a whole package's budget at a time: one byte short sends none.
    Due(1, 2, 3);
    for (const auto &[bank, records] : {std::pair{int64_t{SV_PAGE_BUDGET} * 1000 - 1000, "none"},
                                        {int64_t{SV_PAGE_BUDGET} * 1000, " 1,2,3:5:0"}}) {
        Drain();
        c->rateBank = bank;
        c->pageSent[Cell(1, 2, 3)] = 0;
        SV_WritePages(c);
        EXPECT_EQ(Records(), records) << bank / 1000 << " bytes in the bank";
    }
}

// Texts the server sends a client (prints, the server game's commands) go whatever the
// bank holds, but the client's rate pays for them byte for byte; and while they leave
// the bank in debt, the world info waits for it like everything else.
TEST_F(Pages, ServerTextsArePaidFromTheRateBankAndTheWorldInfoWaitsOutItsDebt) {
    c->rate = 2500;
    const int64_t full = int64_t{SV_RATE_BANK} * 1000;
    c->rateBank = full;
    c->rateFilled = Now();
    const std::string text = "cg_print \"" + std::string(880, 'x') + "\"";
    SV_SendServerCommand(0, text.c_str());
    const int64_t datagram = static_cast<int64_t>(text.size()) + 1 + NET_HEADER_SIZE;
    EXPECT_EQ(c->rateBank, full - datagram * 1000);
    SV_SendServerCommand(0, text.c_str());
    SV_SendServerCommand(0, text.c_str());
    ASSERT_LT(c->rateBank, 0);
    Drain();

    c->worldInfoAck = svs.worldInfoVersion - 1;
    c->lastWorldInfoSent = Now() - 10 * SV_WORLDINFO_RESEND_MSEC;
    netPackage_t p;
    SV_WriteWorldInfoString(c);
    EXPECT_FALSE(NET_GetPackage(NS_SERVER, &p)) << "sent with the bank in debt";
    c->rateBank = 0;
    SV_WriteWorldInfoString(c);
    EXPECT_TRUE(NET_GetPackage(NS_SERVER, &p)) << "out of debt";
}

struct Frame : Pages {
    void SetUp() override {
        Pages::SetUp();
        qbase.module = this;  // any module: the calls into it find no entry and do nothing
    }
    void TearDown() override {
        qbase.module = nullptr;
        Pages::TearDown();
    }
    // The kinds of what the frame sent the player: "text:<first word>" or the record types.
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        netPackage_t p;
        while (NET_GetPackage(NS_SERVER, &p)) {
            Msg_ReadBegin(&p.msg);
            const char first = static_cast<char>(p.msg.data[0]);
            if (first >= 'a' && first <= 'z') {
                Msg_ReadTokenize();
                out.push_back(std::string("text:") + Msg_Argv(0));
                continue;
            }
            out.push_back("type:" + std::to_string(Msg_ReadByte()));
        }
        return out;
    }
};

TEST_F(Frame, AFirstFrameServesInfoWorldInfoPagesSnapshotAndPing) {
    Due(1, 2, 3);
    c->lastPingRequest = 0;
    SV_Frame();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"text:serverinfo", "text:serverinfo", "type:4", "type:2", "type:1"}));
    EXPECT_NE(c->lastServerInfo, 0);
    EXPECT_NE(c->lastPingRequest, 0);

    // Nothing due, no snapshot: nothing at all, whatever the time since the last ping.
    c->worldInfoAck = svs.worldInfoVersion;
    c->pageAck[Cell(1, 2, 3)] = 5;
    c->lastPingRequest = 1;
    c->snapInterval = 100000;
    SV_Frame();
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    EXPECT_EQ(c->lastPingRequest, 1);
}

// A new client on a slow rate, which acknowledges each page as it comes: its world
// comes whole, each page once and in the grid's order, and with the snapshots beside
// it no faster than the client's rate or the server's limit, whichever is lower.
TEST_F(Frame, ASlowClientGetsTheWholeWorldOnceInOrderWithinItsRate) {
    struct {
        int32_t declared, maxRate;
    } const cases[] = {{4000, 25000}, {1000000, 4000}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "declared " << k.declared << " limit " << k.maxRate);
        const int32_t rate = std::min(k.declared, k.maxRate);
        Cmd_SetCVar(&sv_maxRate, std::to_string(k.maxRate).c_str(), 1);
        c = Occupy(0, local);
        c->rate = k.declared;
        c->smoothedPing = 100;  // a page goes again 200 ms after it went
        // The frame's clock, run by the test: a frame every 10 ms, however long one takes
        // and however the test is scheduled.
        const uint32_t start = Base_Time();
        std::vector<int> sent(WO_GRID_CELLS);
        int64_t bytes = 0;
        int acknowledged = 0, descents = 0, previous = -1;
        uint32_t ms = 0;
        for (; acknowledged < WO_GRID_CELLS && ms < 600000; ms += 10) {
            c->lastReceive = static_cast<int32_t>(start + ms);
            SV_FrameAt(start + ms);
            netPackage_t p;
            while (NET_GetPackage(NS_SERVER, &p)) {
                Msg_ReadBegin(&p.msg);
                if (p.msg.data[0] >= 'a' && p.msg.data[0] <= 'z') continue;  // out-of-band texts
                bytes += (p.msg.curBits + 7) / 8 + NET_HEADER_SIZE;
                int x = -1, y = 0, z = 0;
                int32_t seq = 0;
                for (int type = Msg_ReadByte(); type == SVP_PAGE || type == SVP_PAGE_DELTA; type = Msg_ReadByte()) {
                    if (type == SVP_PAGE_DELTA) {
                        x++;
                    } else {
                        x = Msg_ReadByte(), y = Msg_ReadByte(), z = Msg_ReadByte();
                        seq = Msg_ReadLong();
                        Msg_ReadLong();
                        const int32_t a = Msg_ReadLong(), b = Msg_ReadLong();
                        uint8_t streams[WO_PAGE_COMPRESSED_MAX];
                        if (a > 0 && b > 0) Msg_ReadBytes(streams, a + b);
                    }
                    const int i = Cell(x, y, z);
                    descents += i < previous;
                    previous = i;
                    acknowledged += sent[i]++ == 0;
                    c->pageAck[i] = seq;  // the acknowledgement is back before the next frame
                    if (Msg_IsEOF()) break;
                }
            }
        }
        const int64_t elapsed = ms;
        EXPECT_EQ(acknowledged, WO_GRID_CELLS) << "the whole world came";
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 1), WO_GRID_CELLS) << "each page once";
        EXPECT_LE(descents, 1) << "in the grid's order from where the walk began";
        EXPECT_GT(elapsed, 10000) << "the world is larger than a few seconds of the rate";
        // The bank starts full, and the last package and snapshot may leave it in debt.
        EXPECT_LE(bytes, rate * elapsed / 1000 + SV_RATE_BANK + 1000);
    }
    Cmd_SetCVar(&sv_maxRate, "25000", 1);
}

// While the world is still due, the snapshots leave the pages half the client's rate:
// when a snapshot alone is more than the rate, and when the server game asks for one
// at once in every frame (a player tapping jump), the pages still come.
TEST_F(Frame, WhilePagesWaitTheSnapshotsLeaveThemHalfTheRate) {
    static uint8_t entities[SV_MAX_ENTITIES][764];
    memset(entities, 0, sizeof entities);
    SV_UploadEntityStateReference(entities, 764);
    constexpr int32_t RATE = 2500, SECONDS = 10;
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "a snapshot larger than a second of the rate" : "a snapshot asked for in every frame");
        for (int n = 40; n < 80; n++) {
            entities[n][0] = large || n == 40;  // else one: sv_maxSnaps of them are more than the rate
            const float at[3] = {10, 20, 31};
            memcpy(entities[n] + 20, at, sizeof at);
            for (int b = 44; b < SV_ENTITY_STATE_SIZE; b++) entities[n][b] = static_cast<uint8_t>(n * 7 + b);
            memset(entities[n] + 56, 0, 24);  // angles stay finite
        }
        const float eye[3] = {10, 20, 30};
        memcpy(records[0] + 20, eye, sizeof eye);
        c = Occupy(0, local);
        c->rate = RATE;
        c->smoothedPing = 100;
        const uint32_t start = Base_Time();
        int64_t pageBytes = 0, snapBytes = 0, largest = 0;
        for (uint32_t ms = 0; ms < SECONDS * 1000; ms += 10) {
            c->lastReceive = static_cast<int32_t>(start + ms);
            if (!large) records[0][0] |= 1;
            SV_FrameAt(start + ms);
            netPackage_t p;
            while (NET_GetPackage(NS_SERVER, &p)) {
                Msg_ReadBegin(&p.msg);
                const int type = p.msg.data[0];
                const int64_t bytes = (p.msg.curBits + 7) / 8 + NET_HEADER_SIZE;
                if (type == SVP_PAGE) pageBytes += bytes;
                if (type == SVP_SNAPSHOT) snapBytes += bytes, largest = std::max(largest, bytes);
            }
        }
        records[0][0] &= ~1;
        if (large) {
            ASSERT_GT(largest, RATE);
        }
        EXPECT_GT(snapBytes, 0) << "the snapshots go on";
        EXPECT_GE(pageBytes, RATE * SECONDS * 4 / 10) << "the pages get their share; the snapshots had " << snapBytes;
    }
}

TEST_F(Frame, TheServerInfoIsResentEveryFifteenSecondsAlsoNearTheClocksEnd) {
    HeldClock clock;
    const uint32_t t = 0x7FFFF000u;  // four seconds before the clock wraps
    struct infoCase_t {
        int32_t ago;
        bool resent;
    } cases[] = {{1000, false}, {15000, false}, {15001, true}};
    for (const infoCase_t &k : cases) {
        const std::vector<std::string> sent = clock.At(t, [&] {
            Sent();
            c->lastReceive = static_cast<int32_t>(t);
            c->lastServerInfo = static_cast<int32_t>(t) - k.ago;
            SV_Frame();
            return Sent();
        });
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "text:serverinfo") > 0, k.resent) << k.ago;
    }
}

// A snapshot carries a ping request when the last one is 100 ms old.
TEST_F(Frame, APingRequestRidesOnASnapshotEveryHundredMs) {
    HeldClock clock;
    const uint32_t t = Base_Time() + 100000;
    for (const auto &[age, asked] : {std::pair{99, false}, {100, true}, {101, true}}) {
        EXPECT_EQ(clock.At(t, [&] {
            c->lastReceive = c->lastServerInfo = static_cast<int32_t>(t);
            c->lastSnapshot = static_cast<int32_t>(t) - 1000;
            c->lastPingRequest = static_cast<int32_t>(t) - age;
            SV_Frame();
            Sent();
            return c->lastPingRequest == static_cast<int32_t>(t);
        }), asked) << age << " ms after the last";
    }
}

// A ping request is timed by the clock as it is written, not the frame's start: the
// client's echo then measures the round trip alone, not the frame's work before it.
TEST_F(Frame, APingRequestIsTimedByTheClockWhenItIsWritten) {
    c->lastPingRequest = 0;
    c->worldInfoAck = svs.worldInfoVersion;
    const uint32_t before = Base_Time();
    const uint32_t frame = before - 1000;  // a frame whose work began a second ago
    c->lastReceive = c->lastServerInfo = static_cast<int32_t>(frame);
    SV_FrameAt(frame);
    int32_t stamp = 0;
    netPackage_t p;
    while (NET_GetPackage(NS_SERVER, &p)) {
        Msg_ReadBegin(&p.msg);
        if (p.msg.data[0] != SVP_SNAPSHOT) continue;
        p.msg.readBits = p.msg.curBits - 40;  // the request ends the package: its byte and long
        ASSERT_EQ(Msg_ReadByte(), SVP_PING);
        stamp = Msg_ReadLong();
    }
    EXPECT_EQ(c->lastPingRequest, static_cast<int32_t>(frame));
    // The request's number is kept with the clock as it was written.
    const svPingStamp_t *kept = nullptr;
    for (const svPingStamp_t &k : c->pingStamps)
        if (stamp != 0 && k.token == stamp) kept = &k;
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(kept->sentAt, static_cast<int32_t>(before));
}

// The engine's frame ends the echo, in game time, whether or not a map runs: with
// none, every later console line would go to the last sender for ever.
TEST_F(Frame, TheRemoteConsoleEchoRunsItsTimeInGameTimeWithOrWithoutAMap) {
    const uint32_t time = qbase.time;
    const uint8_t running = qbase.serverRunning;
    for (const uint8_t map : {1, 0}) {
        SCOPED_TRACE(map);
        qbase.serverRunning = map;
        qbase.time = 1000;  // game time far behind the engine clock
        qbase.rconEcho = 1;
        qbase.rconEchoStart = qbase.time;
        Base_RemoteFrame(1);
        EXPECT_EQ(qbase.rconEcho, 1);
        qbase.time += 30000;
        Base_RemoteFrame(1);
        EXPECT_EQ(qbase.rconEcho, 1);
        qbase.time += 1;
        Base_RemoteFrame(1);
        EXPECT_EQ(qbase.rconEcho, 0);
    }
    qbase.serverRunning = running;
    qbase.time = time;
}

TEST_F(Frame, PackagesFromClientsAreReadInTheFrame) {
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    NET_SendOutOfBandPrintf(NS_CLIENT, &local, "get_challenge");
    SV_DeleteClient(0);
    Sent();
    SV_Frame();
    EXPECT_EQ(Sent(), std::vector<std::string>{"text:challenge"});
}

// The frame's visible sets are the sets the slots' eyes give: built, kept from the last
// frame, shared by two slots in one cell, and rebuilt when the world's sight changed.
TEST_F(Frame, FrameVisibleSetsAreTheSetsOfTheSlotsEyes) {
    // A closed room of solid walls around the origin (voxels 40..87, hollow 48..79).
    worldbuild::Build([](int x, int y, int z) {
        const auto in = [&](int lo, int hi) { return x >= lo && x < hi && y >= lo && y < hi && z >= lo && z < hi; };
        return in(40, 88) && !in(48, 80) ? wo_solidVoxel : wo_emptyVoxel;
    });
    worldbuild::TessAll();
    const netadr_t second{NA_IP, {127, 0, 0, 2}, 30002, 0}, third{NA_IP, {127, 0, 0, 3}, 30003, 0};
    svClient_t *d = Occupy(1, second), *reference = Occupy(2, third);
    const auto place = [](svClient_t *client, const float *origin) {
        memcpy(client->state + offsetof(clientState_t, origin), origin, 12);
    };
    const float inside[3] = {0.3f, 0.2f, 0.1f}, alsoInside[3] = {0.5f, 0.3f, 0.2f}, outside[3] = {28.8f, 32, 27.2f};
    struct frame_t {
        const float *c, *d;
        bool hole;  // a hole through the wall before this frame
    } const frames[] = {
        {inside, alsoInside, false}, {inside, outside, false}, {inside, outside, true},
        {outside, inside, false},    {inside, inside, false},
    };
    pagePVS_t before = {};
    for (const frame_t &f : frames) {
        if (f.hole) {
            before = c->pvs;
            for (int x = 9; x <= 11; x++) {
                if (WO_CellPage(Cell(x, 16, 16))) WO_FreePage(x, 16, 16, 0);
                wo_pageGrid[Cell(x, 16, 16)] = WO_CELL_EMPTY;
            }
        }
        place(c, f.c);
        place(d, f.d);
        const uint64_t stamp = WO_OVSStamp();
        SV_UpdateFrameVisibleSet(c, stamp);
        SV_UpdateFrameVisibleSet(d, stamp);
        for (svClient_t *client : {c, d}) {
            place(reference, client == c ? f.c : f.d);
            SV_UpdateClientPVS(reference);
            ASSERT_EQ(memcmp(&client->pvs, &reference->pvs, sizeof client->pvs), 0)
                << "frame " << &f - frames << " slot " << client->number;
        }
        if (f.hole) {
            EXPECT_NE(memcmp(&c->pvs, &before, sizeof before), 0) << "the hole shows";
        }
    }
    worldbuild::Reset();
}

TEST_F(Frame, TheVisibleSetIsKeptWhileSkipped) {
    Cmd_SetCVar(&sv_skipPvs, "1", 1);
    memset(&c->pvs, 0xA5, sizeof c->pvs);
    SV_UpdateClientPVS(c);
    EXPECT_EQ(c->pvs.bits[100], 0xA5);
    Cmd_SetCVar(&sv_skipPvs, "0", 1);
}

}  // namespace
