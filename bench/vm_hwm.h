// The high-water mark of a process's resident memory, from /proc.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// In KiB; -1 if unknown.
inline long vm_hwm_kib(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *f = std::fopen(path.c_str(), "r");
    long v = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &v) == 1)
            break;
    if (f)
        std::fclose(f);
    return v;
}
