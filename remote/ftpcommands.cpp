/*
 * Edits the FTP settings through a dialog and switches uploads on or off. The setup fills the
 * dialog from the settings and copies the fields back on confirmation, so cancelling changes
 * nothing, not even the enabled switch. Both commands report to the status log.
 */
#include "remote/ftpcommands.h"

#include <algorithm>

#include "common/textformat.h"

namespace nj::remote {

void ftpSetupCommand(host::Host& host, FtpSettings& settings) {
    FtpSetupDialog dialog;
    dialog.ftpFormat = settings.ftpFormat;
    dialog.ftpServer = settings.ftpServer;
    dialog.ftpUser = settings.ftpUser;
    dialog.ftpPassword = settings.ftpPassword;
    dialog.ftpDirectory = settings.ftpDirectory;
    dialog.ftpFileName = settings.ftpFileName;
    dialog.ftpTitle = settings.ftpTitle;
    dialog.ftpTimeTag = settings.ftpTimeTag;
    dialog.ftpRequireTls = settings.ftpRequireTls;
    if (!host.runDialog(dialog)) return;
    // The range keeps -1, no format chosen; a 5 would be stored as 1.
    settings.ftpFormat = std::clamp(dialog.ftpFormat, -1, 1);
    settings.ftpServer = dialog.ftpServer;
    settings.ftpUser = dialog.ftpUser;
    settings.ftpPassword = dialog.ftpPassword;
    settings.ftpDirectory = dialog.ftpDirectory;
    settings.ftpFileName = dialog.ftpFileName;
    settings.ftpTitle = dialog.ftpTitle;
    settings.ftpTimeTag = dialog.ftpTimeTag;
    settings.ftpRequireTls = dialog.ftpRequireTls;
    // Confirming turns uploads on even when they were disabled before.
    settings.ftpEnabled = true;
    // The fixed mask goes out in place of the password, so neither its text nor its length reaches
    // the log.
    host.statusLog(common::format(
        "FTP setup: Fmt[%d] Pwd[%s] Srv[%s] Usr[%s] Dir[%s] Fil[%s] "
        "Dat[%c] Img[%s]",
        settings.ftpFormat, passwordMask, settings.ftpServer.c_str(), settings.ftpUser.c_str(),
        settings.ftpDirectory.c_str(), settings.ftpFileName.c_str(),
        settings.ftpTimeTag ? 'x' : ' ', settings.ftpTitle.c_str()));
}

void setFtpEnabledCommand(host::StatusLogSink& log, FtpSettings& settings, bool enabled) {
    settings.ftpEnabled = enabled;
    log.statusLog(enabled ? "FTP enabled" : "FTP disabled");
}

}  // namespace nj::remote
