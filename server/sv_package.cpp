// The reading of client packages and the hand-out of their commands.
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "base/gate.h"
#include "base/module.h"
#include "client/client.h"
#include "common/common.h"
#include "server/server.h"

// Where the slot's client sends from, for lines about what it sent; null for a bot.
static const netadr_t *ClientRemote(const svClient_t *c) { return c->noPeer ? nullptr : &c->pipe.remote; }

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
        SV_ClientConnect(from, Com_atoi(Msg_Argv(1)), Msg_Argv(2), Msg_Argv(3), Com_atoi(Msg_Argv(4)),
                         Com_atoi(Msg_Argv(5)), Com_atoi(Msg_Argv(6)), Com_atoi(Msg_Argv(7)));
        return;
    }
    if (!strcmp(word, "poll")) {
        if (sv_printPoll.integer) NET_GatePrintf(from, "POLL from %s ", Com_adrstr(from));
        SV_SendServerInfo(from, Com_atoi(Msg_Argv(1)), Com_atoi(Msg_Argv(2)));
        return;
    }
    if (!strcmp(word, "master_poll")) {
        // With no master there is nobody to answer, and nothing to charge.
        if (qbase.masterAddress.type != NA_IP) return;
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
    if (package->msg.overflowed || (challenge != c->challenge && !SV_TakeNewerChallenge(c, from, challenge))) {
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
            const int32_t age = SV_TakePingStamp(c, token);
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
    if (!reader.drop) c->lastReceive = SV_NowStamp();
}

cc_t *SV_GetClientCommand(int32_t slot) {
    if (!SV_SlotNumberValid(slot) || !sv_clients[slot].inUse) return nullptr;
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
