// Bounds on the lines printed because of what a remote sent.
#include <cstdarg>

#include "base/gate.h"
#include "common/com_print.h"
#include "common/com_string.h"

void NET_GatePrintf(const netadr_t *, const char *fmt, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    Com_vsprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    Com_Printf("%s", line);
}
