#pragma once
// How an installation run went, printer by printer, and what its end page
// says of it.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Kestrup {

class RunOutcome {
public:
    // The printers of the run, as the user knows them, in the order they are
    // updated; each starts as not started.
    explicit RunOutcome(std::vector<std::string> printers);

    // By the printer's place in the run, from 0. notice: what the run found
    // on the printer that the user must set right by hand, where it found any.
    void setUpdated(size_t printer, const std::string& notice = {});
    // error: the text the failure's box showed.
    void setFailed(size_t printer, const std::string& error, const std::string& notice = {});
    // The run was ended early: by the user's Abort, or by what `by` names
    // (a signal).
    void setAborted(std::string by = "Abort") { abortedBy_ = std::move(by); }

    bool AllUpdated() const;
    bool AnyUpdated() const;
    // The end page's text: the finish text where every printer was updated
    // (and, where an Abort came too late to stop anything, that it did not),
    // the failure text where the only printer failed; otherwise what became
    // of each printer, and where the log tells more.
    std::string ReportText() const;
    // What an ended run stopped, printer by printer, without the pointer to
    // the log: the log's own record of it.
    std::string StoppedText() const;
    // The same for a run ended early, in one line: what a terminal is told,
    // which may be all its user sees of what the printer was left with.
    std::string StoppedLine() const;

    static constexpr const char* FinishedText = "The Wizard is finished with the installation";
    static constexpr const char* FailedText =
        "An error has occurred. See the log file for more information about the error.";

private:
    enum class State { NotStarted, Updated, Failed };
    struct Printer {
        std::string name;
        State state = State::NotStarted;
        std::string error;
        std::string notice;
        // The error and the notice, as the page names them after the printer.
        std::string detail() const;
    };
    // How the printers are laid out after the verdict: each section apart,
    // then its names, each with its error and notice.
    struct Layout {
        const char* section;
        const char* firstName;
        const char* nextName;
        const char* sectionEnd;
    };
    // What the run came to, in one sentence; where every printer was updated
    // the finish text, or why an Abort stopped nothing.
    std::string verdict() const;
    std::string describe(const Layout& layout) const;

    std::vector<Printer> printers_;
    // Empty while the run was not ended early.
    std::string abortedBy_;
};

} // namespace Kestrup
