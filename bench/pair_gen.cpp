/*
 * Builds two related texts from a seeded random stream and stores them as files for the
 * benchmarks. The text builder draws lines one after another from a single generator, so adding,
 * dropping or moving a draw changes the lines that follow. Sparse pairs mix shared lines with
 * small hunks; dense pairs use numbered lines and no random draws. The writer builds both texts in
 * memory first, then compares them with the files on disk and rewrites just those that differ.
 */
#include "pair_gen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Rng {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0, as it is the divisor.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

const char *const kTypes[] = {"int", "size_t", "double", "auto", "bool", "char *", "uint32_t", "std::string"};
const char *const kNames[] = {"count", "value", "offset", "buffer", "index", "total", "width", "result",
                              "length", "cursor", "limit", "state"};
const char *const kCalls[] = {"compute", "lookup", "measure", "parse_line", "scale", "next_token",
                              "clamp", "hash_of"};

// One line of made-up code, without its newline.
std::string make_line(Rng &r, int64_t lineno)
{
    std::string s;
    uint32_t depth = r.below(4);
    bool tabs = r.below(10) == 0;
    for (uint32_t i = 0; i < depth; i++)
        s += tabs ? "\t" : "    ";
    // The literal bounds here must match the lengths of the three tables. All three draws happen
    // before the switch, even for lines that use none of them.
    const char *type = kTypes[r.below(8)];
    const char *name = kNames[r.below(12)];
    const char *call = kCalls[r.below(8)];
    char buf[160];
    switch (r.below(10)) {
    case 0:
        return s + "}";
    case 1:
        std::snprintf(buf, sizeof buf, "if (%s_%u > %u) {", name, r.below(100), r.below(1000));
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "// %s the %s before line %lld", call, name, static_cast<long long>(lineno));
        break;
    // A blank line drops the indentation chosen above.
    case 3:
        return "";
    case 4:
        std::snprintf(buf, sizeof buf, "return %s(%s_%u);", call, name, r.below(100));
        break;
    // Values 5 to 9 land here, so about half of the lines are declarations.
    default:
        std::snprintf(buf, sizeof buf, "%s %s_%u = %s(%s, %u);%s", type, name, r.below(100), call,
                      kNames[r.below(12)], r.below(4096), tabs ? "\t// tabbed" : "");
        break;
    }
    return s + buf;
}

} // namespace

void ql_pair_gen_texts(int64_t n_lines, uint64_t seed, std::string *left, std::string *right,
                       ql_pair_kind_t kind)
{
    left->clear();
    right->clear();
    left->reserve(static_cast<size_t>(n_lines) * 32);
    right->reserve(static_cast<size_t>(n_lines) * 32);
    Rng r{seed * 0x2545F4914F6CDD1Dull + 1};
    if (kind == QL_PAIR_DENSE) {
        // Short numbered lines, no two the same, some indented with a tab;
        // lines 1, 3, 5, ... edited, so the diff program sees one change each.
        for (int64_t i = 0; i < n_lines; i++) {
            std::string l = (i % 10 == 0 ? "\tline " : "line ") + std::to_string(i);
            *left += l;
            *left += '\n';
            *right += l;
            *right += i % 2 == 1 ? " changed\n" : "\n";
        }
        return;
    }
    // A hunk of 1 to 3 lines about every 200 lines: about 1% of the lines.
    int64_t next_hunk = 50 + r.below(200);
    // Each step that writes to the left text also advances i, so the left file gets exactly
    // n_lines lines, even when a hunk is cut short at the end.
    for (int64_t i = 0; i < n_lines;) {
        if (i != next_hunk) {
            std::string l = make_line(r, i);
            *left += l;
            *left += '\n';
            *right += l;
            *right += '\n';
            i++;
            continue;
        }
        uint32_t size = 1 + r.below(3);
        switch (r.below(3)) {
        case 0: // changed lines
            for (uint32_t k = 0; k < size && i < n_lines; k++, i++) {
                std::string l = make_line(r, i);
                *left += l + "\n";
                *right += l + " /* edited */\n";
            }
            break;
        case 1: // removed lines
            for (uint32_t k = 0; k < size && i < n_lines; k++, i++)
                *left += make_line(r, i) + "\n";
            break;
        // i stays put: these lines exist on the right alone, and line i itself follows as a shared
        // line.
        default: // added lines
            for (uint32_t k = 0; k < size; k++)
                *right += "\t" + make_line(r, i) + " // added\n";
            break;
        }
        // At least 100 past i, so the equality test above cannot miss it. Hunks average 2 lines
        // and gaps about 200, hence the 1%.
        next_hunk = i + 100 + r.below(200);
    }
}

ql_pair_t ql_pair_gen_write(const std::string &dir, int64_t n_lines, uint64_t seed, ql_pair_kind_t kind)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // 1000 lines with seed 1 give left-1000.txt; a dense pair with seed 7 gives
    // left-dense-1000-s7.txt.
    std::string tag = std::string(kind == QL_PAIR_DENSE ? "dense-" : "") + std::to_string(n_lines)
                    + (seed == 1 ? "" : "-s" + std::to_string(seed));
    ql_pair_t pair{dir + "/left-" + tag + ".txt", dir + "/right-" + tag + ".txt"};
    std::string left, right;
    ql_pair_gen_texts(n_lines, seed, &left, &right, kind);
    auto same = [](const std::string &path, const std::string &text) {
        std::error_code e;
        // The size test spares reading a file that cannot match; a missing file sets e and counts
        // as different.
        if (std::filesystem::file_size(path, e) != text.size() || e)
            return false;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str() == text;
    };
    for (const auto &[path, text] : {std::pair{pair.left_path, &left}, std::pair{pair.right_path, &right}}) {
        if (same(path, *text))
            continue;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << *text;
        if (!out) {
            std::fprintf(stderr, "gen_pair: cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    return pair;
}
