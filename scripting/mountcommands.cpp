// Script commands of the mount: its serial port and the three goto forms.
#include "scripting/mountcoordinates.h"
#include "scripting/scripthandlers.h"

namespace nj::scripting::handlers {

namespace {

// Without mount control in the program every mount line says so and does nothing.
ScriptMount* mountOrReport(ScriptRun& run) {
    ScriptMount* mount = run.c.ops.mount();
    if (!mount) run.message("Mount control is not available: " + withoutLineEnd(run.line));
    return mount;
}

// Shared path of the goto forms: parse turns the argument into commands, and altAz tells the mount
// which kind of target they hold. The port is checked before parsing, so a malformed line on a
// closed port reports only the port. The return for a missing mount comes before the wait cursor
// is pushed; each later path reaches the pop.
void gotoCommand(ScriptRun& run, std::optional<GotoCommands> (*parse)(std::string_view),
                 const char* usage, bool altAz) {
    ScriptMount* mount = mountOrReport(run);
    if (!mount) return;
    run.c.host.pushWaitCursor();
    if (!mount->portOpen()) {
        run.message("Attempted GOTO without opening comm port");
    } else if (const std::optional<GotoCommands> commands = parse(run.argument)) {
        mount->gotoExchange(*commands, altAz);
    } else {
        run.message(usage);
        run.message(run.argument);
    }
    run.c.host.popWaitCursor();
}

}  // namespace

void openCommPort(ScriptRun& run) {
    // Without a readable number the mount is not even looked up, so its absence is not reported as
    // well.
    const std::optional<int> number = run.number();
    ScriptMount* mount = number ? mountOrReport(run) : nullptr;
    // The flag is raised only by a successful open; a failed one leaves it unchanged.
    if (mount && mount->openPort(*number)) run.portOpenedByScript = true;
}

void closeCommPort(ScriptRun& run) {
    ScriptMount* mount = mountOrReport(run);
    if (!mount) return;
    mount->closePort();
    run.portOpenedByScript = false;
}

void gotoEquatorial(ScriptRun& run) {
    gotoCommand(run, equatorialGoto, "Incorrect goto format.  It should be ->goto:12 34.5 N54 32",
                false);
}

void gotoAltAz(ScriptRun& run) {
    gotoCommand(run, altAzGoto,
                "Incorrect gotoaltaz format.  It should be ->gotoaltaz:+12 34 355 32", true);
}

void gotoEquatorialHp(ScriptRun& run) {
    gotoCommand(run, equatorialHpGoto,
                "Incorrect gotohpp format.  If should be ->gotohpp:12 34 56 N65 43 21", false);
}

void autoguide(ScriptRun& run) {
    const std::optional<int> on = run.number();
    // Zero passes false to the mount, and every other number passes true.
    ScriptMount* mount = on ? mountOrReport(run) : nullptr;
    if (mount) mount->setAutoguide(*on != 0);
}

void guideStar(ScriptRun& run) {
    if (ScriptMount* mount = mountOrReport(run)) mount->takeNextGuideStarFromImage();
}

}  // namespace nj::scripting::handlers
