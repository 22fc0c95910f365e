// A stand-in for an outside program that keeps the signal lines of its own status
// (SigBlk, SigIgn, ...) as it started, in <its path>.sig, whole once it is there.
// Compiled rather than a script: a shell sets signals of its own before it runs a line.

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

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

    // Started by a name found in PATH, argv[0] may be that name alone; the report lies
    // beside the program file all the same.
    std::string self = argv[0] ? argv[0] : "";
    if (self.find('/') == std::string::npos) {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
        if (n <= 0 || std::size_t(n) >= sizeof exe)
            return 1;
        self.assign(exe, std::size_t(n));
    }
    const std::string report = self + ".sig";
    const std::string part = report + ".part";
    std::FILE *out = std::fopen(part.c_str(), "w");
    if (!out)
        return 1;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
    if (std::fclose(out) != 0 || !written || std::rename(part.c_str(), report.c_str()) != 0)
        return 1;
    return 0;
}
