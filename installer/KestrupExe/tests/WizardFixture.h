#pragma once
// A wizard in a program folder and settings store of the test's own, with
// the demo package in that folder, a robot for its boxes and forms, and a
// help viewer that records what it was asked to show.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPushButton>

#include "Chunkery/FlashFile.h"
#include "DemoPackage.h"
#include "KestrupExe/Navigation.h"
#include "KestrupExe/frmWizard.h"
#include "Scrivel/PackageDocument.h"
#include "TempFolder.h"
#include "UiRobot.h"
#include "files/FileContents.h"
#include "files/ReplacementFile.h"
#include "seams/Seams.h"
#include "ui/HelpViewer.h"

class WizardFixture : public testing::Test {
protected:
    struct HelpRecord {
        std::string file;
        std::vector<int32_t> shown;
        bool closed = false;
    };

    class FakeHelp : public Platform::Ui::HelpViewer {
    public:
        explicit FakeHelp(HelpRecord& record) : record_(record) {}
        void setHelpFile(const std::string& path) override { record_.file = path; }
        void setContext(int32_t context) override { context_ = context; }
        void Show(QWidget*) override { record_.shown.push_back(context_); }
        void Close() override { record_.closed = true; }

    private:
        HelpRecord& record_;
        int32_t context_ = 0;
    };

    void SetUp() override {
        std::filesystem::create_directories(home());
        DemoFiles::WriteDemoFiles(home());
        previousHelp_ =
            Platform::Ui::setHelpViewerFactory([this] { return std::make_unique<FakeHelp>(help); });
    }
    void TearDown() override {
        wizard.reset();
        Platform::Ui::setHelpViewerFactory(previousHelp_);
    }

    std::string home() const { return folder_ / "home"; }
    std::string package() const { return home() + "/" + DemoFiles::PackageDocument; }
    // Writes the demo package document again with a change.
    void changePackage(const std::function<void(Scrivel::KSDoc&)>& change) const {
        auto doc = Scrivel::ReadPackageDocument(package());
        change(*doc);
        Platform::Files::ReplaceFileContents(package(), doc->WriteXML(), "WizardFixture");
    }

    // The demo package with one more file, c:/demo/BIG.BIN, whose upload
    // lasts long enough to be clicked into.
    void addBigFile(size_t size) {
        auto doc = Automation::New<Scrivel::KSDoc>();
        doc->ReadXML(Platform::Files::ReadFileContents(package()));
        const std::string uff = home() + "/" + DemoFiles::FlashFileName;
        auto flash = Automation::New<Chunkery::FlashFile>();
        ASSERT_TRUE(flash->FlashRead(uff));
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 7 + i / 251);
        flash->AddResource(data, "BIG.BIN", true);
        flash->FlashWrite(uff);
        auto entry = doc->PrinterFiles()->Add();
        entry->setFileTitle("BIG.BIN");
        entry->setDestinationPath("c:/demo/BIG.BIN");
        Platform::Files::ReplaceFileContents(package(), doc->WriteXML());
    }

    Kestrup::frmWizard& start(const std::string& commandLine = {}) {
        wizard = std::make_unique<Kestrup::frmWizard>(commandLine);
        wizard->show();
        return *wizard;
    }
    template <class T> T* find(const char* name) const { return wizard->findChild<T*>(name); }
    QPushButton* button(Kestrup::NavButton which) const {
        return find<QPushButton>(QStringLiteral("cmdNav_%1").arg(which).toLatin1().constData());
    }
    void click(Kestrup::NavButton which) const {
        ASSERT_TRUE(button(which)->isEnabled()) << "button " << which;
        button(which)->click();
    }
    std::string caption() const { return wizard->windowTitle().toStdString(); }
    // The enabled buttons in bar order, with their captions.
    std::string buttons() const {
        std::string text;
        for (int i = 0; i < 5; ++i) {
            auto* b = button(static_cast<Kestrup::NavButton>(i));
            text += (b->isEnabled() ? "[" : "(") + b->text().toStdString() + (b->isEnabled() ? "]" : ")");
        }
        return text;
    }

    TempFolder folder_;
    // The settings store and the program folder of the test's own.
    Platform::Seams::TestOverride seams_{{"XDG_CONFIG_HOME", folder_ / "config"}, {"KESTRUP_HOME", home()}};
    UiRobot robot;
    HelpRecord help;
    std::unique_ptr<Kestrup::frmWizard> wizard;

private:
    Platform::Ui::HelpViewerFactory previousHelp_;
};
