// The connection handshake: challenges, and the connect that takes a slot.
#include <cstring>

#include "base/base.h"
#include "base/gate.h"
#include "base/module.h"
#include "common/com_hash.h"
#include "common/com_oob.h"
#include "common/common.h"
#include "server/server.h"

// The key of the challenges, drawn at the first use after the server's state was
// cleared: nobody outside can make a challenge for an address whose answers they do
// not see.
static void KeyChallenges() {
    if (svs.challengeKeyed) return;
    for (uint32_t &word : svs.challengeKey) word = Base_UnpredictableRandom();
    svs.challengeKeyed = 1;
}

// The window challenges are made in now, read off the game time: a challenge stays good
// for at least a whole window after the one it was made in and never for more than two,
// whatever arrived meanwhile.  The game time is the clock a journal's replay runs on
// again, so a replay makes and checks the challenges the recording did.  It is read as
// one that never restarts, so its restart neither brings an old window back nor cuts a
// fresh challenge short.
static uint32_t ChallengeWindow() {
    KeyChallenges();
    return static_cast<uint32_t>(Base_LongGameTime() / SV_CHALLENGE_WINDOW_MSEC);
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

int32_t SV_Challenge(const netadr_t *address) { return ChallengeIn(ChallengeWindow(), address); }

// The address and port of a slot are answered with the challenge the slot holds: a
// retry that crossed a window's end, or the same game started again, then connects with
// the challenge its slot's packages are checked against, never with a newer one that
// only a lost connect would have brought to the slot.
void SV_GetChallenge(const netadr_t *address) {
    const svClient_t *const own = SlotOfAddress(address);
    NET_SendOutOfBandPrintf(NS_SERVER, address, COM_OOB_CHALLENGE, own ? own->challenge : SV_Challenge(address));
}

void SV_SendDisconnect(const netadr_t *address, int32_t challenge, const char *reason) {
    NET_SendOutOfBandPrintf(NS_SERVER, address, COM_OOB_DISCONNECT, challenge, reason);
}

bool SV_KnownChallenge(const netadr_t *address, int32_t challenge) {
    if (!svs.challengeKeyed) return false;
    if (const svClient_t *const own = SlotOfAddress(address); own && own->challenge == challenge) return true;
    const uint32_t window = ChallengeWindow();
    return challenge == ChallengeIn(window, address) || challenge == ChallengeIn(window - 1, address);
}

bool SV_TakeNewerChallenge(svClient_t *client, const netadr_t *from, int32_t challenge) {
    if (client->noPeer || client->pipe.incomingSequence >= 0 || !Com_adrcmp(&client->pipe.remote, from)) return false;
    if (challenge == client->challenge || !SV_KnownChallenge(from, challenge)) return false;
    client->challenge = challenge;
    return true;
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

// A private slot is free for a client that sent the private password.
static bool PrivateSlotFor(int used, const char *digestText) {
    return used < SV_MAX_CLIENTS && svs.privatePassword[0] && DigestMatches(svs.privatePassword, digestText);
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

void SV_CarrySequence(svClient_t *client, const netadr_t *address) {
    if (address && carried.set && Com_adrcmp(address, &carried.address)) client->pipe.outgoingSequence = carried.outgoing;
}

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
    if (!SV_KnownChallenge(address, challenge)) {
        NET_GatePrintf(address, "%s (%s) tries to connect with unknown challenge num", name, from);
        return;
    }
    // From here on the sender proved its address: its refusals are printed within bounds
    // that senders of wrong challenges do not spend.
    const char *reason = nullptr;
    const int32_t protocol = static_cast<int32_t>(GAME_PROTOCOL);
    // The client's own slot counts for no limit: it is in already.
    svClient_t *const own = SlotOfAddress(address);
    const int used = SV_GetNumClients() - (own ? 1 : 0);
    const int perIp = sv_maxPlayersPerIp.integer;
    if (gameVersion != protocol) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect with bad game version (%d != %d)", name, from, gameVersion,
                       protocol);
        reason = "Bad game version";
    } else if (engineVersion != SV_ENGINE_VERSION) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect with bad engine version (%d != %d)", name, from,
                       engineVersion, SV_ENGINE_VERSION);
        reason = "Bad engine version";
    } else if (sv_lanServer.integer && !Com_IsLAN(address)) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect but we are LAN server", name, from);
        reason = "This is a LAN only server";
    } else if (SV_IsBanned(address)) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect but is IP banned", name, from);
        reason = "You are banned from this server";
    } else if (svs.passwordLocked && address->type != NA_LOCAL && !PrivateSlotFor(used, passwordDigest)) {
        // No password can be right: only the private password lets anyone in.
        NET_GateProvedPrintf(address, "%s (%s) tries to connect, but the server is locked (its sv_password was refused)",
                             name, from);
        reason = "Server locked: its password was refused";
    } else if (svs.password[0] && address->type != NA_LOCAL && !DigestMatches(svs.password, passwordDigest)) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect with bad password", name, from);
        reason = "Bad password";
    } else if (sv_pure.integer && static_cast<uint32_t>(packChecksum) != qbase.packChecksum) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect with bad pack CRC", name, from);
        reason = "Server and client game.pack don't match";
    } else if (perIp > 0 && !LoopBack(address) && PlayersFrom(address, own) >= perIp) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect, but %d players from that address are in", name, from, perIp);
        reason = "Too many players from your address";
    } else if (used >= sv_maxPlayers.integer && !PrivateSlotFor(used, passwordDigest)) {
        NET_GateProvedPrintf(address, "%s (%s) tries to connect, but server is full", name, from);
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
