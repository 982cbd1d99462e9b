/*
 * Records how each printer of a run ended and turns that record into the end page's text. The
 * constructor marks every printer not started. setUpdated and setFailed then change one entry,
 * found by its place in the run, and setAborted stores what ended the run. ReportText chooses
 * between the plain finish text, the single-printer failure text and a full account. That account
 * comes from describe, which StoppedText and StoppedLine also use with a different Layout, so the
 * page, the log and the terminal all list the same sections.
 */
#include "KestrupExe/RunOutcome.h"

#include <algorithm>

namespace Kestrup {

// Each name is moved into its entry, and the error and notice start empty.
RunOutcome::RunOutcome(std::vector<std::string> printers) {
    for (auto& name : printers)
        printers_.push_back({std::move(name), State::NotStarted, {}, {}});
}

void RunOutcome::setUpdated(size_t printer, const std::string& notice) {
    // at() throws std::out_of_range for a place past the last printer instead of writing beyond
    // the vector.
    Printer& entry = printers_.at(printer);
    entry.state = State::Updated;
    entry.notice = notice;
}

void RunOutcome::setFailed(size_t printer, const std::string& error, const std::string& notice) {
    Printer& entry = printers_.at(printer);
    entry.state = State::Failed;
    entry.error = error;
    entry.notice = notice;
}

std::string RunOutcome::Printer::detail() const {
    // A single space joins the two only when both are present. Error "No answer" with notice
    // "Reset the port" gives "No answer Reset the port". If either is empty the other stands
    // alone, and if both are empty the result is empty.
    return error.empty() || notice.empty() ? error + notice : error + " " + notice;
}

bool RunOutcome::AllUpdated() const {
    // An empty run does not count as all updated, so a run with no printers never gets the finish
    // text from here.
    return !printers_.empty() && std::all_of(printers_.begin(), printers_.end(), [](const Printer& entry) {
        return entry.state == State::Updated;
    });
}

bool RunOutcome::AnyUpdated() const {
    return std::any_of(printers_.begin(), printers_.end(),
                       [](const Printer& entry) { return entry.state == State::Updated; });
}

std::string RunOutcome::ReportText() const {
    // A notice must reach the user even when every printer was updated, so the bare finish text is
    // kept for runs with no notice and no abort.
    const bool noticed = std::any_of(printers_.begin(), printers_.end(),
                                     [](const Printer& entry) { return !entry.notice.empty(); });
    if (AllUpdated() && abortedBy_.empty() && !noticed)
        return FinishedText;
    // The one printer's error follows, with what the user must set back by
    // hand where the update left something changed.
    if (printers_.size() == 1 && abortedBy_.empty() && !AllUpdated())
        return printers_[0].detail().empty() ? FailedText
                                             : std::string(FailedText) + "\n\nNot updated:\n" +
                                                   printers_[0].name + ": " + printers_[0].detail();
    // Several printers, an abort, or an update with a notice all get the per-printer account.
    return StoppedText() + "\n\nSee the log file for more information.";
}

std::string RunOutcome::StoppedText() const {
    // The page says first that the installation finished, and then why the Abort stopped nothing.
    const std::string head = AllUpdated() && !abortedBy_.empty() ? std::string(FinishedText) + "\n\n" : "";
    // Sections are set apart by a blank line, each name goes on its own line, and nothing is added
    // at the end.
    return head + describe({"\n\n", "\n", "\n", ""});
}

std::string RunOutcome::StoppedLine() const {
    // Two failed printers A and B with no detail give the verdict, then " Not updated: A, B.".
    return describe({" ", " ", ", ", "."});
}

std::string RunOutcome::verdict() const {
    if (AllUpdated()) {
        if (abortedBy_.empty())
            return FinishedText;
        return printers_.size() == 1 ? "The printer was updated: the " + abortedBy_ +
                                           " came when its update could no longer be stopped."
                                     : "Every printer was updated: the " + abortedBy_ +
                                           " came when the last printer's update could no longer be stopped.";
    }
    if (!abortedBy_.empty())
        return "The installation was stopped by " + abortedBy_ + ".";
    if (AnyUpdated())
        return "The Wizard is finished with the installation, but not every printer was updated.";
    return "An error has occurred: no printer was updated.";
}

std::string RunOutcome::describe(const Layout& layout) const {
    std::string text = verdict();
    // Failed printers come first, then those not started, then the updated ones. A section with no
    // printers is left out.
    const std::pair<const char*, State> sections[] = {
        {"Not updated:", State::Failed}, {"Not started:", State::NotStarted}, {"Updated:", State::Updated}};
    for (const auto& [heading, state] : sections) {
        std::string names;
        for (const auto& entry : printers_)
            if (entry.state == state)
                names += std::string(names.empty() ? layout.firstName : layout.nextName) + entry.name +
                         (entry.detail().empty() ? "" : ": " + entry.detail());
        // A detail that ends the section ends it with its own full stop.
        if (!names.empty())
            text += layout.section + std::string(heading) + names +
                    (names.ends_with(layout.sectionEnd) ? "" : layout.sectionEnd);
    }
    return text;
}

} // namespace Kestrup
