// Script commands of the FTP upload and of clipboard control.
#include "scripting/scripthandlers.h"

namespace nj::scripting::handlers {

// This command and disableAutoFtp set the same switch to opposite values, so the one that runs
// last decides.
void enableAutoFtp(ScriptRun& run) {
    run.c.ops.setFtpSwitch(FtpSwitch::enabled, true);
}

void disableAutoFtp(ScriptRun& run) {
    run.c.ops.setFtpSwitch(FtpSwitch::enabled, false);
}

// The argument goes on as it stands, without parsing, so an empty one is passed on too. The other
// text setters below work the same way and differ only in the FtpText field they name.
void setFtpServer(ScriptRun& run) {
    run.c.ops.setFtpText(FtpText::server, run.argument);
}

void setFtpUserName(ScriptRun& run) {
    run.c.ops.setFtpText(FtpText::user, run.argument);
}

void setFtpPassword(ScriptRun& run) {
    run.c.ops.setFtpText(FtpText::password, run.argument);
}

void setFtpDirectory(ScriptRun& run) {
    run.c.ops.setFtpText(FtpText::directory, run.argument);
}

void setFtpFileName(ScriptRun& run) {
    run.c.ops.setFtpText(FtpText::fileName, run.argument);
}

void setFtpTitle(ScriptRun& run) {
    run.c.ops.setFtpText(FtpText::title, run.argument);
}

void enableFtpTimeTag(ScriptRun& run) {
    run.c.ops.setFtpSwitch(FtpSwitch::timeTag, true);
}

void disableFtpTimeTag(ScriptRun& run) {
    run.c.ops.setFtpSwitch(FtpSwitch::timeTag, false);
}

// BMP has no switch of its own: it is formatJpeg turned off, so choosing one format replaces the
// other.
void setFtpFormatBmp(ScriptRun& run) {
    run.c.ops.setFtpSwitch(FtpSwitch::formatJpeg, false);
}

void setFtpFormatJpg(ScriptRun& run) {
    run.c.ops.setFtpSwitch(FtpSwitch::formatJpeg, true);
}

void ftpCurrent(ScriptRun& run) {
    // Without a valid image the script gets a message and the upload is not reached.
    if (!run.c.image.meta.imageValid) {
        run.message("Attempt to export graphics file with no image present");
        return;
    }
    run.c.ops.uploadCurrentImage();
}

// Unlike the menu item, also without a capture source.
void toggleExternal(ScriptRun& run) {
    run.c.ops.toggleExternalControl();
}

}  // namespace nj::scripting::handlers
