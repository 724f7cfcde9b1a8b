// The texts sent outside a connection that ask for an answer, and the answers: each
// written here once.  Their senders print them with these formats, and the engine's
// gate reads from the same formats which words of an answer echo the numbers its
// request carried, so a changed format changes both ends at once.
#pragma once

// Requests.
constexpr char COM_OOB_POLL[] = "poll %d %d";  // two numbers the answer echoes
constexpr char COM_OOB_GETSERVERS[] = "getservers %d %d %d";  // master challenge, session, 0
constexpr char COM_OOB_GET_MASTER_CHALLENGE[] = "get_master_challenge %d";  // the instance number
constexpr char COM_OOB_MASTER_VERSION_CHECK[] = "master_version_check %d";  // the instance number
constexpr char COM_OOB_GET_CHALLENGE[] = "get_challenge";
// Game protocol, password digest, player name, reserved, challenge, pack checksum,
// engine version.
constexpr char COM_OOB_CONNECT[] = "connect %d %s \"%s\" %d %d %d %d";
constexpr int COM_OOB_CONNECT_CHALLENGE = 4;  // the conversion of COM_OOB_CONNECT the challenge fills
// A remote console line: the password's MD5 text, the line as the operator wrote it.
constexpr char COM_OOB_RCON[] = "rcon %s \"%s\"";

// Answers.  The server's information: the poll's two numbers, password flag, name, map,
// rules, players, slots, game, protocol, password, system, port, version.
constexpr char COM_OOB_SERVERINFO[] = "serverinfo %d %d %s \"%s\" \"%s\" %s %d %d \"%s\" %d %d %d %d \"%s\"";
constexpr char COM_OOB_SERVER_LIST[] = "cg_server_list %d";  // the session, then the addresses
constexpr char COM_OOB_MASTER_CHALLENGE[] = "master_challenge %d %u";  // the instance, the challenge
constexpr char COM_OOB_MASTER_VERSION[] = "master_version %d %d";      // the instance, the newest release
constexpr char COM_OOB_CHALLENGE[] = "challenge %d";
constexpr char COM_OOB_DISCONNECT[] = "disconnect %d \"%s\"";  // the challenge the connect carried, why
// The lines a server printed for an rcon line, one after each line break but the first.
constexpr char COM_OOB_RCON_ECHO[] = "rcon_echo \"%s\"";

// The word (0 is the first) that the conversion-th conversion of format fills once the
// text is split into words (spaces outside quotes part them, a quoted run is one); -1
// when format has fewer conversions.
constexpr int Com_FormatWord(const char *format, int conversion) {
    int word = -1;
    bool inWord = false, quoted = false;
    for (const char *c = format; *c; c++) {
        if (*c == ' ' && !quoted) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            inWord = true;
            word++;
        }
        if (*c == '"') {
            quoted = !quoted;
        } else if (*c == '%') {
            if (c[1] == '%') c++;
            else if (conversion-- == 0) return word;
        }
    }
    return -1;
}

// True when format's first word is word.
constexpr bool Com_FormatBegins(const char *format, const char *word) {
    while (*word && *format == *word) format++, word++;
    return !*word && (!*format || *format == ' ');
}
