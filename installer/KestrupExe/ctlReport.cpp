/*
 * Shows the end page's report. The caller sets the text and the log path, then Load shows the text
 * and enables "View log..." only where the log file exists. The button opens the log with the
 * desktop's program for text files.
 */
#include "KestrupExe/ctlReport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/FilePaths.h"
#include "messages/ModalBox.h"
#include "ui/Shell.h"
#include "ui/Text.h"

namespace Kestrup {

ctlReport::ctlReport(QWidget* parent) : QWidget(parent) {
    lblReportText = new QLabel(this);
    lblReportText->setObjectName("lblReportText");
    lblReportText->setWordWrap(true);
    cmdLogFile = new QPushButton("View log...", this);
    cmdLogFile->setObjectName("cmdLogFile");
    auto* button = new QHBoxLayout;
    button->addWidget(cmdLogFile);
    button->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblReportText);
    layout->addLayout(button);
    layout->addStretch();
    connect(cmdLogFile, &QPushButton::clicked, this, [this] { cmdLogFile_Click(); });
}

void ctlReport::Load() {
    cmdLogFile->setEnabled(Platform::Files::FileExists(logFilePath_));
    lblReportText->setText(Platform::Ui::toQString(reportText_));
}

void ctlReport::cmdLogFile_Click() {
    // The file is checked again at the click, because it may have gone since Load.
    if (!Platform::Files::FileExists(logFilePath_))
        return;
    // Where the desktop has no program for text files, the user can still open the log.
    Platform::Ui::OpenDocument(logFilePath_, this, [path = logFilePath_] {
        // The box names the path so the user can open it by hand.
        Platform::ShowModalBox("No program is set up to open text files. The log file is " + path +
                                   ": open it with any text editor.",
                               "Kestrup");
    });
}

} // namespace Kestrup
