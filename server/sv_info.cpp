// What the server says about itself (the "serverinfo" reply to polls, to the master
// server and to its own clients) and the heartbeats.
#include <cstring>

#include "base/base.h"
#include "base/gate.h"
#include "base/module.h"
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
