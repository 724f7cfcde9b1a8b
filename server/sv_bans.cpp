// The IPv4 ban list, kept in "bans.txt".  bans.txt is a file the operator shares: an
// editor, a second engine on the same folder or another user may write it at any moment.
// So every save takes its turn on the file, merges what changed there since the engine
// read or wrote it with the bans made and lifted here, and replaces it only if nothing
// changed meanwhile; a typed banIp or unbanIp takes the file's edit in before it answers,
// so that the latest word, typed or edited, wins.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files_shared.h"
#include "base/sys.h"
#include "common/common.h"
#include "server/server.h"

namespace {
constexpr int BAN_BLOCK_SIZE = 256;
constexpr uint8_t BAN_IPV4 = 1;
// Merges a save makes when bans.txt keeps changing under it, before it leaves the list
// for the next save.
constexpr int BAN_SAVE_MERGES = 3;
// Bans made or lifted here that the line about a merged edit names; more are counted.
constexpr int BAN_NAMED_CHANGES = 8;

struct banBlock_t {
    banBlock_t *next, *prev;
    int32_t count;
    uint8_t kind[BAN_BLOCK_SIZE];
    uint8_t address[BAN_BLOCK_SIZE][4];
};

// What a line of a ban file is.
enum banLineKind_t : uint8_t {
    BAN_LINE_OTHER = 0,   // a comment or a blank line
    BAN_LINE_BAN = 1,     // "banIp ADDRESS"
    BAN_LINE_LIFT = 2,    // "unbanIp ADDRESS", a word of bans.new.txt
    BAN_LINE_PASSED = 3,  // a line that could not be read: passed over, said, and kept as written
};

// One line of a ban file as the engine last read or wrote it, with its line break, and
// the address it bans or lifts as a key (0 for the other kinds: 0.0.0.0 is never a ban).
// A save keeps the operator's lines: it drops those of lifted bans and adds the new ones.
struct banLine_t {
    std::string text;
    uint32_t key;
    uint8_t kind;  // banLineKind_t
};

// A ban made or lifted here since bans.txt was last read or written.
struct banChange_t {
    uint32_t key;
    bool lifted;
};

// The list and what the engine knows of bans.txt.  bans.txt is kept as it is, and what
// is typed goes beside it, while it cannot be taken: while file.unreadable (it is there
// but cannot be read) or file.unsettled (caught mid-rewrite), and for each save that
// cannot replace it (read-only to the engine's user).
struct svBans_t {
    banBlock_t list;       // the ring of blocks, in the order the bans were made and read; holds none itself
    // The list's entries by address: a lookup (every ban typed, every player who connects)
    // costs the same beside 10,000 bans as beside none, where a walk of the list would not.
    std::unordered_map<uint32_t, int32_t> entries;
    fsShared_t file;       // bans.txt
    bool saved;            // the file the list is saved to holds it as it is in memory
    std::vector<banLine_t> lines;      // bans.txt's lines
    std::vector<banChange_t> changes;  // in order: an edit of the file is merged with them
    uint32_t lastSave;     // Base_Time of the last save since the server read bans.txt
    bool savedSince;       // whether there was one
    bool saveFailed;       // the last save failed: tried again at the next change, map or quit
    bool busy;             // it failed for another's turn or an editor that kept writing: tried again soon
    uint32_t lastLook;     // Base_Time of the frame's last look for an edit of bans.txt
    uint32_t commandLook;  // qbase.frameCount of the last look a command made
    bool sharedSaid;       // said that another engine takes turns on bans.txt
    bool lockSaid;         // said that another held the turn past the wait, and not yet that it came back
    // bans.new.txt, and its lines after the record as last read or written: the words
    // typed while bans.txt could not be taken, which apply after whatever bans.txt holds
    // and leave once they are in it, and lines that could not be read, which stay there
    // for the operator.
    fsBeside_t beside;
    std::vector<banLine_t> besideLines;
};
svBans_t bans;

// The list's ring and bans.txt's record, made at the first use.
void Ready() {
    if (bans.list.next) return;
    bans.list.next = bans.list.prev = &bans.list;
    FS_SharedInit(&bans.file, SV_BANS_FILE);
    FS_BesideInit(&bans.beside, &bans.file, SV_BANS_BESIDE);
}

bool FreeEntry(const uint8_t *a) { return !a[0] && !a[1] && !a[2] && !a[3]; }

uint32_t BanKey(const uint8_t *a) {
    uint32_t key;
    memcpy(&key, a, sizeof key);
    return key;
}

// Calls visit(block, entry) for every IPv4 entry in list order until it answers true.
template <typename F> bool EachBan(F visit) {
    for (banBlock_t *b = bans.list.next; b != &bans.list; b = b->next) {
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
    banBlock_t *b = bans.list.prev;
    if (b == &bans.list || b->count >= BAN_BLOCK_SIZE) {
        b = static_cast<banBlock_t *>(Com_malloc(sizeof(banBlock_t)));
        memset(b, 0, sizeof *b);
        b->prev = bans.list.prev;
        b->next = &bans.list;
        bans.list.prev->next = b;
        bans.list.prev = b;
    }
    b->kind[b->count] = BAN_IPV4;
    memcpy(b->address[b->count], ip, 4);
    b->count++;
    bans.entries[BanKey(ip)]++;
}

static bool Banned(const uint8_t *ip) { return !FreeEntry(ip) && bans.entries.count(BanKey(ip)); }

// Turns the first entry of the address into the free entry; false when there is none.
static bool LiftBan(const uint8_t *ip) {
    const auto held = bans.entries.find(BanKey(ip));
    if (FreeEntry(ip) || held == bans.entries.end()) return false;
    if (--held->second == 0) bans.entries.erase(held);
    return EachBan([&](banBlock_t *b, int i) {
        if (memcmp(b->address[i], ip, 4) != 0) return false;
        memset(b->address[i], 0, 4);
        return true;
    });
}

// A change made here: the list is no longer what its file holds.
static void BanChanged(const uint8_t *ip, bool lifted) {
    bans.changes.push_back({BanKey(ip), lifted});
    bans.saved = false;
    bans.saveFailed = false;
}

// 0.0.0.0 is the free entry, which matches nobody: it is never stored as a ban.
bool SV_AddBan(const netadr_t *address) {
    Ready();
    if (FreeEntry(address->ip) || Banned(address->ip)) return false;
    StoreBan(address->ip);
    BanChanged(address->ip, false);
    return true;
}

bool SV_RemoveBan(const netadr_t *address) {
    Ready();
    if (FreeEntry(address->ip) || !LiftBan(address->ip)) return false;
    BanChanged(address->ip, true);
    return true;
}

bool SV_IsBanned(const netadr_t *address) {
    Ready();
    return Banned(address->ip);
}

void SV_ListBans() {
    Ready();
    int n = 0;
    EachBan([&](banBlock_t *b, int i) {
        const uint8_t *a = b->address[i];
        if (!FreeEntry(a)) Com_Printf("    %d: IP %d.%d.%d.%d", n++, a[0], a[1], a[2], a[3]);
        return false;
    });
    Com_Printf("\xA4" "08%d\xA4" "00 bans", n);
}

static void FreeBans() {
    while (bans.list.next != &bans.list) {
        banBlock_t *b = bans.list.next;
        bans.list.next = b->next;
        Com_free(b);
    }
    bans.list.prev = &bans.list;
    bans.entries.clear();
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

// The lines read last, by their text: bans.txt is read again at every edit and before
// every typed ban, and a line read before (a host name among them, which would cost a
// lookup) is not worked out again, nor a line passed over said again.
using banKnownLines_t = std::unordered_map<std::string_view, const banLine_t *>;

// Reads one line of a ban file: "banIp <address>", with lifts also "unbanIp <address>",
// a comment or nothing, into *read (its kind and key).  Why it cannot be read so, or null.
// A zero byte would end the tokenizer's text, a control byte stop it where it stands and a
// quote left open take it past the line; a line longer than a token could be cut in two.
static const char *ReadBanLine(char *line, size_t length, bool lifts, banLine_t *read) {
    static char why[SV_BAN_LINE_SIZE + 64];
    read->key = 0;
    read->kind = BAN_LINE_OTHER;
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
    // the read puts behind the data).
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
    const bool lift = lifts && n == 2 && strcmp(words[0], "unbanIp") == 0;
    if (n != 2 || (!lift && strcmp(words[0], "banIp") != 0))
        return lifts ? "it is not \"banIp ADDRESS\" or \"unbanIp ADDRESS\"" : "it is not \"banIp ADDRESS\"";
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
    read->key = BanKey(address.ip);
    read->kind = lift ? BAN_LINE_LIFT : BAN_LINE_BAN;
    return nullptr;
}

// Reads a ban file's bytes line by line, each line a statement of its own (as a script's
// are), so that no line can take the ones after it along.  A line that cannot be read is
// passed over and kept as written; it is named, unless it stood so among before, the
// file's lines as last read.  lifts: "unbanIp" lines are words too (bans.new.txt).
static std::vector<banLine_t> ReadBanText(const char *who, const char *path, char *text, int32_t size, bool lifts,
                                          const std::vector<banLine_t> &before) {
    banKnownLines_t known;
    for (const banLine_t &l : before) {
        // Without its line break: the text a line is looked up by.
        size_t n = l.text.size();
        while (n && (l.text[n - 1] == '\n' || l.text[n - 1] == '\r')) n--;
        known.emplace(std::string_view(l.text.data(), n), &l);
    }
    std::vector<banLine_t> lines;
    int number = 1;
    for (int32_t at = 0; at < size; number++) {
        int32_t end = at;
        while (end < size && text[end] != '\n' && text[end] != '\r') end++;
        banLine_t line{};
        const size_t length = static_cast<size_t>(end - at);
        if (const auto was = known.find(std::string_view(text + at, length));
            was != known.end() && was->second->kind != BAN_LINE_OTHER) {
            line.key = was->second->key;
            line.kind = was->second->kind;
        } else if (const char *why = ReadBanLine(text + at, length, lifts, &line)) {
            Com_Error(ER_WARNING, "%s: %s, line %d: %s; the line is passed over, and kept as written", who, path,
                      number, why);
            line.kind = BAN_LINE_PASSED;
        }
        // A line ends at a line feed, a carriage return and line feed, or a carriage return.
        const int32_t next = std::min(size, end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1));
        line.text.assign(text + at, static_cast<size_t>(next - at));
        lines.push_back(std::move(line));
        at = next;
    }
    return lines;
}

// Adds the bans of lines that the list does not hold; the count added.
static int StoreLines(const std::vector<banLine_t> &lines) {
    int count = 0;
    for (const banLine_t &l : lines) {
        const uint8_t *ip = reinterpret_cast<const uint8_t *>(&l.key);
        if (l.kind == BAN_LINE_BAN && !Banned(ip)) {
            StoreBan(ip);
            count++;
        }
    }
    return count;
}

// The lines' text, ending with a line break when it has any: what is added after it
// starts a line of its own.
static std::string LinesText(const std::vector<banLine_t> &lines) {
    std::string text;
    for (const banLine_t &l : lines) text += l.text;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += '\n';
    return text;
}

// bans.txt cannot be taken: it is there but cannot be read, or was caught mid-rewrite.
static bool BanFileKept() { return bans.file.unreadable || bans.file.unsettled; }

// Why bans.txt cannot be taken, as the lines that say where the bans go put it.
static std::string KeptWhy() {
    if (bans.file.unreadable) return std::string("could not be read (") + FS_SharedWhy(&bans.file) + ")";
    return "is in the middle of a rewrite";
}

// Reads bans.txt into lines; an fsSharedRead_t.  A file that is there but cannot be read,
// or was caught in the middle of a rewrite, is said (once while it stays so; at every
// start): it holds more than the engine knows, and no save may replace it.  What such a
// rewrite holds so far is read too: it can only add bans.
static int32_t ReadBanFile(const char *who, bool start, std::vector<banLine_t> *lines) {
    lines->clear();
    void *buffer = nullptr;
    int32_t size = 0;
    const bool wasUnsettled = bans.file.unsettled, wasUnreadable = bans.file.unreadable;
    const int32_t found = FS_SharedRead(&bans.file, &buffer, &size);
    if (found == FS_SHARED_UNREADABLE && (start || !wasUnreadable)) {
        Com_Error(ER_WARNING, "%s: %s is there but could not be read (%s)", who, SV_BANS_FILE, FS_SharedWhy(&bans.file));
    } else if (found == FS_SHARED_UNSETTLED && (start || !wasUnsettled)) {
        Com_Error(ER_WARNING, "%s: %s %s, and stayed so: it is taken for a rewrite under way, not for the "
                  "operator's list%s", who, SV_BANS_FILE, size ? "ended inside a line while it kept changing" : "was empty",
                  size ? "" : ", unless it is still empty at the next look");
    }
    if (buffer) *lines = ReadBanText(who, SV_BANS_FILE, static_cast<char *>(buffer), size, false, bans.lines);
    FS_FreeFile(buffer);
    return found;
}

static std::vector<uint32_t> ListedKeys();
static std::string Bans(int n);
static bool SaveBans(const char *who);

// Applies a word, typed here or read beside bans.txt, to the list.
static void ApplyWord(const banChange_t &word) {
    const uint8_t *ip = reinterpret_cast<const uint8_t *>(&word.key);
    if (word.lifted)
        while (LiftBan(ip)) {}
    else if (!Banned(ip))
        StoreBan(ip);
}

// Applies the words of bans.new.txt, then those typed here and not yet saved, which are
// newer; the number of words beside.
static int ApplyWordsAfterFile() {
    int words = 0;
    for (const banLine_t &l : bans.besideLines) {
        if (l.kind != BAN_LINE_BAN && l.kind != BAN_LINE_LIFT) continue;
        ApplyWord({l.key, l.kind == BAN_LINE_LIFT});
        words++;
    }
    for (const banChange_t &c : bans.changes) ApplyWord(c);
    return words;
}

// "banIp A" or "unbanIp A" lines of words, in order.
static std::string WordsText(const std::vector<banChange_t> &words);

// Why bans.new.txt cannot take words: it is there but cannot be read, or is an older
// release's copy of its list (marked by why 0).
static std::string BesideRefused() {
    if (!bans.beside.file.why) return "it is an older release's copy of its list, without a record line";
    return std::string("it is there but could not be read (") + FS_SharedWhy(&bans.beside.file) + ")";
}

// Reads bans.new.txt whole and applies its words after the list, then the words typed
// here and not yet saved, which are newer: the list is then bans.txt with every word not
// yet in it applied (another engine's too).  One that is there but cannot be read is said
// (once, until it is read), left as it is, and never taken for an empty one; one with no
// record (an older release's copy of its whole list, which that release never read back)
// is said and left unread, as that release left it.  The number of words it holds.
static int TakeInBesideWords(const char *who) {
    const bool wasRefused = bans.beside.state == FS_BESIDE_UNREADABLE;
    void *buffer = nullptr;
    int32_t size = 0;
    const int32_t state = FS_BesideRead(&bans.beside, &buffer, &size);
    std::string body(buffer ? static_cast<const char *>(buffer) : "", static_cast<size_t>(size));
    FS_FreeFile(buffer);
    if (state == FS_BESIDE_UNREADABLE) {
        if (wasRefused) return 0;
        if (bans.beside.file.why == EBUSY)
            Com_Error(ER_WARNING, "%s: %s was emptied or is in the middle of a rewrite: it is left as it is, and read "
                      "again once it is written or stays empty", who, SV_BANS_BESIDE);
        else
            Com_Error(ER_WARNING, "%s: %s is there but could not be read (%s): it is left as it is, and the bans in "
                      "it are not in force", who, SV_BANS_BESIDE, FS_SharedWhy(&bans.beside.file));
        return 0;
    }
    // Gone: another engine put its words into bans.txt, whose change brings them.
    if (state == FS_BESIDE_NONE) {
        bans.besideLines.clear();
        return 0;
    }
    // The record line is the layer's: the words follow it.
    if (body.compare(0, strlen(FS_BESIDE_RECORD), FS_BESIDE_RECORD) == 0) {
        size_t end = std::min(body.find_first_of("\r\n"), body.size());
        if (end < body.size()) end += body.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        body.erase(0, end);
    } else if (!body.empty()) {
        bans.besideLines.clear();
        bans.beside.state = FS_BESIDE_UNREADABLE;
        bans.beside.file.why = 0;
        Com_Error(ER_WARNING, "%s: %s has no record of the %s it was saved beside: it is an older release's copy of "
                  "its list, which that release never read back; it is not read, and is left as it is", who,
                  SV_BANS_BESIDE, SV_BANS_FILE);
        return 0;
    }
    bans.besideLines = ReadBanText(who, SV_BANS_BESIDE, body.data(), static_cast<int32_t>(body.size()), true,
                                   bans.besideLines);
    int made = 0, lifted = 0;
    for (const banLine_t &l : bans.besideLines) {
        made += l.kind == BAN_LINE_BAN;
        lifted += l.kind == BAN_LINE_LIFT;
    }
    ApplyWordsAfterFile();
    // A save refused for it while it could not be taken is tried again.
    if (wasRefused) bans.saveFailed = false;
    if (made + lifted)
        Com_Printf("%s: Read %s, where the bans go while %s cannot be taken: %s made and %d lifted there are in force",
                   who, SV_BANS_BESIDE, SV_BANS_FILE, Bans(made).c_str(), lifted);
    return made + lifted;
}

// Whether bans.new.txt holds a line it keeps for the operator, one that could not be read.
static bool BesideKeepsALine() {
    return std::any_of(bans.besideLines.begin(), bans.besideLines.end(),
                       [](const banLine_t &l) { return l.kind == BAN_LINE_PASSED; });
}

static bool BesideThere() { return bans.beside.state == FS_BESIDE_AFTER || bans.beside.state == FS_BESIDE_BEFORE; }

void SV_InitBans() {
    Ready();
    // A map started without a shutdown first must not lose the bans made since, nor a
    // list that the disk would not take.  While bans.txt is kept, the list read at the
    // server's start stays until the server stops.
    if (!SV_ShutdownBans(false)) {
        if (BanFileKept())
            Com_Printf("SV_InitBans: Kept the bans in memory, as %s %s; it is read again when the server starts anew",
                       SV_BANS_FILE, KeptWhy().c_str());
        else
            Com_Printf("SV_InitBans: Kept the bans in memory, as bans.txt could not be written");
        return;
    }
    // A file read whole holds the list: nothing is written until a ban is made or lifted,
    // so an operator's edit of bans.txt is read by the next map, not written over.
    bans.saved = true;
    bans.changes.clear();
    bans.savedSince = false;
    bans.saveFailed = false;
    bans.busy = false;
    bans.lastLook = Base_Time();
    bans.lines.clear();  // a host name is looked up again at every start
    std::vector<banLine_t> lines;
    const int32_t found = ReadBanFile("SV_InitBans", true, &lines);
    const int count = StoreLines(lines);
    if (found == FS_SHARED_WHOLE) {
        bans.lines = std::move(lines);
        Com_Printf("SV_InitBans: Read bans.txt (%d bans)", count);
    } else if (found == FS_SHARED_MISSING) {
        Com_Printf("SV_InitBans: Did not find bans.txt");
    }
    // The words typed while bans.txt could not be taken are the operator's latest: they
    // apply after whatever bans.txt holds now, mended, rewritten or read again.
    bans.beside.state = FS_BESIDE_NONE;  // one that cannot be read is said at every start
    bans.besideLines.clear();
    const int words = TakeInBesideWords("SV_InitBans");
    if (!BanFileKept()) {
        // They go into bans.txt and leave bans.new.txt, which goes once nothing in it is
        // kept for the operator; a save that fails keeps it, for the next save or start.
        if (words || (BesideThere() && !BesideKeepsALine())) {
            bans.saved = false;
            SaveBans("SV_InitBans");
        }
        return;
    }
    // The operator's file stays as it is; what is typed goes beside it.
    if (bans.beside.state == FS_BESIDE_UNREADABLE)
        Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the bans made here cannot be saved beside it, as \"%s\" "
                  "cannot take them (%s): they hold in memory only", SV_BANS_FILE, KeptWhy().c_str(), SV_BANS_BESIDE,
                  BesideRefused().c_str());
    else
        Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the bans will be saved to \"%s\"", SV_BANS_FILE,
                  KeptWhy().c_str(), SV_BANS_BESIDE);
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

static const char *AddressOf(uint32_t key) {
    uint8_t a[4];
    memcpy(a, &key, sizeof a);
    return va("%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
}

static std::string BanLineOf(uint32_t key) { return std::string("banIp ") + AddressOf(key) + "\n"; }

// "1 ban" or "n bans".
static std::string Bans(int n) { return std::to_string(n) + (n == 1 ? " ban" : " bans"); }

// What was done here since bans.txt was last read or written, by address: "banned
// 10.0.0.1, lifted 2.2.2.2", the first BAN_NAMED_CHANGES of them and how many more.
static std::string ChangesMadeHere() {
    std::string said;
    const int n = static_cast<int>(bans.changes.size());
    for (int i = 0; i < n && i < BAN_NAMED_CHANGES; i++) {
        if (i) said += ", ";
        said += std::string(bans.changes[i].lifted ? "lifted " : "banned ") + AddressOf(bans.changes[i].key);
    }
    if (n > BAN_NAMED_CHANGES) said += " and " + std::to_string(n - BAN_NAMED_CHANGES) + " more";
    return said;
}

// bans.txt changed since the engine read or wrote it: an operator's edit, another
// engine's save, or a file that could not be read and now can.  Read whole, the list
// becomes what the file holds with the words beside it and then the bans made and lifted
// here since applied in order, and the file's lines are the ones the save keeps.  One that
// cannot be read, or is caught mid-rewrite, is kept as it is and the list stays as it was
// (a rewrite's lines are merged once it is written); one gone leaves the list as it was
// too, and gets it at the next save.
static void TakeInEditedBanFile(const char *who) {
    const bool wasKept = BanFileKept(), wasUnreadable = bans.file.unreadable;
    std::vector<banLine_t> lines;
    const int32_t found = ReadBanFile(who, false, &lines);
    if (found == FS_SHARED_UNREADABLE || found == FS_SHARED_UNSETTLED) return;
    // A save refused while bans.txt could not be taken (and nothing beside it could take
    // the bans either) is due again now: the ban held in memory only need not wait for
    // the next ban, map or quit.
    if (wasKept) bans.saveFailed = false;
    if (found == FS_SHARED_MISSING) {
        bans.lines.clear();
        bans.saved = false;
        Com_Printf("%s: %s is gone since the engine read or wrote it; it is written anew with the list", who,
                   SV_BANS_FILE);
        return;
    }
    FreeBans();
    const int count = StoreLines(lines);
    bans.lines = std::move(lines);
    const int besideWords = ApplyWordsAfterFile();
    // The file lacks what was done here, or what went beside it.
    if (besideWords || !bans.changes.empty()) bans.saved = false;
    // What is applied after the file's bans: the words beside it, then those typed here.
    std::string after;
    if (besideWords)
        after = "the " + std::to_string(besideWords) + (besideWords == 1 ? " word of " : " words of ") + SV_BANS_BESIDE;
    if (!bans.changes.empty())
        after += (after.empty() ? "" : " and ") + std::string("what was done here since (") + ChangesMadeHere() + ")";
    // Its bytes may be the same: what changed is that it can be read.
    Com_Printf("%s: %s %s: its %s taken in%s, and its other lines are kept", who, SV_BANS_FILE,
               wasUnreadable ? "can be read again" : "was changed since the engine read or wrote it",
               (Bans(count) + (count == 1 ? " is" : " are")).c_str(), after.empty() ? "" : (" with " + after).c_str());
}

// Takes in the words another engine saved beside bans.txt, and an edit of bans.txt made
// since the engine read or wrote it (a kept one mended too).  bans.new.txt is looked at
// first: one gone was retired by another engine once its words were in bans.txt, so they
// are not applied again over an edit of bans.txt made since.
static void TakeInBanEdits(const char *who) {
    if (FS_SharedChanged(&bans.beside.file) && TakeInBesideWords(who) && !BanFileKept()) bans.saved = false;
    if (FS_SharedChanged(&bans.file)) TakeInEditedBanFile(who);
}

static std::string WordsText(const std::vector<banChange_t> &words) {
    std::string text;
    for (const banChange_t &w : words) text += (w.lifted ? "un" : "") + BanLineOf(w.key);
    return text;
}

// Saves the list into bans.txt, holding its turn: its lines kept but for the lifted bans
// (a line that could not be read too, as written), the new bans after them.  False when
// it is not on the disk; retry when bans.txt changed under the save.
static bool SaveBanFileInTurn(const char *who, bool *retry) {
    *retry = false;
    const std::vector<uint32_t> listed = ListedKeys();
    const std::unordered_set<uint32_t> banned(listed.begin(), listed.end());
    std::unordered_set<uint32_t> written;
    std::vector<banLine_t> lines;
    lines.reserve(bans.lines.size() + listed.size());
    // The lone line break an emptied list is saved as holds nothing of the operator's.
    const bool emptied = bans.lines.size() == 1 && bans.lines[0].text == "\n";
    for (const banLine_t &line : emptied ? std::vector<banLine_t>{} : bans.lines) {
        if (line.kind == BAN_LINE_BAN && !banned.count(line.key)) continue;  // lifted
        lines.push_back(line);
        if (line.kind == BAN_LINE_BAN) written.insert(line.key);
    }
    // A last line without its line break would take the first new ban into it.
    if (!lines.empty() && lines.back().text.back() != '\n' && lines.back().text.back() != '\r')
        lines.back().text += '\n';
    for (const uint32_t key : listed)
        if (written.insert(key).second) lines.push_back({BanLineOf(key), key, BAN_LINE_BAN});
    std::string text = LinesText(lines);
    if (text.empty()) text = "\n";
    const int32_t done = FS_SharedReplace(&bans.file, text.data(), static_cast<int32_t>(text.size()));
    if (done == FS_SHARED_SAVED) {
        bans.lines = std::move(lines);
        bans.changes.clear();
        bans.saved = true;
        return true;
    }
    if (done == FS_SHARED_FAILED) {
        Com_Error(ER_WARNING, "%s: Could not write %s (%s)", who, SV_BANS_FILE, FS_SharedWhy(&bans.file));
        return false;
    }
    *retry = true;
    return false;
}

// Saves the words typed here beside bans.txt, holding its turn: added after the lines
// there, another engine's words taken in first.  keptWhy says why bans.txt cannot take
// them.  False when they are not on the disk; retry when bans.new.txt changed under the
// save.
static bool SaveBesideInTurn(const char *who, const std::string &keptWhy, bool *retry) {
    *retry = false;
    // Where the bans go is said only of a file that can take them.
    if (bans.beside.state == FS_BESIDE_UNREADABLE) {
        Com_Error(ER_WARNING, "%s: Could not write %s: %s, and is left as it is", who, SV_BANS_BESIDE,
                  BesideRefused().c_str());
        return false;
    }
    Com_Error(ER_WARNING, "%s %s: it is kept as it is, and the bans are saved to \"%s\" until it can be taken",
              SV_BANS_FILE, keptWhy.c_str(), SV_BANS_BESIDE);
    const std::string text = LinesText(bans.besideLines) + WordsText(bans.changes);
    const int32_t done = FS_BesideWrite(&bans.beside, text.data(), static_cast<int32_t>(text.size()));
    if (done == FS_SHARED_SAVED) {
        if (!bans.besideLines.empty()) bans.besideLines.back().text = LinesText({bans.besideLines.back()});
        for (const banChange_t &c : bans.changes)
            bans.besideLines.push_back({(c.lifted ? "un" : "") + BanLineOf(c.key), c.key,
                                        c.lifted ? BAN_LINE_LIFT : BAN_LINE_BAN});
        bans.changes.clear();
        bans.saved = true;
        return true;
    }
    if (done == FS_SHARED_FAILED) {
        Com_Error(ER_WARNING, "%s: Could not write %s (%s)", who, SV_BANS_BESIDE, FS_SharedWhy(&bans.beside.file));
        return false;
    }
    TakeInBesideWords(who);
    *retry = true;
    return false;
}

// The words of bans.new.txt are in bans.txt now, saved there in this turn: they leave it.
// The lines it keeps for the operator stay; with none, the file goes.  False when it
// changed since it was read: read again, its new words go into bans.txt first.
static bool WordsLeaveBesideInTurn(const char *who) {
    std::vector<banLine_t> kept;
    for (const banLine_t &l : bans.besideLines)
        if (l.kind == BAN_LINE_PASSED) kept.push_back(l);
    const bool words = std::any_of(bans.besideLines.begin(), bans.besideLines.end(), [](const banLine_t &l) {
        return l.kind == BAN_LINE_BAN || l.kind == BAN_LINE_LIFT;
    });
    if (!words && !kept.empty()) return true;  // nothing of it is in bans.txt: it stays as it is
    const std::string text = LinesText(kept);
    const int32_t gone = kept.empty() ? FS_BesideRetire(&bans.beside)
                                      : FS_BesideWrite(&bans.beside, text.data(), static_cast<int32_t>(text.size()));
    if (gone == FS_SHARED_SAVED) {
        if (kept.empty())
            Com_Printf("%s: Removed %s: its bans are in %s", who, SV_BANS_BESIDE, SV_BANS_FILE);
        else
            Com_Printf("%s: The bans of %s are in %s: it keeps only the %d %s that could not be read", who,
                       SV_BANS_BESIDE, SV_BANS_FILE, static_cast<int>(kept.size()), kept.size() == 1 ? "line" : "lines");
        bans.besideLines = std::move(kept);
        return true;
    }
    if (gone == FS_SHARED_FAILED) {
        Com_Error(ER_WARNING, "%s: Could not %s %s (%s): its bans are in %s, and the next start applies them again",
                  who, kept.empty() ? "remove" : "rewrite", SV_BANS_BESIDE, FS_SharedWhy(&bans.beside.file),
                  SV_BANS_FILE);
        return true;
    }
    // Another engine added its words meanwhile: they go into bans.txt too.
    TakeInBesideWords(who);
    bans.saved = false;
    return false;
}

// Saves the list holding bans.txt's turn: into bans.txt, whose lines it keeps but for the
// lifted bans, with the new bans after them, and then the words that were beside it leave
// bans.new.txt; or, while bans.txt cannot be read or replaced, the words typed here beside
// it.  An
// edit found before the save, or landing during it, is merged first.  False, after saying
// why, when the disk did not take it.
static bool SaveBansInTurn(const char *who) {
    for (int merges = 1;; merges++) {
        TakeInBanEdits(who);
        bool retry = false;
        if (BanFileKept()) {
            if (SaveBesideInTurn(who, KeptWhy(), &retry)) return true;
            if (!retry) return false;
        } else if (!SaveBanFileInTurn(who, &retry)) {
            // One that can be read but not replaced (made read-only, another user's) is
            // kept as it is too: the words wait beside it.
            if (!retry && SaveBesideInTurn(who, std::string("could not be written (") + FS_SharedWhy(&bans.file) + ")",
                                           &retry))
                return true;
            if (!retry) return false;
        } else if (!BesideThere() || WordsLeaveBesideInTurn(who)) {
            return true;
        }
        if (merges >= BAN_SAVE_MERGES) {
            bans.busy = true;
            Com_Error(ER_WARNING, "%s: %s kept changing while the bans were saved (%d times): they are in memory "
                      "and saved again within a second", who, BanFileKept() ? SV_BANS_BESIDE : SV_BANS_FILE, merges);
            return false;
        }
    }
}

// Saves the list, taking bans.txt's turn from any other engine that shares the folder.
static bool SaveBans(const char *who) {
    const bool turn = FS_SharedLock(&bans.file);
    if (bans.file.waited && !bans.sharedSaid) {
        bans.sharedSaid = true;
        Com_Printf("%s: another engine saves %s too (it held %s%s): the two take turns, and each takes in the "
                   "other's bans", who, SV_BANS_FILE, SV_BANS_FILE, FS_SHARED_LOCK_SUFFIX);
    }
    bool saved = false;
    // Said once while the turn stays taken: the retries that follow do not wait for it.
    if (!turn && (!bans.lockSaid || qbase.shuttingDown)) {
        bans.lockSaid = true;
        Com_Error(ER_WARNING, "%s: another program held %s%s for over %d ms: %s", who, SV_BANS_FILE,
                  FS_SHARED_LOCK_SUFFIX, FS_SHARED_LOCK_MSEC,
                  qbase.shuttingDown ? "the bans made since the last save are not on the disk"
                                     : "the bans are in memory, and saved once it gives the turn back");
    } else if (turn && bans.lockSaid) {
        bans.lockSaid = false;
        Com_Printf("%s: %s%s was given back: the bans are saved in turn again", who, SV_BANS_FILE, FS_SHARED_LOCK_SUFFIX);
    }
    bans.busy = !turn;
    if (turn) saved = SaveBansInTurn(who);
    FS_SharedUnlock(&bans.file);
    return saved;
}

// Saves a changed list when the last save is old enough; who names the caller in what
// it says.
static void SaveBansWhenDue(uint32_t now, const char *who) {
    if (bans.saved || bans.saveFailed) return;
    if (bans.savedSince && SV_AgeAt(static_cast<int32_t>(now), static_cast<int32_t>(bans.lastSave)) < SV_BANS_SAVE_MSEC)
        return;
    bans.savedSince = true;
    bans.lastSave = now;
    if (!SaveBans(who)) bans.saveFailed = true;
}

void SV_SaveBansAt(uint32_t now) {
    Ready();
    // Bans made by an editor or another engine are in force here within a second.
    if (SV_AgeAt(static_cast<int32_t>(now), static_cast<int32_t>(bans.lastLook)) >= SV_BANS_LOOK_MSEC) {
        bans.lastLook = now;
        TakeInBanEdits("SV_SaveBans");
    }
    // A save that failed for another's turn or an editor that kept writing is tried again.
    if (bans.saveFailed && bans.busy &&
        SV_AgeAt(static_cast<int32_t>(now), static_cast<int32_t>(bans.lastSave)) >= SV_BANS_SAVE_MSEC)
        bans.saveFailed = false;
    SaveBansWhenDue(now, "SV_SaveBans");
}

bool SV_ShutdownBans(bool serverStops) {
    Ready();
    if (bans.list.next == &bans.list) return true;
    if (!bans.saved && !SaveBans("SV_ShutdownBans")) {
        // Bans lost at the engine's end make that end an error.
        if (qbase.shuttingDown) Sys_SetExitFailure();
        // Until then the list in memory is newer than the file: the next map keeps it.
        else return false;
    }
    if (BanFileKept() && !serverStops && !qbase.shuttingDown) return false;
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
    Ready();
    netadr_t address;
    if (!BanAddress(lifting, &address)) return;
    const char *const command = lifting ? "unbanIp" : "banIp";
    // The typed word is the latest: an edit of bans.txt made before it is taken in first,
    // so that the answer is true and the word is applied after the edit, not undone by it.
    // The lines a frame runs are one moment: after the frame's first look, the file's
    // identity is enough (a burst of bans beside a long list reads it once, not once a
    // ban); the save that follows reads it whole all the same.
    if (bans.commandLook != qbase.frameCount || !FS_SharedAsLastFound(&bans.file)) {
        bans.commandLook = qbase.frameCount;
        TakeInBanEdits(command);
    }
    const uint8_t *a = address.ip;
    char ip[16];
    Com_sprintf(ip, sizeof ip, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    const bool changed = lifting ? SV_RemoveBan(&address) : SV_AddBan(&address);
    // While bans.txt cannot be taken, the bans it holds are unknown: a lift of one the list
    // here lacks may still lift one there, so it is kept beside it like a ban.
    const bool besideOnly = lifting && !changed && BanFileKept();
    if (besideOnly) {
        BanChanged(a, true);
        Com_Printf("No ban on %s is in force here; %s %s, so the lift is saved beside it and applies to it once it "
                   "can be taken", ip, SV_BANS_FILE, KeptWhy().c_str());
    } else if (lifting) {
        Com_Printf(changed ? "Removed the ban on %s" : "No ban on %s", ip);
    } else {
        Com_Printf(changed ? "Banned %s" : "%s is already banned", ip);
    }
    // Saved at once when no save came within the last second, else by the frame once
    // one has: the file is synced and its folder too, so a server that is killed or loses
    // its power keeps it all the same, and a burst of bans costs one save a second.
    if (!changed && !besideOnly) return;
    SaveBansWhenDue(SV_Now(), command);
    if (bans.saveFailed)
        Com_Printf("%s: the ban %s in memory only; the next ban, map or quit saves the list again", command,
                   lifting ? "is lifted" : "holds");
}

void SV_BanIp_f() { BanCommand(false); }
void SV_UnbanIp_f() { BanCommand(true); }
void SV_BanList_f() { SV_ListBans(); }
