/*
 * Builds the main window around the image canvas and turns menu, toolbar, key and mouse input into
 * calls on the view and the host. Menu items and toolbar buttons become actions recorded in
 * actions_, where the update methods find them again to refresh text and state when a menu opens
 * or the idle timer fires. The constructor hands out callbacks into this window and the destructor
 * takes them back. The splash borrows the host's capture timer, so a view command ends the splash
 * before it runs. A close request passes through closeEvent, which refuses it during combining or
 * a nested wait.
 */
#include "app/qt/mainframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>
#include <algorithm>

#include "app/qt/artwork.h"
#include "app/qt/formdialog.h"
#include "app/qt/imagecanvas.h"
#include "app/view/nightjarview.h"
#include "app/view/pixelreadout.h"
#include "app/view/windowfit.h"

namespace nj::qt {

namespace {

constexpr int idleUpdateMs = 250;
// The pause between two tries of closeOnRequest while a modal window or a nested wait still holds
// the program.
constexpr int closeRetryMs = 100;

// A missing or unreadable file gives an empty list and no error, so the splash starts all the
// same.
QStringList readWelcomeText() {
    const std::string path = QtHost::findSharedFile("welcome.txt");
    QStringList lines;
    if (path.empty()) return lines;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
    QTextStream in(&file);
    while (!in.atEnd()) lines << in.readLine();
    return lines;
}

}  // namespace

CMainFrame::CMainFrame(QtHost& host, app::CNightjarView& view)
    : host_(host), view_(view), shell_(view.shell()), canvas_(new ImageCanvas(view, this)) {
    setWindowTitle(toQt(shell_.titleText()));
    setWindowIcon(programIcon());
    // The canvas with the scroll bars it shows while the image does not fit.
    auto* centre = new QWidget(this);
    auto* grid = new QGridLayout(centre);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* horizontal = new QScrollBar(Qt::Horizontal, centre);
    auto* vertical = new QScrollBar(Qt::Vertical, centre);
    horizontal->setObjectName(QStringLiteral("imageScrollX"));
    vertical->setObjectName(QStringLiteral("imageScrollY"));
    // Adding the canvas to the grid makes it a child of the centre widget, although it was created
    // with the main window as its parent.
    grid->addWidget(canvas_, 0, 0);
    grid->addWidget(vertical, 0, 1);
    grid->addWidget(horizontal, 1, 0);
    canvas_->attachScrollBars(horizontal, vertical);
    setCentralWidget(centre);
    canvas_->setSplashPicture(splashPicture());
    buildMenus();
    buildToolbar();
    buildStatusBar();
    connect(canvas_, &ImageCanvas::pointerMoved, this, &CMainFrame::updateReadout);
    connect(canvas_, &ImageCanvas::keyForView, this, &CMainFrame::onViewKey);
    // The host is offered the press first; only when it answers false does the press count as a
    // click on the image for the view.
    connect(canvas_, &ImageCanvas::imagePressed, this, [this](int x, int y) {
        if (!host_.pointerPressed(x, y)) view_.imageClicked();
    });
    connect(canvas_, &ImageCanvas::imageReleased, this,
            [this](int x, int y) { host_.pointerReleased(x, y); });
    connect(canvas_, &ImageCanvas::pointerKey, this,
            [this](host::PointerAnswer key) { host_.pointerKey(key); });

    // Pointer moves refresh the readout by themselves. The timer catches changes that come without
    // input, such as a command becoming enabled or new pixel values under a resting pointer.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] {
        updateToolbar();
        updateReadout();
    });
    idle->start(idleUpdateMs);

    auto* contextHelp = QWhatsThis::createAction(this);
    contextHelp->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    addAction(contextHelp);

    // The host and the view now hold callbacks that use this window, so whatever is set here must
    // be cleared again in the destructor.
    host_.setWindow(this);
    host_.setTimerFilter([this](int id) { return onTimerTick(id); });
    view_.setHelpOpener([this](const std::string& page) { openHelpPage(page); });
    resize(2 * 640 + 22, 480 + 120);
    canvas_->setFocus();
    // Night vision stays on from the last run.
    if (shell_.window().nightVision) nightVision_.switchOn();
}

// The host and the view are only referenced and live on after the window. Without these resets
// their next callback would reach a destroyed object.
CMainFrame::~CMainFrame() {
    view_.setHelpOpener(nullptr);
    host_.setTimerFilter({});
    host_.setWindow(nullptr);
    nightVision_.switchOff();
}

// ------------------------------------------------------------ building ---

QAction* CMainFrame::makeAction(const std::string& text, const std::string& command,
                                app::ShellCommand shell, QObject* owner) {
    auto* action = new QAction(toQt(text), owner);
    // The table's text is kept beside the action because updateAction may show another text for a
    // while and has to find the way back.
    actions_.push_back({action, command, shell, toQt(text)});
    if (!command.empty()) {
        connect(action, &QAction::triggered, this, [this, command] { runViewCommand(command); });
        // A key nobody registered is a command not built yet.
        if (!view_.commands().has(command)) action->setEnabled(false);
    } else if (shell != app::ShellCommand::none) {
        connect(action, &QAction::triggered, this, [this, shell] { runShellCommand(shell); });
    }
    // The four checkable commands are window states that updateAction reads back from the window.
    // Qt flips the mark by itself on a click, and the next opening of the menu sets it from the
    // real state.
    switch (shell) {
        case app::ShellCommand::toolbar:
        case app::ShellCommand::statusBar:
        case app::ShellCommand::nightVision:
        case app::ShellCommand::autoCentre:
            action->setCheckable(true);
            break;
        case app::ShellCommand::helpTopics:
            action->setShortcut(QKeySequence::HelpContents);
            break;
        default:
            break;
    }
    return action;
}

void CMainFrame::buildMenus() {
    for (const app::MenuEntry& top : app::mainMenu()) {
        QMenu* menu = menuBar()->addMenu(toQt(top.text));
        buildMenu(menu, top.children);
    }
}

void CMainFrame::buildMenu(QMenu* menu, const std::vector<app::MenuEntry>& entries) {
    // Submenus come through here too, so each menu refreshes just its own direct items at the
    // moment it opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    for (const app::MenuEntry& entry : entries) {
        switch (entry.kind) {
            case app::MenuEntry::Kind::separator:
                menu->addSeparator();
                break;
            case app::MenuEntry::Kind::submenu:
                buildMenu(menu->addMenu(toQt(entry.text)), entry.children);
                break;
            case app::MenuEntry::Kind::item: {
                QAction* action = makeAction(entry.text, entry.command, entry.shell, menu);
                action->setWhatsThis(toQt(entry.help));
                menu->addAction(action);
            } break;
        }
    }
}

void CMainFrame::buildToolbar() {
    toolbar_ = addToolBar(QStringLiteral("Standard"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const app::ToolbarEntry& entry : app::mainToolbar()) {
        if (entry.separator) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* action = makeAction(entry.text, entry.command, entry.shell, toolbar_);
        action->setIcon(toolbarIcon(entry.icon));
        // Set explicitly, because Qt otherwise derives the label and the tip from the action's
        // text, which updateAction can replace.
        action->setIconText(toQt(entry.toolTip));
        action->setToolTip(toQt(entry.toolTip));
        action->setWhatsThis(toQt(app::toolbarHelp(entry)));
        // Drops the help key that makeAction may have set. The menu's action has the same key, and
        // Qt triggers neither of two enabled actions that share one.
        action->setShortcut({});
        toolbar_->addAction(action);
    }
    updateToolbar();
}

void CMainFrame::buildStatusBar() {
    auto* message = new QLabel(QStringLiteral("Ready"), this);
    statusBar()->addWidget(message, 1);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("pixelReadout"));
    // Reserves the width of a sample text plus 12 pixels, so the status bar does not shift while
    // shorter readings change.
    readout_->setMinimumWidth(
        readout_->fontMetrics().horizontalAdvance(toQt(app::pixelReadoutSizingText)) + 12);
    statusBar()->addPermanentWidget(readout_);
    statusField_ = new QLabel(this);
    statusField_->setObjectName(QStringLiteral("statusField"));
    statusField_->hide();
    statusBar()->addPermanentWidget(statusField_);
}

// An empty text hides the field, which is also its state at the start.
void CMainFrame::showStatusField(const std::string& text) {
    statusField_->setText(toQt(text));
    statusField_->setVisible(!text.empty());
}

// ------------------------------------------------------------- updates ---

void CMainFrame::updateAction(const BoundAction& bound) {
    QAction* action = bound.action;
    if (!bound.command.empty()) {
        const app::CommandState state = view_.commandState(bound.command);
        action->setEnabled(state.enabled);
        // A rule that names the item (a device name, "n/a") replaces the
        // table's text; otherwise the table's text stays.
        const QString text =
            state.text != view_.commands().text(bound.command) ? toQt(state.text) : bound.tableText;
        if (action->text() != text) action->setText(text);
        // A command becomes checkable the first time the view reports it checked, and stays so.
        // Until then setting the mark to false changes nothing.
        if (state.checked) action->setCheckable(true);
        action->setChecked(state.checked);
        return;
    }
    switch (bound.shell) {
        case app::ShellCommand::toolbar:
            // Asks for isHidden and not isVisible, since a bar that nobody has hidden is still not
            // visible while the main window itself is not shown.
            action->setChecked(!toolbar_->isHidden());
            break;
        case app::ShellCommand::statusBar:
            action->setChecked(!statusBar()->isHidden());
            break;
        case app::ShellCommand::nightVision:
            action->setChecked(nightVision_.on());
            break;
        case app::ShellCommand::autoCentre:
            action->setChecked(autoCentre());
            break;
        default:
            break;
    }
}

void CMainFrame::updateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        // Separators and submenu entries are never put into actions_, so the search misses them
        // and they are left alone.
        const auto it = std::find_if(actions_.begin(), actions_.end(),
                                     [action](const BoundAction& b) { return b.action == action; });
        if (it != actions_.end()) updateAction(*it);
    }
}

void CMainFrame::updateToolbar() {
    // The toolbar pointer is null until buildToolbar has created the bar.
    if (!toolbar_) return;
    for (QAction* action : toolbar_->actions()) {
        const auto it = std::find_if(actions_.begin(), actions_.end(),
                                     [action](const BoundAction& b) { return b.action == action; });
        if (it != actions_.end() && !it->command.empty()) updateAction(*it);
    }
}

// Takes the pointer's position from the system and not from an event, so the idle timer can call
// it as well.
void CMainFrame::updateReadout() {
    // In image pixels, whatever the zoom.
    const QPoint at = canvas_->imagePoint(canvas_->mapFromGlobal(QCursor::pos()));
    readout_->setText(
        toQt(app::pixelReadoutText(shell_.image(), at.x(), at.y(), shell_.image().imageWidth)));
}

// ------------------------------------------------------------ commands ---

void CMainFrame::runViewCommand(app::CommandKey key) {
    // Must come before the command: while the splash is active, onTimerTick swallows the ticks of
    // the capture timer, and a later finishSplash would stop a timer the command had just started.
    finishSplash();
    canvas_->hideWelcome();
    view_.runCommand(key);
    // Shows the command's effect at once instead of at the next idle tick, up to 250 ms later.
    updateToolbar();
}

void CMainFrame::runShellCommand(app::ShellCommand command) {
    switch (command) {
        case app::ShellCommand::exit:
            // Goes through closeEvent like any other close, so it can be refused.
            close();
            break;
        case app::ShellCommand::toolbar:
            toolbar_->setHidden(!toolbar_->isHidden());
            break;
        case app::ShellCommand::statusBar:
            statusBar()->setHidden(!statusBar()->isHidden());
            break;
        case app::ShellCommand::nightVision:
            nightVision_.toggle();
            view_.setNightVision(nightVision_.on());
            canvas_->update();
            break;
        case app::ShellCommand::autoCentre:
            setAutoCentre(!autoCentre());
            break;
        case app::ShellCommand::helpTopics:
            openHelp();
            break;
        case app::ShellCommand::about:
            showAbout();
            break;
        case app::ShellCommand::contextHelp:
            QWhatsThis::enterWhatsThisMode();
            break;
        case app::ShellCommand::none:
            break;
    }
}

void CMainFrame::onViewKey(app::ViewKey key) {
    view_.onKey(key);
}

void CMainFrame::showAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About Nightjar"));
    box.setIconPixmap(programIcon().pixmap(48, 48));
    box.setText(QStringLiteral("Nightjar Version %1").arg(QString::fromLatin1(versionText)));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// The stored flag has the opposite sense: false means that centring is on.
bool CMainFrame::autoCentre() const {
    return !shell_.window().autoCentreOff;
}

void CMainFrame::setAutoCentre(bool on) {
    view_.setAutoCentre(on);
}

// Returns false both when the page is not found and when opening it fails. An opener set with
// setDocumentOpener takes the place of the host's.
bool CMainFrame::openManualPage(const std::string& page) {
    const std::string path = QtHost::findManualPage(page);
    if (path.empty()) return false;
    return documentOpener_ ? documentOpener_(toQt(path)) : host_.openDocument(path);
}

void CMainFrame::openHelpPage(const std::string& page) {
    if (!openManualPage(page)) host_.statusLog("The help page " + page + " cannot be opened");
}

void CMainFrame::openHelp() {
    if (!openManualPage(manualIndexPage)) host_.message("The help file cannot be opened");
}

// -------------------------------------------------------------- splash ---

void CMainFrame::startSplash() {
    startSplash(shell_.window().splashCount);
}

void CMainFrame::startSplash(int count) {
    if (count <= 0) return;  // no splash and no welcome text
    canvas_->setWelcomeText(readWelcomeText());
    canvas_->setSplashCount(count);
    // One count goes by per tick, so a count of 50 at 55 ms lasts about 2.75 seconds.
    host_.startTimer(host::captureTimer, splashTickMs);
}

void CMainFrame::finishSplash() {
    // Needed because the capture timer is shared: once the splash is over, stopping it here could
    // end a timer that somebody else has started.
    if (!splashActive()) return;
    host_.stopTimer(host::captureTimer);
    canvas_->setSplashCount(0);
    showTitle(shell_.titleText());
}

bool CMainFrame::splashActive() const {
    return canvas_->splashCount() > 0;
}

// True means the tick belonged to the splash and is used up; false leaves it to the host's normal
// handling.
bool CMainFrame::onTimerTick(int id) {
    if (id != host::captureTimer || !splashActive()) return false;
    tickSplash();
    return true;
}

void CMainFrame::tickSplash() {
    const int count = canvas_->splashCount();
    // The last tick stops the timer before the count reaches 0. A count of 2 drops to 1 and the
    // timer runs on; a count of 1 stops it, drops to 0 and brings up the welcome text.
    if (count < 2) host_.stopTimer(host::captureTimer);
    canvas_->setSplashCount(count - 1);
    if (count - 1 == 0) {
        canvas_->showWelcome();
        showTitle(shell_.titleText());
    }
}

// -------------------------------------------------------- HostWindow ---

void CMainFrame::showTitle(const std::string& title) {
    setWindowTitle(toQt(title));
}

void CMainFrame::redraw(int hint) {
    canvas_->redraw(hint);
}

void CMainFrame::focusCanvas() {
    activateWindow();
    canvas_->setFocus();
}

void CMainFrame::fitToImage(int imageWidth, int imageHeight) {
    const QScreen* screen = this->screen();
    // Without a screen to ask, a desktop of 1920 by 1080 at the origin is assumed.
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect frame = frameGeometry();
    app::WindowFitInput input;
    // The fit works with a desktop that starts at 0, 0. With the desk at x 100, a frame at x 300
    // goes in as 200, and the desk's offset is added again when the window is placed.
    input.normal = {frame.x() - desk.x(), frame.y() - desk.y(), frame.width(), frame.height()};
    input.desktopWidth = desk.width();
    input.desktopHeight = desk.height();
    input.imageWidth = imageWidth;
    input.imageHeight = imageHeight;
    input.autoCentre = autoCentre();
    const sources::FrameSource* source = shell_.connectedSource();
    // No source at all counts as live video too; only the twain and artemis kinds do not.
    input.liveVideoWindow = !source || (source->kind() != common::SourceKind::twain &&
                                        source->kind() != common::SourceKind::artemis);
    const app::ViewRect fit = app::fitWindowRect(input);

    // Qt's menu bar, toolbar and status bar may need more height than the
    // classic window had; the caption line under the image must stay visible.
    const int frameW = frame.width() - width();
    // The fit deals in outer sizes while resize takes the size without the frame. If the frame
    // adds 10 pixels, an outer width of 700 becomes a resize to 690.
    const int frameH = frame.height() - height();
    const int chrome = menuBar()->sizeHint().height() +
                       (toolbar_->isHidden() ? 0 : toolbar_->sizeHint().height()) +
                       (statusBar()->isHidden() ? 0 : statusBar()->sizeHint().height());
    const int outerW = fit.width;
    // The larger of the two heights wins, but never more than the desk has. If the fit gives 600
    // and the contents need 700, the window gets 700, or 650 on a desk 650 high.
    const int outerH = std::min(
        std::max(fit.height, imageHeight + app::captionRoom + chrome + frameH), desk.height());
    resize(std::max(outerW - frameW, 1), std::max(outerH - frameH, 1));
    QPoint place(desk.x() + fit.left, desk.y() + fit.top);
    // Centred afresh because the height may have grown beyond the fit's. An outer height of 700 on
    // a desk of 1080 leaves 190 above and below.
    if (input.autoCentre)
        place =
            QPoint(desk.x() + (desk.width() - outerW) / 2, desk.y() + (desk.height() - outerH) / 2);
    move(place);
    canvas_->update();
}

// Calls itself again by timer until nothing is in the way, removing at most one modal window per
// try. The timer is bound to this window, so a pending try lapses if the window is destroyed
// first.
void CMainFrame::closeOnRequest() {
    // A running script stops at its next line, ending any timed wait; the
    // program closes once the script has returned.
    view_.requestStopForClose();
    // A dialog or message box in front of the window is cancelled first;
    // its caller goes on and the window closes on the next try.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(closeRetryMs, this, &CMainFrame::closeOnRequest);
        return;
    }
    if (host_.inNestedWait()) {
        QTimer::singleShot(closeRetryMs, this, &CMainFrame::closeOnRequest);
        return;
    }
    close();
}

void CMainFrame::quit() {
    // Queued, so the close is handled from an event loop and not inside the call that asked for
    // it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Work can be reported by the host or by the optional query; either one keeps the window open,
    // and the user is told why.
    if (host_.combiningInProgress() || (combiningBusy_ && combiningBusy_())) {
        host_.message(combiningBusyMessage);
        event->ignore();
        return;
    }
    // Closing inside a nested wait would pull the view away from under the
    // operation that waits: such requests are dropped, except that a running
    // script is stopped and the window closes once it has returned.
    if (host_.inNestedWait()) {
        event->ignore();
        // While the wait lasts, closeOnRequest only schedules another try, so this does not run
        // back into closeEvent.
        if (shell_.scriptRunning()) closeOnRequest();
        return;
    }
    finishSplash();
    nightVision_.switchOff();
    event->accept();
}

// ------------------------------------------------------------- lookup ---

QMenu* CMainFrame::topMenu(const std::string& plainText) const {
    // Titles are compared in their plain form on both sides of the table's markup, so callers pass
    // "File"; the first match is returned.
    for (QAction* action : menuBar()->actions())
        if (action->menu() && app::plainMenuText(fromQt(action->text())) == plainText)
            return action->menu();
    return nullptr;
}

// Follows the path one menu level per element: for {"File", "Exit"} topMenu finds File and the
// loop finds Exit among its items. A path of one element gives null, as the loop never runs.
QAction* CMainFrame::menuAction(const std::vector<std::string>& path) const {
    if (path.empty()) return nullptr;
    QMenu* menu = topMenu(path.front());
    QAction* found = nullptr;
    for (std::size_t i = 1; i < path.size() && menu; ++i) {
        // Cleared on each level, so a name that is missing there gives null and not the submenu
        // found before it.
        found = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && app::plainMenuText(fromQt(action->text())) == path[i]) {
                found = action;
                break;
            }
        }
        menu = found ? found->menu() : nullptr;
    }
    return found;
}

}  // namespace nj::qt
