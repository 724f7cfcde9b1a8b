// The operator's console commands: starting maps, restarts, listings, bots,
// gifts and announcements.
#include <cstdlib>
#include <cstring>

#include "common/common.h"
#include "game/g_main.h"
#include "game/g_traps.h"
#include "game_cl/cg_main.h"
#include "game_sv/sg_local.h"

namespace {

// Schedule clamps a delay to 0..99 seconds, so "restart 250" announces 99 seconds and becomes due
// 99000 ms later.
constexpr int32_t MAX_DELAY_SECONDS = 99;
constexpr int SAY_SIZE = 128;  // a said text of at most 127 characters

// True when the file can be read under that path.
bool Exists(const char *path) { return Trap_ReadFile(path, nullptr) > 0; }

// True for an optional sign and one or more digits, nothing else.
bool IsWholeNumber(const char *text) {
    // One leading sign is stepped past; a lone "+" or "-" leaves an empty rest, which the *text
    // test refuses.
    if (*text == '-' || *text == '+') text++;
    // The digit run must cover the whole rest: "12a" spans 2 of 3 characters and is refused.
    return *text && strspn(text, "0123456789") == strlen(text);
}

// Sets a pending restart or map change: due now and silent, or after the given seconds.
void Schedule(uint8_t &pending, int32_t &due, const char *announcement) {
    pending = 1;
    due = SG_Now();
    // With no delay word the change is due at once and nothing is announced.
    if (G_Argc() < 2) return;
    int32_t seconds = Com_atoi(G_Argv(1));
    // Negative delays become 0, so "nextmap -5" announces 0 seconds; at most 99000 ms reaches
    // SG_Later.
    seconds = seconds < 0 ? 0 : (seconds > MAX_DELAY_SECONDS ? MAX_DELAY_SECONDS : seconds);
    SG_Printf(PRINT_ALL, announcement, seconds);
    due = SG_Later(seconds * 1000);
}

// The command's words 1.. joined with single blanks.
void JoinArgs(char *out, int size) {
    // Emptied first because Com_strcat appends to what is there.
    out[0] = 0;
    for (int i = 1; i < G_Argc(); i++) {
        // The blank goes before every word but the first, so the text never ends in one.
        if (i > 1) Com_strcat(out, static_cast<size_t>(size), " ");
        Com_strcat(out, static_cast<size_t>(size), G_Argv(i));
    }
}

// With no words the usage goes to the local console only; otherwise SG_Printf sends the joined
// text, and it drops the same text in the same mode if it was sent less than 5 seconds earlier.
void Say(int32_t mode, const char *usage) {
    if (G_Argc() < 2) {
        Com_Printf("%s", usage);
        return;
    }
    char text[SAY_SIZE];
    JoinArgs(text, sizeof text);
    SG_Printf(mode, "%s", text);
}

// Each weapon present in the world has its bit set in the owned mask; weapons already owned stay
// owned.
void GiveWeapons(sgClient_t &c) {
    for (int w = 0; w < SG_WORLD_WEAPONS; w++)
        if (sg.world.weapons[w].present) c.cs.ownedWeapons |= static_cast<uint8_t>(1u << w);
}

// Only owned weapons with a known class are filled: the clip to its size, clamped to a byte, and
// the reserve to its most, except the dirtgun's reserve, which is left as it was.
void GiveAmmo(sgClient_t &c) {
    for (int w = 0; w < WEAPON_COUNT; w++) {
        const weaponClass_t *wc = G_WeaponClass(w);
        if (!(c.cs.ownedWeapons & (1u << w)) || !wc) continue;
        c.cs.clip[w] = SG_ClampByte(wc->clipSize);
        if (w != WP_DIRTGUN) c.cs.reserve[w] = SG_ClampShort(wc->maxReserve);
    }
}

}  // namespace

// A name with an extension must end in ".world"; one without gets ".world" added when it fits,
// e.g. "arena" becomes "arena.world", while "arena.bsp" is SG_MAP_NOT_WORLD.
sgMapName_t SG_MapFileName(char *name, int size) {
    if (Com_CheckExtension(name)) return Com_IsExtension(name, ".world") ? SG_MAP_NAMED : SG_MAP_NOT_WORLD;
    return Com_AddFileExtIfNeeded(name, size, ".world") ? SG_MAP_NAMED : SG_MAP_TOO_LONG;
}

// The path is tried as given, then under game/c_maps/ and maps/; the first readable candidate
// replaces path, and on false path is left unchanged.
bool SG_FindMapFile(char *path, int size) {
    if (Exists(path)) return true;
    for (const char *dir : {"game/c_maps/%s", "maps/%s"}) {
        const char *candidate = va(dir, path);
        // A candidate longer than the buffer is skipped rather than cut, so a truncated path never
        // replaces a good one.
        if (strlen(candidate) < static_cast<size_t>(size) && Exists(candidate)) {
            Com_strncpyz(path, candidate, size);
            return true;
        }
    }
    return false;
}

void SG_Map_f() {
    const int32_t argc = G_Argc();
    // One to three words after the command: the path, then optional rules and player limit.
    if (argc < 2 || argc > 4) {
        Com_Printf("USAGE: map <map filepath> [<rules> <max players>]");
        return;
    }
    char path[SG_PATH_SIZE];
    Com_strncpyz(path, G_Argv(1), sizeof path);
    // An empty path word ends the command without a message.
    if (!path[0]) return;
    switch (SG_MapFileName(path, sizeof path)) {
        case SG_MAP_NAMED: break;
        case SG_MAP_TOO_LONG: Com_Error(ER_ERROR, "\"%s\": path too long", path); return;
        case SG_MAP_NOT_WORLD: Com_Error(ER_ERROR, "\"%s\": file must have extension .world", path); return;
    }
    // Any error shown from here names the path with ".world" already added.
    if (!SG_FindMapFile(path, sizeof path)) {
        Com_Error(ER_ERROR, "Could not find file \"%s\"", path);
        return;
    }
    // A rules word or a player limit that is not understood refuses the map, before
    // anything stops: it would otherwise start another match than the operator asked.
    if (argc > 2 && G_FindRules(G_Argv(2)) < 0) {
        Com_Printf("map: unknown rules \"%s\" (DM, CR, CC or F); no map started", G_Argv(2));
        return;
    }
    // Digits with an optional sign only, so "8x" or "" refuses the map.
    if (argc > 3 && !IsWholeNumber(G_Argv(3))) {
        Com_Printf("map: the player limit \"%s\" is not a number; no map started", G_Argv(3));
        return;
    }
    // The local client is disconnected only after every check has passed, so a refused map leaves
    // the current game running.
    if (CG_IsInitialized()) CG_Disconnect(1);

    // -1 in either value means none was chosen here; that is what SG_StartServer receives.
    int32_t rules = -1, limit = -1;
    // Rules given win; otherwise a running server keeps its current sg_rules; with neither, rules
    // stays -1.
    if (argc > 2)
        rules = G_FindRules(G_Argv(2));
    else if (sgs.running)
        rules = G_GetRules(sg_rules.string);
    if (argc > 3) {
        // Read wide: a limit past 32 bits would wrap (4294967296 to a one-player server);
        // above the most players is the most, any negative one the script's default.
        const long long asked = strtoll(G_Argv(3), nullptr, 10);
        limit = asked < 0 ? -1 : static_cast<int32_t>(asked < SG_CLIENTS ? asked : SG_CLIENTS);
        // The operator learns the limit that holds, not the one typed.
        if (asked < 0)
            Com_Printf("map: the player limit %s is below 0; the map's own limit is used", G_Argv(3));
        else if (asked == 0)
            Com_Printf("map: the player limit %s leaves no room; 1 is used", G_Argv(3));
        else if (asked > SG_CLIENTS)
            Com_Printf("map: the player limit %s is more than the %d players a server holds; %d is used", G_Argv(3),
                       SG_CLIENTS, SG_CLIENTS);
    } else if (sgs.running) {
        // With no limit given, a running server keeps its current sv_maxPlayers; when that
        // variable is missing, nothing is started.
        const cmdVar_t *maxPlayers = Trap_GetCVar("sv_maxPlayers");
        if (!maxPlayers) {
            Com_AssertFailed("../game_sv/sg_init", 328);
            return;
        }
        limit = maxPlayers->integer;
    }
    SG_StartServer(path, rules, limit);
}

// Crystal Rounds shows a loose crystal before its carrier; Capture Crystal prints both teams'
// crystals, then both carriers; other rules print nothing.
void SG_PrintCrystal_f() {
    auto carrierLine = [](const char *label, const sgClient_t *c) {
        Com_Printf("%sCrystalCarrier: clNum: %d (%.2f %.2f %.2f)", label, c->number, c->cs.origin[0], c->cs.origin[1],
                   c->cs.origin[2]);
    };
    if (sg.rules == RULES_CRYSTAL_ROUNDS) {
        if (sg.crystal)
            Com_Printf("Crystal: %.2f %.2f %.2f", sg.crystal->s.origin[0], sg.crystal->s.origin[1],
                       sg.crystal->s.origin[2]);
        else if (sg.crystalCarrier)
            carrierLine("", sg.crystalCarrier);
        else
            Com_Printf("Found no crystal");
    } else if (sg.rules == RULES_CAPTURE_CRYSTAL) {
        // Team 0 is labelled Blue and team 1 Red; an empty slot prints no line.
        static const char *const NAMES[2] = {"Blue", "Red"};
        for (int team = 0; team < 2; team++)
            if (const sgEntity_t *e = sg.teamCrystal[team])
                Com_Printf("%s Crystal: %.2f %.2f %.2f", NAMES[team], e->s.origin[0], e->s.origin[1], e->s.origin[2]);
        for (int team = 0; team < 2; team++)
            if (const sgClient_t *c = sg.teamCrystalCarrier[team]) carrierLine(va("%s ", NAMES[team]), c);
    }
}

void SG_CaptureCrystal_f() {}

// Per in-use client: number, name, IPv4 bytes, state word, kills, deaths, whole minutes played
// (150000 ms gives 2) and ping; each \xA4 with two digits switches colour.
void SG_ClientList_f() {
    int count = 0;
    for (const sgClient_t &c : sgs.clients) {
        if (!c.inUse) continue;
        count++;
        const uint8_t *ip = c.address.ip;
        Com_Printf("\xA4" "08%2d\xA4" "00 \xA4" "08%-17s\xA4" "00 \xA4" "08%d.%d.%d.%d\xA4" "00 %s f:\xA4" "08%d\xA4"
                   "00 d:\xA4" "08%d\xA4" "00 t:\xA4" "08%d\xA4" "00 p:\xA4" "08%d\xA4" "00",
                   c.number, c.name, ip[0], ip[1], ip[2], ip[3], SG_StateWord(&c), c.stats.kills, c.stats.deaths,
                   c.stats.playTime / 60000, Trap_SV_GetClientPing(c.number));
    }
    Com_Printf("%d clients connected to server", count);
}

// Only a connected client that is playing is killed; any other number is ignored silently.
void SG_Kill_f() {
    if (G_Argc() != 2) {
        Com_Printf("HELP kill <client num>");
        return;
    }
    sgClient_t *c = SG_ConnectedClient(Com_atoi(G_Argv(1)));
    if (c && c->cs.moveType == CS_PLAYING) SG_KillClient(c, nullptr, MOD_OTHER, 0);
}

// A single world flag, toggled for everyone at once.
void SG_NoClip_f() {
    sg.flags ^= SGF_NOCLIP;
    Com_Printf("%s", sg.flags & SGF_NOCLIP ? "Noclip ON" : "Noclip OFF");
}

// A bare "restart" is due now with no announcement; a number delays it.
void SG_RestartMap_f() { Schedule(sg.restartPending, sg.restartTime, "Server will restart in %d seconds..."); }

void SG_NextMap_f() { Schedule(sg.nextMapPending, sg.nextMapTime, "Next map in %d seconds..."); }

// An entity without a class name prints an empty one.
void SG_EntityList_f() {
    int count = 0;
    for (const sgEntity_t &e : sg.entities) {
        if (!e.s.inUse) continue;
        count++;
        Com_Printf("    \xA4" "08%3d\xA4" "00: \"\xA4" "08%s\xA4" "00\" sp: \xA4" "08%d\xA4" "00 <\xA4"
                   "08%.2f %.2f %.2f\xA4" "00>",
                   e.number, e.className ? e.className : "", e.s.serial, e.s.origin[0], e.s.origin[1], e.s.origin[2]);
    }
    Com_Printf("\xA4" "08%8d\xA4" "00 active entities", count);
}

// Words after the bot name are ignored.
void SG_SpawnBot_f() { SG_BotConnect(G_Argc() > 1 ? G_Argv(1) : SG_DEFAULT_BOT_NAME); }

void SG_ShutdownServer_f() { SG_ShutdownServer(0); }

// Each in-use client receives the gift, bots included.
void SG_Give_f() {
    if (G_Argc() != 2) {
        Com_Printf("HELP give <all, ammo, weapons, life, armor>");
        return;
    }
    const char *what = G_Argv(1);
    // "all" covers weapons, ammunition, life and armor but not berserk, which only its own word
    // starts.
    const bool all = !Com_strcmp(what, "all");
    const bool weapons = all || !Com_strcmp(what, "weapons"), ammo = all || !Com_strcmp(what, "ammo");
    const bool life = all || !Com_strcmp(what, "life"), armor = all || !Com_strcmp(what, "armor");
    const bool berserk = !Com_strcmp(what, "berserk");
    if (!weapons && !ammo && !life && !armor && !berserk) {
        Com_Printf("Unknown param \"%s\"", what);
        return;
    }
    for (sgClient_t &c : sgs.clients) {
        if (!c.inUse) continue;
        // Weapons before ammunition, so that "all" fills the weapons it gives.
        if (weapons) GiveWeapons(c);
        if (ammo) GiveAmmo(c);
        // Health and armor are raised or lowered to each client's most, clamped to a byte.
        if (life) c.cs.health = SG_ClampByte(SG_MaxLife(&c));
        if (armor) c.cs.armor = SG_ClampByte(SG_MaxArmor(&c));
        if (berserk) c.berserk.berserkStart = SG_Now();
    }
}

void SG_Say_f() { Say(PRINT_ALL, "USAGE: sg_say <message>"); }

void SG_CenterSay_f() { Say(PRINT_CENTER, "USAGE: sg_centersay <message>"); }
