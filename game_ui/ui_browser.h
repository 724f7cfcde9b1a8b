// The server browser: three lists of game servers (the master's public list, the
// local network, the player's favourites), the polls that ask each server for its
// state, the answers that fill the records, and the CONNECT screen that shows one
// list filtered and sorted and connects to the marked server.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/com_msg.h"
#include "game_ui/ui_main.h"

constexpr int32_t UI_MAX_SERVERS = 1024;         // records per list
constexpr int32_t UI_MAX_SERVER_ROWS = UI_MAX_SERVERS - 1;  // the last index entry always ends the rows
constexpr int32_t UI_SERVER_TEXT = 18;           // name, map, game, version with the zero byte
constexpr int32_t UI_SERVER_RULES = 3;           // rules tag with the zero byte
constexpr int32_t UI_SERVER_ROW_TEXT = 96;       // one row of the list with its line break and zero byte
// Poll identifier bases: a poll carries base + record index and the server echoes it.
// The bases lie further apart than a list is long, so every row's answer names its list.
constexpr int32_t UI_POLL_FAVORITES = 1000;
constexpr int32_t UI_POLL_PUBLIC = 3000;
constexpr int32_t UI_POLL_LAN = 5000;
constexpr int32_t UI_POLL_END = 7000;            // identifiers from here on are no poll of ours
static_assert(UI_POLL_PUBLIC - UI_POLL_FAVORITES >= UI_MAX_SERVERS && UI_POLL_LAN - UI_POLL_PUBLIC >= UI_MAX_SERVERS &&
              UI_POLL_END - UI_POLL_LAN >= UI_MAX_SERVERS);
constexpr uint16_t UI_LAN_FIRST_PORT = 14666;    // the broadcast goes to this port and the next nine
constexpr int32_t UI_LAN_PORTS = 10;
// Polls go out from the interface's frames, and no more than UI_POLLS_IN_FLIGHT await
// their answers at once; a poll unanswered for UI_POLL_WAIT_MSEC makes room for the
// next, and its late answer still fills its row.  Dead servers cost a place for the
// wait each, so the window decides how soon a live server behind a thousand dead ones
// is reached: 56 every half second passes a thousand in 9 s.  Each server answers
// twice, and the window's 112 answers (about 1,280 bytes each as the system counts a
// small datagram) fit the client's default socket queue of 212,992 bytes beside one
// copy of the master's whole list (23 datagrams of about 2,300), and one pass of the
// engine's intake (256 datagrams, the room of its queue for texts from outside) beside
// both copies; the 112 polls a second stay far below the 8,192 requests the engine's
// gate remembers for 10 s each.
constexpr int32_t UI_POLLS_IN_FLIGHT = 56;
constexpr int32_t UI_POLL_WAIT_MSEC = 500;
// A poll outwaited is sent again, up to UI_POLL_TRIES polls in all, once the list's
// first polls are out: an answer lost on a busy network or machine costs a row no more
// than a wait, and a dead server costs a few places, not a player's wait for the rest.
constexpr int32_t UI_POLL_TRIES = 3;
constexpr int32_t UI_CONNECT_TEXT = 256;         // the connect command with a password, zero byte included

constexpr uint32_t UI_SERVER_PASSWORD = 1;  // uiServer_t.flags: the server wants a password

// Where a record's poll stands.
enum uiPollState_t : uint8_t {
    UI_POLL_NONE = 0,  // none wanted: answered, outwaited, or never asked for
    UI_POLL_WANTED,    // goes out in a frame with room for it
    UI_POLL_AWAITED,   // went out at pollTime, unanswered yet
};

enum uiServerOs_t : uint32_t {
    UI_OS_WINDOWS = 1,
    UI_OS_FREEBSD = 2,
    UI_OS_LINUX = 3,
};

// One listed server.  Texts never hold a byte below 32: every answer is cleaned
// when it is stored, so one server cannot add rows to the list.
struct uiServer_t {
    char name[UI_SERVER_TEXT];  // empty: no answer since the last refresh
    netadr_t address;
    int32_t players;
    int32_t maxPlayers;
    uint32_t flags;             // UI_SERVER_PASSWORD
    uint32_t os;                // uiServerOs_t
    char rules[UI_SERVER_RULES];  // "DM", "CR", "CC" or "F"
    char map[UI_SERVER_TEXT];
    char game[UI_SERVER_TEXT];
    char version[UI_SERVER_TEXT];
    int32_t ping;               // ms, of the last answer
    uint32_t pollTime;          // game time of the last poll sent
    uint8_t pollState;          // uiPollState_t
    uint8_t pollTries;          // polls sent since the poll was last wanted
};

// The lists: records packed from 0, the count in use, and per row of the list atom
// the record shown there (the first -1 ends the rows).
extern uiServer_t ui_publicList[UI_MAX_SERVERS], ui_lanList[UI_MAX_SERVERS], ui_favoriteList[UI_MAX_SERVERS];
extern int32_t ui_numPublicList, ui_numLanList, ui_numFavoriteList;
extern int32_t ui_publicIndex[UI_MAX_SERVERS], ui_lanIndex[UI_MAX_SERVERS], ui_favoriteIndex[UI_MAX_SERVERS];

// Handlers of "addPublic", "addLan", "addFavorite" (one address each) and
// "getLanServers" (empties the LAN list and broadcasts a poll).
void UI_AddPublic_f();
void UI_AddLan_f();
void UI_AddFavorite_f();
void UI_GetLanServers_f();
// UI_ServerInfo (an answer) and UI_DumpServers (the configuration lines) are entry
// points, declared in ui_main.h.
// Adds the server written in text to the list, or finds it there; unless the list is
// the LAN list, a poll of it is wanted (one not sent yet, or awaited, is not doubled).
// The record's index, or -1 (full list, empty text, no address).
int32_t UI_AddIp(int32_t list, const char *text);
// Sends the polls wanted, then the repeats of outwaited ones, the shown list's first,
// then the others in list order, each list's in record order, while fewer than
// UI_POLLS_IN_FLIGHT await their answers.
// Run every interface frame that shows a menu while the client is not connecting.
void UI_SendPolls();
// Removes one record; the ones behind it move up, and those awaiting an answer are
// polled again at their new places.  Nothing for an index out of range.
void UI_RemoveIp(int32_t list, int32_t index);
// Empties the list.
void UI_ClearServers(int32_t list);
// Sends "connect <server> "<password>"" for the server that asked for a password.
// False, with a message, when the password holds a quote or a control byte or the
// command would not fit.
bool UI_ConnectWithPassword(const char *password);
// The order of the rows: answered servers first, among them the smaller ping first.
// A strict weak ordering: equal pings, and two unanswered servers, compare equal.
int UI_ServerSort(const uiServer_t *a, const uiServer_t *b);
// "Windows", "FreeBSD", "Linux", or empty for any other number.
const char *UI_OsName(uint32_t os);
// The screen: built once with the menus, drawn every frame the menu shows it.
void UI_Connect_Init();
void UI_Connect_Draw();
