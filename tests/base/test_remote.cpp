#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <algorithm>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/console.h"
#include "base/files.h"
#include "base/gate.h"
#include "base/intake.h"
#include "base/net.h"
#include "base/remote.h"
#include "common/com_hash.h"
#include "server/server.h"
#include "tests/base/scratch_dir.h"
#include "tests/e2e/master_process.h"
#include "tests/support/capture.h"
#include "tests/support/udp_peer.h"

namespace {

using hm_test::captured;
using hm_test::Printed;

std::string Md5Text(const char *text) {
    return Com_MD52String(Com_GetMD5(nullptr, text, static_cast<int>(strlen(text))));
}

void EchoingPrint(const char *text);  // a print path that echoes, as the engine's does

class Remote : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        hm_test::StartCapture();
        Cmd_Startup();
        Cmd_Imp();  // exec
        NET_Imp();
        Cmd_CreateCVar(&base_rcon, "base_rcon", "0", CMD_NOSAVE);
        Cmd_CreateCVar(&base_rconPassword, "base_rconPassword", "tidewell", CMD_SECRET | CMD_NOSAVE);
        Cmd_CreateCVar(&base_master, "master", "", CMD_READONLY);
        Base_RemoteImp();
        Cmd_CreateCVar(&sv_rconEchoClearTime, "sv_rconEchoClearTime", "30", 0);
        Cmd_SetCVar(Cmd_GetCVar("net_port"), "0", 1);
        NET_Init();
        // Records its word, and the operator whose line ran it.
        Cmd_CreateFunction("mark", [] { marks.push_back(Cmd_Argv(1) + std::string(Cmd_Sender() ? "@op" : "")); }, 0);
    }
    void SetUp() override {
        memset(&qbase, 0, sizeof qbase);
        qbase.instanceNumber = 0x9ABCDEF1u;  // above 2^31: travels as a negative %d
        qbase.time = 123456;
        Base_RemoteShutdown();  // nothing left waiting to go from an earlier test
        Base_RemoteFrame(RCON_WRONG_BURST * RCON_WRONG_WAIT_MSEC);  // no debt left from an earlier test
        NET_GateLinesClear();  // nor lines of its addresses counted
        Cmd_SetCVar(&base_rcon, "1", 1);
        Cmd_SetCVar(&base_rconPassword, "swordfish", 1);
        package = std::make_unique<netPackage_t>();
        while (NET_GetPackage(0, package.get()) || NET_GetPackage(1, package.get())) {
        }
        qcmd.length = 0;
        qcmd.buffer[0] = 0;
        captured.prints.clear();
        captured.errors.clear();
        shown.clear();
        con_hooks.moduleConsole = [](const char *text) { shown.emplace_back(text); };
    }
    void TearDown() override { con_hooks.moduleConsole = nullptr; }

    // Lines the console showed (the print path's own, as an echo prints them).
    static inline std::vector<std::string> shown;
    static inline std::vector<std::string> marks;  // what "mark" recorded

    // Offers one out-of-band text from sender to the handler, as the frames do.
    uint8_t Deliver(const std::string &text, const netadr_t &sender) {
        package->address = sender;
        Msg_WriteBegin(&package->msg);
        Msg_WriteBytes(text.c_str(), static_cast<int>(text.size()) + 1);
        Msg_ReadBegin(&package->msg);
        Msg_ReadTokenize();
        return Base_HandlePackage(package.get());
    }
    std::string Queued() const { return std::string(qcmd.buffer, static_cast<size_t>(qcmd.length)); }

    // Runs the frames until no line waits and the send queue is empty: the lines server
    // received, each from its opening quote, in the order they came.
    static std::vector<std::string> LinesAtThePace(hm_test::UdpPeer &server, int lines) {
        std::vector<std::string> got;
        const auto take = [&](int waitMsec) {
            for (std::string t; !(t = server.ReceiveText(waitMsec)).empty();) got.push_back(t.substr(t.find('"')));
        };
        for (int frame = 0; frame < 2 * lines && Cmd_Waiting(); frame++) {
            Cmd_Flush();
            Base_RemoteFrame(RCON_SEND_MSEC);
            take(0);
        }
        for (int frame = 0; frame < RCON_SEND_QUEUE; frame++) Base_RemoteFrame(RCON_SEND_MSEC);
        take(500);
        return got;
    }

    std::unique_ptr<netPackage_t> package;
    const netadr_t op{NA_IP, {127, 0, 0, 3}, 27960, 99};
};

TEST_F(Remote, RightPasswordQueuesTheLineAndTurnsTheEchoOn) {
    EXPECT_EQ(Deliver("rcon " + Md5Text("swordfish") + " \"kick all\"", op), 1);
    EXPECT_NE(Queued().find("kick all"), std::string::npos);
    EXPECT_TRUE(Printed("\"\xA4" "02kick all\xA4" "00\""));
    EXPECT_EQ(qbase.rconEcho, 1);
    EXPECT_EQ(qbase.rconEchoStart, 123456u);
    EXPECT_TRUE(Com_adrcmp(&qbase.rconEchoAddress, &op));

    // An empty line is queued as such and restarts the echo.
    qbase.rconEcho = 0;
    qcmd.length = 0;
    EXPECT_EQ(Deliver("rcon " + Md5Text("swordfish") + " \"\"", op), 1);
    EXPECT_EQ(qbase.rconEcho, 1);
    EXPECT_EQ(Queued().find("kick"), std::string::npos);
}

// A line with a zero byte inside would run cut at it: it is refused whole, as a typed one is.
TEST_F(Remote, ALineWithAZeroByteRunsNothing) {
    const std::string line = "rcon " + Md5Text("swordfish") + " \"say one";
    EXPECT_EQ(Deliver(line + std::string(1, '\0') + ";quit\"", op), 1);
    EXPECT_EQ(Queued(), "");
    EXPECT_TRUE(Printed("rcon: the line from 127.0.0.3:27960 holds a zero byte; not run")) << hm_test::PrintedText();
    EXPECT_EQ(Deliver(line + "\"", op), 1);
    EXPECT_EQ(Queued(), "say one;");
}

// A line refused for a zero byte refuses each variable it names, those past the zero byte
// too: a password there is a refused one, which locks a server that had none.
TEST_F(Remote, ALineRefusedForAZeroByteRefusesTheVariablesAfterIt) {
    static cmdVar_t guarded;
    static int refusals;
    if (!Cmd_GetCVar("guarded")) {  // the suite's command system is made once
        Cmd_CreateCVar(&guarded, "guarded", "", 0);
        Cmd_SetRefusalHandler(&guarded, [] { refusals++; });
    }
    refusals = 0;
    const std::string line = "rcon " + Md5Text("swordfish") + " \"say one" + std::string(1, '\0') + ";guarded x\"";
    EXPECT_EQ(Deliver(line, op), 1);
    EXPECT_EQ(Queued(), "");
    EXPECT_EQ(refusals, 1);
    EXPECT_STREQ(guarded.string, "");
}

TEST_F(Remote, WrongPasswordOrDisabledConsoleRunsNothing) {
    struct Case {
        const char *rcon;      // base_rcon on the server
        const char *password;  // base_rconPassword on the server
        std::string sent;      // the digest in the package
        const char *message;
    } const cases[] = {
        {"1", "swordfish", Md5Text("guess"),
         "Base_HandlePackage: 127.0.0.3:27960 sends rcon package, but bad password"},
        {"1", "swordfish", "swordfish", "but bad password"},  // the password itself is not accepted
        {"1", "swordfish", "", "but bad password"},
        {"0", "swordfish", Md5Text("swordfish"),
         "Base_HandlePackage: 127.0.0.3:27960 sends rcon package, but rcon is disabled"},
        {"1", "tidewell", Md5Text("tidewell"), "sends rcon package, but the rcon password is not set"},
        {"1", "", Md5Text(""), "sends rcon package, but the rcon password is not set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        captured.prints.clear();
        Cmd_SetCVar(&base_rcon, c.rcon, 1);
        Cmd_SetCVar(&base_rconPassword, c.password, 1);
        Base_RemoteFrame(RCON_WRONG_BURST * RCON_WRONG_WAIT_MSEC);  // the earlier cases' debt
        NET_GateLinesClear();  // and their lines
        EXPECT_EQ(Deliver("rcon " + c.sent + " \"quit\"", op), 1);
        EXPECT_TRUE(Printed(c.message));
        EXPECT_EQ(Queued(), "");
        EXPECT_EQ(qbase.rconEcho, 0);

        // A flood of such packages prints no more than a guesser's burst.
        for (int i = 0; i < 1000; i++) Deliver("rcon " + c.sent + " \"quit\"", op);
        size_t lines = 0;
        for (const std::string &p : captured.prints) lines += p.find(c.message) != std::string::npos;
        EXPECT_EQ(lines, static_cast<size_t>(RCON_WRONG_BURST));
    }
}

// A mistyped password costs nothing; guessing from one address is heard once a
// second after a short burst, and nobody else is slowed down.
TEST_F(Remote, WrongPasswordsSlowTheirAddressButNoOtherOne) {
    const std::string right = "rcon " + Md5Text("swordfish") + " \"status\"";
    Deliver("rcon " + Md5Text("swordfsh") + " \"status\"", op);
    Deliver(right, op);
    EXPECT_NE(Queued().find("status"), std::string::npos) << "right after a typing error";

    qcmd.length = 0;
    for (int i = 0; i < 1000; i++) Deliver("rcon " + Md5Text(std::to_string(i).c_str()) + " \"quit\"", op);
    size_t lines = 0;
    for (const std::string &p : captured.prints) lines += p.find("but bad password") != std::string::npos;
    EXPECT_EQ(lines, static_cast<size_t>(RCON_WRONG_BURST)) << "the typing error and the burst are heard";
    captured.prints.clear();
    Deliver(right, op);
    EXPECT_EQ(Queued(), "") << "the guesser's address is not heard, even with the right password";
    NET_GateRConFrame(Base_Time() + NET_LINES_TELL_MSEC);  // the guesses' own drops were told a moment ago
    EXPECT_TRUE(Printed("rcon lines dropped unheard or refused unprinted: ")) << "but the line is not lost in silence";
    EXPECT_TRUE(Printed(", the last from 127.0.0.3:27960"));

    const netadr_t other{NA_IP, {127, 0, 0, 4}, 27960, 5};
    Deliver(right, other);
    EXPECT_NE(Queued().find("status"), std::string::npos) << "another address gets in at once";

    qcmd.length = 0;
    Base_RemoteFrame(RCON_WRONG_WAIT_MSEC - 1);
    Deliver(right, op);
    EXPECT_EQ(Queued(), "");
    Base_RemoteFrame(1);
    Deliver(right, op);
    EXPECT_NE(Queued().find("status"), std::string::npos) << "one try a second";
}

// Wrong passwords from many addresses share one allowance of printed lines (the rest
// are counted), and never keep the right password out: the bound of all is charged
// only to refusals, and an address's own guesses are slowed on its own.
TEST_F(Remote, WrongPasswordsFromManyAddressesPrintWithinOneAllowanceAndNeverKeepTheOperatorOut) {
    int next = 0;
    auto fresh = [&next] {  // one more address, as many as a guesser may have
        const int a = next++;
        return netadr_t{NA_IP, {127, 1, static_cast<uint8_t>(a / 256), static_cast<uint8_t>(a % 256)}, 27960, 0};
    };
    auto heard = [] {
        size_t lines = 0;
        for (const std::string &p : captured.prints) lines += p.find("but bad password") != std::string::npos;
        return lines;
    };
    const std::string guess = "rcon " + Md5Text("guess") + " \"quit\"";
    const std::string right = "rcon " + Md5Text("swordfish") + " \"status\"";
    const size_t burst = static_cast<size_t>(RCON_ALL_BURST);

    // The clock held: one guess from each of a hundred addresses.
    for (int a = 0; a < 100; a++) Deliver(guess, fresh());
    EXPECT_EQ(heard(), burst) << "the burst is printed, the last of it too, and nothing past it";
    NET_GateRConFrame(Base_Time() + NET_LINES_TELL_MSEC);
    EXPECT_TRUE(Printed("rcon lines dropped unheard or refused unprinted: 1, the last from 127.1.0.10:27960"));
    EXPECT_TRUE(Printed("rcon lines dropped unheard or refused unprinted: 89, the last from 127.1.0.99:27960"))
        << "the rest are counted";
    Deliver(right, fresh());
    EXPECT_NE(Queued().find("status"), std::string::npos) << "the right password gets in at once all the same";
    qcmd.length = 0;
    const netadr_t guessed = {NA_IP, {127, 1, 0, 0}, 27960, 0};  // one guess: still within its burst
    Deliver(right, guessed);
    EXPECT_NE(Queued().find("status"), std::string::npos);
    qcmd.length = 0;

    Base_RemoteFrame(RCON_ALL_WAIT_MSEC - 1);
    Deliver(guess, fresh());
    EXPECT_EQ(heard(), burst) << "a millisecond before one refusal is paid off";
    Base_RemoteFrame(1);
    Deliver(guess, fresh());
    Deliver(guess, fresh());
    EXPECT_EQ(heard(), burst + 1) << "once it is paid off, one more and no more";

    // Ten seconds of frames of 10 ms, each bringing eight guesses from 120 addresses
    // drawn at random (in turn, the few heard when the allowance comes round would be the
    // same each second, and their own bound on lines would print less), and an operator's
    // line four times a second: the guesses print the allowance and no more, and every one
    // of the operator's lines runs.
    captured.prints.clear();
    std::minstd_rand draw(7);
    const netadr_t op2{NA_IP, {127, 3, 0, 1}, 27960, 0};
    constexpr int seconds = 10;
    int sent = 0, ran = 0;
    for (int frame = 0; frame < seconds * 100; frame++) {
        Base_RemoteFrame(10);
        qbase.timeBase -= 10;  // the engine clock, which bounds the lines, moves with the frames
        for (int i = 0; i < 8; i++) {
            Deliver(guess, {NA_IP, {127, 2, 0, static_cast<uint8_t>(draw() % 120)}, 27960, 0});
        }
        if (frame % 25 == 0) {
            qcmd.length = 0;
            Deliver(right, op2);
            sent++;
            ran += Queued().find("status") != std::string::npos;
        }
    }
    const size_t allowance = static_cast<size_t>(seconds * 1000 / RCON_ALL_WAIT_MSEC);
    EXPECT_LE(heard(), burst + allowance);
    EXPECT_GE(heard(), allowance - 1) << "the allowance is used, not stuck closed" << hm_test::PrintedText();
    EXPECT_EQ(ran, sent);
    // Each guessing address is checked its burst and then once a second, no more: the
    // right password from one of them, at once after its guesses, is not heard.
    qcmd.length = 0;
    const netadr_t guesser{NA_IP, {127, 2, 0, 7}, 27960, 0};
    for (int i = 0; i < RCON_WRONG_BURST; i++) Deliver(guess, guesser);
    Deliver(right, guesser);
    EXPECT_EQ(Queued(), "");
}

// A flood of wrong passwords from more addresses than the guards remember, faster
// than their waits refill, drains every set of the table; an operator whose line got
// in once keeps its own guard all the same, and each of its lines runs.  That guard
// still slows guesses from its address.
TEST_F(Remote, AFloodOfWrongPasswordsFromMoreAddressesThanAreRememberedKeepsNoOperatorOut) {
    const std::string guess = "rcon " + Md5Text("guess") + " \"quit\"";
    const std::string right = "rcon " + Md5Text("swordfish") + " \"status\"";
    const netadr_t operators[] = {{NA_IP, {127, 3, 0, 1}, 27960, 0}, {NA_IP, {127, 3, 0, 2}, 27960, 0}};
    for (const netadr_t &o : operators) {
        Deliver(right, o);
        ASSERT_NE(Queued().find("status"), std::string::npos);
        qcmd.length = 0;
    }
    // Six seconds of 20,000 guesses a second from 100,000 addresses drawn at random
    // (twenty a second for each set, where eight refill), and each operator's line four
    // times a second.
    std::minstd_rand draw(11);
    int sent = 0, ran = 0;
    for (int frame = 0; frame < 600; frame++) {
        Base_RemoteFrame(10);
        for (int i = 0; i < 200; i++) {
            const uint32_t a = draw() % 100000;
            Deliver(guess, {NA_IP, {10, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                                    static_cast<uint8_t>(a)}, 27960, 0});
        }
        if (frame % 25 == 0) {
            for (const netadr_t &o : operators) {
                qcmd.length = 0;
                Deliver(right, o);
                sent++;
                ran += Queued().find("status") != std::string::npos;
            }
        }
    }
    EXPECT_EQ(ran, sent);
    qcmd.length = 0;
    for (int i = 0; i < RCON_WRONG_BURST; i++) Deliver(guess, operators[0]);
    Deliver(right, operators[0]);
    EXPECT_EQ(Queued(), "");
}

TEST_F(Remote, EchoesAreTakenOnlyFromTheTarget) {
    const std::string sv = "\xA4" "09SV:\xA4" "00 ";
    qbase.rconTarget = op;
    // Every line of an echo is shown whole, after the server's mark, without the bytes that
    // would drive the terminal.
    const std::string longest(CON_MAX_PRINT, 'w');
    struct Case {
        std::string echo;
        std::vector<std::string> lines;
    } const cases[] = {
        {"rcon_echo \"map loaded\"", {sv + "map loaded"}},
        {"rcon_echo \"first line\nsecond line\"", {sv + "first line", sv + "second line"}},
        {"rcon_echo \"say \"hi\"\"", {sv + "say \"hi\""}},
        {"rcon_echo \"a\x1b[2Jb\x07\"", {sv + "a[2Jb"}},
        {"rcon_echo \"" + longest + "\"", {sv + longest}},
    };
    for (const Case &c : cases) {
        shown.clear();
        EXPECT_EQ(Deliver(c.echo, op), 1);
        EXPECT_EQ(shown, c.lines);
    }
    const netadr_t stranger{NA_IP, {127, 0, 0, 4}, 27960, 0};
    shown.clear();
    EXPECT_EQ(Deliver("rcon_echo \"forged\"", stranger), 0);
    EXPECT_TRUE(shown.empty());
    // A server of this very process prints on this console already.
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    qbase.rconTarget = local;
    EXPECT_EQ(Deliver("rcon_echo \"twice\"", local), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Deliver("someone_elses_text 1 2", op), 0);
}

// An answer a server still sends at its pace comes in whole after a line went to
// another server; a server no line went to is still not heard.
TEST_F(Remote, AnEchoIsTakenFromEveryServerOfTheLatestLines) {
    const std::string sv = "\xA4" "09SV:\xA4" "00 ";
    const netadr_t a{NA_IP, {127, 0, 0, 5}, 27960, 0}, b{NA_IP, {127, 0, 0, 6}, 27960, 0};
    Base_RCon(&a, "banList");
    Base_RCon(&b, "status");
    shown.clear();
    EXPECT_EQ(Deliver("rcon_echo \"0: IP 10.1.0.1\"", a), 1);
    EXPECT_EQ(Deliver("rcon_echo \"map planet\"", b), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{sv + "0: IP 10.1.0.1", sv + "map planet"}));
    const netadr_t stranger{NA_IP, {127, 0, 0, 7}, 27960, 0};
    EXPECT_EQ(Deliver("rcon_echo \"forged\"", stranger), 0);

    // The servers used last are kept: lines to eight, then to the first again, then to a
    // ninth; the one unused longest (the second) makes room, not the first.
    netadr_t servers[BASE_RCON_TARGETS + 1];
    for (int i = 0; i <= BASE_RCON_TARGETS; i++) servers[i] = {NA_IP, {127, 0, 6, static_cast<uint8_t>(1 + i)}, 27960, 0};
    for (int i = 0; i < BASE_RCON_TARGETS; i++) Base_RCon(&servers[i], "status");
    Base_RCon(&servers[0], "status");
    Base_RCon(&servers[BASE_RCON_TARGETS], "status");
    for (int frame = 0; frame < 100; frame++) Base_RemoteFrame(RCON_SEND_MSEC);  // all of them sent
    EXPECT_EQ(Deliver("rcon_echo \"from the first\"", servers[0]), 1);
    EXPECT_EQ(Deliver("rcon_echo \"from the second\"", servers[1]), 0);
    for (int i = 2; i <= BASE_RCON_TARGETS; i++) EXPECT_EQ(Deliver("rcon_echo \"kept\"", servers[i]), 1) << i;
}

TEST_F(Remote, RConSendsTheDigestAndTheLineToTheTarget) {
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    Base_RCon(&local, "status");
    EXPECT_EQ(qbase.rconTarget.type, static_cast<uint32_t>(NA_LOCAL));
    ASSERT_EQ(NET_GetPackage(NS_CLIENT, package.get()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(package->msg.data)),
              "rcon " + Md5Text("swordfish") + " \"status\"");

    captured.prints.clear();
    Cmd_Add("rcon status");
    Cmd_Flush();
    EXPECT_TRUE(Printed("Must be connected to a server to use rcon"));
    // rconIp says its own usage, alone and with a server but no line (it sends nothing).
    for (const char *typed : {"rcon", "rconIp", "rconIp 127.0.0.1"}) {
        SCOPED_TRACE(typed);
        captured.prints.clear();
        Cmd_Add(typed);
        Cmd_Flush();
        EXPECT_EQ(captured.prints, std::vector<std::string>{typed == std::string("rcon")
                                                                ? "USAGE: rcon <command string>"
                                                                : "USAGE: rconIp <server ip> <command string>"});
        EXPECT_EQ(NET_GetPackage(NS_CLIENT, package.get()), 0);
    }
}

// rconIp sends the line as it was written, quotes and all, and the server queues it as
// one line of its own console; a line given as one quoted word is what the quotes hold.
// A line too long for one datagram is refused whole, with a line saying so.
TEST_F(Remote, RConLinesRunOnTheServerAsTheyWereWritten) {
    const std::string pad(1023 - 6, 'p');
    struct Case {
        std::string typed;   // after "rconIp 127.0.0.1 "
        std::string queued;  // on the server; "" when nothing is sent
    } const cases[] = {
        {"sg_say \"one;sg_timeLimit 12\"", "sg_say \"one;sg_timeLimit 12\";"},
        {"base_rconPassword \"sea wind\"", "base_rconPassword \"sea wind\";"},
        {"\"listVariables; ipconfig\"", "listVariables; ipconfig;"},
        {"\"sg_say\" hi", "\"sg_say\" hi;"},  // only a line whole inside one pair loses them
        {"say  \"two  blanks\"   kept", "say  \"two  blanks\"   kept;"},
        {"say \"left open", "say \"left open\";"},  // this console closed the quote with the line
        {"say \"" + pad + "\"", "say \"" + pad + "\";"},
        {"say \"" + pad + "x\"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 40));
        captured.prints.clear();
        ASSERT_TRUE(Cmd_AddLine(("rconIp 127.0.0.1 " + c.typed).c_str(), 1));
        Cmd_Flush();
        qcmd.length = 0;
        if (c.queued.empty()) {
            EXPECT_EQ(NET_GetPackage(NS_CLIENT, package.get()), 0);
            EXPECT_TRUE(Printed("rcon: the line is 1024 characters long, more than the 1023")) << hm_test::PrintedText();
            continue;
        }
        ASSERT_EQ(NET_GetPackage(NS_CLIENT, package.get()), 1);
        Msg_ReadBegin(&package->msg);
        Msg_ReadTokenize();
        EXPECT_EQ(Base_HandlePackage(package.get()), 1);
        EXPECT_EQ(Queued(), c.queued);
    }
}

// An operator's lines leave in the order given, a burst at once and then at a pace
// that leaves the server's bound on its address room for whatever else it sends.
TEST_F(Remote, OperatorLinesArePacedAndKeepTheirOrder) {
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    for (int i = 0; i < 40; i++) Base_RCon(&local, ("line" + std::to_string(i)).c_str());
    std::vector<std::string> sent;
    auto take = [&] {
        while (NET_GetPackage(NS_CLIENT, package.get())) {
            Msg_ReadBegin(&package->msg);
            Msg_ReadTokenize();
            sent.emplace_back(Msg_Argv(2));
        }
        return sent.size();
    };
    EXPECT_EQ(take(), static_cast<size_t>(RCON_SEND_BURST));
    Base_RemoteFrame(RCON_SEND_MSEC - 1);
    EXPECT_EQ(take(), static_cast<size_t>(RCON_SEND_BURST));
    Base_RemoteFrame(1);
    EXPECT_EQ(take(), static_cast<size_t>(RCON_SEND_BURST + 1));
    for (int frame = 0; frame < 40 * RCON_SEND_MSEC / 10; frame++) Base_RemoteFrame(10);
    ASSERT_EQ(take(), 40u);
    for (int i = 0; i < 40; i++) EXPECT_EQ(sent[static_cast<size_t>(i)], "line" + std::to_string(i));
    static_assert(RCON_SEND_BURST <= NET_GATE_BURST / 2 && 1000 / RCON_SEND_MSEC <= 1000 / NET_GATE_MSEC / 2);

    // Lines that would wait past the queue, sent by no console line, are refused with a
    // line naming them.
    for (int i = 0; i < RCON_SEND_QUEUE + RCON_SEND_BURST; i++) Base_RCon(&local, "more");
    EXPECT_FALSE(Printed("rcon: 128 lines are still waiting to go; \"more\" is not sent"));
    Base_RCon(&local, "more");
    EXPECT_TRUE(Printed("rcon: 128 lines are still waiting to go; \"more\" is not sent"));
    Base_RemoteShutdown();
    EXPECT_TRUE(Printed("rcon: 128 lines not sent to")) << hm_test::PrintedText();
}

// A line to a host that does not resolve is not sent, and says which host: the servers
// whose echoes are taken keep their places.
TEST_F(Remote, ALineToAHostThatDoesNotResolveNamesItAndTakesNoPlace) {
    const netadr_t server{NA_IP, {127, 0, 5, 1}, 1234, 0};
    Base_RCon(&server, "status");
    netadr_t before[BASE_RCON_TARGETS];
    memcpy(before, qbase.rconTargets, sizeof before);
    Cmd_Add("rconIp 1.2.3.999 status");
    Cmd_Flush();
    EXPECT_TRUE(Printed("rconIp: \"1.2.3.999\" does not resolve to an address; the line is not sent"))
        << hm_test::PrintedText();
    EXPECT_EQ(memcmp(before, qbase.rconTargets, sizeof before), 0);
    EXPECT_TRUE(Com_adrcmp(&qbase.rconTarget, &server));
    EXPECT_FALSE(Printed("Bad address")) << hm_test::PrintedText();
}

// A script of more remote lines than wait to go at once goes out whole and in order: a
// line that finds the queue full waits its turn, at the pace.
TEST_F(Remote, MoreConsoleLinesThanTheQueueHoldsGoOutWholeInOrder) {
    hm_test::UdpPeer server("127.0.5.9");
    ASSERT_NE(server.port(), 0);
    const std::string to = "rconIp 127.0.5.9:" + std::to_string(server.port()) + " line";
    constexpr int LINES = 200;
    for (int i = 0; i < LINES; i++) Cmd_Add((to + std::to_string(i)).c_str());
    const std::vector<std::string> got = LinesAtThePace(server, LINES);
    ASSERT_EQ(got.size(), static_cast<size_t>(LINES)) << hm_test::PrintedText();
    for (int i = 0; i < LINES; i++) EXPECT_EQ(got[static_cast<size_t>(i)], "\"line" + std::to_string(i) + "\"");
    EXPECT_FALSE(Printed("is not sent")) << hm_test::PrintedText();
}

// The guide's example, a script of 200 remote lines: while its lines wait for the queue,
// only the script waits.  A typed line, another operator's line to this engine, the
// game's command run in their frame, and so does a remote line typed or sent alone: it
// goes out ahead of the script's lines still waiting, at the next turn of the pace; the
// script resumes where it was, and every line goes out whole and in order.
TEST_F(Remote, AScriptWhoseLinesWaitHoldsBackNothingElse) {
    ScratchDir dir(true);
    FS_StartUp(nullptr);
    hm_test::UdpPeer server("127.0.5.9");
    ASSERT_NE(server.port(), 0);
    const std::string to = "rconIp 127.0.5.9:" + std::to_string(server.port()) + " ";
    constexpr int LINES = 200;
    std::string script;
    for (int i = 0; i < LINES; i++) script += to + "line" + std::to_string(i) + "\n";
    dir.Write("lines.cfg", script);
    ASSERT_TRUE(Cmd_AddLine("exec lines.cfg", 1));
    Cmd_Flush();
    const struct {
        const char *name;
        std::function<void()> queue;
        std::vector<std::string> marked;
    } others[] = {
        {"a typed line", [] { Cmd_AddLine("mark typed", 2); }, {"typed"}},
        {"another operator's line", [&] { Deliver("rcon " + Md5Text("swordfish") + " \"mark remote\"", op); },
         {"remote@op"}},
        {"the game's command", [] { Cmd_Add("mark game"); }, {"game"}},
        {"a remote line typed alone, and a line after it",
         [&] { Cmd_AddLine((to + "alone; mark inline").c_str(), 3), Cmd_AddLine("mark after", 4); },
         {"inline", "after"}},
        {"a remote line another operator sends alone",
         [&] { Deliver("rcon " + Md5Text("swordfish") + " \"" + to + "ralone; mark rinline\"", op); },
         {"rinline@op"}},
    };
    for (const auto &other : others) {
        SCOPED_TRACE(other.name);
        ASSERT_TRUE(Cmd_Waiting()) << "the script has lines that wait";
        marks.clear();
        other.queue();
        Cmd_Flush();
        EXPECT_EQ(marks, other.marked);
        Base_RemoteFrame(RCON_SEND_MSEC);  // one line of the queue goes out
    }
    marks.clear();
    const std::vector<std::string> got = LinesAtThePace(server, LINES);
    ASSERT_EQ(got.size(), static_cast<size_t>(LINES + 2)) << hm_test::PrintedText();
    // The burst, and one script line a turn for the three sources before them, went out
    // before the two lines sent alone; those went at the next two turns.
    const size_t alone = RCON_SEND_BURST + 3;
    EXPECT_EQ(got[alone], "\"alone\"");
    EXPECT_EQ(got[alone + 1], "\"ralone\"");
    std::vector<std::string> scripts = got;
    scripts.erase(scripts.begin() + static_cast<std::ptrdiff_t>(alone), scripts.begin() + static_cast<std::ptrdiff_t>(alone + 2));
    for (int i = 0; i < LINES; i++) EXPECT_EQ(scripts[static_cast<size_t>(i)], "\"line" + std::to_string(i) + "\"");
    EXPECT_TRUE(marks.empty());
    EXPECT_FALSE(Printed("is not sent")) << hm_test::PrintedText();
    dir.Leave();
    FS_StartUp(nullptr);  // no later test may find the file system in a removed directory
}

// Two operators whose lines run in the same frame: the lines each one's line prints,
// and the line that shows it arrived, go to that operator, whatever else is queued.
TEST_F(Remote, EachOperatorGetsTheLinesItsOwnLinePrints) {
    Com_SetupPrintf(PRF_SINKS, EchoingPrint, EchoingPrint);
    hm_test::UdpPeer first("127.0.5.1"), second("127.0.5.2");
    const netadr_t a{NA_IP, {127, 0, 5, 1}, first.port(), 0}, b{NA_IP, {127, 0, 5, 2}, second.port(), 0};
    Deliver("rcon " + Md5Text("swordfish") + " \"alpha; alpha2\"", a);
    Deliver("rcon " + Md5Text("swordfish") + " \"beta\"", b);
    Cmd_Flush();  // prints "Unknown command" for each word
    Com_Printf("map loaded");  // printed by no operator's line: the last operator's
    Base_RemoteFrame(0);
    auto echoed = [](hm_test::UdpPeer &peer) {
        std::string all;
        for (std::string d; !(d = peer.Receive(200)).empty();) all += std::string(d.c_str() + NET_HEADER_SIZE) + "|";
        return all;
    };
    const auto shownLine = [](const char *line) { return "\"\xA4" "02" + std::string(line) + "\xA4" "00\""; };
    EXPECT_EQ(echoed(first), "rcon_echo \"" + shownLine("alpha; alpha2") +
                                 "\"|rcon_echo \"Unknown command \"alpha\"\nUnknown command \"alpha2\"\"|");
    EXPECT_EQ(echoed(second),
              "rcon_echo \"" + shownLine("beta") + "\"|rcon_echo \"Unknown command \"beta\"\nmap loaded\"|");
    Com_SetupPrintf(PRF_SINKS, hm_test::CapturePrint, hm_test::CapturePrint);
}

// The print path calls the echo for every line; a send that fails inside it must
// neither raise an error (the error path prints, which echoes again) nor recurse.
int g_depth, g_deepest, g_echoErrors;
void EchoingPrint(const char *text) {
    g_depth++;
    g_deepest = std::max(g_deepest, g_depth);
    Base_RConEcho(text);
    g_depth--;
}
int EchoingError(int, const char *text) {
    g_echoErrors++;
    Com_Printf("ERROR: %s", text);
    return 0;
}

TEST_F(Remote, EchoThatCannotBeSentStaysQuietAndNeverRecurses) {
    Com_SetupPrintf(PRF_SINKS, EchoingPrint, EchoingPrint);
    Com_SetupError(EchoingError);
    qbase.rconEcho = 1;
    const netadr_t unreachable[] = {
        {NA_IP, {127, 0, 0, 3}, 0, 0},   // port 0: the system refuses the send
        {NA_IP, {0, 0, 0, 0}, 5, 0},     // the transport refuses 0.0.0.0
        {0, {}, 0, 0},                   // a cleared address
    };
    for (const netadr_t &a : unreachable) {
        qbase.rconEchoAddress = a;
        g_depth = g_deepest = g_echoErrors = 0;
        Com_Printf("status line");
        Base_RConEchoFlush();
        EXPECT_EQ(g_echoErrors, 0);
        EXPECT_EQ(g_deepest, 1);
    }
    Com_SetupPrintf(PRF_SINKS, hm_test::CapturePrint, hm_test::CapturePrint);
    Com_SetupError(hm_test::CaptureError);
}

// Two engines that each run the other's remote lines: an echo printed here must
// not be echoed back, or one line would travel between them for ever.
TEST_F(Remote, EchoesFromElsewhereAreNotEchoedBack) {
    Com_SetupPrintf(PRF_SINKS, EchoingPrint, EchoingPrint);
    const netadr_t local{NA_LOCAL, {}, 0, 0};
    qbase.rconEcho = 1;
    qbase.rconEchoAddress = local;
    qbase.rconTarget = op;
    EXPECT_EQ(Deliver("rcon_echo \"ping\"", op), 1);
    Base_RConEchoFlush();
    EXPECT_EQ(NET_GetPackage(NS_SERVER, package.get()), 0);
    Com_Printf("own line");
    Base_RConEchoFlush();
    EXPECT_EQ(NET_GetPackage(NS_SERVER, package.get()), 1);
    Com_SetupPrintf(PRF_SINKS, hm_test::CapturePrint, hm_test::CapturePrint);
}

// The lines printed in a frame go out together, as many as one datagram holds, each
// after a line break, every character as printed.
TEST_F(Remote, EchoCarriesPrintedLinesToTheOperatorManyToADatagram) {
    qbase.rconEcho = 1;
    qbase.rconEchoStart = qbase.time;
    qbase.rconEchoAddress = netadr_t{NA_LOCAL, {}, 0, 0};
    Base_RConEcho("");
    Base_RConEcho("hello");
    Base_RConEcho("say \"hi\"");
    Base_RConEcho("one printed\nline");  // a break inside one printed line would make it two
    EXPECT_EQ(NET_GetPackage(NS_SERVER, package.get()), 0) << "kept until the frame ends";
    Base_RemoteFrame(0);
    ASSERT_EQ(NET_GetPackage(NS_CLIENT, package.get()), 0);  // servers send on side 0
    ASSERT_EQ(NET_GetPackage(NS_SERVER, package.get()), 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(package->msg.data),
                 "rcon_echo \"\nhello\nsay \"hi\"\none printed line\"");

    // Lines share a datagram while they and the break between them fit its room; the
    // longest line printed fits one whole, a colour key in it too.
    const int half = (RCON_ECHO_ROOM - 1) / 2;
    std::string longest(CON_MAX_PRINT, 'y');
    longest.replace(975, 3, "\xA4" "03");
    struct Case {
        std::vector<std::string> lines;
        int datagrams;
    } const cases[] = {
        {{std::string(half, 'a'), std::string(half, 'b')}, 1},
        {{std::string(half, 'a'), std::string(half + 1, 'b')}, 2},
        {{std::string(RCON_ECHO_ROOM, 'c')}, 1},
        {{longest, longest}, 2},
    };
    for (const Case &c : cases) {
        for (const std::string &line : c.lines) Base_RConEcho(line.c_str());
        Base_RemoteFrame(0);
        std::string lines;
        int datagrams = 0;
        while (NET_GetPackage(NS_SERVER, package.get())) {
            datagrams++;
            const std::string text = reinterpret_cast<const char *>(package->msg.data);
            ASSERT_EQ(text.substr(0, 11), "rcon_echo \"");
            lines += (lines.empty() ? "" : "\n") + text.substr(11, text.size() - 12);
        }
        std::string expected;
        for (const std::string &line : c.lines) expected += (expected.empty() ? "" : "\n") + line;
        EXPECT_EQ(datagrams, c.datagrams);
        EXPECT_EQ(lines, expected);
    }
    qbase.rconEcho = 0;
    Base_RConEcho("silent");
    Base_RemoteFrame(0);
    EXPECT_EQ(NET_GetPackage(NS_SERVER, package.get()), 0);
}

// A long answer goes out over frames, a burst and then at the echo's pace, and comes
// back whole and in order; what the queue cannot hold is left out with a line saying so.
TEST_F(Remote, ALongEchoIsPacedAndWhatIsLeftOutIsSaid) {
    qbase.rconEcho = 1;
    qbase.rconEchoStart = qbase.time;
    qbase.rconEchoAddress = netadr_t{NA_LOCAL, {}, 0, 0};
    auto receive = [&](std::vector<std::string> &lines) {
        int datagrams = 0;
        while (NET_GetPackage(NS_SERVER, package.get())) {
            datagrams++;
            std::string text = reinterpret_cast<const char *>(package->msg.data);
            text = text.substr(11, text.size() - 12);
            for (size_t at = 0;;) {
                const size_t end = text.find('\n', at);
                lines.push_back(text.substr(at, end - at));
                if (end == std::string::npos) break;
                at = end + 1;
            }
        }
        return datagrams;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; i++) Base_RConEcho(("    " + std::to_string(i) + ": IP 203.0.39.15").c_str());
    Base_RemoteFrame(0);
    EXPECT_EQ(receive(lines), RCON_ECHO_BURST);
    Base_RemoteFrame(1000 / RCON_ECHO_PER_SECOND - 1);
    EXPECT_EQ(receive(lines), 0);
    Base_RemoteFrame(1);
    EXPECT_EQ(receive(lines), 1);
    for (int frame = 0; frame < 1000; frame++) {
        Base_RemoteFrame(10);
        receive(lines);
    }
    ASSERT_EQ(lines.size(), 10000u);
    for (int i = 0; i < 10000; i += 999) EXPECT_EQ(lines[static_cast<size_t>(i)], "    " + std::to_string(i) + ": IP 203.0.39.15");

    // Lines of a whole datagram each: the queue takes RCON_ECHO_QUEUE, the rest are told of.
    const std::string full(RCON_ECHO_ROOM, 'z');
    for (int i = 0; i < RCON_ECHO_QUEUE + 100; i++) Base_RConEcho(full.c_str());
    lines.clear();
    for (int frame = 0; frame < 2000; frame++) {
        Base_RemoteFrame(10);
        receive(lines);
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(RCON_ECHO_QUEUE + 1));
    EXPECT_EQ(lines.back(), "rcon: 100 lines printed here are left out: the echo queue was full");
}

// The shutdown sends a waiting answer at the echo's pace for a few seconds at most, then
// tells the operator, and this console, how many lines it leaves out.
TEST_F(Remote, TheShutdownWaitsOnTheEchoAFewSecondsAtMostAndTellsWhatIsLeftOut) {
    qbase.rconEcho = 1;
    qbase.rconEchoStart = qbase.time;
    qbase.rconEchoAddress = netadr_t{NA_LOCAL, {}, 0, 0};
    const std::string full(RCON_ECHO_ROOM, 'z');  // a datagram each
    for (int i = 0; i < RCON_ECHO_QUEUE; i++) Base_RConEcho(full.c_str());
    Base_RemoteShutdown();
    const int left = RCON_ECHO_QUEUE - RCON_ECHO_BURST - RCON_ECHO_END_MSEC * RCON_ECHO_PER_SECOND / 1000;
    EXPECT_TRUE(Printed("rcon: " + std::to_string(left) + " lines printed for LOCAL are left out: the engine is "
                        "shutting down")) << hm_test::PrintedText();
    std::string last;  // the loop-back ring keeps the newest datagrams
    while (NET_GetPackage(NS_SERVER, package.get())) last = reinterpret_cast<const char *>(package->msg.data);
    EXPECT_EQ(last, "rcon_echo \"rcon: " + std::to_string(left) +
                        " lines printed here are left out: the server is shutting down\"");
}

TEST_F(Remote, MasterAnswersAreTiedToTheInstanceNumber) {
    const netadr_t master{NA_IP, {127, 0, 0, 2}, 15666, 0};
    qbase.masterAddress = master;
    const std::string me = std::to_string(static_cast<int32_t>(qbase.instanceNumber));
    EXPECT_EQ(Deliver("master_challenge 12345 777", master), 1);
    EXPECT_EQ(qbase.masterChallenge, 0u);
    EXPECT_EQ(Deliver("master_challenge " + me + " 777", master), 1);
    EXPECT_EQ(qbase.masterChallenge, 777u);
    EXPECT_TRUE(Printed("New master challenge: \xA4" "08777\xA4" "00"));
    EXPECT_STREQ(base_master.string, "127.0.0.2:15666 challenge: 777");
    captured.prints.clear();
    EXPECT_EQ(Deliver("master_challenge " + me + " 777", master), 1);
    EXPECT_FALSE(Printed("New master challenge"));

    EXPECT_EQ(Deliver("master_version " + me + " 7", master), 1);
    EXPECT_EQ(qbase.newerVersion, 0);
    EXPECT_EQ(Deliver("master_version 5 8", master), 1);
    EXPECT_EQ(qbase.newerVersion, 0);
    EXPECT_EQ(Deliver("master_version " + me + " 8", master), 1);
    EXPECT_EQ(qbase.newerVersion, 1);
}

TEST_F(Remote, MasterAnswersFromAnyOtherSenderAreIgnored) {
    const netadr_t master{NA_IP, {127, 0, 0, 2}, 15666, 0};
    const std::string me = std::to_string(static_cast<int32_t>(qbase.instanceNumber));
    const netadr_t others[] = {{NA_IP, {127, 0, 0, 2}, 15667, 0}, {NA_IP, {127, 0, 0, 3}, 15666, 0},
                               {NA_LOCAL, {}, 0, 0}};
    qbase.masterAddress = master;
    for (const netadr_t &from : others) {
        SCOPED_TRACE(Com_adrstr(&from));
        EXPECT_EQ(Deliver("master_challenge " + me + " 777", from), 1);
        EXPECT_EQ(Deliver("master_version " + me + " 8", from), 1);
    }
    // Before the master is known, nobody is.
    memset(&qbase.masterAddress, 0, sizeof qbase.masterAddress);
    EXPECT_EQ(Deliver("master_challenge " + me + " 777", master), 1);
    EXPECT_EQ(qbase.masterChallenge, 0u);
    EXPECT_EQ(qbase.newerVersion, 0);
}

TEST_F(Remote, LoopBackMasterIsRefusedAndNothingIsSent) {
    for (const char *host : {"local", "127.0.0.1", "127.0.0.1:15666"}) {
        SCOPED_TRACE(host);
        captured.prints.clear();
        Cmd_SetCVar(&base_masterServer, host, 1);
        Base_UpdateMaster(1);
        EXPECT_TRUE(Printed(std::string("Master server \"") + host + "\" is this process's loop-back"));
        EXPECT_EQ(qbase.masterAddress.type, 0u);
        EXPECT_STREQ(base_master.string, "BAD challenge: 0");
        EXPECT_EQ(NET_GetPackage(NS_CLIENT, package.get()), 0);
        EXPECT_EQ(NET_GetPackage(NS_SERVER, package.get()), 0);
    }
}

TEST_F(Remote, UnresolvableMasterIsReportedAndNothingIsSent) {
    Cmd_SetCVar(&base_masterServer, MASTER_DEFAULT_HOST, 1);
    Base_UpdateMaster(0);
    EXPECT_TRUE(Printed("Could not resolve master DNS"));
    EXPECT_EQ(qbase.masterAddress.type, 0u);
    EXPECT_STREQ(base_master.string, "BAD challenge: 0");
    // The version check that start-up sends next goes to the cleared address.
    NET_SendOutOfBandPrintf(NS_CLIENT, &qbase.masterAddress, "master_version_check %d", 1);
    EXPECT_TRUE(hm_test::Reported("NET_SendNetData: Bad address"));
}

TEST_F(Remote, LocalMasterIsOnTheLanWithoutALookup) {
    Cmd_SetCVar(&base_masterServer, "never-looked-up.invalid", 1);
    Cmd_SetCVar(Cmd_GetCVar("net_fakedrop"), "1", 1);  // nothing leaves for the LAN
    qbase.localMaster = 7;
    Base_UpdateMaster(0);
    Cmd_SetCVar(Cmd_GetCVar("net_fakedrop"), "0", 1);
    EXPECT_STREQ(Com_adrstr(&qbase.masterAddress), "192.168.1.7:15666");
    EXPECT_FALSE(Printed("Could not resolve master DNS"));
    EXPECT_TRUE(Printed("Resolved master address \xA4" "08192.168.1.7:15666\xA4" "00"));
    // A known challenge stops later unforced refreshes.
    qbase.masterChallenge = 5;
    qbase.localMaster = 8;
    Base_UpdateMaster(0);
    EXPECT_EQ(qbase.masterAddress.ip[3], 7);
}

// ---- against the stand-in master server ----

// Moves datagrams from the socket through the transport to the handler until
// done() holds or about ms milliseconds passed.  Texts the handler does not take are kept.
template <typename Done>
bool Pump(netPackage_t *package, Done done, std::vector<std::string> *others = nullptr, int ms = 2000) {
    static netDatagram_t batch[NET_INTAKE_BATCH];
    for (int i = 0; i < ms && !done(); i++) {
        while (const int n = Sys_GetNetBatch(batch, NET_INTAKE_BATCH))
            for (int k = 0; k < n; k++) NET_EnqueueFragment(&batch[k].sender, batch[k].data, batch[k].length);
        while (NET_GetPackage(NS_SERVER, package)) {
            Msg_ReadBegin(&package->msg);
            Msg_ReadTokenize();
            if (!Base_HandlePackage(package) && others) {
                others->push_back(reinterpret_cast<const char *>(package->msg.data));
            }
        }
        usleep(1000);
    }
    return done();
}

TEST_F(Remote, EngineGetsItsChallengeAndVersionFromTheStandInMaster) {
    e2e::MasterProcess master("9");
    ASSERT_NE(master.port(), 0) << "hm_master did not start";
    Cmd_SetCVar(&base_masterServer, master.address().c_str(), 1);
    Base_UpdateMaster(0);
    EXPECT_TRUE(Printed("Resolved master address"));
    NET_SendOutOfBandPrintf(NS_CLIENT, &qbase.masterAddress, "master_version_check %d",
                            static_cast<int32_t>(qbase.instanceNumber));
    EXPECT_TRUE(Pump(package.get(), [] { return qbase.masterChallenge != 0 && qbase.newerVersion; }));
    EXPECT_NE(qbase.masterChallenge, 0u);
    EXPECT_EQ(qbase.newerVersion, 1);

    // As a game server: a heartbeat with the challenge lists us; a server list
    // asked with the challenge names us, with the session number echoed.
    const uint32_t challenge = qbase.masterChallenge;
    NET_SendOutOfBandPrintf(NS_SERVER, &qbase.masterAddress, "serverinfo %d 0 N \"test\" \"map\" dm 0 16 \"hm\" 110 0 2 %d \"1\"",
                            static_cast<int32_t>(challenge), qnet.localAddress.port);
    std::vector<std::string> replies;
    const std::string ourPort = ":" + std::to_string(qnet.localAddress.port);
    auto listed = [&] {
        for (const std::string &r : replies)
            if (r.find(ourPort) != std::string::npos) return true;
        return false;
    };
    for (int attempt = 0; attempt < 20 && !listed(); attempt++) {
        NET_SendOutOfBandPrintf(NS_CLIENT, &qbase.masterAddress, "getservers %d %d 0", static_cast<int32_t>(challenge),
                                4321);
        Pump(package.get(), [&] { return !replies.empty(); }, &replies, 200);
    }
    ASSERT_TRUE(listed());
    EXPECT_EQ(replies.back().rfind("cg_server_list 4321 ", 0), 0u) << replies.back();

    // Anyone may send a shutdown in our name: only one with our challenge takes us off.
    auto stillListed = [&] {
        replies.clear();
        NET_SendOutOfBandPrintf(NS_CLIENT, &qbase.masterAddress, "getservers %d %d 0", static_cast<int32_t>(challenge),
                                4321);
        Pump(package.get(), [&] { return !replies.empty(); }, &replies, 500);
        return listed();
    };
    for (const char *forged : {"server_shutdown", "server_shutdown 1"}) {
        NET_SendOutOfBandPrintf(NS_SERVER, &qbase.masterAddress, "%s", forged);
        EXPECT_TRUE(stillListed()) << forged;
    }
    NET_SendOutOfBandPrintf(NS_SERVER, &qbase.masterAddress, "server_shutdown %d", static_cast<int32_t>(challenge));
    EXPECT_FALSE(stillListed());

    // A wrong challenge gets no list; a forced refresh asks again and keeps the challenge.
    replies.clear();
    NET_SendOutOfBandPrintf(NS_CLIENT, &qbase.masterAddress, "getservers %d %d 0", 1, 4321);
    Pump(package.get(), [] { return false; }, &replies, 200);
    EXPECT_TRUE(replies.empty());
    Base_UpdateMaster(1);
    qbase.masterChallenge = 0;
    EXPECT_TRUE(Pump(package.get(), [] { return qbase.masterChallenge != 0; }));
    EXPECT_EQ(qbase.masterChallenge, challenge);
}

// The echo lasts sv_rconEchoClearTime seconds of game time after the last command,
// whether or not a map runs, and then ends.
TEST_F(Remote, TheEchoEndsWhenItsClearTimeInSecondsHasPassed) {
    for (const char *seconds : {"30", "2"}) {
        SCOPED_TRACE(seconds);
        Cmd_SetCVar(&sv_rconEchoClearTime, seconds, 1);
        const uint32_t msec = static_cast<uint32_t>(atoi(seconds)) * 1000u;
        ASSERT_EQ(Deliver("rcon " + Md5Text("swordfish") + " \"status\"", op), 1);
        ASSERT_EQ(qbase.rconEcho, 1);
        qbase.time += msec - 1;
        Base_RemoteFrame(1);
        EXPECT_EQ(qbase.rconEcho, 1);
        qbase.time += 1;
        Base_RemoteFrame(1);
        EXPECT_EQ(qbase.rconEcho, 1);
        qbase.time += 1;
        Base_RemoteFrame(1);
        EXPECT_EQ(qbase.rconEcho, 0);
    }
    Cmd_SetCVar(&sv_rconEchoClearTime, "30", 1);
}

}  // namespace
