/*
 * Implements the text toolkit declared in com_string.h: character tests, bounded wrappers over the
 * C runtime, path and extension editing, colour-key handling, name checks, an argument tokenizer,
 * a token parser, configuration quoting, and whole-file and log I/O. Two groups of module state
 * are shared. Com_TokenizeString refills com_string, com_argv and com_argc, which Com_Argc,
 * Com_Argv and Com_GetParam then read, so each tokenization replaces the arguments handed out
 * before it. Com_ParseExt cycles through a ring of token buffers and resets, then sets, the three
 * com_* flags for each token, so the flags describe only the latest call. va and the Com_Put*
 * helpers likewise return static buffers that later calls overwrite.
 */
#include "common/com_string.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/com_mem.h"

// ---- character classes ----

static inline unsigned char Byte(int c) { return static_cast<unsigned char>(c); }

bool Com_IsDigit(int c) { return Byte(c) >= '0' && Byte(c) <= '9'; }
bool Com_IsNumber(int c) { return Com_IsDigit(c) || Byte(c) == '.' || Byte(c) == '-'; }
bool Com_IsAlpha(int c) { return (Byte(c) >= 'A' && Byte(c) <= 'Z') || (Byte(c) >= 'a' && Byte(c) <= 'z'); }
bool Com_IsLetter(int c) { return Com_IsAlpha(c) || Byte(c) == '_'; }
bool Com_IsLetterOrDigit(int c) { return Com_IsLetter(c) || Com_IsDigit(c); }
bool Com_IsInternationalLetterOrDigit(int c) {
    const unsigned char b = Byte(c);
    // Bytes 192-255 count as well, except 215 and 247, and c is first reduced to its low byte, so
    // -64 (a signed char holding 0xC0) passes as 192.
    return Com_IsLetterOrDigit(b) || (b >= 192 && b != 215 && b != 247);
}
// The zero test keeps strchr from matching the search string's own terminator, which would make 0
// count as an operator.
bool Com_IsOneCharOp(int c) { return Byte(c) && strchr("+-*/^", Byte(c)) != nullptr; }
bool Com_IsFuckedChar(int c) {
    // After reduction to a byte, 145 and 146 fall in neither range and pass, while the rest of
    // 127-159 is refused.
    const unsigned char b = Byte(c);
    return b < 32 || (b >= 127 && b <= 144) || (b >= 147 && b <= 159);
}

// ---- thin operations over the runtime library ----

char *Com_strcpy(char *dst, size_t size, const char *src) {
    // Sizes past INT_MAX are held at INT_MAX because Com_strncpyz takes an int, and size 0 copies
    // nothing.
    Com_strncpyz(dst, src, static_cast<int>(size > INT_MAX ? INT_MAX : size));
    return dst;
}

char *Com_strcat(char *dst, size_t size, const char *src) {
    // strnlen bounded by size copes with a dst that has no terminator within size: have then
    // equals size and nothing is appended. Example: size 8 and dst "abc" leave 5 bytes, so at most
    // 4 characters of src are added.
    const size_t have = strnlen(dst, size);
    if (have < size) Com_strcpy(dst + have, size - have, src);
    return dst;
}

size_t Com_strlen(const char *s) { return strlen(s); }
int Com_strncmp(const char *a, const char *b, size_t n) { return strncmp(a, b, n); }
const char *Com_strstr(const char *text, const char *find) { return strstr(text, find); }
int32_t Com_strtol(const char *text, char **end, int base) {
    return static_cast<int32_t>(strtol(text, end, base));
}

int Com_vsnprintf(char *dst, size_t size, const char *fmt, va_list ap) {
    // size 0 returns before vsnprintf touches dst. Otherwise the return is vsnprintf's full
    // would-be length, which exceeds size - 1 when the text was cut.
    if (size < 1) return 0;
    const int n = vsnprintf(dst, size, fmt, ap);
    if (n < 0) dst[0] = 0;  // an encoding failure leaves no half text behind
    return n;
}
int Com_vsprintf(char *dst, size_t size, const char *fmt, va_list ap) {
    return Com_vsnprintf(dst, size, fmt, ap);
}
int Com_sprintf(char *dst, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = Com_vsnprintf(dst, size, fmt, ap);
    va_end(ap);
    return n;
}

void Com_memset(void *dst, int c, size_t n) {
    if (n) memset(dst, c, n);
}
void Com_qsort(void *base, size_t count, size_t size, int (*cmp)(const void *, const void *)) {
    if (count > 1) qsort(base, count, size, cmp);
}
int Com_rand() { return rand(); }
void Com_seedrand(unsigned seed) { srand(seed); }
FILE *Com_fopen(const char *name, const char *mode) { return fopen(name, mode); }
int Com_fclose(FILE *f) { return fclose(f); }

int Com_strcmp(const char *a, const char *b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    // Bytes are compared as signed chars, so bytes of 128 and up sort before ASCII: 'a' against
    // 0xE9 gives 97 - (-23) = 120.
    return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

int Com_memcmp(const void *a, const void *b, size_t n) {
    // n = 0 returns before memcmp, which allows null pointers; any other result is folded to -1, 0
    // or 1.
    if (!n) return 0;
    const int r = memcmp(a, b, n);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void Com_memcpy(void *dst, const void *src, size_t n) {
    if (n) memcpy(dst, src, n);
}

int Com_atoi(const char *text) {
    if (!text) return 0;
    const long n = strtol(text, nullptr, 10);  // strtol itself holds at the ends of long
    // Example: where long is 64 bits, "99999999999" parses whole and is held at INT_MAX,
    // 2147483647.
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}
// strtof gives the nearest float, and infinity past the float range, where converting
// a huge double would be undefined.
float Com_atof(const char *text) { return text ? strtof(text, nullptr) : 0.0f; }

// The runtime tables are defined for unsigned chars; a negative char value is
// looked up as its byte and keeps its own value when the table leaves it alone.
static int CaseMap(int c, int (*map)(int)) {
    // Values outside -128..255 pass through untouched. -1 is looked up as 255, and -60 as 196: if
    // the table changes 196, the mapped byte comes back, otherwise -60 does.
    if (c < -128 || c > 255) return c;
    const int b = c & 0xFF;
    const int r = map(b);
    return r == b ? c : r;
}
int Com_tolower(int c) { return CaseMap(c, tolower); }
int Com_toupper(int c) { return CaseMap(c, toupper); }

int64_t Com_FileSize(FILE *f) {
    if (!f) return 0;
    // The current position is saved and restored, so a caller partway through reading keeps its
    // place; a negative ftell result at the end is reported as 0.
    const long here = ftell(f);
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, here, SEEK_SET);
    return size < 0 ? 0 : size;
}

// ---- own string operations ----

void Com_strncpyz(char *dst, const char *src, int size) {
    if (size < 1) return;
    // strnlen limits the scan to size - 1 bytes, so src needs no terminator in that range. memmove
    // tolerates dst and src overlapping. Example: size 4 and "hello" give "hel".
    const size_t n = strnlen(src, static_cast<size_t>(size) - 1);
    memmove(dst, src, n);
    dst[n] = 0;
}

int Com_strncmpUpper(const char *a, const char *b, int n) {
    for (int i = 0; i < n; i++) {
        // Bytes are uppercased as unsigned values. The loop stops at the first difference or at a
        // terminator both strings share, so n < 1 reads nothing.
        const int ca = toupper(Byte(a[i]));
        const int cb = toupper(Byte(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) break;
    }
    return 0;
}
// INT_MAX acts as no limit: the comparison runs until a difference or the shared terminator.
int Com_strcmpUpper(const char *a, const char *b) { return Com_strncmpUpper(a, b, INT_MAX); }

void Com_StringToLower(char *text) {
    for (; *text; text++) *text = static_cast<char>(tolower(Byte(*text)));
}
void Com_StringToUpper(char *text) {
    for (; *text; text++) *text = static_cast<char>(toupper(Byte(*text)));
}

int Com_strswcmp(const char *a, const char *b) {
    // Spaces in either string are skipped before every comparison, so "a b" equals "ab"; tabs and
    // other white space still count.
    for (;;) {
        while (*a == ' ') a++;
        while (*b == ' ') b++;
        if (*a != *b) return static_cast<signed char>(*a) < static_cast<signed char>(*b) ? -1 : 1;
        if (!*a) return 0;
        a++;
        b++;
    }
}

int Com_strcmpwc(const char *pattern, const char *text) {
    while (*pattern) {
        // A run of '*' moves text to the first occurrence of the next pattern character and never
        // retries later ones. Example: "a*c" against "abcbc" lands on the first 'c', leaves "bc"
        // unmatched and returns 1. A trailing '*' returns 0 at once.
        if (*pattern == '*') {
            while (*pattern == '*') pattern++;
            if (!*pattern) return 0;
            text = strchr(text, *pattern);
            if (!text) return 1;
        }
        if (*pattern != *text) return 1;
        pattern++;
        text++;
    }
    return *text ? 1 : 0;
}

const char *Com_strnstr(const char *text, const char *find, size_t n) {
    if (!n || !*text || !*find) return nullptr;
    const size_t flen = strlen(find);
    // The loop stops once find would reach past n bytes. Example: text "abcdef", find "cd", n 3
    // tries i 0 and 1 only, so the result is null although "cd" starts at 2.
    for (size_t i = 0; i + flen <= n && text[i]; i++) {
        if (!strncmp(text + i, find, flen)) return text + i;
    }
    return nullptr;
}

int Com_CountCharInString(char c, const char *text) {
    int n = 0;
    for (; *text; text++) n += *text == c;
    return n;
}

int Com_LongCmp(const int32_t *array, int count, int32_t value) {
    // count < 1 skips the loop and returns -1.
    for (int i = 0; i < count; i++) {
        if (array[i] == value) return i;
    }
    return -1;
}

int Com_FindStringAndCountLines(const char *text, const char *find, const char **pos, int *lines) {
    const size_t flen = strlen(find);
    int n = 0;
    const char *p = text;
    // strncmp is tried at every position while line feeds are counted. An empty find matches at
    // once, giving pos = text and 0 lines; a find that never occurs leaves pos on the terminator.
    for (; *p && strncmp(p, find, flen); p++) n += *p == '\n';
    *pos = p;
    *lines = n;
    return 0;
}

int Com_GetLineNumber(const char *start, const char *pos) {
    int n = 1;
    // Counting stops at pos or at an earlier terminator, so a pos past the text's end gives the
    // line count of the whole text.
    for (const char *p = start; p < pos && *p; p++) n += *p == '\n';
    return n;
}

char *va(const char *fmt, ...) {
    static char buffers[VA_BUFFERS][VA_CHARS];
    static int index;
    // The two buffers alternate, so a result survives one more va call: a = va(...), b = va(...)
    // keeps both, and a third call writes over a.
    char *buf = buffers[index];
    index = (index + 1) % VA_BUFFERS;
    va_list ap;
    va_start(ap, fmt);
    Com_vsnprintf(buf, VA_CHARS, fmt, ap);
    va_end(ap);
    return buf;
}

const char *Com_PutLong(int32_t i) {
    // Each of these helpers has one static buffer, so the next call to the same helper overwrites
    // the previous result.
    static char text[40];
    snprintf(text, sizeof text, "%d", i);
    return text;
}

const char *Com_PutFloat(float f) {
    static char text[40];
    snprintf(text, sizeof text, "%.4f", static_cast<double>(f));
    return text;
}

const char *Com_PutVec(const float *v) {
    static char text[128];
    snprintf(text, sizeof text, "%.4f %.4f %.4f", static_cast<double>(v[0]), static_cast<double>(v[1]),
             static_cast<double>(v[2]));
    return text;
}

const float *Com_GetVec(const char *text) {
    static float v[3];
    const char *p = text;
    // Com_Parse advances p one token per component with lineBreaks false, so only text's first
    // line is read. Missing tokens come back "" and convert to 0: "1 2" yields 1, 2, 0.
    for (float &x : v) x = p ? Com_atof(Com_Parse(&p, false)) : 0.0f;
    return v;
}

// ---- paths and extensions ----

char *Com_ConvertPath(char *path) {
    if (!path) return nullptr;
    for (char *p = path; *p; p++) {
        if (*p == '\\') *p = '/';
    }
    return path;
}

void Com_GetPath(char *out, int size, const char *path) {
    const char *slash = strrchr(path, '/');
    // len includes the slash, and len + 1 is the Com_strncpyz size that copies exactly len
    // characters: "maps/a.bsp" gives len 5 and out "maps/", unless size is smaller and cuts it.
    const int len = slash ? static_cast<int>(slash - path) + 1 : 0;
    Com_strncpyz(out, path, len + 1 < size ? len + 1 : size);
}

void Com_StripPath(char *out, int size, const char *path) {
    const char *slash = strrchr(path, '/');
    Com_strncpyz(out, slash ? slash + 1 : path, size);
}

bool Com_CheckExtension(const char *name) {
    const char *dot = strrchr(name, '.');
    // dot > name treats a leading dot, as in ".cfg", as no extension. The last dot anywhere
    // counts, so "dir.d/file" answers true.
    return dot && dot > name;
}

char *Com_StripExtension(char *name) {
    char *dot = strrchr(name, '.');
    if (dot && dot > name) *dot = 0;
    return name;
}

void Com_StripPathAndExtension(char *out, int size, const char *path) {
    Com_StripPath(out, size, path);
    // With size < 1, Com_StripPath writes nothing and out may hold no terminator, so stripping is
    // skipped.
    if (size > 0) Com_StripExtension(out);
}

bool Com_IsExtension(const char *name, const char *ext) {
    const size_t nlen = strlen(name);
    const size_t elen = strlen(ext);
    // Past these limits, the last elen characters of name are compared case-insensitively:
    // "MAP.BSP" with "bsp" matches.
    if (nlen > MAX_EXTENSION_PATH || elen > MAX_EXTENSION_PATH || elen > nlen) return false;
    return Com_strcmpUpper(name + nlen - elen, ext) == 0;
}

const char *Com_AddExtension(char *out, int size, const char *name, const char *ext) {
    const size_t len = strlen(name) + strlen(ext);
    // The + 2 counts the dot and the terminator: name "a" with ext "cfg" needs size 6 for "a.cfg".
    if (len > MAX_OSPATH - 2 || static_cast<int>(len) + 2 > size) return name;
    snprintf(out, static_cast<size_t>(size), "%s.%s", name, ext);
    return out;
}

bool Com_AddFileExtIfNeeded(char *name, int size, const char *ext) {
    const size_t nlen = strlen(name);
    const size_t elen = strlen(ext);
    // Unlike Com_IsExtension, the suffix test is case-sensitive. The >= check leaves room for the
    // terminator, which the elen + 1 copy brings along from ext.
    if (elen <= nlen && !strcmp(name + nlen - elen, ext)) return true;
    if (static_cast<int>(nlen + elen) >= size) return false;
    memcpy(name + nlen, ext, elen + 1);
    return true;
}

char *Com_AddFileExtAndDirIfNeeded(char *out, int size, const char *name, const char *ext,
                                   const char *dir) {
    if (size < 1) return out;
    const size_t dlen = strlen(dir);
    const size_t nlen = strlen(name);
    // plen is 0 when dir is empty or name already starts with it, so "maps/x" with dir "maps/" is
    // not prefixed twice.
    const size_t plen = (!dlen || !strncmp(name, dir, dlen)) ? 0 : dlen;
    // A cut path would name another file: hand back nothing rather than that.
    if (plen + nlen >= static_cast<size_t>(size)) {
        out[0] = 0;
        return out;
    }
    // name is moved to its final place before dir is written over the front; in the other order,
    // an out equal to name would lose name's start.
    memmove(out + plen, name, nlen + 1);  // out may be name
    memcpy(out, dir, plen);
    // A failed append clears out, so no path comes back without its extension.
    if (!Com_AddFileExtIfNeeded(out, size, ext)) out[0] = 0;
    return out;
}

// ---- colour keys ----

// A colour key takes effect only with its two bytes present.
static bool IsColorKey(const char *p) {
    // Requiring p[1] and p[2] to be non-zero keeps a key near the end from skipping over the
    // terminator.
    return Byte(*p) == COLOR_KEY && p[1] && p[2];
}

// Example: a key, '0', '2', then "hi" measures 2; a key with fewer than two bytes after it counts
// as visible bytes.
int Com_strncklen(const char *text) {
    int n = 0;
    while (*text) {
        if (IsColorKey(text)) {
            text += COLOR_KEY_LEN;
        } else {
            text++;
            n++;
        }
    }
    return n;
}

void Com_StripColorKeys(char *out, int size, const char *in) {
    if (size < 1) return;
    int o = 0;
    // o stops at size - 1, so the terminator always fits. o never passes the read position, which
    // lets out equal in.
    while (*in && o < size - 1) {
        if (IsColorKey(in)) {
            in += COLOR_KEY_LEN;
        } else {
            out[o++] = *in++;
        }
    }
    out[o] = 0;
}

// ---- names and edit lines ----

int Com_ValidateName(const char *name, int maxlen, const char *label, int flags) {
    const bool print = flags & VN_PRINT;
    if (!*name && !(flags & VN_EMPTY_OK)) {
        if (print) Com_Printf("%s must be at lest 1 char", label);
        return 0;
    }
    // The length must be below maxlen, so maxlen 16 allows at most 15 characters.
    if (static_cast<int64_t>(strlen(name)) >= maxlen) {
        if (print) Com_Printf("%s must can max be %d cars", label, maxlen - 1);
        return 0;
    }
    for (const char *p = name; *p; p++) {
        const unsigned char b = Byte(*p);
        const bool printable = b >= 32 && b <= 126;
        // Each byte must be printable ASCII (32-126) or a byte accepted by
        // Com_IsInternationalLetterOrDigit; '"' and ';' are refused although printable.
        if (b == '"' || b == ';' || !(printable || Com_IsInternationalLetterOrDigit(b))) {
            if (print) Com_Printf("Character '%c' is not allowed in %s", *p, label);
            return 0;
        }
    }
    return 1;
}

void Com_StripControlBytes(char *text) {
    // Kept bytes are packed toward the front through out, which never passes p.
    char *out = text;
    for (const char *p = text; *p; p++) {
        const unsigned char b = Byte(*p);
        // 0x80-0x9F are the 8-bit forms of the terminal's control sequences (0x9B
        // opens one as ESC [ does).
        if (b >= 32 && b != 127 && !(b >= 0x80 && b <= 0x9F)) *out++ = *p;
    }
    *out = 0;
}

// Bytes 192-255 join words alongside letters, digits and '_', including 215 and 247, which
// Com_IsInternationalLetterOrDigit refuses.
static bool IsWordByte(char c) { return Com_IsLetterOrDigit(c) || Byte(c) > 191; }

int Com_WordMove(const char *text, int pos, int direction) {
    const int len = static_cast<int>(strlen(text));
    // Forward: for "ab cd" at pos 0, the word is skipped to 2 and the space to 3, and 3 is
    // returned.
    if (direction == 0) {
        if (pos < 0) pos = 0;
        if (pos > len) pos = len;
        while (pos < len && IsWordByte(text[pos])) pos++;
        while (pos < len && !IsWordByte(text[pos])) pos++;
        return pos;
    }
    // A negative pos returns pos + 1 without scanning, so -1 gives 0.
    if (pos < 0) return pos + 1;
    // Backward from 4 in "ab cd", the scan runs back to the space at 2 and returns 3. From 3, on
    // the word's first byte, it also returns 3.
    if (pos > len) pos = len;
    while (pos >= 0 && !IsWordByte(text[pos])) pos--;
    while (pos >= 0 && IsWordByte(text[pos])) pos--;
    return pos + 1;
}

// ---- command-line tokenizer ----

int com_argc;
// Com_SplitArgs cuts the copy here in place and com_argv points into it, so every argument stays
// valid only until the next tokenization.
static char com_string[MAX_STRING_CHARS];
static char *com_argv[MAX_STRING_TOKENS];

int Com_SplitArgs(char *text, char **argv, int maxArgs) {
    int argc = 0;
    bool quoting = false;
    char *p = text;
    // Trace of `say "hi there" x`: "say" ends at a space; the quote turns quoting on and is
    // skipped; "hi there" ends at the closing quote, which turns quoting off; then "x" ends at the
    // terminator. Three arguments.
    while (argc < maxArgs && *p) {
        while (*p == ' ') p++;
        if (*p == '"') {
            p++;
            quoting = !quoting;
        }
        argv[argc++] = p;
        // A space ends the argument unless quoted; a quote ends it and toggles quoting.
        while (*p && (*p != ' ' || quoting) && *p != '"') p++;
        if (*p == '"') quoting = !quoting;
        if (*p) *p++ = 0;
    }
    return argc;
}

void Com_TokenizeString(const char *line) {
    // A null line tokenizes as empty, and a line over 9,999 characters is cut before splitting.
    Com_strncpyz(com_string, line ? line : "", sizeof com_string);
    com_argc = Com_SplitArgs(com_string, com_argv, MAX_STRING_TOKENS);
}

void Com_TokenizeString2(int argc, const char *const *argv) {
    static char joined[MAX_TOKENIZE2_CHARS];
    // The static join is cleared on each call. Arguments are not re-quoted, so one argument
    // holding "hi there" comes back as two, and a join past 16,383 bytes is cut.
    memset(joined, 0, sizeof joined);
    for (int i = 0; i < argc; i++) {
        Com_strcat(joined, sizeof joined, argv[i] ? argv[i] : "");
        Com_strcat(joined, sizeof joined, " ");
    }
    Com_TokenizeString(joined);
}

int Com_Argc() { return com_argc; }

const char *Com_Argv(int i) { return (i < 0 || i >= com_argc) ? "" : com_argv[i]; }

int Com_GetParam(const char *name) {
    // The search starts at 1, so argument 0 never matches, and 0 can mean not found.
    for (int i = 1; i < com_argc; i++) {
        if (!strcmp(com_argv[i], name)) return i;
    }
    return 0;
}

// ---- text parser ----

bool com_isNullString;
bool com_quoteOpen;
bool com_tokenCut;
// com_pingpong picks the ring slot that the next Com_ParseExt call writes.
static char com_token[COM_TOKEN_BUFFERS][MAX_TOKEN_CHARS];
static int com_pingpong;

// Skips white space and comments up to the token.  False when the token may not
// be taken: the end of the text, or a line break that lineBreaks forbids crossing
// (p is left on the line feed or the ';').
static bool SkipToToken(const char *&p, bool lineBreaks, bool semi) {
    for (;;) {
        const char c = *p;
        // '\r' is skipped like a space, so in CRLF text only the '\n' counts as a break. With
        // semi, ';' counts as a break too.
        if (c == ' ' || c == '\t' || c == '\r') {
            p++;
        } else if (c == '\n' || (semi && c == ';')) {
            if (!lineBreaks) return false;
            p++;
        } else if (c == '/' && p[1] == '/') {
            while (*p && *p != '\n') p++;
        } else if (c == '/' && p[1] == '*') {
            // A block comment with no closing mark runs to the end of the text.
            p += 2;
            while (*p && !(*p == '*' && p[1] == '/')) p++;
            if (*p) p += 2;
        } else {
            return c != 0;
        }
    }
}

const char *Com_ParseExt(const char **data, const char *breaker, bool curly, bool lineBreaks, bool semi) {
    // The slot advances before anything else, so an empty result uses a slot too: the eighth call
    // after a token reuses its buffer.
    com_pingpong = (com_pingpong + 1) % COM_TOKEN_BUFFERS;
    char *token = com_token[com_pingpong];
    token[0] = 0;
    com_isNullString = false;
    com_quoteOpen = false;
    com_tokenCut = false;
    // Null data or a null text returns "" without moving anything.
    if (!data || !*data) return token;

    const char *p = *data;
    // Only breaker's first character is used.
    const char brk = (breaker && *breaker) ? *breaker : 0;
    if (!SkipToToken(p, lineBreaks, semi)) {
        *data = p;
        return token;
    }

    int n = 0;
    const char c = *p;
    // Either quote opens a token that only the same character closes, so `'a"b'` gives a"b, and ''
    // or "" sets com_isNullString.
    if (c == '"' || c == '\'') {
        p++;
        while (*p && *p != c && n < MAX_TOKEN_CHARS - 1) token[n++] = *p++;
        // A quoted token too long for its buffer is cut inside its quotes: what stood
        // between them never comes back as tokens of their own.
        com_tokenCut = *p && *p != c;
        while (*p && *p != c) p++;
        com_quoteOpen = !*p;
        if (*p == c) p++;
        com_isNullString = n == 0;
    } else if ((curly && (c == '{' || c == '}')) || (brk && c == brk)) {
        token[n++] = *p++;
    } else if (Byte(c) < 33) {
        // A control byte: no token, and the position stays on it.
    } else {
        // Bytes of 33 and up are taken, so a word ends at any space or control byte. '{', '}', ';'
        // and the breaker end it only when their mode is on, and stay for the next call:
        // Com_ParseCurly on "a{b" gives "a", "{", "b".
        while (Byte(*p) >= 33) {
            if ((curly && (*p == '{' || *p == '}')) || (semi && *p == ';') || (brk && *p == brk)) break;
            if (n == MAX_TOKEN_CHARS - 1) {
                com_tokenCut = true;  // the rest of the word is the next call's token
                break;
            }
            token[n++] = *p++;
        }
    }
    token[n] = 0;
    *data = p;
    return token;
}

const char *Com_Parse(const char **data, bool lineBreaks) {
    return Com_ParseExt(data, nullptr, false, lineBreaks, false);
}
const char *Com_ParseCurly(const char **data, bool lineBreaks) {
    return Com_ParseExt(data, nullptr, true, lineBreaks, false);
}
const char *Com_ParseSemi(const char **data, bool lineBreaks) {
    return Com_ParseExt(data, nullptr, false, lineBreaks, true);
}
const char *Com_ParseWithBreaker(const char **data, const char *breaker, bool lineBreaks) {
    return Com_ParseExt(data, breaker, false, lineBreaks, false);
}
const char *Com_ParseSemiNullString(const char **data, bool lineBreaks) {
    const char *token = Com_ParseSemi(data, lineBreaks);
    // An empty token that was not an explicit empty quote means none was found, returned as null.
    return (*token || com_isNullString) ? token : nullptr;
}

// ---- configuration words ----

// True when text can stand between single quotes and come back whole: it holds no
// single quote, and the command buffer, which honours only double quotes when it cuts
// statements at ';', meets every ';' (and line end) inside a pair of them.
static bool FitsSingleQuotes(const char *text) {
    // Example: `say "a;b"` fits, since its ';' lies inside double quotes; `a;b` does not, and an
    // unclosed '"' fails at the end.
    bool paired = false;
    for (const char *c = text; *c; c++) {
        if (*c == '\'')
            return false;
        if (*c == '"')
            paired = !paired;
        else if ((*c == ';' || *c == '\n' || *c == '\r') && !paired)
            return false;
    }
    return !paired;
}

bool Com_ConfigWords(char *out, size_t size, const char *text, int wordChars) {
    if (!out || !size) return false;
    if (!text) text = "";
    if (wordChars < 1) wordChars = 1;
    // Single quotes are used only when text holds a double quote and fits them. Otherwise double
    // quotes wrap the pieces, and each inner '"' becomes '\''.
    const bool single = strchr(text, '"') && FitsSingleQuotes(text);
    const char quote = single ? '\'' : '"';
    const size_t length = strlen(text);
    size_t used = 0;
    // put counts every byte, even past size, so used ends as the full length needed and overflow
    // is judged once at the end.
    auto put = [&](char c) {
        if (used + 1 < size) out[used] = c;
        used++;
    };
    size_t at = 0;
    // The do-while makes an empty text give `""`. "abcdef" with wordChars 4 gives `"abcd" ""
    // "ef"`: 14 characters plus the zero, as Com_ConfigWordsSize(6, 4) = 15 allows.
    do {
        if (at)
            for (const char *c = " \"\" "; *c; c++) put(*c);
        put(quote);
        for (size_t i = at; i < length && i < at + static_cast<size_t>(wordChars); i++) {
            char c = text[i];
            if (c == '\n' || c == '\r')
                c = ';';
            else if (c == '"' && !single)
                c = '\'';
            put(c);
        }
        put(quote);
        at += static_cast<size_t>(wordChars);
    } while (at < length);
    if (used >= size) {
        // On overflow out holds an empty quoted word, or its first quote alone when size is 2.
        Com_strncpyz(out, "\"\"", static_cast<int>(size < 3 ? size : 3));
        return false;
    }
    out[used] = 0;
    return true;
}

// ---- files and log ----

int Com_ReadFile(const char *name, void **buffer) {
    if (!buffer) return -1;
    *buffer = nullptr;
    FILE *f = fopen(name, "rb");
    if (!f) return -1;
    const int64_t size = Com_FileSize(f);
    // The buffer holds the data and its terminator in one block.
    if (size >= static_cast<int64_t>(MEM_MAX_REQUEST) || size >= INT_MAX) {
        fclose(f);
        Com_Printf("Com_ReadFile: %s is too large", name);
        return -1;
    }
    // size + 1 leaves room for the terminator after the data; the caller owns the block.
    byte *data = static_cast<byte *>(Com_malloc(static_cast<uint32_t>(size) + 1));
    if (!data) {
        fclose(f);
        return -1;
    }
    // A short read without a stream error is accepted: the terminator goes after the got bytes,
    // and got is returned.
    const size_t got = fread(data, 1, static_cast<size_t>(size), f);
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        Com_free(data);
        return -1;
    }
    data[got] = 0;
    *buffer = data;
    return static_cast<int>(got);
}

int Com_WriteFile(const char *name, int size, const void *data) {
    FILE *f = fopen(name, "wb");
    if (!f) return -1;
    // size <= 0 writes nothing but still creates or empties the file and returns 0.
    const size_t put = size > 0 ? fwrite(data, 1, static_cast<size_t>(size), f) : 0;
    if (fclose(f) != 0) return -1;  // the data may not have reached the file
    return static_cast<int>(put);
}

static char log_filename[MAX_OSPATH];

void Com_InitLog(const char *name) {
    Com_strncpyz(log_filename, name ? name : "", sizeof log_filename);
    if (!log_filename[0]) return;
    // Opening in "wt" mode and closing at once empties an existing log. A failed open still leaves
    // the name set, so Com_Log keeps trying it.
    FILE *f = fopen(log_filename, "wt");
    if (f) fclose(f);
}

void Com_Log(const char *fmt, ...) {
    if (!log_filename[0]) return;
    char text[MAX_LOG_LINE];
    va_list ap;
    va_start(ap, fmt);
    Com_vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // The file is opened and closed for every text, so no handle stays open between calls. No line
    // break is added, and text past 1,023 characters is cut.
    FILE *f = fopen(log_filename, "at");
    if (!f) return;
    fputs(text, f);
    fclose(f);
}
