#include "app/qt/nightjarapp.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include <QAction>
#include <QMenu>
#include "app/qt/mainframe.h"
#include "app/qt/qthost.h"
#include "app/qt/quitsignals.h"

#include "app/qt/bridgeservice.h"
#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "capture/rawmatrixdialog.h"
#include "common/bundledfiles.h"
#include "sources/artemislibrary.h"
#include "sources/cameratype.h"
#include "sources/simulatorsource.h"

namespace nj::qt {

namespace {

constexpr int screenshotPollMs = 100;
constexpr int screenshotGiveUpTicks = 600;  // one minute

}  // namespace

QString usageText() {
    return QStringLiteral(
        "Usage: nightjar [options] [/s [script]]\n"
        "  --screenshot FILE  grab the main window into FILE (PNG) once started, then exit\n"
        "  --capture          with --screenshot: capture one image from the sky simulator first\n"
        "  --no-simulator     do not connect the built-in sky simulator at start\n"
        "  --no-splash        start without the splash picture\n"
        "  /s [script]        run a script five seconds after start\n");
}

QString bundledFilesText() {
    QString text = QStringLiteral("Bundled files:\n");
    auto line = [&text](const char* what, const std::string& path) {
        text += QStringLiteral("  %1 %2\n")
                    .arg(QLatin1String(what), -14)
                    .arg(path.empty() ? QStringLiteral("not found") : QString::fromStdString(path));
    };
    line("welcome text", QtHost::findSharedFile("welcome.txt"));
    line("sound", QtHost::findSharedFile("ding.wav"));
    line("manual", QtHost::findManualPage(manualIndexPage));
    line("raw matrices", common::bundledFilePath(capture::bayerMatrixFile("RGGB")));
    // Loaded as a connect loads it, so a library that is there but does not
    // load shows as not found.
    sources::ArtemisLibrary camera;
    camera.load(sources::defaultArtemisLibrary);
    line("camera library", camera.path());
    return text;
}

QString defaultScriptName(const QString& commandLine) {
    const qsizetype at = commandLine.indexOf(QLatin1String("/s"));
    if (at < 0) return {};
    const QString rest = commandLine.mid(at);
    if (rest.size() <= 7) return QStringLiteral("defaultscript.txt");
    QString name = rest.mid(2);
    name.remove(QLatin1Char('"'));
    return name.trimmed();
}

AppOptions parseOptions(const QStringList& arguments) {
    AppOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
            options.screenshotPath = arguments[++i];
        } else if (argument == QLatin1String("--capture")) {
            options.capture = true;
        } else if (argument == QLatin1String("--no-simulator")) {
            options.simulator = false;
        } else if (argument == QLatin1String("--no-splash")) {
            options.splash = false;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
        } else if (argument == QLatin1String("/s")) {
            options.scriptName = defaultScriptName(arguments.mid(i).join(QLatin1Char(' ')));
            break;
        } else {
            options.error = argument;
            break;
        }
    }
    return options;
}

CNightjarApp::CNightjarApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Nightjar"));
    setOrganizationName(QStringLiteral("Tarnhill"));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    options_ = parseOptions(arguments);
    // A request for help or a mistyped option is answered before anything
    // starts: no log, no settings, no key files.
    if (options_.help || !options_.error.isEmpty()) return;
    // Taken from here on: a signal that comes while the view starts or the
    // first-start question is open ends the program in order.
    quitSignals_ = std::make_unique<QuitSignals>([this] {
        quitRequested_ = true;
        if (frame_) frame_->closeOnRequest();
    });
    host_ = std::make_unique<QtHost>();
    // Without a display nobody can answer a question.
    host_->setUnattended(platformName() == QLatin1String("offscreen"));
    view_ = std::make_unique<app::CNightjarView>(*host_);
    // A screenshot run points the capture at a scratch folder: none of it
    // may reach the settings of the next normal start.
    if (!options_.screenshotPath.isEmpty()) view_->saveSettingsAtExit = false;
    frame_ = std::make_unique<CMainFrame>(*host_, *view_);
}

CNightjarApp::~CNightjarApp() {
    bridge_.reset();
    quitSignals_.reset();
    frame_.reset();
    view_.reset();  // disconnects the source and releases the ports
    host_.reset();
    if (!captureDirectory_.isEmpty()) QDir(captureDirectory_).removeRecursively();
}

int CNightjarApp::run() {
    if (options_.help || !options_.error.isEmpty()) {
        if (!options_.error.isEmpty())
            std::fprintf(stderr, "nightjar: unknown option %s\n", qPrintable(options_.error));
        std::fputs(qPrintable(usageText()), options_.help ? stdout : stderr);
        if (options_.help) std::fputs(qPrintable(bundledFilesText()), stdout);
        return options_.help ? 0 : 2;
    }
    frame_->show();
    // The WDM devices are looked for once the window is up.
    view_->enumerateWdmDevices();
    // A first start asks which kind of camera is used (not in an unattended screenshot run).
    if (options_.screenshotPath.isEmpty()) view_->askCameraTypeIfUnset();
    // Ended while the question was open: the window has closed, and the
    // settings are saved as the view goes.
    if (quitRequested_) return 0;
    applyStartupPruning();
    // Without a camera on this machine, the sky simulator is the camera.
    if (options_.simulator &&
        sources::connectSimulatorAtStart(view_->sourceState.cameraType, view_->drivers().count()))
        connectSimulator();
    if (options_.splash) frame_->startSplash();
    // nightjar-ascom reaches the view through the bridge socket.
    bridge_ = std::make_unique<BridgeService>(*view_);
    bridge_->start();
    if (!options_.scriptName.isEmpty())
        view_->script.scheduleDefaultScript(options_.scriptName.toStdString());
    if (!options_.screenshotPath.isEmpty()) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &CNightjarApp::screenshotStep);
        poll->start(screenshotPollMs);
    }
    const int code = exec();
    // A script that could not be opened, or that reported a problem (a line
    // not recognised, a command that failed), is a failed run for whoever
    // started it.
    const bool scriptFailed =
        !options_.scriptName.isEmpty() &&
        (view_->script.lastScriptNotOpened || view_->script.problemsReported > 0);
    return code == 0 && scriptFailed ? 1 : code;
}

// The camera type decides once, at start, which driver kinds and whether the
// Camera menu are offered; a new type takes effect at the next start.
void CNightjarApp::applyStartupPruning() {
    const sources::StartupMenuPruning pruning =
        sources::startupMenuPruning(view_->sourceState.cameraType);
    const std::pair<bool, const char*> driverEntries[] = {
        {pruning.keepVfwDevices, "VfW devices"},     {pruning.keepWdmDevices, "WDM devices"},
        {pruning.keepTwainDevices, "Twain devices"}, {pruning.keepArtemis, "Artemis"},
        {pruning.keepDisconnect, "Disconnect"},
    };
    for (const auto& [keep, text] : driverEntries)
        if (QAction* action = frame_->menuAction({"Driver", text}); action && !keep)
            action->setVisible(false);
    if (!pruning.keepCameraMenu) {
        if (QMenu* camera = frame_->topMenu("Camera")) camera->menuAction()->setVisible(false);
    }
    if (pruning.switchOffLongExposure) {
        view_->longExposure.parallelControl = false;
        view_->longExposure.serialControl = false;
    }
}

void CNightjarApp::connectSimulator() {
    // The simulator is the last entry of the driver list.
    const int slot = view_->drivers().count() - 1;
    if (slot < 0 || slot > 4) return;
    view_->runCommand(sources::connectVfwKeys[slot]);
}

void CNightjarApp::screenshotStep() {
    if (++screenshotTicks_ > screenshotGiveUpTicks) {
        std::fprintf(stderr, "nightjar: gave up waiting; taking the screenshot as it is\n");
        takeScreenshot();
        return;
    }
    if (frame_->splashActive()) return;
    if (options_.capture && !captureStarted_) {
        QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/nightjar-shot-XXXXXX"));
        directory.setAutoRemove(false);
        captureDirectory_ = directory.path();
        view_->captureSettings.imageDirectory = captureDirectory_.toStdString();
        view_->captureSettings.framesPerImage = 1;
        view_->captureSettings.totalImages = 1;
        captureStarted_ = true;
        frame_->runViewCommand(capture::captureStartKey);
        return;
    }
    if (view_->capture.running()) return;
    if (++settleTicks_ < 3) return;  // let the last drawing reach the screen
    takeScreenshot();
}

void CNightjarApp::takeScreenshot() {
    const QPixmap shot = frame_->grab();
    const bool saved = shot.save(options_.screenshotPath, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n",
                 saved ? "screenshot written to" : "cannot write",
                 qPrintable(options_.screenshotPath));
    exit(saved ? 0 : 1);
}

}  // namespace nj::qt
