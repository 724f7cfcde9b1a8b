// Client slots, the connection handshake, server commands, and the reading of
// client packages.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "base/cmd.h"
#include "base/gate.h"
#include "base/module.h"
#include "client/client.h"
#include "common/com_hash.h"
#include "common/common.h"
#include "server/server.h"

static int32_t Now() { return static_cast<int32_t>(SV_Now()); }

static bool SlotNumberValid(int32_t slot) { return slot >= 0 && slot < SV_MAX_CLIENTS; }

// Where the slot's client sends from, for lines about what it sent; null for a bot.
static const netadr_t *ClientRemote(const svClient_t *c) { return c->noPeer ? nullptr : &c->pipe.remote; }

// ---- handshake ----

// The key of the challenges, drawn at the first use after the server's state was
// cleared: nobody outside can make a challenge for an address whose answers they do
// not see.
static void KeyChallenges() {
    if (svs.challengeKeyed) return;
    for (uint32_t &word : svs.challengeKey) word = Base_UnpredictableRandom();
    svs.challengeKeyed = 1;
}

// The window challenges are made in now, read off the clock: a challenge stays good for
// at least a whole window after the one it was made in and never for more than two,
// whatever arrived meanwhile.  The clock is one that never restarts, so the engine
// clock's restart neither brings an old window back nor cuts a fresh challenge short.
static uint32_t ChallengeWindow() {
    KeyChallenges();
    return static_cast<uint32_t>(Base_LongTime(SV_Now()) / SV_CHALLENGE_WINDOW_MSEC);
}

// The keyed digest of the window, the address type, the IPv4 address and the port.
static int32_t ChallengeIn(uint32_t window, const netadr_t *address) {
    byte data[4 * SV_CHALLENGE_KEY_WORDS + 14] = {};
    byte *at = data;
    auto put32 = [&at](uint32_t v) {
        for (int i = 0; i < 4; i++) *at++ = static_cast<byte>(v >> (8 * i));
    };
    for (const uint32_t word : svs.challengeKey) put32(word);
    put32(window);
    put32(address->type);
    if (address->type != NA_LOCAL) {
        memcpy(at, address->ip, 4);
        at[4] = static_cast<byte>(address->port);
        at[5] = static_cast<byte>(address->port >> 8);
    }
    byte digest[MD5_DIGEST_SIZE];
    Com_GetMD5(digest, data, static_cast<int>(sizeof data));
    uint32_t challenge = 0;
    for (int i = 0; i < 4; i++) challenge |= static_cast<uint32_t>(digest[i]) << (8 * i);
    return static_cast<int32_t>(challenge);
}

int32_t SV_Challenge(const netadr_t *address) { return ChallengeIn(ChallengeWindow(), address); }

void SV_GetChallenge(const netadr_t *address) {
    NET_SendOutOfBandPrintf(NS_SERVER, address, "challenge %d", SV_Challenge(address));
}

void SV_SendDisconnect(const netadr_t *address, int32_t challenge, const char *reason) {
    NET_SendOutOfBandPrintf(NS_SERVER, address, "disconnect %d \"%s\"", challenge, reason);
}

// A challenge made for the address in this window or the one before.
static bool KnownChallenge(const netadr_t *address, int32_t challenge) {
    const uint32_t window = ChallengeWindow();
    return challenge == ChallengeIn(window, address) || challenge == ChallengeIn(window - 1, address);
}

// The digest text a client sent matches the password's digest.  A text that is
// not a digest at all matches nothing.
static bool DigestMatches(const char *password, const char *digestText) {
    if (strlen(digestText) != 2 * MD5_DIGEST_SIZE) return false;
    byte wanted[MD5_DIGEST_SIZE];
    Com_GetMD5(wanted, password, static_cast<int>(strlen(password)));
    const byte *sent = Com_String2MD5(digestText);
    return sent && Com_CmpMD5(wanted, sent);
}

// The loop-back as typed (127.0.0.1), over the wire or inside this process: local
// games and a LAN party on one machine are not limited per address.  Other
// addresses of 127.0.0.0/8 count like any other.
static bool LoopBack(const netadr_t *address) {
    static constexpr uint8_t loop[4] = {127, 0, 0, 1};
    return address->type == NA_LOCAL || (address->type == NA_IP && !memcmp(address->ip, loop, sizeof loop));
}

// Occupied slots of peers at the IPv4 address of address, leaving out except.
static int PlayersFrom(const netadr_t *address, const svClient_t *except) {
    int n = 0;
    for (const svClient_t &c : sv_clients)
        n += c.inUse && !c.noPeer && &c != except && c.pipe.remote.type == address->type &&
             Com_adrcmpip(&c.pipe.remote, address);
    return n;
}

// The slot of this very address and port, or null.  Only one program at a time holds
// a port: a connect from there is the slot's own client, or the same game started
// again with a new qport.
static svClient_t *SlotOfAddress(const netadr_t *address) {
    netadr_t anyQport = *address;
    anyQport.qport = 0;
    for (svClient_t &c : sv_clients) {
        if (c.inUse && !c.noPeer && Com_adrcmp(&c.pipe.remote, &anyQport)) return &c;
    }
    return nullptr;
}

// The connect is a retry of the one that made own: the same connection, whose client
// has not spoken on it yet.  Any other connect from own's address is a client that
// lost that connection on its side, or a program that started again.
static bool RetryOf(const svClient_t *own, const netadr_t *address) {
    return own->pipe.incomingSequence < 0 && own->pipe.remote.qport == address->qport;
}

// The sequence the replaced slot's pipe had reached, for the slot that takes its
// address: the client's fresh pipe may already have taken packages the old slot
// sent while it reconnected, and would refuse lower numbers than theirs.
namespace {
struct svCarriedSequence_t {
    bool set;
    netadr_t address;
    int32_t outgoing;
};
svCarriedSequence_t carried;
}  // namespace

// The server game sees the old client leave; nothing more of the old connection goes
// to the address, which is the new connection's now.
static void ReplaceSlot(svClient_t *old, const netadr_t *address) {
    carried = {true, *address, old->pipe.outgoingSequence};
    old->noPeer = 1;
    Call_SG_ClientDrop(old->number, "Reconnected");
}

void SV_ClientConnect(const netadr_t *address, int32_t gameVersion, const char *passwordDigest,
                      const char *sentName, int32_t reserved, int32_t challenge, int32_t packChecksum,
                      int32_t engineVersion) {
    (void)reserved;
    const char *from = Com_adrstr(address);
    // The name is printed on the server's terminal below: without control bytes.
    char plainName[SV_PRINT_SIZE];
    Com_strncpyz(plainName, sentName, sizeof plainName);
    Com_StripControlBytes(plainName);
    const char *const name = plainName;
    if (!KnownChallenge(address, challenge)) {
        NET_GatePrintf(address, "%s (%s) tries to connect with unknown challenge num", name, from);
        return;
    }
    const char *reason = nullptr;
    const int32_t protocol = static_cast<int32_t>(GAME_PROTOCOL);
    // The client's own slot counts for no limit: it is in already.
    svClient_t *const own = SlotOfAddress(address);
    const int used = SV_GetNumClients() - (own ? 1 : 0);
    const int perIp = sv_maxPlayersPerIp.integer;
    if (gameVersion != protocol) {
        NET_GatePrintf(address, "%s (%s) tries to connect with bad game version (%d != %d)", name, from, gameVersion,
                       protocol);
        reason = "Bad game version";
    } else if (engineVersion != SV_ENGINE_VERSION) {
        NET_GatePrintf(address, "%s (%s) tries to connect with bad engine version (%d != %d)", name, from,
                       engineVersion, SV_ENGINE_VERSION);
        reason = "Bad engine version";
    } else if (sv_lanServer.integer && !Com_IsLAN(address)) {
        NET_GatePrintf(address, "%s (%s) tries to connect but we are LAN server", name, from);
        reason = "This is a LAN only server";
    } else if (SV_IsBanned(address)) {
        NET_GatePrintf(address, "%s (%s) tries to connect but is IP banned", name, from);
        reason = "You are banned from this server";
    } else if (svs.password[0] && address->type != NA_LOCAL && !DigestMatches(svs.password, passwordDigest)) {
        NET_GatePrintf(address, "%s (%s) tries to connect with bad password", name, from);
        reason = "Bad password";
    } else if (sv_pure.integer && static_cast<uint32_t>(packChecksum) != qbase.packChecksum) {
        NET_GatePrintf(address, "%s (%s) tries to connect with bad pack CRC", name, from);
        reason = "Server and client game.pack don't match";
    } else if (perIp > 0 && !LoopBack(address) && PlayersFrom(address, own) >= perIp) {
        NET_GatePrintf(address, "%s (%s) tries to connect, but %d players from that address are in", name, from, perIp);
        reason = "Too many players from your address";
    } else if (used >= sv_maxPlayers.integer &&
               !(used < SV_MAX_CLIENTS && svs.privatePassword[0] &&
                 DigestMatches(svs.privatePassword, passwordDigest))) {
        NET_GatePrintf(address, "%s (%s) tries to connect, but server is full", name, from);
        reason = "Server full";
    }
    if (reason) {
        SV_SendDisconnect(address, challenge, reason);
        return;
    }
    svs.lastHeartbeat = 0;
    // A retry's slot stays: the server game sees the retry of a connect it took.  The
    // retry may carry the challenge of a newer window, which its client took with the
    // answer it asked for along with the retry: the slot expects that one from now on.
    if (own && RetryOf(own, address)) own->challenge = challenge;
    else if (own) ReplaceSlot(own, address);
    Call_SG_ClientConnect(address, name, -1, challenge);
    carried.set = false;
}

// ---- slots ----

// Sends a package of its own on the slot's pipe, written by write into a side
// buffer; whatever message was being written stays the write buffer, untouched.
template <typename F> static void SendSidePackage(svClient_t *client, F write) {
    static msg_t side;
    msg_t *const current = Msg_WriteCurrent();
    Msg_WriteBegin(&side);
    write();
    NET_SendPackage(&client->pipe, &side);
    SV_DrawRateBank(client, side.curBits);  // the texts must go, but the client's rate pays for them
    Msg_ContinueWrite(current);
}

static void ClearSlot(svClient_t *client) {
    uint8_t *state = client->state;
    memset(client, 0, sizeof *client);
    client->state = state;
}

void SV_AddClient(int32_t slot, const netadr_t *address, int32_t reserved, int32_t challenge) {
    (void)reserved;
    if (!SlotNumberValid(slot)) {
        Com_Error(ER_FATAL, "SV_AddClient: Bad client num %d", slot);
        return;
    }
    svClient_t *c = &sv_clients[slot];
    ClearSlot(c);
    if (!address) c->noPeer = 1;
    else NET_SetupPipe(&c->pipe, NS_SERVER, address);
    if (address && carried.set && Com_adrcmp(address, &carried.address)) c->pipe.outgoingSequence = carried.outgoing;
    c->inUse = 1;
    c->number = slot;
    c->snapAcked = -1;
    c->snapInterval = SV_SNAP_INTERVAL;
    c->lastReceive = Now();
    c->challenge = challenge;
    for (int i = 0; i < WO_GRID_CELLS; i++) c->pageAck[i] = -1;
    // A delta acknowledgement before any accepted one names a page outside the grid.
    c->lastPageAck = {WO_GRID_PAGES - 1, 0, 0, 0};
    svs.lastHeartbeat = 0;
}

void SV_DeleteClient(int32_t slot) {
    if (!SlotNumberValid(slot) || !sv_clients[slot].inUse) return;
    svClient_t *c = &sv_clients[slot];
    if (!c->noPeer) SendSidePackage(c, [] { Msg_WriteByte(SVP_DROP); });
    NET_ShutdownPipe(&c->pipe);
    ClearSlot(c);
    svs.lastHeartbeat = 0;
}

// Only a real qport names a client behind a router: 0 is what any sender can put there.
static bool SameQport(const netadr_t *a, const netadr_t *b) { return a->qport != 0 && a->qport == b->qport; }

svClient_t *SV_GetClientByAddr(const netadr_t *address) {
    for (svClient_t &c : sv_clients) {
        if (c.inUse && !c.noPeer && Com_adrcmp(&c.pipe.remote, address)) return &c;
    }
    for (svClient_t &c : sv_clients) {
        if (c.inUse && !c.noPeer && Com_adrcmpip(&c.pipe.remote, address) && SameQport(&c.pipe.remote, address))
            return &c;
    }
    return nullptr;
}

// How many of the newest requests the ring still holds: the oldest of them is number
// pingRequests less that.
static uint32_t PingRequestsKept(const svClient_t *client) {
    return client->pingRequests < SV_PING_STAMPS ? client->pingRequests : SV_PING_STAMPS;
}

int32_t SV_GetClientPing(int32_t slot) {
    if (!SlotNumberValid(slot)) return 0;
    const svClient_t *c = &sv_clients[slot];
    // A client that echoes nothing, or only guesses, is shown at least as late as the
    // oldest request it owes.  A request older than the newest echoed one is lost (it or
    // its echo): it is owed no more, so a single lost datagram does not hold an honest
    // client's ping up until the ring forgets it.  The age is taken on the clock, not
    // the frame's reading: a request went out by the clock, perhaps later in this frame.
    for (uint32_t back = PingRequestsKept(c); back > 0; back--) {
        const uint32_t number = c->pingRequests - back;
        const svPingStamp_t &sent = c->pingStamps[number % SV_PING_STAMPS];
        if (static_cast<int32_t>(number - c->pingAnswered) < 0 || !sent.token) continue;
        return std::max(c->ping, Base_ClockAge(static_cast<uint32_t>(sent.sentAt)));
    }
    return c->ping;
}

int32_t SV_NotePingRequest(svClient_t *client, int32_t sentAt) {
    // A clock reading would be a number the client could echo before the request came,
    // and show a ping lower than its own: the request carries a number drawn anew.
    int32_t token;
    do token = static_cast<int32_t>(Base_UnpredictableRandom());
    while (token == 0);
    client->pingStamps[client->pingRequests++ % SV_PING_STAMPS] = {token, sentAt};
    return token;
}

// The age of the ping request whose token the client echoed, or -1 for a number the
// server never sent or that was echoed already; a request counts once.
static int32_t TakePingStamp(svClient_t *client, int32_t token) {
    if (token == 0) return -1;
    for (uint32_t back = 1; back <= PingRequestsKept(client); back++) {
        const uint32_t number = client->pingRequests - back;
        svPingStamp_t &sent = client->pingStamps[number % SV_PING_STAMPS];
        if (sent.token != token) continue;
        sent.token = 0;
        if (static_cast<int32_t>(number + 1 - client->pingAnswered) > 0) client->pingAnswered = number + 1;
        return SV_Age(sent.sentAt);
    }
    return -1;
}

const char *SV_GetClientInfo(int32_t slot) {
    if (!SlotNumberValid(slot) || !sv_clients[slot].inUse) return "";
    return sv_clients[slot].info;
}

// Sends text and its zero on the slot's pipe; the caller checked the slot.
static void SendCommandText(svClient_t *client, const char *text) {
    SendSidePackage(client, [text] { Msg_WriteBytes(text, static_cast<int>(strlen(text)) + 1); });
}

void SV_SendServerCommand(int32_t slot, const char *text) {
    if (!SlotNumberValid(slot) || !sv_clients[slot].inUse || !text || !text[0]) return;
    const size_t length = strlen(text);
    if (length > static_cast<size_t>(SV_MAX_SERVER_COMMAND)) {
        // Texts often carry what players typed: one that is too long is dropped, the server goes on.
        Com_Error(ER_WARNING, "SV_SendServerCommand: Server command was %d bytes (max is %d), dropped",
                  static_cast<int>(length), SV_MAX_SERVER_COMMAND);
        return;
    }
    if (sv_clients[slot].noPeer) return;
    SendCommandText(&sv_clients[slot], text);
}

// The print as a command of the client game; a text that would not fit into one
// server command is cut rather than made fatal, since it may come from a player.
static void SendPrint(svClient_t *client, const char *text) {
    char line[SV_MAX_SERVER_COMMAND + 1];
    Com_sprintf(line, sizeof line, "cg_print \"%s\"", text);
    SendCommandText(client, line);
}

void SV_ClientPrintf(svClient_t *client, const char *fmt, ...) {
    if (!client || !client->inUse || client->noPeer) return;
    char text[SV_PRINT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    Com_vsprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    SendPrint(client, text);
}

void SV_Printf(const char *text) {
    for (svClient_t &c : sv_clients) {
        if (c.inUse && !c.noPeer) SendPrint(&c, text);
    }
    if (!qbase.clientRunning) Com_Printf("%s", text);
}

void SV_Kick_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("HELP kick <client num>");
        return;
    }
    const char *arg = Cmd_Argv(1);
    const bool number = arg[0] && strspn(arg, "0123456789") == strlen(arg) && strlen(arg) <= 2;
    const int slot = number ? atoi(arg) : -1;
    if (!SlotNumberValid(slot) || !sv_clients[slot].inUse) {
        // Only a slot number kicks: a name, or a number nobody has, is said so.
        Com_Printf("kick: no player has the client number \"%s\" (sg_clientList lists them)", arg);
        return;
    }
    Call_SG_ClientDrop(slot, "kicked");
}

// ---- client packages ----

namespace {
// What the reader of the current package keeps between its records.
struct packageReader_t {
    svClient_t *client;
    const msg_t *msg;  // the package: a record read past its end changes nothing
    bool drop;         // ends the reading of the current package
};
packageReader_t reader;
}  // namespace

// Reads one command coded against previous into out; the result is out's number.
static void ReadCommand(const cc_t *previous, cc_t *out) {
    *out = *previous;
    const uint8_t flags = Msg_ReadByte();
    out->number = (flags & CCF_NUMBER_NEXT) ? previous->number + 1 : static_cast<uint32_t>(Msg_ReadLong());
    out->time = static_cast<uint32_t>(Msg_ReadLong());
    static const uint8_t angleFlags[3] = {CCF_ANGLE_0, CCF_ANGLE_1, CCF_ANGLE_2};
    for (int i = 2; i >= 0; i--) {
        if (flags & angleFlags[i]) out->angles[i] = CC_AngleFromWire(Msg_ReadShort());
    }
    if (flags & CCF_AIM) {
        for (int i = 0; i < 3; i++) out->aim[i] = CC_AimFromWire(Msg_ReadChar());
    }
    if (flags & CCF_BYTES) {
        out->weapon = Msg_ReadByte();
        out->deformMode = Msg_ReadByte();
    }
    if (flags & CCF_BUTTONS) out->buttons = static_cast<uint32_t>(Msg_ReadLong());
    if (flags & CCF_TEXT) {
        const int sent = Msg_ReadByte();
        const int length = sent < CC_TEXT_MAX ? sent : CC_TEXT_MAX;
        memset(out->text, 0, sizeof out->text);
        if (!Msg_ReadBytes(out->text, length)) memset(out->text, 0, sizeof out->text);
        out->text[length] = 0;
        out->textLength = static_cast<uint32_t>(strlen(out->text));
    } else {
        out->textLength = 0;
        out->text[0] = 0;
    }
}

// A command that never ran is lost when the client sends faster than the server runs:
// its buttons and its text go on with the next command that runs, or a press held for
// one client frame (a team join, a shot) or a typed line (a vote) would be gone.  A
// text waits for a command without one of its own; a second lost text while one
// waits is not kept.
static void KeepLost(svClient_t *c, const cc_t &lost) {
    c->ccLostButtons |= lost.buttons;
    if (lost.text[0] && !c->ccLostText[0]) Com_strncpyz(c->ccLostText, lost.text, sizeof c->ccLostText);
}

static void HandOnLost(svClient_t *c, cc_t *cmd) {
    cmd->buttons |= c->ccLostButtons;
    c->ccLostButtons = 0;
    if (c->ccLostText[0] && !cmd->text[0]) {
        Com_strncpyz(cmd->text, c->ccLostText, sizeof cmd->text);
        cmd->textLength = static_cast<uint32_t>(strlen(cmd->text));
        c->ccLostText[0] = 0;
    }
}

static void HandleCC(netPackage_t *package) {
    svClient_t *c = reader.client;
    const int32_t snapAck = Msg_ReadLong();
    const int32_t worldInfoAck = Msg_ReadLong();
    const uint8_t incomplete = Msg_ReadByte();
    cc_t commands[3];
    static const cc_t zero = {};
    for (int i = 0; i < 3; i++) ReadCommand(i ? &commands[i - 1] : &zero, &commands[i]);
    if (package->msg.overflowed) {
        NET_GateError(&c->pipe.remote, ER_WARNING, "SV_HandlePackageCC: Bad package from %s",
                      Com_adrstr(&c->pipe.remote));
        reader.drop = true;
        return;
    }
    // All three are checked before any is queued: a refused record leaves the queue
    // as it was, not with the commands that happened to come before the bad one.
    for (const cc_t &cmd : commands) {
        if (static_cast<int32_t>(cmd.number) < 0) {
            NET_GateError(&c->pipe.remote, ER_WARNING, "SV_HandlePackageCC: Bad package from %s",
                          Com_adrstr(&c->pipe.remote));
            reader.drop = true;
            return;
        }
    }
    for (const cc_t &cmd : commands) {
        cc_t *slot = &c->ccRing[cmd.number & (SV_CC_RING - 1)];
        if (static_cast<int32_t>(cmd.number) <= static_cast<int32_t>(slot->number)) continue;
        if (static_cast<int32_t>(slot->number) > c->ccExecuted) KeepLost(c, *slot);
        *slot = cmd;
        if (static_cast<int32_t>(cmd.number) > c->ccNewest) c->ccNewest = static_cast<int32_t>(cmd.number);
    }
    if (snapAck >= c->snapAcked && snapAck <= c->snapNext) c->snapAcked = snapAck;
    else NET_GateError(&c->pipe.remote, ER_DEVWARNING, "SV_HandlePackageCC: Bad ackSnap: %d", snapAck);
    c->worldInfoAck = worldInfoAck;
    if (c->state) c->state[offsetof(clientState_t, worldIncomplete)] = incomplete;
}

// The last accepted acknowledgement is the slot's own: one player's records never
// decide what another player's delta acknowledges.
static void HandlePageAck(bool isDelta) {
    svPageAck_t &lastAck = reader.client->lastPageAck;
    int32_t x, y, z, sequence;
    if (isDelta) {
        x = lastAck.x + 1;
        y = lastAck.y;
        z = lastAck.z;
        sequence = lastAck.sequence;
    } else {
        x = Msg_ReadByte();
        y = Msg_ReadByte();
        z = Msg_ReadByte();
        sequence = Msg_ReadLong();
        if (reader.msg->overflowed) return;  // cut short: the reader drops the package
    }
    if (x < 0 || x >= WO_GRID_PAGES || y < 0 || y >= WO_GRID_PAGES || z < 0 || z >= WO_GRID_PAGES) {
        NET_GateError(&reader.client->pipe.remote, ER_DEVWARNING, "SV_HandlePageAck: Bad xyz: %d %d %d", x, y, z);
        reader.drop = true;
        return;
    }
    const int index = (z * WO_GRID_PAGES + y) * WO_GRID_PAGES + x;
    const int32_t current = static_cast<int32_t>(wo_seqGrid[index]);
    if (sequence < 0 || sequence > current) {
        NET_GateError(&reader.client->pipe.remote, ER_DEVWARNING, "SV_HandlePageAck: (%d,%d,%d) Bad Ack: %d Seq: %d", x,
                      y, z, sequence, current);
        reader.drop = true;
        return;
    }
    reader.client->pageAck[index] = sequence;
    lastAck = {x, y, z, sequence};
}

static void HandleClientInfo() {
    svClient_t *c = reader.client;
    const int32_t version = Msg_ReadLong();
    const uint32_t length = static_cast<uint32_t>(Msg_ReadLong());
    if (length > static_cast<uint32_t>(SV_INFO_SIZE - 1)) {
        NET_GateError(&c->pipe.remote, ER_DEVWARNING, "SV_HandleClientInfo: Bad info string size %d",
                      static_cast<int32_t>(length));
        reader.drop = true;
        return;
    }
    char text[SV_INFO_SIZE];
    if (!Msg_ReadBytes(text, static_cast<int>(length))) {
        NET_GateError(&c->pipe.remote, ER_DEVWARNING, "SV_HandleClientInfo: Bad info string size %d",
                      static_cast<int32_t>(length));
        reader.drop = true;
        return;
    }
    text[length] = 0;
    c->infoVersion = version;
    memcpy(c->info, text, length + 1);
}

void SV_HandlePackage(netPackage_t *package) {
    const netadr_t *from = &package->address;
    const char *word = Msg_Argv(0);
    if (qbase.clientRunning && (!strcmp(word, "cg_server_list") || !strcmp(word, "serverinfo"))) {
        // Answers to this process's client (a server list, a polled server): its queue.
        CL_HandleCGServerCommand(&package->msg, from);
        return;
    }
    // Requests from outside a connection were charged to their sender as they were
    // read (base/gate.h): what reaches this point is within the bounds.
    if (!strcmp(word, "get_challenge")) {
        SV_GetChallenge(from);
        return;
    }
    if (!strcmp(word, "connect")) {
        SV_ClientConnect(from, atoi(Msg_Argv(1)), Msg_Argv(2), Msg_Argv(3), atoi(Msg_Argv(4)), atoi(Msg_Argv(5)),
                         atoi(Msg_Argv(6)), atoi(Msg_Argv(7)));
        return;
    }
    if (!strcmp(word, "poll")) {
        if (sv_printPoll.integer) NET_GatePrintf(from, "POLL from %s ", Com_adrstr(from));
        SV_SendServerInfo(from, atoi(Msg_Argv(1)), atoi(Msg_Argv(2)));
        return;
    }
    if (!strcmp(word, "master_poll")) {
        // The answer goes to the master, not to the sender: it is bounded there too.
        if (!NET_GateMaySendTo(&qbase.masterAddress, SV_Now())) return;
        if (sv_printPoll.integer) NET_GatePrintf(from, "MASTER_POLL from %s ", Com_adrstr(from));
        SV_SendServerInfo(&qbase.masterAddress, static_cast<int32_t>(qbase.masterChallenge), 0);
        return;
    }
    svClient_t *c = SV_GetClientByAddr(from);
    if (!c) {
        NET_GateDPrintf(from, "SV_HandlePackage: Unknown token/client %s: \"%s\"", Com_adrstr(from), word);
        return;
    }
    if (Msg_ReadLong() != CLSV_MAGIC) {
        NET_GateError(from, ER_DEVWARNING, "SV_HandlePackage: Bad CLSV_MAGIC from %s", Com_adrstr(from));
        return;
    }
    const int32_t challenge = Msg_ReadLong();
    if (challenge != c->challenge || package->msg.overflowed) {
        NET_GateError(from, ER_DEVWARNING, "SV_HandlePackage: Bad challenge num from %s (%d != %d)", Com_adrstr(from),
                      challenge, c->challenge);
        return;
    }
    // Only now, with its challenge right, does the package count as the client's:
    // a forged one from the same address must not move the pipe's sequence.
    NET_AcceptPackage(&c->pipe, package);
    if (c->pipe.remote.port != from->port) {
        // A router between them gave the client a new port: the package came in
        // sequence and proved itself, so the slot answers there from now on.
        c->pipe.remote.port = from->port;
    }
    reader = {c, &package->msg, false};
    while (!Msg_IsEOF() && !reader.drop) {
        const uint8_t type = Msg_ReadByte();
        switch (type) {
        case CLP_CC: HandleCC(package); break;
        case CLP_KEEPALIVE: break;
        case CLP_PAGEACK: HandlePageAck(false); break;
        case CLP_PAGEACK_DELTA: HandlePageAck(true); break;
        case CLP_DISCONNECT:
            Call_SG_ClientDrop(c->number, "Disconnected");
            reader.drop = true;
            break;
        case CLP_PING: {
            // The ping shown is what the server measured: the age of a stamp it sent.
            // An echo of anything else changes nothing.
            const int32_t token = Msg_ReadLong();
            if (package->msg.overflowed) break;  // cut short: dropped below, nothing measured
            const int32_t age = TakePingStamp(c, token);
            if (age < 0) break;
            c->ping = age;
            c->smoothedPing = static_cast<int32_t>((static_cast<int64_t>(c->smoothedPing) * 7 + c->ping) >> 3);
            break;
        }
        case CLP_INFO: HandleClientInfo(); break;
        default:
            NET_GateError(from, ER_WARNING, "SV_HandlePackage: Bad pack type dropping package");
            reader.drop = true;
            break;
        }
        if (package->msg.overflowed && !reader.drop) {
            // A record that runs past the package's end is as bad as a wrong type.
            NET_GateError(from, ER_WARNING, "SV_HandlePackage: Truncated record dropping package");
            reader.drop = true;
        }
    }
    if (!reader.drop) c->lastReceive = Now();
}

cc_t *SV_GetClientCommand(int32_t slot) {
    if (!SlotNumberValid(slot) || !sv_clients[slot].inUse) return nullptr;
    svClient_t *c = &sv_clients[slot];
    const int32_t in = c->ccNewest;
    int32_t out = c->ccExecuted;
    if (in - out > SV_CC_RING) {
        NET_GateError(ClientRemote(c), ER_DEVWARNING,
                      "SV_GetClientCommand: CCS Overflow, dropping CCs (in: %d out: %d)", in, out);
        // The oldest still in the ring is given up too.
        const int32_t dropped = in - (SV_CC_RING - 1);
        const cc_t &last = c->ccRing[dropped & (SV_CC_RING - 1)];
        if (static_cast<int32_t>(last.number) == dropped) KeepLost(c, last);
        c->ccExecuted = out = dropped;
    }
    if (out >= in) return nullptr;
    bool skipped = false;
    while (in - out > 2 && static_cast<int32_t>(c->ccRing[(out + 1) & (SV_CC_RING - 1)].number) < out + 1) {
        c->ccExecuted = ++out;
        skipped = true;
    }
    if (skipped)
        NET_GateError(ClientRemote(c), ER_DEVWARNING, "SV_GetClientCommand: \xA4" "03DROPED\xA4" "00 CCs (%d != %d)", in,
                      out);
    const int32_t n = out + 1;
    cc_t *cmd = &c->ccRing[n & (SV_CC_RING - 1)];
    if (static_cast<int32_t>(cmd->number) < n) return nullptr;
    c->ccExecuted = n;
    HandOnLost(c, cmd);
    return cmd;
}
