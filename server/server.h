// The engine's server: the authority over a running match.
//
// The server game in the module owns the rules and every entity's behaviour; the
// engine's server owns what the module cannot do from inside: 16 client slots with
// their pipes, the connection handshake, the reading of client packages, world
// changes and the transfer of the world to the players.  Three globals hold its
// state: svs lives while a server runs (across map changes), sv lives for one map,
// sv_clients are the slots.  Everything here runs in the engine's one thread.
//
// Every package a client sends is hostile until proven otherwise: each count,
// length and index read from it is checked, and a bad one ends the reading of that
// package with a warning; nothing a client sends can drop another client or make
// the server read or write outside its records.
#pragma once

#include <cstdint>

#include "base/base.h"
#include "base/net.h"
#include "base/packages.h"
#include "common/com_msg.h"
#include "game/g_public.h"
#include "world/world.h"

struct cmdVar_t;

// ---- limits ----

constexpr int SV_MAX_CLIENTS = 16;
constexpr int SV_MAX_ENTITIES = 512;
constexpr int SV_NAME_SIZE = 64;              // svs name and passwords, with room to spare
constexpr int SV_NAME_MAX = 24;               // validated names: 23 characters and the zero
constexpr int SV_MAP_PATH_SIZE = 256;
constexpr int SV_INFO_SIZE = 1350;            // info strings with their zero
constexpr int SV_CC_RING = 32;                // received commands per slot
constexpr int SV_MAX_GAME_DATA = 128;         // bytes of the server game's snapshot block
constexpr int SV_ENTITY_STATE_SIZE = sizeof(entityState_t);  // its entityShared_t follows it
constexpr int SV_CLIENT_STATE_SIZE = sizeof(clientState_t);  // the head of a client record
constexpr int SV_MAX_SERVER_COMMAND = 1000;   // bytes of one server command text
constexpr int SV_PRINT_SIZE = 1024;           // formatted client prints, with their zero
constexpr int SV_MIN_RATE = 2500;             // bytes/s: sv_minRate, the lowest rate a client is served at, never goes below this
constexpr int SV_MIN_SNAPS = 5;               // sv_maxSnaps never goes below this
constexpr int SV_STARVED_SNAPS = 1;           // snapshots per second of a client whose rate cannot carry one
constexpr int SV_SNAP_FLOOR_MSEC = 1000 / SV_STARVED_SNAPS;  // a snapshot goes at least this often (or its longer interval) whatever the rate
constexpr int SV_EMPTY_SNAPS = 100;           // snapshots per second while they hold no bytes at all
constexpr int SV_TIMEOUT_MSEC = 15000;        // a silent client is dropped after this
constexpr int SV_SERVERINFO_MSEC = 15000;     // "serverinfo" resent this often
constexpr int SV_WORLDINFO_RESEND_MSEC = 500;
constexpr int SV_PING_REQUEST_MSEC = 100;
// A connect challenge is a keyed digest of the address, port and the challenge window
// (a new one every SV_CHALLENGE_WINDOW_MSEC of game time, see Base_LongGameTime): checked
// without a table, good for the window it was made in and the next.
constexpr int SV_CHALLENGE_WINDOW_MSEC = 10000;
constexpr int SV_CHALLENGE_KEY_WORDS = 4;
// Ping requests a client may echo: a client's ping is the age of a request the server
// sent, echoed once, so it is what the server measured.  Only the last SV_PING_STAMPS
// requests can be echoed: they go with snapshots, at most one every
// SV_PING_REQUEST_MSEC ms, so they span 1.6 s or more (far more at a low snapshot
// rate); an echo of an older request is not counted.  The ping shown is never less
// than the age of the oldest kept request still waiting for its echo.
constexpr int SV_PING_STAMPS = 16;
constexpr int SV_PAGE_BUDGET = 1300;          // bytes of page records per client and frame
constexpr int SV_RATE_BANK = 2 * SV_PAGE_BUDGET;  // bytes a client's rate bank holds at most
constexpr int SV_PAGE_MIN_INTERVAL = 75;      // ms before an unacknowledged page goes again
constexpr int SV_PAGE_MAX_INTERVAL = 1250;
constexpr int SV_SNAP_INTERVAL = 50;          // ms between snapshots of a new slot
constexpr int SV_MASTER_REFRESH_MSEC = 3600000;
constexpr int32_t SV_ENGINE_VERSION = 110;    // engine protocol, checked at connect
constexpr const char *SV_FALLBACK_NAME = "Tulbo Home Q";
constexpr int SV_HEARTBEAT_MSEC = 60000;      // the master hears from a server this often
constexpr int SV_HEARTBEAT_TRY_MSEC = 2000;   // and is never asked more often than this
constexpr int32_t SV_OS_LINUX = 3;            // operating system in the server info: the browser reads 3 as Linux
constexpr const char *SV_BANS_FILE = "bans.txt";
// Where the bans typed while bans.txt cannot be taken (it cannot be read or replaced, or
// was caught mid-rewrite) go: "banIp ADDRESS" and "unbanIp ADDRESS" lines in the order
// typed, after a record of the bans.txt they were saved beside (base/files_shared.h).
// They apply after whatever bans.txt holds, go into it once it can be taken again, and
// then leave this file; a line of it that cannot be read stays there.
constexpr const char *SV_BANS_BESIDE = "bans.new.txt";
constexpr int SV_BAN_LINE_SIZE = 1024;        // a line of a ban file, with its zero
// A change of the list reaches the disk at once when the last save is this old, else
// when it becomes so: a burst of bans costs one save a second, not one a ban.
constexpr int SV_BANS_SAVE_MSEC = 1000;
// A server looks this often whether bans.txt was edited (by hand or by another engine
// on the same folder), and takes the edit in.
constexpr int SV_BANS_LOOK_MSEC = 1000;

// ---- state ----

constexpr int SV_SNAPSHOTS = 16;              // kept per client, slot = number & 15
constexpr int SV_GAME_DATA_WORDS = SV_MAX_GAME_DATA / 4;
static_assert(SV_MAX_GAME_DATA == sizeof(snapshotGameData_t) && SV_MAX_ENTITIES == SNAPSHOT_MAX_ENTITIES,
              "the server builds snapshot_t (game/g_public.h), the record its clients decode");
constexpr float SV_NEAR_ENTITY = 6.0f;        // entities this close are always sent

// Lives while a server runs, across map changes.
struct svStatic_t {
    char name[SV_NAME_SIZE];
    char password[SV_NAME_SIZE];         // empty: none
    char privatePassword[SV_NAME_SIZE];  // empty: none
    uint8_t passwordLocked;              // sv_password refused with none in force: no one joins without a password
    int32_t worldId;                     // +1 at every start
    int32_t lastHeartbeat;               // 0: send one as soon as allowed
    int32_t heartbeatJitter;             // ms added to the next heartbeat's wait
    int32_t lastHeartbeatTry;
    int32_t lastMasterRefresh;
    int32_t worldInfoVersion;            // +1 at every start and world-info change
    char worldInfo[SV_INFO_SIZE];
    uint8_t challengeKeyed;              // the key below was drawn
    uint32_t challengeKey[SV_CHALLENGE_KEY_WORDS];  // secret: keys the challenges
    int32_t lastAutoDump;
};

// One entity number: where the server game keeps it, and its place in the linked list.
struct svEntity_t {
    uint8_t *state;   // the entityState_t; byte 0 is the in-use byte
    uint8_t *shared;  // the entityShared_t right behind it
    svEntity_t *next, *prev;  // both null: not linked
    uint8_t visible;  // scratch of the snapshot builder
};

// Lives for one map.
struct svMap_t {
    uint8_t gameDataSize;
    void *gameData;
    char mapPath[SV_MAP_PATH_SIZE];
    int32_t matterChecksum;
    uint8_t cheats;
    svEntity_t entityList;  // head of the circular list of linked entities
    svEntity_t entities[SV_MAX_ENTITIES];
};

// A page acknowledgement as the client package reader accepted it.
struct svPageAck_t {
    int32_t x, y, z, sequence;
};

// A ping request as the server sent it: the client echoes the token, which it cannot
// guess before the request arrives, and the ping is the age of sentAt.
struct svPingStamp_t {
    int32_t token;   // 0: none, or echoed already
    int32_t sentAt;  // Base_Time as the request went
};

struct svClient_t {
    uint8_t *state;           // the slot's clientState_t; survives clearing the slot
    uint8_t inUse;
    int32_t number;
    int32_t lastReceive;      // ms: the last client package read to its end
    int32_t ping;
    int32_t smoothedPing;
    int32_t challenge;
    netPipe_t pipe;
    uint8_t noPeer;           // a bot: no pipe, no packages
    int32_t lastServerInfo;
    int32_t worldInfoAck;
    int32_t lastWorldInfoSent;
    int32_t infoVersion;
    char info[SV_INFO_SIZE];
    int32_t ccNewest;         // highest command number received
    int32_t ccExecuted;       // last command handed to the server game
    cc_t ccRing[SV_CC_RING];  // slot = number & 31
    uint32_t ccLostButtons;   // buttons of commands dropped before they ran, for the next one that runs
    char ccLostText[CC_TEXT_SIZE];  // the first text of those, for the next one that runs without its own
    int32_t snapNext;
    int32_t snapAcked;        // -1: none
    int32_t lastSnapshot;
    int32_t snapInterval;
    snapshot_t snaps[SV_SNAPSHOTS];
    int32_t pageAck[WO_GRID_CELLS];   // per page: acknowledged sequence number, -1 never
    int32_t pageSent[WO_GRID_CELLS];  // per page: ms it was last sent
    int32_t pageCursor;
    int32_t lastPingRequest;
    pagePVS_t pvs;
    int32_t reserved[2];
    int32_t rate;             // bytes/s the client declared; served within sv_minRate and sv_maxRate
    svPageAck_t lastPageAck;  // what the next delta acknowledgement refers to
    int32_t pvsCell;          // the eye cell pvs was built for ...
    uint64_t pvsStamp;        // ... at this WO_OVSStamp; 0: not known
    int64_t rateBank;         // bytes × 1000 the client's rate allows now; below 0 after a burst
    int32_t rateFilled;       // ms the bank was last filled
    uint8_t pagesWaiting;     // the last page walk stopped for the bank
    svPingStamp_t pingStamps[SV_PING_STAMPS];  // ping requests not echoed yet
    uint32_t pingRequests;    // ping requests sent: the next one's place is pingRequests % SV_PING_STAMPS
    uint32_t pingAnswered;    // one past the newest request echoed: those before it wait for no echo
};

extern svStatic_t svs;
extern svMap_t sv;
extern svClient_t sv_clients[SV_MAX_CLIENTS];
extern msg_t sv_msg;  // the one outgoing message: begin, write, send

extern cmdVar_t sv_printSnapshot, sv_printPage, sv_printClean, sv_noDeform, sv_skipPageDelta,
    sv_skipPvs, sv_skipSnapDelta, sv_flag, sv_lanServer, sv_rconEchoClearTime, sv_cheats,
    sv_password, sv_printPoll, sv_pure, sv_minRate, sv_maxRate, sv_maxSnaps, sv_autoDump, sv_name,
    sv_maxPlayers, sv_skipHeartbeat, sv_worldDebugBump, sv_privatePassword,
    sv_maxPlayersPerIp;  // players from one IPv4 address, 0: no limit; the loop-back is not limited

// ---- state, start and shutdown ----

// Clears svs, frees every slot and forgets the name and passwords in force; with create
// set, declares the variables and commands (engine start).
void SV_Imp(uint8_t create);
// Clears the server's state and slots as SV_Imp(0) does, for the restart the game time's
// wrap makes, but the name and passwords in force, and a lock, stay: the server that
// starts again is the same one, and only the operator's word opens a locked one.
void SV_ClearForRestart();
// Starts or restarts the server on a map; connected clients stay and get the whole
// world again.
void SV_StartServer(const char *path);
// Ends the map; keepRunning keeps the slots for the next map.
void SV_ShutdownServer(uint8_t keepRunning);
uint8_t SV_Running();
// The server stamps its clients and its own sends with Base_Time.  Their ages are
// taken through these, so that they hold across the clock's restart at 2^31 ms:
// ms from stamp to now, and from stamp to the present.
inline int32_t SV_AgeAt(int32_t now, int32_t stamp) {
    return Com_AgeOn(qbase.clockRestart, static_cast<uint32_t>(now), static_cast<uint32_t>(stamp));
}
// The server's time: the engine clock as the running frame read it once, so that every
// stamp and age of one frame agrees; outside a frame, the clock itself.
uint32_t SV_Now();
// SV_Now as the signed stamp the slots and the server's own sends keep.
inline int32_t SV_NowStamp() { return static_cast<int32_t>(SV_Now()); }
inline int32_t SV_Age(int32_t stamp) { return SV_AgeAt(static_cast<int32_t>(SV_Now()), stamp); }
void SV_UploadClientStateReference(void *base, int32_t stride);
void SV_UploadEntityStateReference(void *base, int32_t stride);
void SV_UploadSnapshotGameDataReference(void *block, int32_t size);
void SV_LinkEntity(int32_t entity);
void SV_UnlinkEntity(int32_t entity);
const char *SV_GetMapPath();
int SV_GetNumClients();

// ---- frame ----

void SV_Frame();
// The frame at the given engine time, which every part of it takes as now.
void SV_FrameAt(uint32_t now);
// 1 when the slot timed out (the server game dropped it), else 0.
int SV_CheckClientConnection(svClient_t *client);
// Builds the slot's visible set from its eye, one unit above its origin (nothing with
// sv_skipPvs or without the server game's record).
void SV_UpdateClientPVS(svClient_t *client);
// The same set for a frame, given the world's WO_OVSStamp taken after its last change:
// kept while the eye cell and the stamp stay, else taken from the world's kept sets.
void SV_UpdateFrameVisibleSet(svClient_t *client, uint64_t sightStamp);
// Takes the rate from the slot's info string.
void SV_ClientInfo(svClient_t *client);
// Forces every server variable that has a range back into it (the bound is set as if typed).
void SV_ClampVars();

// ---- slots and handshake ----

// A slot number within sv_clients.
inline bool SV_SlotNumberValid(int32_t slot) { return slot >= 0 && slot < SV_MAX_CLIENTS; }

void SV_GetChallenge(const netadr_t *address);
// The challenge of address (type, IPv4 address and port) in the current window.
int32_t SV_Challenge(const netadr_t *address);
// True when challenge is one made for address in this window or the one before (the
// windows are read off the game time), or the one the slot of that address and port
// holds: a connect carrying it came from where its answer went.  Before the first
// challenge was made none is known, and no key is drawn for the asking (the gate asks
// as datagrams are read, which a journal's replay does not repeat).
bool SV_KnownChallenge(const netadr_t *address, int32_t challenge);
// A slot whose client has not spoken yet takes a package's other challenge when it is
// one made for the slot's very address, port and qport: the client's retry was answered
// with a newer window's challenge before the connect sent along made the slot, and the
// connect carrying the newer one was lost.  True when the slot took it.
bool SV_TakeNewerChallenge(svClient_t *client, const netadr_t *from, int32_t challenge);
void SV_ClientConnect(const netadr_t *address, int32_t gameVersion, const char *passwordDigest,
                      const char *name, int32_t reserved, int32_t challenge, int32_t packChecksum,
                      int32_t engineVersion);
void SV_SendDisconnect(const netadr_t *address, int32_t challenge, const char *reason);
// Gives a new slot of address the outgoing sequence of the slot its connect replaced.
void SV_CarrySequence(svClient_t *client, const netadr_t *address);
// A null address occupies the slot for a client without a network peer (a bot).
void SV_AddClient(int32_t slot, const netadr_t *address, int32_t reserved, int32_t challenge);
void SV_DeleteClient(int32_t slot);
// The occupied slot a sender belongs to: the same address, or the same IP and the
// same non-zero qport (a client whose router changed its port).  Changes nothing.
svClient_t *SV_GetClientByAddr(const netadr_t *address);
// The ping shown of the slot: the last measured one, or the age of the oldest request
// still waiting for its echo when that is more.
int32_t SV_GetClientPing(int32_t slot);
// Keeps a ping request sent at sentAt; returns the token the request carries.
int32_t SV_NotePingRequest(svClient_t *client, int32_t sentAt);
// The age of the ping request whose token the client echoed, or -1 (unknown or echoed already).
int32_t SV_TakePingStamp(svClient_t *client, int32_t token);
const char *SV_GetClientInfo(int32_t slot);
void SV_SendServerCommand(int32_t slot, const char *text);
void SV_ClientPrintf(svClient_t *client, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// To every client game, and to the console when no client runs in this process.
void SV_Printf(const char *text);

// ---- server info, heartbeats and bans ----

// The "serverinfo" reply with the two echoed numbers, sent twice.
void SV_SendServerInfo(const netadr_t *address, int32_t first, int32_t second);
// The heartbeat step: the master hears of the server once a minute, or soon after a change.
void SV_Heartbeat();
void SV_Heartbeat_f();
// Reads "bans.txt" line by line (server start, and every map): a damaged line is named,
// passed over and kept as written; then SV_BANS_BESIDE's words after it, which go into
// bans.txt.  A bans.txt that cannot be read is kept as it is: what is typed goes to
// SV_BANS_BESIDE.
void SV_InitBans();
// Saves the ban list when it changed since the last save, and frees it.  False when it
// stays in memory: the disk did not take it (until the engine ends), or bans.txt cannot be
// read and the server goes on to another map (serverStops is 0).
bool SV_ShutdownBans(bool serverStops);
// Saves a changed ban list when the last save is SV_BANS_SAVE_MSEC old at now (a Base_Time
// reading): the commands ask at once, every server frame asks again.  A bans.txt that
// changed on disk since the engine read or wrote it is merged, not written over: its bans
// are taken in with those made and lifted here since, its other lines are kept, and the
// engine says so.
void SV_SaveBansAt(uint32_t now);
// Bans an IPv4 address once: false when it is banned already.  The list is saved by
// SV_SaveBansAt, at the next map and at quit.
bool SV_AddBan(const netadr_t *address);
// Lifts the ban on an IPv4 address: false when there is none.
bool SV_RemoveBan(const netadr_t *address);
bool SV_IsBanned(const netadr_t *address);
void SV_ListBans();
void SV_BanIp_f();
void SV_UnbanIp_f();
void SV_BanList_f();

// ---- page transfer and world info ----

// Completes the server game's world info with the engine's keys; a change raises
// the version, and every client gets the new text.
void SV_UploadWorldInfoString(const char *text);
// Sends the world info on its own when the client has not acknowledged this version.
void SV_WriteWorldInfoString(svClient_t *client);
// Sends the pages due for the client; 1 when it stopped for the byte budget.
int SV_WritePages(svClient_t *client);
// The client's declared rate held between sv_minRate and sv_maxRate, bytes/s.
int32_t SV_ClientRate(const svClient_t *client);
// Fills the client's rate bank for the time since it was last filled, up to SV_RATE_BANK.
void SV_FillRateBank(svClient_t *client, int32_t now);
// Sends sv_msg on the client's pipe, draws its bytes from the rate bank and begins sv_msg anew.
void SV_SendToClient(svClient_t *client);
// Draws a package of the given bits, sent on the client's pipe, from its rate bank.
void SV_DrawRateBank(svClient_t *client, int bits);

// ---- snapshots ----

// Writes a snapshot into sv_msg when one is due; 1 when it did.
int SV_WriteSnapshot(svClient_t *client);
snapshot_t *SV_CreateSnapshot(svClient_t *client);
// The writers of the wire format; a null base codes against all zeros.  The
// snapshot's entity angles are wrapped in place.  Returns the entities written.
int SV_EncodeSnapshot(snapshot_t *s, const snapshot_t *base);
void SV_EncodeGameData(const snapshot_t *s, const snapshot_t *base);
void SV_EncodeClientState(const uint8_t *state, const uint8_t *base);
void SV_EncodeEntityState(uint8_t *state, const uint8_t *base);

// ---- client packages ----

// Reads one received package, already begun and split into words.
void SV_HandlePackage(netPackage_t *package);
// The next command of the slot for the server game, null when none is due.
cc_t *SV_GetClientCommand(int32_t slot);
