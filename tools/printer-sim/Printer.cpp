/*
 * Wraps a Device that runs on a private QThread, so the simulator keeps answering while the
 * caller's thread blocks or sleeps. Calls that start, stop or send through the device's sockets
 * and terminal go to that thread as blocking queued invocations, and return only after the device
 * has acted. Calls that only read or adjust interpreter state take the device's mutex from the
 * caller's thread instead. The constructor starts the thread, and the destructor deletes the
 * device on that thread before stopping it. listen must succeed before listenHttp, which binds to
 * the address that listen stored.
 */
#include "Printer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>

#include "Device.h"
#include "Failure.h"

namespace PrinterSim {

Printer::Printer(const Profile& profile, const FaultPlan& faults) {
    device_ = new Device(profile, faults);
    // From here on the device's slots and timers run on thread_, not on the thread that created
    // it.
    device_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("printer-sim"));
    thread_.start();
}

// The deletion is queued while the thread's event loop still runs, and waited for. Quitting first
// would leave no loop to run it, and the blocking invocation would then never return.
Printer::~Printer() {
    Device* device = device_;
    QMetaObject::invokeMethod(
        device, [device] { delete device; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool Printer::addressAllowed(const QString& address, QString* why) {
    QHostAddress host;
    if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol) {
        *why = "refusing \"" + address + "\": not an IPv4 address";
        return false;
    }
    if ((host.toIPv4Address() >> 24) != 127) {
        *why = "refusing " + address + ": the simulator binds only to 127.0.0.0/8";
        return false;
    }
    return true;
}

// A refused address sets error_ to the reason and never reaches the device. The lambdas capture
// locals by reference, which works only because the blocking connection waits for them to finish.
bool Printer::listen(const QString& address, quint16 port) {
    if (!addressAllowed(address, &error_))
        return false;
    bool ok = false;
    Device* device = device_;
    QString error;
    QMetaObject::invokeMethod(
        device, [&] { ok = device->listen(QHostAddress(address), port, &error); },
        Qt::BlockingQueuedConnection);
    // error_ is overwritten on every attempt, so after a success it holds whatever the device
    // reported.
    error_ = error;
    if (ok) {
        address_ = address;
        // Asked only after listening, because with port 0 only the device knows which free port it
        // got.
        QMetaObject::invokeMethod(
            device, [&] { port_ = device->port(); }, Qt::BlockingQueuedConnection);
    }
    return ok;
}

bool Printer::openSerial(const QString& linkPath) {
    bool ok = false;
    Device* device = device_;
    QString error;
    QMetaObject::invokeMethod(
        device, [&] { ok = device->openSerial(linkPath, &error); }, Qt::BlockingQueuedConnection);
    error_ = error;
    return ok;
}

// Binds to address_, which only a successful listen sets. Unlike listen, error_ is left as it was
// when this succeeds. httpPort_ is copied from the device whether or not the bind worked.
bool Printer::listenHttp(quint16 port) {
    bool ok = false;
    Device* device = device_;
    QString error;
    QMetaObject::invokeMethod(
        device,
        [&] {
            ok = device->listenHttp(QHostAddress(address_), port, &error);
            httpPort_ = device->httpPort();
        },
        Qt::BlockingQueuedConnection);
    if (!ok)
        error_ = error;
    return ok;
}

// Runs `read` on the device from the caller's thread and returns its result, which is produced
// while the device's mutex is held.
template <typename F> auto Printer::locked(F&& read) const {
    QMutexLocker lock(&device_->mutex());
    return read(*device_);
}

void Printer::recordInput(bool on) {
    locked([on](Device& d) {
        d.setRecordingInput(on);
        return 0;
    });
}

QByteArray Printer::receivedBytes() const {
    return locked([](Device& d) { return d.recordedInput(); });
}

QList<QByteArray> Printer::receivedLines() const {
    return locked([](Device& d) { return d.interpreter().receivedLines(); });
}

qint64 Printer::heldUploadBytes() const {
    return locked([](Device& d) { return qint64(d.interpreter().heldUploadBytes()); });
}

QByteArray Printer::user() const {
    return locked([](Device& d) { return d.interpreter().user(); });
}

int Printer::sysvar(int index) const {
    return locked([index](Device& d) { return d.interpreter().sysvar(index); });
}

QByteArray Printer::variableText(const QByteArray& name) const {
    return locked([&name](Device& d) { return d.interpreter().variable(name).printed(); });
}

QMap<QByteArray, QByteArray> Printer::files() const {
    return locked([](Device& d) { return d.interpreter().files().files(); });
}

// A Failure thrown by the file system, for example when the device refuses the path, becomes false
// instead of reaching the caller.
bool Printer::putFile(const QByteArray& path, const QByteArray& data) {
    return locked([&](Device& d) {
        try {
            d.interpreter().files().write(path, data);
            return true;
        } catch (const Failure&) {
            return false;
        }
    });
}

// An existing key whose value is empty cannot be told apart from an unknown key by this result.
QByteArray Printer::setupValue(const QByteArray& key) const {
    return locked([&key](Device& d) {
        const SetupTree& setup = d.interpreter().setup();
        return setup.has(key) ? setup.value(key) : QByteArray();
    });
}

// Only keys already present can change; nothing here adds a key.
bool Printer::setSetupValue(const QByteArray& key, const QByteArray& value) {
    return locked([&](Device& d) {
        SetupTree& setup = d.interpreter().setup();
        if (!setup.has(key))
            return false;
        setup.set(key, value);
        return true;
    });
}

QByteArray Printer::display() const {
    return locked([](Device& d) { return d.interpreter().display(); });
}

QList<QByteArray> Printer::displayHistory() const {
    return locked([](Device& d) { return d.interpreter().displayHistory(); });
}

QList<Shell::StoredKernel> Printer::storedKernels() const {
    return locked([](Device& d) { return d.interpreter().storedKernels(); });
}

Bitmap Printer::imageBuffer() const {
    return locked([](Device& d) { return d.interpreter().imageBuffer().picture(); });
}

void Printer::addFault(const Fault& fault) {
    locked([&fault](Device& d) {
        d.faults().add(fault);
        return 0;
    });
}

int Printer::connections() const {
    return locked([](Device& d) { return d.connections(); });
}

bool Printer::rebooting() const {
    return locked([](Device& d) { return d.rebooting(); });
}

// This and the next two run on the device's thread, because they act on its sockets or terminal.
// Each returns only after the device has handled it.
void Printer::breakReceived() {
    Device* device = device_;
    QMetaObject::invokeMethod(
        device, [device] { device->breakReceived(); }, Qt::BlockingQueuedConnection);
}

void Printer::leaveNetwork() {
    Device* device = device_;
    QMetaObject::invokeMethod(
        device, [device] { device->leaveNetwork(); }, Qt::BlockingQueuedConnection);
}

void Printer::endProgram() {
    Device* device = device_;
    QMetaObject::invokeMethod(
        device, [device] { device->endProgram(); }, Qt::BlockingQueuedConnection);
}

// Output must leave from the device's thread, where its link lives.
template <typename F> void Printer::sendFromDevice(F&& send) {
    Device* device = device_;
    QMetaObject::invokeMethod(
        device,
        [device, &send] {
            // The mutex is also needed because the accessors above read the interpreter from the
            // caller's thread under it.
            QMutexLocker lock(&device->mutex());
            send(device->interpreter());
        },
        Qt::BlockingQueuedConnection);
}

void Printer::sendDebugFrame(const QByteArray& payload) {
    sendFromDevice([&payload](Interpreter& interpreter) { interpreter.debugFrame(payload); });
}

void Printer::sendApplicationFrame(const QByteArray& payload) {
    sendFromDevice([&payload](Interpreter& interpreter) { interpreter.applicationFrame(payload); });
}

} // namespace PrinterSim
