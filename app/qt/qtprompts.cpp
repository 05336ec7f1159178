// Message boxes, file dialogs and the settings dialogs of the Qt host.
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

#include "app/qt/filefilter.h"
#include "app/qt/formdialog.h"
#include "app/qt/qthost.h"

namespace nj::qt {

namespace {

QMessageBox::Icon qtIcon(host::MessageIcon icon) {
    switch (icon) {
        case host::MessageIcon::None:
            return QMessageBox::NoIcon;
        case host::MessageIcon::Information:
            return QMessageBox::Information;
        case host::MessageIcon::Warning:
            return QMessageBox::Warning;
        case host::MessageIcon::Error:
            return QMessageBox::Critical;
        case host::MessageIcon::Question:
            return QMessageBox::Question;
    }
    // Reached only by a value outside the cases above; the box then opens without an icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(host::MessageButtons buttons) {
    switch (buttons) {
        case host::MessageButtons::Ok:
            return QMessageBox::Ok;
        case host::MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case host::MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case host::MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // A value outside the cases still gets one button, so the box can be answered. messageBox
    // turns the button pressed back into a host::MessageResult, so a new button set needs a case
    // there as well.
    return QMessageBox::Ok;
}

// A dialog set up from the request; names with wildcards are patterns, not names.
void prepare(QFileDialog& dialog, const host::FileDialogRequest& request) {
    // Set ahead of the other properties, as Qt asks for with this option.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(toQt(request.title));
    // An empty start directory means the working directory of the process.
    dialog.setDirectory(request.startDirectory.empty() ? QDir::currentPath()
                                                       : toQt(request.startDirectory));
    const std::vector<std::string> filters = qtNameFilters(request.filter);
    QStringList names;
    for (const std::string& filter : filters) names << toQt(filter);
    // The catch-all goes last, behind the filters of the request, so it is the first choice only
    // when the request yields none.
    names << QStringLiteral("All files (*)");
    dialog.setNameFilters(names);
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(toQt(request.defaultExtension));
    // With "*.fit" the search returns 0 and no name is filled in; with "m31.fit" it returns npos
    // and the name is preselected.
    if (!request.initialName.empty() &&
        request.initialName.find_first_of("*?") == std::string::npos)
        dialog.selectFile(toQt(request.initialName));
}

// Line ends at the end dropped, those inside shown as blanks.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Each character is replaced by itself, so "a\r\nb\n" first loses its last line end and then
    // becomes "a", two blanks and "b".
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// The function object is built on the first call and shared by the whole process. Returning a
// reference lets the setter and runDialog work on the same one.
std::function<void(const std::string&)>& unknownDialogReport() {
    static std::function<void(const std::string&)> report;
    return report;
}

}  // namespace

// Setting an empty function brings back the qCritical output in runDialog.
void QtHost::setUnknownDialogReport(std::function<void(const std::string& text)> report) {
    unknownDialogReport() = std::move(report);
}

host::MessageResult QtHost::messageBox(const host::MessageBoxRequest& request) {
    // The listener hears of the message in both modes and before a box opens. Its answer serves
    // only as the prefix of the unattended output.
    const std::string origin = messageListener_ ? messageListener_->messageShown(request) : "";
    if (unattended_) {
        // Nobody can press a button: the default one answers, and the text
        // goes where the person who started the run will read it, one line
        // each, with the script line it came from.
        const std::string where = origin.empty() ? std::string() : origin + ": ";
        std::fprintf(stderr, "nightjar: %s%s\n", where.c_str(), oneLine(request.text).c_str());
        std::fflush(stderr);
        // The log gets the text with its line ends, unlike the line on stderr.
        statusLog("Message: " + where + request.text);
        // The affirmative button answers: Ok for OkCancel, Yes for YesNoCancel. A script run this
        // way goes on as if the user had agreed.
        switch (request.buttons) {
            case host::MessageButtons::Ok:
            case host::MessageButtons::OkCancel:
                return host::MessageResult::Ok;
            case host::MessageButtons::YesNo:
            case host::MessageButtons::YesNoCancel:
                return host::MessageResult::Yes;
        }
    }
    QMessageBox box(qtIcon(request.icon), toQt(request.caption), toQt(request.text),
                    qtButtons(request.buttons), parent());
    switch (box.exec()) {
        case QMessageBox::Ok:
            return host::MessageResult::Ok;
        case QMessageBox::Yes:
            return host::MessageResult::Yes;
        case QMessageBox::No:
            return host::MessageResult::No;
        default:
            // Cancel lands here. YesNo has no Cancel button, so its caller gets No and not an
            // answer the box never offered.
            return request.buttons == host::MessageButtons::YesNo ? host::MessageResult::No
                                                                  : host::MessageResult::Cancel;
    }
}

// Cancelled, unattended and nothing selected all give nullopt, so a returned list holds at least
// one path.
std::optional<std::vector<std::string>> QtHost::openFileDialog(
    const host::FileDialogRequest& request) {
    if (unattended_) return std::nullopt;
    QFileDialog dialog(parent());
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFiles takes only files that exist, so fileMustExist matters for a single selection
    // alone.
    if (request.multipleSelection)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(withDefaultExtension(fromQt(file), request.defaultExtension));
    if (paths.empty()) return std::nullopt;
    return paths;
}

std::optional<std::string> QtHost::saveFileDialog(const host::FileDialogRequest& request) {
    if (unattended_) return std::nullopt;
    QFileDialog dialog(parent());
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before replacing a file unless told otherwise, hence the negation: the question
    // stays only when the request wants it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return withDefaultExtension(fromQt(dialog.selectedFiles().front()), request.defaultExtension);
}

bool QtHost::runDialog(host::DialogModel& dialog) {
    // Tested ahead of the unattended check, so that a record without a dialog is reported even in
    // a run that opens none.
    if (!dialogs_.knows(dialog)) {
        // Every dialog record needs its Qt dialog; a missing one is our own mistake.
        const std::string text = "no Qt dialog for \"" + std::string(dialog.caption()) + "\" (" +
                                 recordTypeName(typeid(dialog)) + ")";
        if (unknownDialogReport())
            unknownDialogReport()(text);
        else
            qCritical("Nightjar: %s", text.c_str());
        return false;
    }
    // The caller sees the same answer as for a cancelled dialog.
    if (unattended_) return false;
    // The result is dereferenced without a test, which rests on the knows() check above. The host
    // passes itself along so that a dialog can open further dialogs.
    return *dialogs_.run(dialog, parent(), *this);
}

}  // namespace nj::qt
