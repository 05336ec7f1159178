#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the way "E&xit" does, so that
// the settings are saved and the log says the program stopped. The handler only
// writes a byte into a pipe; the window thread reads it and acts.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace nj::qt {

class QuitSignals : public QObject {
  public:
    // onSignal runs on the window thread, in whichever event loop runs
    // (a dialog's before the program's own), after one of them arrived.
    explicit QuitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool installed() const { return notifier_ != nullptr; }

  private:
    void readSignal();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace nj::qt
