// Texts, announcements, events and sounds the server game sends to players, and
// the map cycle.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "common/common.h"
#include "game/g_main.h"
#include "game/g_traps.h"
#include "game/g_utils.h"
#include "game_sv/sg_local.h"

namespace {

constexpr int32_t REPEAT_MS = 5000;    // the same text in the same mode is dropped within this
constexpr int32_t ANNOUNCE_MS = 2000;  // announcements at most this often
constexpr int COLOR_NAME_CHARS = 16;


void SendToAll(const char *text) {
    for (const sgClient_t &c : sgs.clients)
        if (c.inUse && !c.isBot) Trap_SV_SendServerCommand(c.number, text);
}

}  // namespace

void SG_Printf(int32_t mode, const char *format, ...) {
    char text[SG_TEXT_SIZE];
    va_list ap;
    va_start(ap, format);
    Com_vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (mode == PRINT_CONSOLE) {
        Com_Printf("%s", text);
        return;
    }
    if (mode != PRINT_ALL && mode != PRINT_CENTER) return;
    // The same words in other colours are the same text.
    char plain[SG_TEXT_SIZE];
    Com_StripColorKeys(plain, sizeof plain, text);
    const uint32_t key = Com_GetStrippedMD5(plain);
    if (sg.printTime[mode] && sg.printKey[mode] == key && SG_Since(sg.printTime[mode]) < REPEAT_MS) return;
    sg.printTime[mode] = SG_Now();
    sg.printKey[mode] = key;
    char command[SG_TEXT_SIZE + 32];
    Com_sprintf(command, sizeof command, mode == PRINT_ALL ? "cg_print \"%s\"" : "cg_print_center \"%s\"", text);
    SendToAll(command);
    if (!G_IsClientInitilized()) {
        if (mode == PRINT_ALL)
            Com_Printf("%s", text);
        else
            Com_Printf("CENTER: %s", text);
    }
}

namespace {

constexpr int32_t ADDRESS_FULL = SG_TEXT_BURST * SG_TEXT_MSEC;
constexpr int32_t ALL_FULL = SG_NOTICE_ALL_BURST * SG_NOTICE_ALL_MSEC;

bool SameHost(const netadr_t *a, const netadr_t *b) { return a->type == b->type && Com_adrcmpip(a, b); }

// The entry kept for the address's host, or null.  With take, an address without one
// takes the free entry or, when none is free, the one nearest full with what that one
// still has spent: going round more addresses than the table keeps gives none of them
// a fresh allowance.
sgAddressAllowance_t *AddressEntry(const netadr_t *address, bool take) {
    sgAddressAllowance_t *fullest = nullptr;
    for (sgAddressAllowance_t &e : sgs.addressAllowances) {
        if (e.address.type != 0 && SameHost(&e.address, address)) return &e;
        if (!fullest || e.noticeSpent + e.textSpent < fullest->noticeSpent + fullest->textSpent) fullest = &e;
    }
    if (!take) return nullptr;
    fullest->address = {};
    fullest->address.type = address->type;
    Com_adrcpyip(&fullest->address, address);
    return fullest;
}

// True when an allowance, full at full ms, has cost left.
bool Affords(int32_t spent, int32_t cost, int32_t full) { return full - spent >= cost; }

void Refill(int32_t *spent, int32_t msec) { *spent -= std::min(*spent, msec); }

}  // namespace

bool SG_PrintNotice(const netadr_t *address, const char *format, ...) {
    char text[SG_TEXT_SIZE];
    va_list ap;
    va_start(ap, format);
    Com_vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    bool everybody = true;
    if (address) {
        sgAddressAllowance_t *e = AddressEntry(address, true);
        everybody = Affords(e->noticeSpent, SG_TEXT_MSEC, ADDRESS_FULL) &&
                    Affords(sgs.noticeSpent, SG_NOTICE_ALL_MSEC, ALL_FULL);
        if (everybody) {
            e->noticeSpent += SG_TEXT_MSEC;
            sgs.noticeSpent += SG_NOTICE_ALL_MSEC;
        }
    }
    SG_Printf(everybody ? PRINT_ALL : PRINT_CONSOLE, "%s", text);
    return everybody;
}

int32_t SG_AddressTextAllowance(const netadr_t *address) {
    const sgAddressAllowance_t *e = address ? AddressEntry(address, true) : nullptr;
    return ADDRESS_FULL - (e ? e->textSpent : 0);
}

void SG_KeepAddressTextAllowance(const netadr_t *address, int32_t allowance) {
    if (!address) return;
    const int32_t spent = ADDRESS_FULL - std::clamp(allowance, 0, ADDRESS_FULL);
    if (spent == 0 && !AddressEntry(address, false)) return;  // nothing to keep
    sgAddressAllowance_t *e = AddressEntry(address, true);
    e->textSpent = std::max(e->textSpent, spent);
}

void SG_PayAddressAllowances(int32_t msec) {
    Refill(&sgs.noticeSpent, msec);
    for (sgAddressAllowance_t &e : sgs.addressAllowances) {
        Refill(&e.noticeSpent, msec);
        Refill(&e.textSpent, msec);
        if (e.noticeSpent == 0 && e.textSpent == 0) e = {};  // full again: as good as never seen
    }
}

bool SG_TakeTextAllowance(sgClient_t *client, int32_t count) {
    if (client->isBot) return true;
    const int32_t cost = count * SG_TEXT_MSEC;
    if (client->textAllowance >= cost) {
        client->textAllowance -= cost;
        return true;
    }
    if (client->floodNoticeWait <= 0) {
        client->floodNoticeWait = SG_TEXT_MSEC;
        SG_ClientPrintf(client, "cg_print \"Too many messages: wait a moment\"");
    }
    return false;
}

void SG_ClientPrintf(const sgClient_t *client, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    SG_VSendServerCommand(client, format, ap);
    va_end(ap);
}

const char *SG_ClientColorName(const sgClient_t *client) {
    static char buffers[2][SG_TEXT_SIZE];
    static int next;
    char *out = buffers[next];
    next ^= 1;
    char name[COLOR_NAME_CHARS + 1];
    Com_strncpyz(name, client ? client->name : "", sizeof name);
    const char *colour = "08";
    if (client && (sg.rules == RULES_CRYSTAL_ROUNDS || sg.rules == RULES_CAPTURE_CRYSTAL))
        colour = client->cs.team == TEAM_RED ? "06" : "05";
    Com_sprintf(out, SG_TEXT_SIZE, "\xA4%s%s\xA4" "00", colour, name);
    return out;
}

void SG_AnnounceAll(int32_t event) {
    if (sg.announceTime && SG_Since(sg.announceTime) < ANNOUNCE_MS) {
        sg.pendingAnnounce = event;
        sg.pendingAnnounceTeam = TEAM_ALL;
        return;
    }
    sg.announceTime = SG_Now();
    for (sgClient_t &c : sgs.clients)
        if (c.inUse) SG_AddClientEvent(&c, static_cast<uint32_t>(event));
    sg.pendingAnnounce = 0;
}

void SG_AnnounceTeam(int32_t team, int32_t event) {
    if (sg.announceTime && SG_Since(sg.announceTime) < ANNOUNCE_MS) {
        sg.pendingAnnounce = event;
        sg.pendingAnnounceTeam = team;
        return;
    }
    sg.announceTime = SG_Now();
    for (sgClient_t &c : sgs.clients)
        if (c.inUse && c.cs.moveType == CS_PLAYING && c.cs.team == team)
            SG_AddClientEvent(&c, static_cast<uint32_t>(event));
    sg.lastTeamAnnounce = event;
    sg.pendingAnnounce = 0;
}

void SG_PendingAnnounce() {
    if (!sg.pendingAnnounce || SG_Since(sg.announceTime) < ANNOUNCE_MS) return;
    if (sg.pendingAnnounceTeam == TEAM_BLUE || sg.pendingAnnounceTeam == TEAM_RED)
        SG_AnnounceTeam(sg.pendingAnnounceTeam, sg.pendingAnnounce);
    else
        SG_AnnounceAll(sg.pendingAnnounce);
}

void SG_AddEntityEvent(sgEntity_t *entity, uint8_t event) {
    if (entity) G_AddEntityStateEvent(&entity->s, event);
}

void SG_AddClientEvent(sgClient_t *client, uint32_t event) {
    if (client) G_AddClientStateEvent(&client->cs, event);
}

void SG_PlayEntitySound(sgEntity_t *entity, int32_t sound) {
    (void)entity;
    Trap_S_PlayLocalSound(sound);
}

void SG_PlayClientSound(sgClient_t *client, int32_t sound) {
    (void)client;
    Trap_S_PlayLocalSound(sound);
}

namespace {

constexpr int CYCLE_WARNINGS = 8;  // skipped entries named per change of map; the rest are counted

// A cycle entry's map in the form "map" falls back to here: its file name without the
// folder, in lower case, with the extension "map" adds.  Why that name cannot be a map,
// or null.
const char *CycleName(const char *token, char *name, int size) {
    name[0] = 0;
    const char *slash = strrchr(token, '/');
    const char *file = slash ? slash + 1 : token;
    if (strlen(file) >= static_cast<size_t>(size)) return "name too long";
    Com_strncpyz(name, file, size);
    Com_StringToLower(name);
    switch (SG_MapFileName(name, size)) {
        case SG_MAP_NAMED: return nullptr;
        case SG_MAP_TOO_LONG: return "name too long";
        case SG_MAP_NOT_WORLD: return "not a .world file";
    }
    return "name too long";
}

// Whether the map name (with its extension) is found where "map" looks; the file
// layer refuses ".." there as it does for "map".
bool CycleMapFound(const char *name) {
    char path[SG_PATH_SIZE];
    Com_strncpyz(path, name, sizeof path);
    return SG_FindMapFile(path, sizeof path);
}

// An entry's map: the entry as written, as "map" takes it (lookups are case-sensitive),
// else its folder-less lower-case form.  Why neither can be used, or null.
const char *CycleEntry(const char *token, char *name, int size) {
    if (strlen(token) < static_cast<size_t>(size)) {
        Com_strncpyz(name, token, size);
        if (SG_MapFileName(name, size) == SG_MAP_NAMED && CycleMapFound(name)) return nullptr;
    }
    if (const char *why = CycleName(token, name, size)) return why;
    return CycleMapFound(name) ? nullptr : "no such map";
}

// The next entry, or an empty word at the end of the text.  What the parser takes for
// no word (a control byte other than a blank, or an empty quoted word) is stepped past
// and noted in odd.
const char *NextEntry(const char **cursor, bool *odd) {
    for (;;) {
        const char *token = Com_Parse(cursor, true);
        if (token[0] || !**cursor) return token;
        *odd = true;
        if (static_cast<unsigned char>(**cursor) < 33) ++*cursor;
    }
}

// Walks the cycle from start to its end, then from its beginning up to start: the
// first entry whose map is found goes to out.  The entries passed over are counted,
// and named when say is set.
bool WalkCycle(const char *text, const char *start, char *out, int size, bool say, int *skipped, bool *odd) {
    *skipped = 0;
    bool found = false;
    for (const char *leg : {start, text}) {
        for (const char *cursor = leg; !found;) {
            const char *token = NextEntry(&cursor, odd);
            // The second leg ends with the current map's entry.
            if (!token[0] || (leg != start && cursor > start)) break;
            char name[SG_PATH_SIZE];
            const char *why = CycleEntry(token, name, sizeof name);
            if (!why) {
                Com_strncpyz(out, name, size);
                found = true;
            } else if (++*skipped <= CYCLE_WARNINGS && say) {
                Com_Printf("%s: skipped \"%.64s\" (%s)", sg_mapCycle.string, token, why);
            }
        }
        if (found || start == text) break;
    }
    if (say && *skipped > CYCLE_WARNINGS)
        Com_Printf("%s: %d more entries skipped", sg_mapCycle.string, *skipped - CYCLE_WARNINGS);
    return found;
}

}  // namespace

const char *SG_GetNextMap(const char *currentMap, uint8_t complain) {
    static char result[SG_PATH_SIZE];
    Com_StripPath(result, sizeof result, currentMap ? currentMap : "");
    void *buffer = nullptr;
    if (Trap_ReadFile(sg_mapCycle.string, &buffer) < 0 || !buffer) {
        // One that is there but cannot be read is said as such, with the engine's reason:
        // it is no missing cycle.  The reason is copied before the next file trap.
        if (complain) {
            char why[SG_PATH_SIZE];
            const char *const reason = Trap_FS_LastFailure();
            Com_strncpyz(why, reason ? reason : "", sizeof why);
            if (Trap_ReadFile(sg_mapCycle.string, nullptr) > 0)
                Com_Printf("Could not read %s (%s)", sg_mapCycle.string, why);
            else
                Com_Printf("Could not find %s", sg_mapCycle.string);
        }
        return result;
    }
    const char *text = static_cast<const char *>(buffer);
    // The walk starts after the current map's entry; a map not in the cycle starts it
    // over.  The current map is matched by its file name in any case.
    char current[SG_PATH_SIZE];
    Com_strncpyz(current, result, sizeof current);
    Com_StringToLower(current);
    const char *start = text;
    bool odd = false;
    for (const char *cursor = text;;) {
        const char *token = NextEntry(&cursor, &odd);
        if (!token[0]) break;
        char name[SG_PATH_SIZE];
        CycleName(token, name, sizeof name);
        if (name[0] && !Com_strcmp(name, current)) {
            start = cursor;
            break;
        }
    }
    int skipped = 0;
    const bool found = WalkCycle(text, start, result, sizeof result, false, &skipped, &odd);
    if (complain) {
        if (odd) Com_Printf("%s: passed over a control byte or an empty quoted word", sg_mapCycle.string);
        if (skipped) WalkCycle(text, start, result, sizeof result, true, &skipped, &odd);
        if (!found) Com_Printf("%s names no map that can be found: %s starts again", sg_mapCycle.string, result);
    }
    Trap_FreeFile(buffer);
    return result;
}
