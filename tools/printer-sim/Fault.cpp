/*
 * Turns the names that tests give faults into Fault values and back. names() is the one table: a
 * kind's enum value is its index there, so parse and nameOf agree only while the list keeps Kind's
 * order.
 */
#include "Fault.h"

#include <QStringList>

namespace PrinterSim {

QStringList Fault::names() {
    return {"delayed-reply",        "split-reply",
            "unfinished-reply",     "no-reply",
            "garbage-before-reply", "stray-soh",
            "xoff-in-reply",        "duplicate-reply",
            "stale-reply",          "dropped-link",
            "hello-needs-break",    "peer-killed",
            "line-drops-bytes",     "line-flips-bits",
            "slow-reboot",          "stdio-unanswered",
            "readback-unfinished",  "readback-lacks-line",
            "line-sets-bit7",       "flakef-fails",
            "slow-flakef",          "readback-repeats-line",
            "stalled-read",         "slow-read",
            "trickling-flakef"};
}

QString Fault::nameOf(Kind kind) {
    return names().at(kind);
}

std::optional<Fault> Fault::parse(const QString& text) {
    Fault fault;
    QString rest = text.trimmed();
    // Suffixes come off from the end, ":once" first and then "@param", so "delayed-reply@800:once"
    // gives once, param 800 and the name "delayed-reply"; ":once" written before "@" leaves no
    // known name.
    if (rest.endsWith(QStringLiteral(":once"))) {
        fault.once = true;
        rest.chop(5);
    }
    const qsizetype at = rest.indexOf('@');
    if (at >= 0) {
        bool ok = false;
        fault.param = rest.mid(at + 1).toInt(&ok);
        // A number that does not parse or is negative rejects the whole text, and so does an empty
        // one such as "split-reply@".
        if (!ok || fault.param < 0)
            return std::nullopt;
        rest.truncate(at);
    }
    const qsizetype index = names().indexOf(rest);
    if (index < 0)
        return std::nullopt;
    fault.kind = static_cast<Kind>(index);
    return fault;
}

} // namespace PrinterSim
