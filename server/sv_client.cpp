// Client slots, their pings, server commands and texts, and the kick.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "base/cmd.h"
#include "base/module.h"
#include "common/common.h"
#include "server/server.h"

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
    if (!SV_SlotNumberValid(slot)) {
        Com_Error(ER_FATAL, "SV_AddClient: Bad client num %d", slot);
        return;
    }
    svClient_t *c = &sv_clients[slot];
    ClearSlot(c);
    if (!address) c->noPeer = 1;
    else NET_SetupPipe(&c->pipe, NS_SERVER, address);
    SV_CarrySequence(c, address);
    c->inUse = 1;
    c->number = slot;
    c->snapAcked = -1;
    c->snapInterval = SV_SNAP_INTERVAL;
    c->lastReceive = SV_NowStamp();
    c->challenge = challenge;
    for (int i = 0; i < WO_GRID_CELLS; i++) c->pageAck[i] = -1;
    // A delta acknowledgement before any accepted one names a page outside the grid.
    c->lastPageAck = {WO_GRID_PAGES - 1, 0, 0, 0};
    svs.lastHeartbeat = 0;
}

void SV_DeleteClient(int32_t slot) {
    if (!SV_SlotNumberValid(slot) || !sv_clients[slot].inUse) return;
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
    if (!SV_SlotNumberValid(slot)) return 0;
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
int32_t SV_TakePingStamp(svClient_t *client, int32_t token) {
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
    if (!SV_SlotNumberValid(slot) || !sv_clients[slot].inUse) return "";
    return sv_clients[slot].info;
}

// Sends text and its zero on the slot's pipe; the caller checked the slot.
static void SendCommandText(svClient_t *client, const char *text) {
    SendSidePackage(client, [text] { Msg_WriteBytes(text, static_cast<int>(strlen(text)) + 1); });
}

void SV_SendServerCommand(int32_t slot, const char *text) {
    if (!SV_SlotNumberValid(slot) || !sv_clients[slot].inUse || !text || !text[0]) return;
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
    if (!SV_SlotNumberValid(slot) || !sv_clients[slot].inUse) {
        // Only a slot number kicks: a name, or a number nobody has, is said so.
        Com_Printf("kick: no player has the client number \"%s\" (sg_clientList lists them)", arg);
        return;
    }
    Call_SG_ClientDrop(slot, "kicked");
}
