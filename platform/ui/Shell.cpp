#include "ui/Shell.h"

#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include "messages/GuardedEntry.h"
#include "ui/Text.h"

namespace Platform::Ui {

namespace {

DocumentOpener& currentOpener() {
    static DocumentOpener opener;
    return opener;
}

std::string& currentLauncher() {
    static std::string launcher;
    return launcher;
}

// The desktop's openers started so far. xdg-open tells that it found no
// program only by its exit status, so it runs as our child and is heard when
// it ends. Ended ones are let go at the next open; the application owns the
// rest.
class Launches : public QObject {
public:
    using QObject::QObject;
    // Some desktops run the editor under xdg-open until it is closed: the
    // program's end does not wait for it, and ending xdg-open leaves the
    // editor open.
    ~Launches() override {
        for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            process->disconnect();
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(1000);
            }
        }
    }

    void dropEnded() {
        for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
            if (process->state() == QProcess::NotRunning)
                delete process;
    }
};

Launches& launches() {
    static QPointer<Launches> holder;
    if (!holder)
        holder = new Launches(QCoreApplication::instance());
    return *holder;
}

// Returns false where the opener could not be started at once.
bool launch(const std::string& path, QObject* owner, const std::function<void()>& onFailure) {
    Launches& holder = launches();
    holder.dropEnded();
    auto* process = new QProcess(&holder);
    process->setProgram(toQString(currentLauncher().empty() ? "xdg-open" : currentLauncher()));
    process->setArguments({toQString(path)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (process->state() == QProcess::NotRunning)
        return false;
    // Queued, so that the caller's answer (a modal box) runs outside
    // QProcess's signal; Qt drops it with its receiver.
    QObject* receiver = owner ? owner : &holder;
    auto failed = [onFailure] { fromEventLoop("Platform::Ui::OpenDocument", onFailure); };
    QObject::connect(
        process, &QProcess::finished, receiver,
        [failed](int exitCode, QProcess::ExitStatus status) {
            if (status == QProcess::CrashExit || exitCode != 0)
                failed();
        },
        Qt::QueuedConnection);
    QObject::connect(
        process, &QProcess::errorOccurred, receiver,
        [failed](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                failed();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

DocumentOpener setDocumentOpener(DocumentOpener opener) {
    return std::exchange(currentOpener(), std::move(opener));
}

std::string setDocumentLauncher(std::string program) {
    return std::exchange(currentLauncher(), std::move(program));
}

void OpenDocument(const std::string& path, QObject* owner, std::function<void()> onFailure) {
    auto opener = currentOpener();
    if (opener ? !opener(path) : !launch(path, owner, onFailure))
        onFailure();
}

} // namespace Platform::Ui
