#pragma once
// The script interpreter: runs a script file line by line on the window
// thread. Every wait is a nested loop of the host ended by a completion code,
// so the window, a running capture and the stop keys keep working.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "scripting/scriptcontext.h"
#include "scripting/scriptfile.h"

namespace nj::scripting {

class ScriptRunner;

// One run of a script: the file being read, the return stack of
// "newscript:" and the line being carried out.
struct ScriptRun {
    static constexpr int stackSize = 10;
    static constexpr int maxDepth = 9;

    ScriptRun(ScriptRunner& owner, ScriptContext& context) : runner(owner), c(context) {}

    ScriptRunner& runner;
    ScriptContext& c;
    ScriptFile file;
    std::string name;
    std::array<std::pair<std::string, long>, stackSize> stack{};
    int depth = 0;
    bool portOpenedByScript = false;
    // A failed file switch ends the script at once, without the end steps.
    bool endedAtOnce = false;
    std::string line;      // as read, with its line end
    std::string argument;  // after the command's colon, without the line end

    // The argument as a number; a number that cannot be read is reported.
    std::optional<int> number();
    std::optional<double> real();
    void message(const std::string& text) { c.host.message(text); }
};

// Every message box shown while a script runs, other than the script's own
// end messages, counts as a problem the script reported: a line that was not
// recognised, or a command that failed. Questions do not count.
class ScriptRunner : public host::MessageListener {
  public:
    explicit ScriptRunner(ScriptContext context) : c_(context) {}

    // Runs the script; returns at its end, on abort or after a failed file switch.
    void runScript(const std::string& path);

    // "Run script": asks for the file, runs it, says it ended.
    void runScriptCommand();
    // "Default script": runs defaultScriptName and closes the program
    // afterwards unless the script said "noautoquit:".
    void defaultScriptCommand();
    // The "/s" start-up switch: the default script runs five seconds later.
    void scheduleDefaultScript(const std::string& name);
    // What the lines call on the program (and tests on the mount).
    ScriptOperations& operations() { return c_.ops; }

    // From the view. Timer 3 ends a timed wait or starts the scheduled
    // script (true when the tick was the script's).
    bool onTimer(int id);
    // The stop keys: the script stops before its next line; a timed wait ends now.
    void requestAbort(bool endTimedWait = true);
    // The view was drawn.
    void viewDrawn();
    // The capture sequence ended, normally or by abort.
    void captureFinished();

    // Waits; each returns early when the script is aborted.
    void waitForTimer(int ms);
    void waitForRedraw();
    // Starts the capture sequence and waits for its end; false when it did not start.
    bool runCapture();

    bool running() const { return runs_ > 0; }
    // "path:line" of the line being carried out; empty when no script runs.
    std::string location() const;
    // Counts the message as a reported problem; where it came from.
    std::string messageShown(const host::MessageBoxRequest& request) override;
    // Problems reported by every script run so far.
    int problemsReported = 0;

    bool abortRequested = false;
    bool scriptWaitingForCapture = false;
    bool endWaitOnRedraw = false;
    bool scriptTimerWait = false;
    bool autoQuitAfterScript = false;
    bool defaultScriptPending = false;
    std::string defaultScriptName;
    // The last script asked for could not be opened.
    bool lastScriptNotOpened = false;

  private:
    void endScript(ScriptRun& run);
    // Carries out one line; false when it matched no command.
    bool carryOut(ScriptRun& run);

    ScriptContext c_;
    int runs_ = 0;
    // The innermost run (a script started from the menu while another waits).
    ScriptRun* current_ = nullptr;
    bool showingEndMessage_ = false;
};

// The first-column match of a command name (with its colon); the text after it.
std::optional<std::string_view> matchCommand(std::string_view line, std::string_view name);

inline constexpr const char* notRecognisedText = "Script item not recognised: %s";
inline constexpr const char* numberNotReadText = "Script number not understood: %s";
// Longest time the interpreter waits for a drawing that may never come (a
// hidden window is not drawn).
inline constexpr int redrawWaitLimitMs = 1000;
inline constexpr int startDelayMs = 5000;

}  // namespace nj::scripting
