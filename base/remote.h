// The remote console and the master-server client: two small out-of-band text
// protocols of the engine base.
//
// An operator sends console lines to a server as "rcon <md5 of the password>
// "<line>"", the line as the operator wrote it, quotes and all, and the server runs it
// as a line typed on its own console.  The server's printed lines come back as
// rcon_echo texts: "rcon_echo "<line>\n<line>..."", as many whole lines as one datagram
// holds.  The lines a command prints go to the operator who sent it; other lines go to
// whoever sent the last line, for a while.  Both ends pace what they send so that the
// other end's bounds and socket queue take it all.  Every engine process asks the
// master server for a challenge, tied to the process by its instance number, and learns
// whether a newer release exists.
// The rcon target, the echo, the master address and the challenge live in qbase.
#pragma once

#include <cstdint>

#include "base/net.h"

constexpr int RCON_MAX_LINE = 1023;          // characters of one line sent; a longer one is refused
// An operator's lines go out RCON_SEND_BURST at once, then one per RCON_SEND_MSEC, in
// order: half of what a server's bound on its address takes, whatever else it sends.
constexpr int RCON_SEND_BURST = 8;
constexpr int32_t RCON_SEND_MSEC = 250;
// Lines waiting to go, in each of two lanes: the lines of scripts, and every other line
// (typed, another operator's, the game's), which goes out first, so that a long script
// never holds back a line typed meanwhile.  Past that a line of rcon or rconIp waits its
// turn (Cmd_RunAgain), holding back only its own script or sender, and a line sent
// otherwise is refused, naming it.
constexpr int RCON_SEND_QUEUE = 128;
// A server's echo datagrams go out RCON_ECHO_BURST at once, then RCON_ECHO_PER_SECOND: a
// datagram of lines costs an operator's default socket queue (212,992 bytes) about 2.3 KB,
// so it holds the burst and more than a second of the pace.  RCON_ECHO_QUEUE datagrams
// wait at most (banList of 10,000 bans is 263); lines past that are left out, and a line
// tells their operator how many.
constexpr int RCON_ECHO_BURST = 32;
constexpr int32_t RCON_ECHO_PER_SECOND = 40;
constexpr int RCON_ECHO_QUEUE = 512;
constexpr int RCON_ECHO_ROOM = NET_MAX_OOB_TEXT - 12;  // characters of lines, and breaks, one datagram carries
constexpr int RCON_ECHO_LOST = 8;            // operators whose left-out lines are counted at once
// The shutdown sends what waits in the echo queue at the same pace for at most this long
// (a full queue would take twelve seconds); what is still waiting then is left out, and
// each operator and this console are told how many lines.
constexpr int32_t RCON_ECHO_END_MSEC = 3000;
constexpr int MASTER_LATEST_RELEASE = 7;     // the master reporting more means a newer release exists
constexpr const char *MASTER_DEFAULT_HOST = "master.hollowmere.invalid";  // deployments set their own
constexpr uint8_t MASTER_LAN_NET[3] = {192, 168, 1};  // "-local_master N" is 192.168.1.N
// Refused rcon packages per address (a wrong password, or rcon disabled or without a
// password): a few at once (a mistyped password), then one per RCON_WRONG_WAIT_MSEC.
// An address past that is not heard, the right password from it neither, so guessing
// runs at one try a second from each address; a right password from an address still
// being heard works at once, whatever other addresses send.
constexpr int32_t RCON_WRONG_WAIT_MSEC = 1000;
constexpr int32_t RCON_WRONG_BURST = 3;
// The addresses remembered: RCON_GUARD_SETS sets of RCON_GUARD_WAYS, an address's set
// chosen by a keyed hash, so nobody can pick addresses that crowd the operator's set.
// A newcomer to a set takes over what is left of the fullest bucket there, so guessing
// from more addresses than are remembered gains nothing: past one refusal a second for
// each bucket, a set hears no address it does not remember.
constexpr int RCON_GUARD_SETS = 1024;
constexpr int RCON_GUARD_WAYS = 8;
// Addresses that sent the right password lately, the last first, each with a bucket of
// its own that no other address takes over: a flood of wrong passwords from more
// addresses than the sets remember keeps out no operator whose line got in once.
constexpr int RCON_PROVEN = 16;
// Refused rcon packages from all addresses together are printed a burst of
// RCON_ALL_BURST, then one per RCON_ALL_WAIT_MSEC; the rest are counted with the lines
// the gate drops.  This bound is charged only by refusals, so a flood of wrong
// passwords from any number of addresses never keeps the right one out.
constexpr int32_t RCON_ALL_WAIT_MSEC = 100;  // ten refusals a second in all
constexpr int32_t RCON_ALL_BURST = 10;

struct cmdVar_t;
// The master server's address: "host" or "host:port" (port 15666 when none is given).
extern cmdVar_t base_masterServer;

// Declares base_masterServer and the commands rcon and rconIp.
void Base_RemoteImp();

// Once per engine frame, whether or not a server runs: msec of game time passed.
// Sends the echo's datagrams and the operator's lines their pace allows, counts the
// waits of wrong passwords down and ends the echo when its time is up.
void Base_RemoteFrame(uint32_t msec);
// Takes the texts of both protocols.  The package must have been read from its
// start and split into words (Msg_ReadBegin, Msg_ReadTokenize).  1 when it was one
// of them (handled, or recognised and dropped), 0 when it is someone else's.
uint8_t Base_HandlePackage(netPackage_t *package);
// Sends one console line to a server, after the lines still waiting in its lane (a line
// of a script waits behind the other lines too): echoes are then taken from there, and
// from the other servers of the last BASE_RCON_TARGETS this engine sent lines to, within
// what the lines sent them opened.  A line longer than RCON_MAX_LINE, or one that finds
// RCON_SEND_QUEUE lines waiting in its lane, is refused with a line saying so.
void Base_RCon(const netadr_t *address, const char *line);
// Resolves the master server and asks it for a challenge; does nothing when a
// challenge is known, unless force is set.
void Base_UpdateMaster(uint8_t force);
// The print path's hook: keeps text for the operator whose line prints it (Cmd_Sender),
// else, while the echo is on, for the echo address; the lines kept go out together, as
// many as one datagram holds, each after a line break.  It never reports a failed send
// and never calls itself, so it is safe inside the print and error path.
void Base_RConEcho(const char *text);
// Sends every line kept for the echo at the frames' pace, sleeping as long as that takes
// up to RCON_ECHO_END_MSEC; the lines left then are told of at each end.
void Base_RConEchoFlush();
// The shutdown's part: the echo sent whole, and a line for operator lines not yet sent.
void Base_RemoteShutdown();
