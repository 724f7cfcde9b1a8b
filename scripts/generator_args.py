"""The command line of the data generators (make_*.py): they take no arguments.

-h or --help prints the generator's own description and ends before it writes
anything; any other argument is refused with status 2, so that a mistyped option
cannot start a run that rewrites the checkout's data.
"""
import os
import sys


def no_arguments(description):
    name = os.path.basename(sys.argv[0])
    usage = (f"usage: scripts/{name} [-h | --help]\n\n{description.strip()}\n\n"
             "It takes no arguments and reads no environment variables; -h or --help "
             "prints this and does nothing else.\n")
    args = sys.argv[1:]
    if args in (["-h"], ["--help"]):
        sys.stdout.write(usage)
        sys.exit(0)
    if args:
        sys.stderr.write(usage)
        sys.exit(2)
