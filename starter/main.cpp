// njstarter: puts the "/nj" or "/winctc" part of its command line on the
// clipboard for a running Nightjar (or a telescope program) to pick up.
//
// On a display, a small background process keeps offering the text until
// another program takes the clipboard, as X11 clipboard tools do, so the
// text outlives this command. Without a display the text goes to the
// user-only clipboard file that Nightjar reads then.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "remote/clipboardfile.h"
#include "starter/selectionowner.h"
#include "starter/startertext.h"

namespace {

// The background process tells the command within this time whether it
// holds the clipboard.
constexpr int ownershipReplyMs = 10000;
// How often the background process asks the X server whether it still
// owns the clipboard.
constexpr int ownerCheckMs = 200;

bool hasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform &&
        (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void detachFromCaller() {
    setsid();
    // Whoever started us (Nightjar reads our output to its log) sees the end
    // of our output now.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

// The background process: serves the text until it is taken, cleared or
// replaced by another program, then ends.
int serveClipboard(int argc, char** argv, const std::string& text, int replyFd) {
    detachFromCaller();
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromLocal8Bit(text.c_str()));
    const char reply = clipboard->ownsClipboard() ? '1' : '0';
    (void)!write(replyFd, &reply, 1);
    close(replyFd);
    if (reply != '1') return 1;
    QObject::connect(clipboard, &QClipboard::changed, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QCoreApplication::quit();
    });
    // Qt says nothing when another program clears the clipboard: the X
    // server is asked instead.
    nj::starter::SelectionOwner owner;
    QTimer ownerCheck;
    if (owner.noteOwner()) {
        QObject::connect(&ownerCheck, &QTimer::timeout, [&owner] {
            if (!owner.stillOwner()) QCoreApplication::quit();
        });
        ownerCheck.start(ownerCheckMs);
    }
    return app.exec();
}

bool startClipboardServer(int argc, char** argv, const std::string& text) {
    int replyPipe[2];
    if (pipe2(replyPipe, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(replyPipe[0]);
        std::_Exit(serveClipboard(argc, argv, text, replyPipe[1]));
    }
    close(replyPipe[1]);
    pollfd wait{replyPipe[0], POLLIN, 0};
    char reply = '0';
    const bool answered =
        poll(&wait, 1, ownershipReplyMs) == 1 && read(replyPipe[0], &reply, 1) == 1;
    close(replyPipe[0]);
    return answered && reply == '1';
}

}  // namespace

int main(int argc, char** argv) {
    const std::string line = nj::starter::joinCommandLine(argc, argv);
    const std::size_t searchFrom = argc > 0 ? std::strlen(argv[0]) : 0;
    const std::optional<std::string> text = nj::starter::transferText(line, searchFrom);
    if (!text) {
        std::fprintf(stderr, "%s\n", nj::starter::missingSwitchesText);
        return 2;
    }
    // Whoever wrote the command line learns what did not reach the clipboard.
    if (const std::string lost = nj::starter::leftOutText(line, searchFrom); !lost.empty())
        std::fprintf(stderr, "%s\n", nj::starter::cutNotice(lost).c_str());
    const bool placed = hasDisplay() ? startClipboardServer(argc, argv, *text)
                                     : nj::remote::writeClipboardFile(*text);
    if (!placed) {
        std::fprintf(stderr, "%s\n", nj::starter::clipboardFailedText);
        return 1;
    }
    return 0;
}
