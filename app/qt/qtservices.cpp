// Clipboard, sounds and bundled files of the Qt host.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include "app/qt/clipboardimage.h"
#include "app/qt/qthost.h"
#include "remote/clipboardfile.h"

namespace nj::qt {

namespace {

std::string firstFile(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile()) return QDir::cleanPath(info.absoluteFilePath()).toStdString();
    }
    return {};
}

}  // namespace

// Installed and in the build tree alike, the data lies in ../share beside
// the program's bin/ folder.
std::string QtHost::findSharedFile(const std::string& name) {
    const QString file = QString::fromStdString(name);
    const QString programDir = QCoreApplication::applicationDirPath();
    return firstFile({programDir + "/../share/nightjar/" + file, programDir + "/" + file});
}

std::string QtHost::findManualPage(const std::string& page) {
    const QString programDir = QCoreApplication::applicationDirPath();
    return firstFile({programDir + "/../share/doc/nightjar/" + QString::fromStdString(page)});
}

// ------------------------------------------------------------- clipboard ---

namespace {

// Without a display the clipboard text lives in the user-only file that
// njstarter writes too, so that clipboard control works headless.
bool textInClipboardFile() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace

std::optional<host::ClipboardBitmap> QtHost::clipboardBitmap() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return std::nullopt;
    return fromQImage(image);
}

void QtHost::setClipboardBitmap(const host::ClipboardBitmap& bitmap) {
    const QImage image = toQImage(bitmap);
    if (image.isNull()) return;
    if (textInClipboardFile()) remote::removeClipboardFile();
    QGuiApplication::clipboard()->setImage(image);
}

std::optional<std::string> QtHost::clipboardText() {
    if (textInClipboardFile()) return remote::readClipboardFile();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void QtHost::setClipboardText(const std::string& text) {
    if (textInClipboardFile()) {
        QGuiApplication::clipboard()->clear();
        remote::writeClipboardFile(text);
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtHost::emptyClipboard() {
    if (textInClipboardFile()) remote::removeClipboardFile();
    QGuiApplication::clipboard()->clear();
}

// ----------------------------------------------------------------- sound ---

void QtHost::playSound(const std::string& name, bool waitUntilDone) {
    // Qt Multimedia is not part of the build; a command-line player of the
    // sound server plays the file, and without one the desktop bell rings.
    const std::string path = findSharedFile(name);
    QString player;
    for (const char* candidate : {"paplay", "pw-play", "aplay"}) {
        player = QStandardPaths::findExecutable(QString::fromLatin1(candidate));
        if (!player.isEmpty()) break;
    }
    if (path.empty() || player.isEmpty()) {
        QApplication::beep();
        return;
    }
    QStringList arguments;
    if (player.endsWith(QLatin1String("aplay"))) arguments << QStringLiteral("-q");
    arguments << QString::fromStdString(path);
    if (!waitUntilDone) {
        QProcess::startDetached(player, arguments);
        return;
    }
    QProcess process;
    process.start(player, arguments);
    process.waitForFinished(5000);
}

}  // namespace nj::qt
