// A stand-in for an outside program that keeps the signal lines of its own status
// (SigBlk, SigIgn, ...) as it started, in <its path>.sig, whole once it is there.
// Compiled rather than a script: a shell sets signals of its own before it runs a line.

#include <cstdio>
#include <cstring>
#include <string>

int main(int, char **argv)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 1;
    std::string lines;
    char line[512];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "Sig", 3) == 0)
            lines += line;
    }
    std::fclose(status);

    const std::string report = std::string(argv[0]) + ".sig";
    const std::string part = report + ".part";
    std::FILE *out = std::fopen(part.c_str(), "w");
    if (!out)
        return 1;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
    if (std::fclose(out) != 0 || !written || std::rename(part.c_str(), report.c_str()) != 0)
        return 1;
    return 0;
}
