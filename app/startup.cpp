// Placeholder until start-up exists.
#include "startup.h"

#include <cstdio>
#include <cstdlib>

void usage()
{
    std::exit(1);
}

int get_cmd_files(const char **l, const char **r, const char **ll, const char **rl)
{
    *l = *r = *ll = *rl = nullptr;
    return 0;
}

const char *get_snapshot_path()
{
    return nullptr;
}

// Runs the given loop on the calling thread with the arguments unchanged; this returns when the
// loop does, with its result.
int ql_startup_main(int argc, char **argv, int (*event_loop)(int, char **))
{
    return event_loop(argc, argv);
}
