/*
 * Splits the configured command line into words, puts the starter's real path in place of its name
 * and hands the result to a ProcessRunner. The menu and the capture share start() and differ in
 * how they report a failure: a message box for the one, a single log line per sequence for the
 * other. collect() has to be polled for output and ended programs to be picked up.
 */
#include "remote/shellcommand.h"

#include <strings.h>

#include "remote/commandline.h"

namespace nj::remote {

namespace {

// Case is ignored, and the name is accepted with or without its .exe ending.
bool namesStarter(const std::string& word) {
    return strcasecmp(word.c_str(), starterCommandName) == 0 ||
           strcasecmp(word.c_str(), "NJstarter.exe") == 0;
}

}  // namespace

std::string shellFailureText(const std::string& commandLine) {
    const CommandLineParts parts = splitExecutable(commandLine);
    return "The executable with path:\n" + parts.executable + "\nwith arguments:\n" +
           parts.arguments + "\ndid not succeed.";
}

ShellCommand::ShellCommand(host::Host& host, ShellSettings& settings, std::string starterPath)
    : host_(host),
      settings_(settings),
      starterPath_(std::move(starterPath)),
      runner_([&host](const std::string& line) { host.statusLog("Shell: " + line); }) {}

bool ShellCommand::start(std::string& failureText, std::string& reason) {
    const std::string& line = settings_.shellCommand;
    std::optional<std::vector<std::string>> words = splitWords(line);
    // This text stands when splitWords() gives no words; otherwise the runner overwrites it on
    // failure. An empty list is passed on too, and the runner refuses it.
    std::string error = "unbalanced quotes";
    if (words && !words->empty() && namesStarter(words->front()) && !starterPath_.empty())
        words->front() = starterPath_;
    if (words && runner_.start(*words, error)) return true;
    failureText = shellFailureText(line);
    reason = error;
    return false;
}

void ShellCommand::runFromMenu() {
    std::string failure, reason;
    if (!start(failure, reason)) {
        host_.statusLog("Shell command cannot start: " + reason);
        host_.message(failure);
    }
    host_.statusLog("Shell tested");
}

void ShellCommand::runAfterFrame() {
    std::string failure, reason;
    // start() comes first in the condition, so the command is tried after each frame even when its
    // failure has already been reported.
    if (!start(failure, reason) && !failureReported_) {
        // A message box per frame would stop an unattended capture.
        failureReported_ = true;
        // The failure text has line breaks for the message box; spaces keep it to one line in the
        // log.
        for (char& c : failure) {
            if (c == '\n') c = ' ';
        }
        host_.statusLog(failure + " (" + reason + ")");
    }
    host_.statusLog("Shell tested");
}

bool ShellCommand::collect() {
    runner_.collect();
    return runner_.pending();
}

}  // namespace nj::remote
