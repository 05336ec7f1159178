// Stands for a command run after each frame: appends its arguments, one
// line per run, to the file named by its first argument.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string line;
    for (int i = 2; i < argc; ++i) line += (i > 2 ? " " : "") + std::string(argv[i]);
    line += '\n';
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    // One write per run, so that runs at the same time never mix their lines.
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    // Something on stdout for the log.
    return written && write(STDOUT_FILENO, "recorded\n", 9) == 9 ? 0 : 1;
}
