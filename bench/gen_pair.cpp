// gen_pair [--dense] N DIR [SEED]: writes a deterministic pair of N-line
// files into DIR and prints the two paths, one a line. --dense makes every
// other line a change instead of small hunks over about 1% of the lines.
#include "pair_gen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    ql_pair_kind_t kind = QL_PAIR_SPARSE;
    if (argc > 1 && std::strcmp(argv[1], "--dense") == 0) {
        kind = QL_PAIR_DENSE;
        argv++;
        argc--;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "Usage: gen_pair [--dense] N DIR [SEED]\n");
        return 2;
    }
    char *end = nullptr;
    long long n = std::strtoll(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || n < 0) {
        std::fprintf(stderr, "gen_pair: N must be a count of lines\n");
        return 2;
    }
    unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
    ql_pair_t p = ql_pair_gen_write(argv[2], n, seed, kind);
    std::printf("%s\n%s\n", p.left_path.c_str(), p.right_path.c_str());
    return 0;
}
