/*
 * Reads a script line by line, hands each line to the matching table command and keeps the window
 * alive meanwhile. runScript owns the main loop; commands that must wait call waitForTimer,
 * waitForRedraw or runCapture, which sit in a nested modal loop. The hooks onTimer, viewDrawn and
 * captureFinished end that loop with a completion code, and the wait flags tell them whether a
 * script is waiting for them. A stop request is a flag that the main loop tests between lines.
 */
#include "scripting/scriptrunner.h"

#include <algorithm>

#include "capture/capturecommands.h"
#include "common/textformat.h"
#include "scripting/scriptarguments.h"
#include "scripting/scriptcommandtable.h"

namespace nj::scripting {

// The comparison is case-sensitive and starts at the first column: "rewind:\n" against "rewind:"
// gives "\n", while " rewind:" gives nullopt. A line shorter than the name fails too, as substr
// clips. The result points into the caller's text and must be copied before that text changes.
std::optional<std::string_view> matchCommand(std::string_view line, std::string_view name) {
    if (line.substr(0, name.size()) != name) return std::nullopt;
    return line.substr(name.size());
}

std::optional<int> ScriptRun::number() {
    const std::optional<int> value = readNumber(argument);
    if (!value) message(common::format(numberNotReadText, line.c_str()));
    return value;
}

std::optional<double> ScriptRun::real() {
    const std::optional<double> value = readReal(argument);
    if (!value) message(common::format(numberNotReadText, line.c_str()));
    return value;
}

// ------------------------------------------------------------------ run ---

void ScriptRunner::runScript(const std::string& path) {
    // A stop request left over from before would otherwise end this script ahead of its first
    // line.
    abortRequested = false;
    ScriptRun run{*this, c_};
    run.name = path;
    if (!run.file.open(path)) {
        lastScriptNotOpened = true;
        c_.host.message("No such file " + path);
        return;
    }
    lastScriptNotOpened = false;
    ++runs_;
    // Scripts can nest, since a wait lets menu commands through. The outer run is put back at the
    // end so that location() names the right file again.
    ScriptRun* const outer = current_;
    current_ = &run;
    c_.titleText = scriptRunningTitle;
    waitForRedraw();

    while (!abortRequested && !run.endedAtOnce) {
        // A turn of the window's events between lines: a script that never
        // waits (a loop of "rewind:") still sees the stop keys, the close
        // request and the termination signals.
        c_.host.pumpMessagesUntil(c_.host.processClockMs());
        // The events just handled may have included a stop key, so the flag is tested again before
        // a line is consumed.
        if (abortRequested) break;
        std::optional<std::string> line = run.file.readLine();
        if (!line) break;
        run.line = std::move(*line);
        if (carryOut(run)) continue;
        // Commands were tried first, so only an unmatched line gets here. Lines keep their line
        // end, which is why a blank one is "\n"; the empty string is tested before line[0] is
        // looked at.
        if (run.line.empty() || run.line[0] == ';' || run.line == "\n") continue;
        c_.host.message(common::format(notRecognisedText, run.line.c_str()));
    }
    if (!run.endedAtOnce) endScript(run);
    current_ = outer;
    --runs_;
}

std::string ScriptRunner::location() const {
    if (!current_) return {};
    return current_->name + ":" + std::to_string(current_->file.lineNumber());
}

// A question adds nothing to the count but still gets the location. With no script running, or
// during an end message, the result is empty.
std::string ScriptRunner::messageShown(const host::MessageBoxRequest& request) {
    if (!current_ || showingEndMessage_) return {};
    if (request.buttons == host::MessageButtons::Ok) ++problemsReported;
    return location();
}

bool ScriptRunner::carryOut(ScriptRun& run) {
    for (const ScriptCommand& command : scriptCommands()) {
        const std::optional<std::string_view> rest = matchCommand(run.line, command.name);
        if (!rest) continue;
        // The first table entry that matches wins. The argument is an own copy, so it stays valid
        // if the handler changes run.line.
        run.argument = withoutLineEnd(std::string(*rest));
        command.run(run);
        return true;
    }
    return false;
}

// Closes the port only if this script opened it. abortRequested picks the wording, so it is
// cleared after the message; showingEndMessage_ is set before it, so that messageShown does not
// count the box as a problem.
void ScriptRunner::endScript(ScriptRun& run) {
    ScriptMount* mount = c_.ops.mount();
    if (run.portOpenedByScript && mount) {
        mount->closePort();
        showingEndMessage_ = true;
        c_.host.message(abortRequested ? "Script aborted.\nThe com port has been closed."
                                       : "Script ended.\nThe com port has been closed.");
        abortRequested = false;
    } else if (abortRequested) {
        showingEndMessage_ = true;
        c_.host.message("Script aborted.");
        abortRequested = false;
    }
    showingEndMessage_ = false;
    run.file.close();
    c_.titleText = normalTitle;
    c_.host.requestRedraw(host::redrawFull);
}

// ------------------------------------------------------------- commands ---

void ScriptRunner::runScriptCommand() {
    host::FileDialogRequest request;
    request.title = "Script file to run";
    request.defaultExtension = "txt";
    request.initialName = "*.txt";
    request.filter = "*.txt|*.txt||";
    request.fileMustExist = true;
    const auto paths = c_.host.openFileDialog(request);
    if (!paths || paths->empty()) return;
    runScript(paths->front());
    c_.host.message("Script ended.");
    c_.host.statusLog("Script " + paths->front());
}

void ScriptRunner::defaultScriptCommand() {
    // Set before the run so that the script can still clear it.
    autoQuitAfterScript = true;
    c_.host.statusLog("Auto script " + defaultScriptName);
    runScript(defaultScriptName);
    if (autoQuitAfterScript) c_.host.requestQuit();
}

void ScriptRunner::scheduleDefaultScript(const std::string& name) {
    defaultScriptPending = true;
    defaultScriptName = name;
    c_.host.startTimer(host::oneShotTimer, startDelayMs);
}

// ---------------------------------------------------------------- hooks ---

bool ScriptRunner::onTimer(int id) {
    if (id != host::oneShotTimer) return false;
    // Waits and the delayed start share one timer, so a wait under way has first claim on the
    // tick.
    if (scriptTimerWait) {
        c_.host.stopTimer(host::oneShotTimer);
        c_.host.endModalLoop(host::waitTimeUp);
        return true;
    }
    if (defaultScriptPending) {
        c_.host.stopTimer(host::oneShotTimer);
        // Cleared before the script runs, because its waits handle further ticks that come back
        // through onTimer.
        defaultScriptPending = false;
        defaultScriptCommand();
        return true;
    }
    return false;
}

void ScriptRunner::requestAbort(bool endTimedWait) {
    abortRequested = true;
    // With endTimedWait false only the flag is set, and a timed wait runs to its end before the
    // script stops.
    if (endTimedWait && scriptTimerWait) c_.host.endModalLoop(host::waitTimeUp);
}

void ScriptRunner::viewDrawn() {
    if (!endWaitOnRedraw) return;
    // Cleared at once, so that a second drawing does not end a loop that belongs to something
    // else.
    endWaitOnRedraw = false;
    c_.host.endModalLoop(host::waitRedrawn);
}

void ScriptRunner::captureFinished() {
    if (!scriptWaitingForCapture) return;
    scriptWaitingForCapture = false;
    c_.host.endModalLoop(host::waitRedrawn);
}

// ---------------------------------------------------------------- waits ---

void ScriptRunner::waitForTimer(int ms) {
    c_.host.pushWaitCursor();
    scriptTimerWait = true;
    // A timer the platform refuses would leave nothing to end the wait.
    if (c_.host.startTimer(host::oneShotTimer, std::max(ms, 0))) {
        // Any other completion code just starts the loop again; a negative time counts as 0.
        while (!abortRequested && c_.host.runModalLoop() != host::waitTimeUp) {
        }
    }
    c_.host.stopTimer(host::oneShotTimer);
    scriptTimerWait = false;
    c_.host.popWaitCursor();
}

// A window that is hidden is never drawn: the timer ends the wait then.
void ScriptRunner::waitForRedraw() {
    endWaitOnRedraw = true;
    // onTimer ends a wait only while this flag is set, so without it the time limit would have no
    // effect.
    scriptTimerWait = true;
    c_.host.requestRedraw(host::redrawFull);
    c_.host.startTimer(host::oneShotTimer, redrawWaitLimitMs);
    for (;;) {
        const int code = c_.host.runModalLoop();
        if (code == host::waitRedrawn || code == host::waitTimeUp || abortRequested) break;
    }
    c_.host.stopTimer(host::oneShotTimer);
    scriptTimerWait = false;
    endWaitOnRedraw = false;
}

bool ScriptRunner::runCapture() {
    c_.commands.run(capture::captureStartKey);
    // A start the sequence refused (a missing directory, no memory) has
    // nothing to wait for; its message has been shown.
    if (!c_.sequence.running()) return false;
    scriptWaitingForCapture = true;
    // captureFinished clears the flag as well as ending the loop, so the wait is over even if the
    // loop returns a different code.
    while (scriptWaitingForCapture && c_.host.runModalLoop() != host::waitRedrawn) {
    }
    scriptWaitingForCapture = false;
    return true;
}

}  // namespace nj::scripting
