// Texts to players: the repeat filter, announcements, coloured names, the map
// cycle and the operator's announcements.
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/game_sv/sg_fixture.h"

namespace sgtest {
namespace {

TEST_F(SgTest, RepeatedTextsAreDroppedForFiveSecondsPerMode) {
    ASSERT_TRUE(Start());
    const int n = Connect(1)->number;
    fake::commands.clear();
    SG_Printf(PRINT_ALL, "%s: %s", "Ann", "hello");
    SG_Printf(PRINT_ALL, "%s: %s", "Ann", "hello");
    SG_Printf(PRINT_ALL, "%s: %s", "Bo", "hello");
    SG_Printf(PRINT_CENTER, "%s: %s", "Bo", "hello");
    const std::vector<std::string> expected = {"cg_print \"Ann: hello\"", "cg_print \"Bo: hello\"",
                                               "cg_print_center \"Bo: hello\""};
    EXPECT_EQ(fake::CommandsTo(n), expected);
    EXPECT_TRUE(fake::Printed("CENTER: Bo: hello"));
    // Colour keys do not make it new, time does: 5,000 ms.
    fake::Advance(4999);
    Trap_GetQGame(&qgame);
    SG_Printf(PRINT_ALL, "\xA4" "08Bo\xA4" "00: hello");
    EXPECT_EQ(fake::CommandsTo(n).size(), 3u) << "the same words 4,999 ms later";
    fake::Advance(1);
    Trap_GetQGame(&qgame);
    SG_Printf(PRINT_ALL, "\xA4" "08Bo\xA4" "00: hello");
    EXPECT_EQ(fake::CommandsTo(n).size(), 4u);
    fake::prints.clear();
    SG_Printf(PRINT_CONSOLE, "only %d", 1);
    SG_Printf(7, "nowhere");
    EXPECT_EQ(fake::CommandsTo(n).size(), 4u);
    EXPECT_EQ(fake::prints, std::vector<std::string>{"only 1"});
}

TEST_F(SgTest, SayPassesPercentSignsAsText) {
    ASSERT_TRUE(Start());
    const int n = Connect(1)->number;
    fake::commands.clear();
    Run("sg_say 100% sure %s %n");
    Run("sg_centerSay look");
    Run("sg_say");
    const std::vector<std::string> expected = {"cg_print \"100% sure %s %n\"", "cg_print_center \"look\""};
    EXPECT_EQ(fake::CommandsTo(n), expected);
    EXPECT_TRUE(fake::Printed("USAGE: sg_say <message>"));
}

TEST_F(SgTest, AnnouncementsWaitTheirTurnAndTheNewestWins) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "dm"));
    sgClient_t *c = Connect(1);
    auto last = [c] { return c->cs.events[(c->cs.eventCount - 1) & 15]; };
    SG_AnnounceAll(CE_BLUE_LEADS);
    EXPECT_EQ(last(), CE_BLUE_LEADS);
    const uint32_t count = c->cs.eventCount;
    Frame(500);
    SG_AnnounceAll(CE_RED_LEADS);
    EXPECT_EQ(c->cs.eventCount, count) << "kept for later";
    Frame(500);
    SG_AnnounceAll(CE_BLUE_WINS);
    Frame(999);
    EXPECT_EQ(c->cs.eventCount, count);
    Frame(1);  // two seconds after the first
    EXPECT_EQ(c->cs.eventCount, count + 1);
    EXPECT_EQ(last(), CE_BLUE_WINS);
    Frames(60);
    EXPECT_EQ(c->cs.eventCount, count + 1) << "only one waited";
}

TEST_F(SgTest, TeamAnnouncementsReachPlayingMembersOnly) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "cc"));
    sgClient_t *blue = Connect(1), *red = Connect(2), *watcher = Connect(3);
    Play(blue, TEAM_BLUE);
    Play(red, TEAM_RED);
    const uint32_t b = blue->cs.eventCount, r = red->cs.eventCount, w = watcher->cs.eventCount;
    SG_AnnounceTeam(TEAM_RED, CE_RED_WINS);
    EXPECT_EQ(blue->cs.eventCount, b);
    EXPECT_EQ(red->cs.eventCount, r + 1);
    EXPECT_EQ(watcher->cs.eventCount, w);
    EXPECT_EQ(sg.lastTeamAnnounce, CE_RED_WINS);
}

TEST_F(SgTest, NamesInTeamColours) {
    ASSERT_TRUE(Start(MINIMAL_SCRIPT, "cr"));
    sgClient_t *c = Connect(1, "Somebody Longer Than 16");
    c->cs.team = TEAM_RED;
    EXPECT_STREQ(SG_ClientColorName(c), "\xA4" "06Somebody Longer \xA4" "00");
    c->cs.team = TEAM_BLUE;
    EXPECT_STREQ(SG_ClientColorName(c), "\xA4" "05Somebody Longer \xA4" "00");
    sg.rules = RULES_FORGE;
    EXPECT_STREQ(SG_ClientColorName(c), "\xA4" "08Somebody Longer \xA4" "00");
}

// Entries are names as "map" takes them (as written, else folder-less in lower case);
// one whose map cannot be found is named and
// passed over, and a cycle with none that can be found says so once and repeats the
// current map; a cycle that is there but cannot be read is said as such, with the
// engine's reason.  Warnings only when the caller complains (a vote's text asks quietly).
TEST_F(SgTest, TheMapCycleGoesRoundPassingOverEntriesThatCannotBeUsed) {
    using lines = std::vector<std::string>;
    const std::string skipped = "mapcycle.txt: skipped ";
    const struct {
        const char *file;  // null: no cycle file
        const char *current;
        const char *next;
        lines said;
        const char *unreadable = nullptr;  // why the cycle file cannot be read
    } rows[] = {
        {"planet arena ridge", "game/c_maps/planet.world", "arena.world", {}},
        {"planet arena ridge", "maps/ridge.world", "planet.world", {}},
        {"planet arena ridge", "elsewhere.world", "planet.world", {}},
        {"planet.world missing arena.world", "planet.world", "arena.world", {skipped + "\"missing\" (no such map)"}},
        {"planet cycle.txt", "planet.world", "planet.world", {skipped + "\"cycle.txt\" (not a .world file)"}},
        {"game/c_maps/ARENA.WORLD\n// note\nmaps/ridge.world", "arena.world", "maps/ridge.world", {}},
        {"arena.world ridge.world", "Arena.world", "ridge.world", {}},
        // As written first (lookups are case-sensitive), then without folder in lower case.
        {"planet Canyon custom/x", "planet.world", "Canyon.world", {}},
        {"planet Canyon custom/x", "game/c_maps/Canyon.world", "custom/x.world", {}},
        {"planet Canyon custom/x", "custom/x.world", "planet.world", {}},
        {"gone x.txt", "x/here.world", "here.world",
         {skipped + "\"gone\" (no such map)", skipped + "\"x.txt\" (not a .world file)",
          "mapcycle.txt names no map that can be found: here.world starts again"}},
        // A control byte or an empty quoted word is stepped past, not taken for the end.
        {"planet\farena ridge", "planet.world", "arena.world",
         {"mapcycle.txt: passed over a control byte or an empty quoted word"}},
        {"planet \"\" \v arena", "planet.world", "arena.world",
         {"mapcycle.txt: passed over a control byte or an empty quoted word"}},
        {"m1 m2 m3 m4 m5 m6 m7 m8 m9 m10 ridge", "planet.world", "ridge.world",
         {skipped + "\"m1\" (no such map)", skipped + "\"m2\" (no such map)", skipped + "\"m3\" (no such map)",
          skipped + "\"m4\" (no such map)", skipped + "\"m5\" (no such map)", skipped + "\"m6\" (no such map)",
          skipped + "\"m7\" (no such map)", skipped + "\"m8\" (no such map)", "mapcycle.txt: 2 more entries skipped"}},
        {"", "x/here.world", "here.world", {"mapcycle.txt names no map that can be found: here.world starts again"}},
        {"// only a note", "x/here.world", "here.world",
         {"mapcycle.txt names no map that can be found: here.world starts again"}},
        {nullptr, "x/here.world", "here.world", {"Could not find mapcycle.txt"}},
        {nullptr, "x/here.world", "here.world", {"Could not read mapcycle.txt (Permission denied)"},
         "Permission denied"},
    };
    fake::files.clear();
    for (const char *map : {"game/c_maps/planet.world", "game/c_maps/arena.world", "maps/ridge.world", "cycle.txt",
                            "game/c_maps/Canyon.world", "custom/x.world"})
        fake::files[map] = MINIMAL_SCRIPT;
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.file ? r.file : "(none)") + " after " + r.current);
        fake::files.erase("mapcycle.txt");
        fake::unreadable.clear();
        if (r.file) fake::files["mapcycle.txt"] = r.file;
        if (r.unreadable) fake::unreadable["mapcycle.txt"] = r.unreadable;
        fake::prints.clear();
        EXPECT_STREQ(SG_GetNextMap(r.current, 0), r.next);
        EXPECT_EQ(fake::prints, lines{});
        EXPECT_STREQ(SG_GetNextMap(r.current, 1), r.next);
        EXPECT_EQ(fake::prints, r.said);
    }
}

// Lines of the commands a client received that contain every one of the texts.
size_t Received(int client, std::initializer_list<const char *> texts) {
    size_t n = 0;
    for (const std::string &t : fake::CommandsTo(client)) {
        bool all = true;
        for (const char *x : texts) all = all && t.find(x) != std::string::npos;
        n += all;
    }
    return n;
}

// A client's text to everybody, sent straight to the server game: the clock is held.
void Say(sgClient_t *c, const std::string &line) {
    cc_t cc = {};
    cc.aim[0] = 1;
    Com_strncpyz(cc.text, ("say " + line).c_str(), sizeof cc.text);
    cc.textLength = static_cast<uint32_t>(strlen(cc.text));
    SG_IssueCC(c, &cc, 0);
}

// A burst of five texts, then one per second: at the edge of each, one step inside
// and one outside, with the clock held between the frames that pay.
TEST_F(SgTest, TextAllowanceHoldsAtItsEdges) {
    ASSERT_TRUE(Start());
    const int listener = Connect(1, "Lis")->number;
    const struct {
        uint32_t paidMs;
        size_t more;
    } rows[] = {{999, 0}, {1000, 1}, {1001, 1}, {2000, 2}};
    int row = 0;
    for (const auto &r : rows) {
        const std::string name = "T" + std::to_string(++row);
        sgClient_t *talker = Connect(10 + row, name.c_str());
        for (int i = 0; i <= SG_TEXT_BURST; i++) Say(talker, "burst" + std::to_string(i));
        EXPECT_EQ(Received(listener, {name.c_str(), ": burst"}), static_cast<size_t>(SG_TEXT_BURST)) << name;
        Frame(r.paidMs);
        for (int i = 0; i < 3; i++) Say(talker, "later" + std::to_string(i));
        EXPECT_EQ(Received(listener, {name.c_str(), ": later"}), r.more) << r.paidMs << " ms paid";
    }
}

// A quiet minute refills the allowance to one burst and no further: the burst after
// it leaves nothing over, so the next text waits its whole second.
TEST_F(SgTest, AQuietWhileRefillsTheTextAllowanceToOneBurstOnly) {
    ASSERT_TRUE(Start());
    const int listener = Connect(1, "Lis")->number;
    sgClient_t *talker = Connect(2, "Tom");
    for (int i = 0; i < SG_TEXT_BURST; i++) Say(talker, "first" + std::to_string(i));
    Frame(60000);
    for (int i = 0; i <= SG_TEXT_BURST; i++) Say(talker, "again" + std::to_string(i));
    EXPECT_EQ(Received(listener, {"Tom", ": again"}), static_cast<size_t>(SG_TEXT_BURST));
    Frame(SG_TEXT_MSEC - 1);
    Say(talker, "early");
    EXPECT_EQ(Received(listener, {"Tom", ": early"}), 0u);
    Frame(1);
    Say(talker, "due");
    EXPECT_EQ(Received(listener, {"Tom", ": due"}), 1u);
}

// A player past the allowance is told so, at most once a second however much it types.
TEST_F(SgTest, TheTooManyMessagesNoticeComesAtMostOnceASecond) {
    ASSERT_TRUE(Start());
    sgClient_t *talker = Connect(2, "Tom");
    const int n = talker->number;
    auto told = [n] { return Received(n, {"Too many messages"}); };
    for (int i = 0; i < SG_TEXT_BURST + 3; i++) Say(talker, "burst" + std::to_string(i));
    EXPECT_EQ(told(), 1u);
    Frame(SG_TEXT_MSEC - 1);
    Say(talker, "early");
    EXPECT_EQ(told(), 1u) << "a millisecond before the second is over";
    Frame(1);
    Say(talker, "paid for");
    EXPECT_EQ(told(), 1u) << "a text the allowance pays is not refused";
    Say(talker, "refused");
    EXPECT_EQ(told(), 2u) << "the second is over";
}

// A connection that leaves takes no fresh burst of texts with it when it comes again.
TEST_F(SgTest, ReconnectingStartsFromTheTextAllowanceItsAddressLeft) {
    ASSERT_TRUE(Start());
    const int listener = Connect(1, "Lis")->number;
    sgClient_t *talker = Connect(2, "Tom");
    for (int i = 0; i < SG_TEXT_BURST; i++) Say(talker, "first" + std::to_string(i));
    SG_DropClient(talker, nullptr);
    Say(Connect(2, "Tom"), "again");
    Say(Connect(3, "Una"), "hello");  // another address is not held back
    EXPECT_EQ(Received(listener, {"Tom", ": first"}), static_cast<size_t>(SG_TEXT_BURST));
    EXPECT_EQ(Received(listener, {"Tom", ": again"}), 0u);
    EXPECT_EQ(Received(listener, {"Una", ": hello"}), 1u);
}

// Two players from one address: the second leaving with its allowance untouched does
// not wipe out what the first left spent, so a new connection from there starts from
// the spent allowance.
TEST_F(SgTest, TheAddressKeepsTheMostSpentAllowanceOfThePlayersThatLeft) {
    ASSERT_TRUE(Start());
    const int listener = Connect(1, "Lis")->number;
    sgClient_t *talker = Connect(2, "Tom");
    netadr_t sameHost = Address(2);
    sameHost.port++;
    SG_ClientConnect(&sameHost, "Tim", -1, 7);
    sgClient_t *quiet = nullptr;
    for (sgClient_t &c : sgs.clients)
        if (c.inUse && Com_adrcmp(&c.address, &sameHost)) quiet = &c;
    ASSERT_NE(quiet, nullptr);
    for (int i = 0; i < SG_TEXT_BURST; i++) Say(talker, "first" + std::to_string(i));
    SG_DropClient(talker, nullptr);
    SG_DropClient(quiet, nullptr);
    Say(Connect(2, "Tom"), "again");
    EXPECT_EQ(Received(listener, {"Tom", ": first"}), static_cast<size_t>(SG_TEXT_BURST));
    EXPECT_EQ(Received(listener, {"Tom", ": again"}), 0u);
}

// More addresses than the table keeps, each connecting, talking and leaving in turn, a
// millisecond apart: a new address takes over the entry nearest full with what it
// still has spent, so going round them again gives no fresh burst of texts.
TEST_F(SgTest, AddressesBeyondTheTableGetNoFreshBurstOfTexts) {
    ASSERT_TRUE(Start());
    const int listener = Connect(1, "Lis")->number;
    auto round = [&](const std::string &word) {
        for (int n = 0; n <= SG_ALLOWANCE_ADDRESSES; n++) {
            sgClient_t *talker = Connect(2 + n, ("T" + std::to_string(n)).c_str());
            for (int i = 0; i < SG_TEXT_BURST; i++) Say(talker, word + std::to_string(i));
            SG_DropClient(talker, nullptr);
            Frame(1);
        }
        return Received(listener, {": ", word.c_str()});
    };
    EXPECT_LE(round("once"), static_cast<size_t>(SG_ALLOWANCE_ADDRESSES * SG_TEXT_BURST));
    EXPECT_EQ(round("again"), 0u);
}

// Notices naming one of the connect-leave loop's players that reached the watcher.
size_t Notices(int watcher) {
    return Received(watcher, {"L-", "connects to server"}) + Received(watcher, {"L-", "left server"});
}

// One address connecting and leaving over and over tells the others no more than
// its text bound, however many connections it makes; the console still shows each.
TEST_F(SgTest, NoticesOfOneAddressKeepToItsTextBoundAcrossReconnects) {
    ASSERT_TRUE(Start());
    const int watcher = Connect(1, "Watcher")->number;
    int loops = 0;
    auto loop = [&](int times) {
        for (int i = 0; i < times; i++) SG_DropClient(Connect(2, ("L-" + std::to_string(++loops)).c_str()), nullptr);
    };
    // The sound for a second player on the server comes with the connect notice only.
    auto sounds = [&] { return CountCommands(watcher, "cg_not_alone"); };
    auto connects = [&] { return Received(watcher, {"L-", "connects to server"}); };
    loop(10);
    EXPECT_EQ(Notices(watcher), static_cast<size_t>(SG_TEXT_BURST));
    EXPECT_EQ(CountPrints("L-"), 20u);
    EXPECT_EQ(sounds(), connects());
    Frame(999);
    loop(1);
    EXPECT_EQ(Notices(watcher), static_cast<size_t>(SG_TEXT_BURST));
    Frame(1);
    loop(1);
    EXPECT_EQ(Notices(watcher), static_cast<size_t>(SG_TEXT_BURST) + 1) << "a second pays for one";
    EXPECT_EQ(sounds(), connects());
    EXPECT_EQ(sounds(), 4u);
}

// Many addresses, more than the table keeps, get no more notices out than the bound
// over all addresses.
TEST_F(SgTest, NoticesOfManyAddressesKeepToTheBoundOverAll) {
    ASSERT_TRUE(Start());
    const int watcher = Connect(1, "Watcher")->number;
    Frame(SG_NOTICE_ALL_BURST * SG_NOTICE_ALL_MSEC);  // a quiet while: every allowance is full
    int loops = 0;
    auto loop = [&](int addresses) {
        for (int i = 0; i < addresses; i++, loops++)
            SG_DropClient(Connect(2 + loops, ("L-" + std::to_string(loops)).c_str()), nullptr);
    };
    loop(2 * SG_ALLOWANCE_ADDRESSES);
    EXPECT_EQ(Notices(watcher), static_cast<size_t>(SG_NOTICE_ALL_BURST));
    Frame(SG_NOTICE_ALL_MSEC - 1);
    loop(1);
    EXPECT_EQ(Notices(watcher), static_cast<size_t>(SG_NOTICE_ALL_BURST));
    Frame(1);
    loop(1);
    EXPECT_EQ(Notices(watcher), static_cast<size_t>(SG_NOTICE_ALL_BURST) + 1);
}

}  // namespace
}  // namespace sgtest
