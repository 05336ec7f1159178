// Script flow: file switches, the return stack, waits and the title message.
#include <ctime>

#include "scripting/scriptarguments.h"
#include "scripting/scripthandlers.h"

namespace nj::scripting::handlers {

// Replaces the running file without touching the return stack, so a later "return:" in the new
// file still goes to whichever script ran this one by "newscript:".
void setScriptFileName(ScriptRun& run) {
    run.name = run.argument;
    if (!run.file.open(run.name)) run.endedAtOnce = true;
}

// The name and read position are stored before open() below replaces the file; saved later, they
// would describe the new script and "return:" could not resume the old one.
void newScript(ScriptRun& run) {
    // The tenth level overwrites the ninth entry: depth never passes 9.
    run.stack[run.depth] = {run.name, run.file.position()};
    if (run.depth < ScriptRun::maxDepth) ++run.depth;
    run.name = run.argument;
    if (!run.file.open(run.name)) {
        run.message("newscript: command with invalid file name");
        run.endedAtOnce = true;
    }
}

void returnFromScript(ScriptRun& run) {
    // With nothing stacked the command does nothing, and the same file stays open at its position.
    if (run.depth == 0) return;
    --run.depth;
    const auto& [name, position] = run.stack[run.depth];
    run.name = name;
    if (!run.file.open(run.name) || !run.file.seek(position)) {
        run.message("return: command with no valid stacked file name");
        run.endedAtOnce = true;
    }
}

void rewind(ScriptRun& run) {
    run.file.seek(0);
}

void waitFor(ScriptRun& run) {
    // When no number can be read, the wait is skipped.
    if (const std::optional<int> ms = run.number()) run.runner.waitForTimer(*ms);
}

// The target is the given time on today's local date. If it has already passed, the loop below is
// never entered and the script goes on at once.
void waitUntil(ScriptRun& run) {
    const std::optional<TimeOfDay> time = readTimeOfDay(run.argument);
    if (!time) {
        run.message(common::format(numberNotReadText, run.line.c_str()));
        return;
    }
    host::Host& host = run.c.host;
    const std::time_t now = host.wallClock().seconds;
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = time->hours;
    local.tm_min = time->minutes;
    local.tm_sec = time->seconds;
    // -1 lets mktime decide whether summer time applies at the target. Keeping the flag of the
    // current time could put the target an hour off on a changeover day.
    local.tm_isdst = -1;
    const std::time_t target = std::mktime(&local);
    host.pushWaitCursor();
    // The clock is read again after each short wait, so a corrected system clock is followed and
    // an abort ends the wait early.
    while (host.wallClock().seconds < target && !run.runner.abortRequested)
        run.runner.waitForTimer(1000);
    host.popWaitCursor();
}

// Kept as the title the view draws, so that a live preview redrawing the
// window does not take it away while the script waits; the end of the
// script puts the program's own title back.
void message(ScriptRun& run) {
    const std::string title =
        run.argument.empty() ? "Nightjar" : "Nightjar - script message: " + run.argument;
    run.c.titleText = title;
    run.c.host.setWindowTitle(title);
}

void playWave(ScriptRun& run) {
    run.c.host.playSound(run.argument, false);
}

void noAutoQuit(ScriptRun& run) {
    run.runner.autoQuitAfterScript = false;
}

}  // namespace nj::scripting::handlers
