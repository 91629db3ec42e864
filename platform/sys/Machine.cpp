/*
 * Joins the processor model from the first "model name" line of /proc/cpuinfo, the online
 * processor count and physical memory in MiB with " / ".
 */
#include "platform/sys/Machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

std::string Sys_MachineSignature() {
    std::string model;
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "model name", 10) != 0) continue;
            const char* colon = std::strchr(line, ':');
            if (!colon) continue;
            // An unreadable file or a missing line leaves the model empty.
            model = colon + 1;
            while (!model.empty() && (model.front() == ' ' || model.front() == '\t')) model.erase(0, 1);
            while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
            break;
        }
        std::fclose(f);
    }
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // Zero when either count is unknown; 4078592 pages of 4096 bytes give 15932 MiB.
    const long long mib = pages > 0 && pageSize > 0 ? (long long)pages * pageSize / (1024 * 1024) : 0;
    char tail[64];
    std::snprintf(tail, sizeof tail, " / %ld / %lld", processors > 0 ? processors : 0, mib);
    return model + tail;
}
