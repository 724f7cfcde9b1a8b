// Process entry of the engine: hands the arguments to the engine base, which never
// returns.
#include <cstdio>

#include "base/base.h"
#include "base/sys.h"

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    printf("***************** HM-%s main() *****************\n", SYS_NAME);
    Base_MainArgs(argc, argv);
}
