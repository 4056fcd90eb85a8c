// The process's resident memory split as the kernel counts it
// (/proc/self/status): anonymous (heap, the records and their compact
// copies, pages of the stream changed in memory) and file-backed (the mapped
// catalogue stream, shared with the page cache). Benchmarks print both:
// file-backed pages are given back under memory pressure, anonymous ones are
// what a catalogue really costs.
#pragma once

#include <cstdio>
#include <cstring>

struct ProcessMemory {
    long anonKb = 0;
    long fileKb = 0;
    long shmemKb = 0;

    static ProcessMemory now()
    {
        ProcessMemory m;
        if (FILE *f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                long v = 0;
                if (std::sscanf(line, "RssAnon: %ld", &v) == 1)
                    m.anonKb = v;
                else if (std::sscanf(line, "RssFile: %ld", &v) == 1)
                    m.fileKb = v;
                else if (std::sscanf(line, "RssShmem: %ld", &v) == 1)
                    m.shmemKb = v;
            }
            std::fclose(f);
        }
        return m;
    }

    // "<prefix>_anon_kb", "<prefix>_file_kb" and the anonymous bytes per record.
    void print(const char *prefix, size_t records) const
    {
        std::printf("%s_anon_kb\t%ld\n%s_file_kb\t%ld\n%s_anon_bytes_per_record\t%.1f\n", prefix, anonKb, prefix,
                    fileKb + shmemKb, prefix, records ? anonKb * 1024.0 / double(records) : 0.0);
    }
};
