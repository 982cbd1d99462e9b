/*
 * Help viewers come from a replaceable factory; without one, a desktop viewer checks that the help
 * file exists and hands it to OpenDocument, reporting either failure in a modal box.
 */
#include "ui/HelpViewer.h"

#include <filesystem>
#include <utility>

#include <QWidget>

#include "messages/ModalBox.h"
#include "ui/Shell.h"

namespace Platform::Ui {

namespace {

// A function-local static, shared by the setter and CreateHelpViewer.
HelpViewerFactory& currentFactory() {
    static HelpViewerFactory factory;
    return factory;
}

// The desktop has no viewer that shows a context of a help file, so the
// file is opened as a whole.
class DesktopHelpViewer : public HelpViewer {
public:
    explicit DesktopHelpViewer(std::string title) : title_(std::move(title)) {}

    void setHelpFile(const std::string& path) override { path_ = path; }
    void setContext(int32_t) override {}
    void Show(QWidget* owner) override {
        std::error_code error;
        if (path_.empty() || !std::filesystem::is_regular_file(path_, error)) {
            ShowModalBox("No help is installed: the help file \"" + path_ + "\" does not exist.", title_);
            return;
        }
        // The failure callback captures copies of title and path, since it can run from the event
        // loop after Show has returned and this viewer is gone.
        OpenDocument(path_, owner, [title = title_, path = path_] {
            ShowModalBox("The help file \"" + path +
                             "\" cannot be shown: no program on this computer opens files of its kind.",
                         title);
        });
    }
    void Close() override {}

private:
    std::string title_;
    std::string path_;
};

} // namespace

HelpViewerFactory setHelpViewerFactory(HelpViewerFactory factory) {
    // Returns the factory it replaces, so a caller can put it back.
    return std::exchange(currentFactory(), std::move(factory));
}

std::unique_ptr<HelpViewer> CreateHelpViewer(const std::string& title) {
    auto factory = currentFactory();
    if (factory)
        return factory();
    return std::make_unique<DesktopHelpViewer>(title);
}

} // namespace Platform::Ui
