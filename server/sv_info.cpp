// What the server says about itself (the "serverinfo" reply to polls, to the master
// server and to its own clients), the heartbeats, and the IPv4 ban list kept in
// "bans.txt".
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files.h"
#include "base/gate.h"
#include "base/module.h"
#include "base/sys.h"
#include "common/com_oob.h"
#include "common/common.h"
#include "server/server.h"

// ---- server info ----

void SV_SendServerInfo(const netadr_t *address, int32_t first, int32_t second) {
    char rules[256] = "", gameName[256] = "", version[256] = "";
    int32_t protocol = 0;
    Call_SG_GetServerInfo(rules, gameName, &protocol, version);
    // The module's buffers are its own: make sure each ends inside them.
    rules[255] = gameName[255] = version[255] = 0;
    char map[SV_MAP_PATH_SIZE];
    Com_StripPathAndExtension(map, sizeof map, sv.mapPath);
    const bool password = svs.password[0] || svs.passwordLocked;  // locked: a password is needed
    char text[NET_MAX_OOB_TEXT + 1];
    Com_sprintf(text, sizeof text, COM_OOB_SERVERINFO, first, second,
                password ? "P" : "N", svs.name, map, rules, SV_GetNumClients(), sv_maxPlayers.integer, gameName,
                protocol, password ? 1 : 0, SV_OS_LINUX, qnet.localAddress.port, version);
    for (int i = 0; i < 2; i++) {  // twice, against loss
        NET_SendOutOfBandPrintf(NS_SERVER, address, "%s", text);
        if (sv_printPoll.integer) NET_GatePrintf(address, "%s: %s", Com_adrstr(address), text);
    }
}

void SV_Heartbeat() {
    if (sv_lanServer.integer || sv_skipHeartbeat.integer || !qbase.masterChallenge) return;
    if (SV_Age(svs.lastHeartbeatTry) < SV_HEARTBEAT_TRY_MSEC) return;
    svs.lastHeartbeatTry = SV_NowStamp();
    // A few ms of jitter on every interval, so that servers started together spread out.
    if (svs.lastHeartbeat && SV_Age(svs.lastHeartbeat) < SV_HEARTBEAT_MSEC + svs.heartbeatJitter) return;
    svs.lastHeartbeat = SV_NowStamp();
    svs.heartbeatJitter = Com_rand() % 100;
    SV_SendServerInfo(&qbase.masterAddress, static_cast<int32_t>(qbase.masterChallenge), 0);
}

void SV_Heartbeat_f() {
    svs.lastHeartbeat = 0;
    SV_Heartbeat();
}

// ---- bans ----

namespace {
constexpr int BAN_BLOCK_SIZE = 256;
constexpr uint8_t BAN_IPV4 = 1;

struct banBlock_t {
    banBlock_t *next, *prev;
    int32_t count;
    uint8_t kind[BAN_BLOCK_SIZE];
    uint8_t address[BAN_BLOCK_SIZE][4];
};

banBlock_t ban_dummy = {&ban_dummy, &ban_dummy, 0, {}, {}};
// bans.txt was not read whole at the last reading: it is kept as the operator wrote it,
// and the list is saved beside it.
bool bans_kept;
// The file the list is saved to holds it as it is in memory: nothing to save.
bool bans_saved;

// One line of bans.txt as the engine last read or wrote it, with its line break, and the
// address it bans as a key (0 for a comment or a blank line: 0.0.0.0 is never a ban).  A
// save keeps the operator's lines: it drops those of lifted bans and adds the new ones.
struct banLine_t {
    std::string text;
    uint32_t key;
};
std::vector<banLine_t> bans_lines;
std::string bans_onDisk;  // bans.txt's bytes as the engine last read or wrote them
bool bans_fileSeen;       // bans.txt was there then
// Bans made and lifted here since bans.txt was last read or written, in order: an
// operator's edit of the file meanwhile is merged with them.
struct banChange_t {
    uint32_t key;
    bool lifted;
};
std::vector<banChange_t> bans_changes;
uint32_t bans_lastSave;  // Base_Time of the last save since the server read bans.txt
bool bans_savedSince;    // whether there was one
bool bans_saveFailed;    // the last save failed: tried again at the next change, map or quit

bool FreeEntry(const uint8_t *a) { return !a[0] && !a[1] && !a[2] && !a[3]; }

uint32_t BanKey(const uint8_t *a) {
    uint32_t key;
    memcpy(&key, a, sizeof key);
    return key;
}

// Calls visit(block, entry) for every IPv4 entry in list order until it answers true.
template <typename F> bool EachBan(F visit) {
    for (banBlock_t *b = ban_dummy.next; b != &ban_dummy; b = b->next) {
        for (int i = 0; i < b->count; i++) {
            if (b->kind[i] == BAN_IPV4 && visit(b, i)) return true;
        }
    }
    return false;
}
}  // namespace

// Appends the address to the list, whether or not it is there already.
static void StoreBan(const uint8_t *ip) {
    // The last block takes it, so the list keeps the order the bans were made and read in.
    banBlock_t *b = ban_dummy.prev;
    if (b == &ban_dummy || b->count >= BAN_BLOCK_SIZE) {
        b = static_cast<banBlock_t *>(Com_malloc(sizeof(banBlock_t)));
        memset(b, 0, sizeof *b);
        b->prev = ban_dummy.prev;
        b->next = &ban_dummy;
        ban_dummy.prev->next = b;
        ban_dummy.prev = b;
    }
    b->kind[b->count] = BAN_IPV4;
    memcpy(b->address[b->count], ip, 4);
    b->count++;
}

static bool Banned(const uint8_t *ip) {
    return EachBan([&](banBlock_t *b, int i) { return !FreeEntry(b->address[i]) && memcmp(b->address[i], ip, 4) == 0; });
}

// Turns the first entry of the address into the free entry; false when there is none.
static bool LiftBan(const uint8_t *ip) {
    return EachBan([&](banBlock_t *b, int i) {
        if (FreeEntry(b->address[i]) || memcmp(b->address[i], ip, 4) != 0) return false;
        memset(b->address[i], 0, 4);
        return true;
    });
}

// A change made here: the list is no longer what its file holds.
static void BanChanged(const uint8_t *ip, bool lifted) {
    bans_changes.push_back({BanKey(ip), lifted});
    bans_saved = false;
    bans_saveFailed = false;
}

// 0.0.0.0 is the free entry, which matches nobody: it is never stored as a ban.
bool SV_AddBan(const netadr_t *address) {
    if (FreeEntry(address->ip) || Banned(address->ip)) return false;
    StoreBan(address->ip);
    BanChanged(address->ip, false);
    return true;
}

bool SV_RemoveBan(const netadr_t *address) {
    if (FreeEntry(address->ip) || !LiftBan(address->ip)) return false;
    BanChanged(address->ip, true);
    return true;
}

bool SV_IsBanned(const netadr_t *address) { return Banned(address->ip); }

void SV_ListBans() {
    int n = 0;
    EachBan([&](banBlock_t *b, int i) {
        const uint8_t *a = b->address[i];
        if (!FreeEntry(a)) Com_Printf("    %d: IP %d.%d.%d.%d", n++, a[0], a[1], a[2], a[3]);
        return false;
    });
    Com_Printf("\xA4" "08%d\xA4" "00 bans", n);
}

static void FreeBans() {
    while (ban_dummy.next != &ban_dummy) {
        banBlock_t *b = ban_dummy.next;
        ban_dummy.next = b->next;
        Com_free(b);
    }
    ban_dummy.prev = &ban_dummy;
}

// A lookup takes the number 127.0.0.1 for the in-process loop-back, which is never
// banned; where a ban of this machine is stored or listed as that number ("banIp
// localhost" is kept and shown as 127.0.0.1), the number means this machine's address.
static void LoopbackNumberAsThisMachine(netadr_t *address, const char *host) {
    if (address->type != NA_LOCAL || host[0] < '0' || host[0] > '9') return;
    static constexpr uint8_t thisMachine[4] = {127, 0, 0, 1};
    address->type = NA_IP;
    memcpy(address->ip, thisMachine, sizeof thisMachine);
}

// Reads one line of a ban file into the list: "banIp <address>" (an address read holds
// already is not added again), a comment or nothing.  Why it cannot be read so, or null.
// A zero byte would end the tokenizer's text, a control byte stop it where it stands and a
// quote left open take it past the line; a line longer than a token could be cut in two.
static const char *ReadBanLine(char *line, size_t length, std::unordered_set<uint32_t> &read, int *count,
                               uint32_t *banned) {
    static char why[SV_BAN_LINE_SIZE + 64];
    *banned = 0;
    if (length >= static_cast<size_t>(SV_BAN_LINE_SIZE)) {
        Com_sprintf(why, sizeof why, "it is longer than %d characters", SV_BAN_LINE_SIZE - 1);
        return why;
    }
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (!c) return "it holds a zero byte";
        if (c < ' ' && c != '\t') {
            Com_sprintf(why, sizeof why, "it holds the control byte 0x%02X", c);
            return why;
        }
    }
    // The line ends in a zero where its line break stood (the last one in the zero that
    // FS_ReadFile puts behind the data).
    const char ending = line[length];
    line[length] = 0;
    // Every word is taken up to the line's end: a quote left open shows only there.
    char words[2][SV_BAN_LINE_SIZE];
    int n = 0;
    bool open = false;
    for (const char *p = line;;) {
        const char *word = Com_Parse(&p, false);
        open = com_quoteOpen;
        if (open || (!word[0] && !com_isNullString)) break;
        if (n < 2) Com_strncpyz(words[n], word, sizeof words[n]);
        n++;
    }
    line[length] = ending;
    if (open) return "it has a quote that is not closed";
    if (n == 0) return nullptr;
    if (n != 2 || strcmp(words[0], "banIp") != 0) return "it is not \"banIp ADDRESS\"";
    const char *host = words[1];
    netadr_t address;
    if (!Sys_LookupDNS(&address, host)) memset(&address, 0, sizeof address);
    // The file holds "banIp localhost" as 127.0.0.1: the ban would end at the next map
    // if the number were read as the in-process loop-back.
    LoopbackNumberAsThisMachine(&address, host);
    if (FreeEntry(address.ip)) {
        Com_sprintf(why, sizeof why, "\"%s\" names no address a ban can hold", host);
        return why;
    }
    const uint32_t key = BanKey(address.ip);
    *banned = key;
    if (read.insert(key).second) {
        StoreBan(address.ip);
        ++*count;
    }
    return nullptr;
}

// Reads a ban file line by line, each line a statement of its own (as a script's are),
// so that no line can take the ones after it along: a damaged line is named and passed
// over.  Adds each address read does not hold; the count added, or -1 when the file
// could not be read.  whole is cleared when a line was passed over, or when the file is
// there but could not be read.  With lines, keeps the file's lines and its bytes.
static int ReadBanFile(const char *path, std::unordered_set<uint32_t> &read, bool *whole,
                       std::vector<banLine_t> *lines = nullptr, std::string *bytes = nullptr) {
    void *buffer = nullptr;
    const int32_t size = FS_ReadFile(path, &buffer);
    if (size < 0 || !buffer) {
        // A file that is there but could not be read (too large, say) is no missing one:
        // it is kept as it is, and no save replaces it with less than it holds.
        if (FS_ReadFile(path, nullptr) == 1) {
            Com_Error(ER_WARNING, "SV_InitBans: %s is there but could not be read", path);
            *whole = false;
        }
        return -1;
    }
    char *text = static_cast<char *>(buffer);
    if (bytes) bytes->assign(text, static_cast<size_t>(size));
    if (lines) lines->clear();
    int count = 0;
    int line = 1;
    for (int32_t at = 0; at < size; line++) {
        int32_t end = at;
        while (end < size && text[end] != '\n' && text[end] != '\r') end++;
        uint32_t key = 0;
        if (const char *why = ReadBanLine(text + at, static_cast<size_t>(end - at), read, &count, &key)) {
            Com_Error(ER_WARNING, "SV_InitBans: %s, line %d: %s; the line is passed over", path, line, why);
            *whole = false;
        }
        // A line ends at a line feed, a carriage return and line feed, or a carriage return.
        const int32_t next = std::min(size, end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1));
        if (lines) lines->push_back({std::string(text + at, static_cast<size_t>(next - at)), key});
        at = next;
    }
    FS_FreeFile(buffer);
    return count;
}

void SV_InitBans() {
    // A map started without a shutdown first must not lose the bans made since, nor a
    // list that the disk would not take.  While bans.txt is kept, the list read at the
    // server's start stays until the server stops: reading bans.txt again would bring
    // back the bans lifted since, which it still holds.
    if (!SV_ShutdownBans(false)) {
        if (bans_kept)
            Com_Printf("SV_InitBans: Kept the bans in memory, as %s was not read whole; it is read again when the "
                       "server starts anew", SV_BANS_FILE);
        else
            Com_Printf("SV_InitBans: Kept the bans in memory, as bans.txt could not be written");
        return;
    }
    bans_kept = false;
    // A file read whole holds the list: nothing is written until a ban is made or lifted,
    // so an operator's edit of bans.txt is read by the next map, not written over.
    bans_saved = true;
    // The list is empty here: a set of what was read keeps each address once without
    // a scan of the list per line.
    std::unordered_set<uint32_t> read;
    bool whole = true;
    bans_changes.clear();
    bans_savedSince = false;
    bans_saveFailed = false;
    const int count = ReadBanFile(SV_BANS_FILE, read, &whole, &bans_lines, &bans_onDisk);
    bans_fileSeen = count >= 0;
    if (!bans_fileSeen) {
        bans_lines.clear();
        bans_onDisk.clear();
    }
    if (count >= 0)
        Com_Printf("SV_InitBans: Read bans.txt (%d bans)", count);
    else if (whole)
        Com_Printf("SV_InitBans: Did not find bans.txt");
    if (whole) {
        if (FS_ReadFile(SV_BANS_BESIDE, nullptr) == 1)
            Com_Printf("SV_InitBans: %s is not read, as %s was read whole; a ban saved there while %s could not be "
                       "read whole is in force only once it is in %s", SV_BANS_BESIDE, SV_BANS_FILE, SV_BANS_FILE,
                       SV_BANS_FILE);
        return;
    }
    // The operator's file stays the one read; the bans saved beside it since it could
    // not be read whole are read after it, or the next save would leave them out.
    bans_kept = true;
    bans_saved = false;
    Com_Error(ER_WARNING, "%s was not read whole: it is kept as it is, and the bans will be saved to \"%s\"",
              SV_BANS_FILE, SV_BANS_BESIDE);
    bool besideWhole = true;  // the engine's own file: what it could not read is said, and not kept
    const int more = ReadBanFile(SV_BANS_BESIDE, read, &besideWhole);
    if (more >= 0)
        Com_Printf("SV_InitBans: Read %s too, where the bans went while %s could not be read whole (%d more bans)",
                   SV_BANS_BESIDE, SV_BANS_FILE, more);
}

// The list's addresses in its order, each once.
static std::vector<uint32_t> ListedKeys() {
    std::vector<uint32_t> keys;
    std::unordered_set<uint32_t> seen;
    EachBan([&](banBlock_t *b, int i) {
        if (!FreeEntry(b->address[i]) && seen.insert(BanKey(b->address[i])).second) keys.push_back(BanKey(b->address[i]));
        return false;
    });
    return keys;
}

static std::string BanLineOf(uint32_t key) {
    uint8_t a[4];
    memcpy(a, &key, sizeof a);
    return va("banIp %u.%u.%u.%u\n", a[0], a[1], a[2], a[3]);
}

// Whether bans.txt holds what the engine last read or wrote there.
static bool BanFileAsKnown() {
    void *buffer = nullptr;
    const int32_t size = FS_ReadFile(SV_BANS_FILE, &buffer);
    if (size < 0 || !buffer) return !bans_fileSeen && FS_ReadFile(SV_BANS_FILE, nullptr) != 1;
    const bool same = bans_fileSeen && bans_onDisk.size() == static_cast<size_t>(size) &&
                      !memcmp(bans_onDisk.data(), buffer, static_cast<size_t>(size));
    FS_FreeFile(buffer);
    return same;
}

// bans.txt changed since the engine read or wrote it: an operator's edit.  The list
// becomes what the file holds, with the bans made and lifted here since applied to it
// in order, and the file's lines are the ones the save keeps.  A file that is not read
// whole is kept as it is (bans_kept); one gone or unreadable leaves the list as it was.
static void TakeInEditedBanFile(const char *who) {
    const std::vector<uint32_t> before = ListedKeys();
    FreeBans();
    std::unordered_set<uint32_t> read;
    bool whole = true;
    std::vector<banLine_t> lines;
    std::string bytes;
    const int count = ReadBanFile(SV_BANS_FILE, read, &whole, &lines, &bytes);
    if (count < 0) {
        for (const uint32_t key : before) StoreBan(reinterpret_cast<const uint8_t *>(&key));
        if (whole)
            Com_Printf("%s: %s is gone since the engine read or wrote it; it is written anew with the list", who,
                       SV_BANS_FILE);
        else
            bans_kept = true;
        bans_fileSeen = false;
        bans_lines.clear();
        bans_onDisk.clear();
        return;
    }
    for (const banChange_t &c : bans_changes) {
        const uint8_t *ip = reinterpret_cast<const uint8_t *>(&c.key);
        if (c.lifted)
            while (LiftBan(ip)) {}
        else if (!Banned(ip))
            StoreBan(ip);
    }
    Com_Printf("%s: %s was changed since the engine read or wrote it: its %d bans are taken in, with the %d bans "
               "made or lifted here since, and its other lines are kept",
               who, SV_BANS_FILE, count, static_cast<int>(bans_changes.size()));
    if (!whole) {
        bans_kept = true;
        return;
    }
    bans_lines = std::move(lines);
    bans_onDisk = std::move(bytes);
    bans_fileSeen = true;
}

// Writes the list whole beside a kept bans.txt; false, after saying why, when the disk
// did not take it.
static bool WriteBans(const char *who, const char *path, const std::string &text) {
    if (FS_WriteFile(path, static_cast<int32_t>(text.size()), text.data()) != static_cast<int32_t>(text.size())) {
        Com_Error(ER_WARNING, "%s: Could not write %s (%s)", who, path, FS_LastFailure());
        return false;
    }
    return true;
}

// Saves the list: into bans.txt, whose lines it keeps but for the lifted bans, with the
// new bans after them; or whole beside it while bans.txt is kept.  False, after saying
// why, when the disk did not take it.
static bool SaveBans(const char *who) {
    if (!bans_kept && !BanFileAsKnown()) TakeInEditedBanFile(who);
    const std::vector<uint32_t> listed = ListedKeys();
    if (bans_kept) {
        Com_Error(ER_WARNING, "%s was not read whole: it is kept as it is, and the bans are saved to \"%s\"",
                  SV_BANS_FILE, SV_BANS_BESIDE);
        std::string text = "\n";
        for (const uint32_t key : listed) text += BanLineOf(key);
        if (!WriteBans(who, SV_BANS_BESIDE, text)) return false;
        bans_changes.clear();
        bans_saved = true;
        return true;
    }
    const std::unordered_set<uint32_t> banned(listed.begin(), listed.end());
    std::unordered_set<uint32_t> written;
    std::vector<banLine_t> lines;
    lines.reserve(bans_lines.size() + listed.size() + 1);
    if (bans_lines.empty()) lines.push_back({"\n", 0});
    for (const banLine_t &line : bans_lines) {
        if (line.key && !banned.count(line.key)) continue;  // lifted
        lines.push_back(line);
        if (line.key) written.insert(line.key);
    }
    // A last line without its line break would take the first new ban into it.
    if (!lines.empty() && lines.back().text.back() != '\n' && lines.back().text.back() != '\r') lines.back().text += '\n';
    for (const uint32_t key : listed)
        if (written.insert(key).second) lines.push_back({BanLineOf(key), key});
    std::string text;
    for (const banLine_t &line : lines) text += line.text;
    if (!WriteBans(who, SV_BANS_FILE, text)) return false;
    bans_lines = std::move(lines);
    bans_onDisk = std::move(text);
    bans_fileSeen = true;
    bans_changes.clear();
    bans_saved = true;
    return true;
}

// Saves a changed list when the last save is old enough; who names the caller in what
// it says.
static void SaveBansWhenDue(uint32_t now, const char *who) {
    if (bans_saved || bans_saveFailed) return;
    if (bans_savedSince && SV_AgeAt(static_cast<int32_t>(now), static_cast<int32_t>(bans_lastSave)) < SV_BANS_SAVE_MSEC)
        return;
    bans_savedSince = true;
    bans_lastSave = now;
    if (!SaveBans(who)) bans_saveFailed = true;
}

void SV_SaveBansAt(uint32_t now) { SaveBansWhenDue(now, "SV_SaveBans"); }

bool SV_ShutdownBans(bool serverStops) {
    if (ban_dummy.next == &ban_dummy) return true;
    if (!bans_saved && !SaveBans("SV_ShutdownBans")) {
        // Bans lost at the engine's end make that end an error.
        if (qbase.shuttingDown) Sys_SetExitFailure();
        // Until then the list in memory is newer than the file: the next map keeps it.
        else return false;
    }
    if (bans_kept && !serverStops && !qbase.shuttingDown) return false;
    FreeBans();
    return true;
}

// Resolves the command's one word into address; false, after saying why, when it names
// no address a ban can hold: a word that does not resolve, the in-process loop-back
// or 0.0.0.0 itself (the free entry, which matches nobody).
static bool BanAddress(bool lifting, netadr_t *address) {
    const char *command = lifting ? "unbanIp" : "banIp";
    const char *nothingDone = lifting ? "no ban was lifted" : "nothing was banned";
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: %s <ip>", command);
        return false;
    }
    const char *host = Cmd_Argv(1);
    if (!Sys_LookupDNS(address, host)) {
        Com_Printf("%s: could not resolve \"%s\", %s", command, host, nothingDone);
        return false;
    }
    // banList shows a ban of this machine as 127.0.0.1: that number lifts it.
    if (lifting) LoopbackNumberAsThisMachine(address, host);
    if (address->type == NA_LOCAL) {
        Com_Printf("%s: \"%s\" is the in-process loop-back and cannot be banned; "
                   "\"banIp localhost\" bans this machine's address", command, host);
        return false;
    }
    if (FreeEntry(address->ip)) {
        Com_Printf("%s: \"%s\" is the address 0.0.0.0, which matches nobody; %s", command, host, nothingDone);
        return false;
    }
    return true;
}

// banIp, or unbanIp when lifting, saying what it did.
static void BanCommand(bool lifting) {
    netadr_t address;
    if (!BanAddress(lifting, &address)) return;
    const uint8_t *a = address.ip;
    char ip[16];
    Com_sprintf(ip, sizeof ip, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    const bool changed = lifting ? SV_RemoveBan(&address) : SV_AddBan(&address);
    if (lifting)
        Com_Printf(changed ? "Removed the ban on %s" : "No ban on %s", ip);
    else
        Com_Printf(changed ? "Banned %s" : "%s is already banned", ip);
    // Saved at once when no save came within the last second, else by the frame once
    // one has: a server that is killed or loses its power keeps it all the same, and a
    // burst of bans costs one save a second.
    const char *const command = lifting ? "unbanIp" : "banIp";
    if (!changed) return;
    SaveBansWhenDue(SV_Now(), command);
    if (bans_saveFailed)
        Com_Printf("%s: the ban %s in memory only; the next ban, map or quit saves the list again", command,
                   lifting ? "is lifted" : "holds");
}

void SV_BanIp_f() { BanCommand(false); }
void SV_UnbanIp_f() { BanCommand(true); }
void SV_BanList_f() { SV_ListBans(); }
