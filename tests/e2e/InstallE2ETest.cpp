// Whole installations with the engine against the simulated printer over TCP.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "ErrorNumber.h"
#include "FlashBench.h"
#include "HttpCapture.h"
#include "InstallBench.h"
#include "Scrivel/Enums.h"
#include "Tethra/Enums.h"
#include "registry/Registry.h"

namespace {

using Renova::IT_Package;
// The registry key, under the current user, from which the engine reads its time-outs and to which
// it writes them back; tests store values here before a run and read them after it.
constexpr const char* Settings = "Software\\Korvessa\\Kestrup\\Settings";

// Reads one value of that key. A value that is not there comes back as "absent", so a failed
// comparison prints a readable value instead of an empty optional.
std::string settingOf(const char* name) {
    return Platform::Registry::QueryValue(Platform::Registry::HKEY_CURRENT_USER, Settings, name)
        .value_or("absent");
}

// The lines of `lines` that `wanted` names, in the order they come.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    // The search starts at the first line, and each find resumes just past the previous match.
    // Wanted lines must therefore appear in that order, and a line wanted twice needs two
    // occurrences: lines {A, B, A} satisfy {A, A} and {B, A} but not {B, B}. Other lines may come
    // between them, and an empty wanted list is true.
    auto at = lines.begin();
    for (const auto& line : wanted) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) {
            // Records a non-fatal gtest failure naming the first wanted line not found after the
            // previous match, so the caller's EXPECT_TRUE fails with that line in its output;
            // later wanted lines go unchecked.
            ADD_FAILURE() << "missing or out of order: " << line;
            return false;
        }
        ++at;
    }
    return true;
}

// The base class's answers, each question kept: asking one again after its
// cancel ends the job here where an engine that went on would ask for ever.
class BaseRequest : public Automation::Object, public Renova::IRequest {
public:
    // Each override records its question's name, then hands the question to the IRequest default,
    // whose answer is what the engine receives; the tests below show that answer as a cancel.
    void RequestForBreakString(const std::string& sPrinter, std::string& sBreak, bool& Cancel) override {
        asked("RequestForBreakString");
        IRequest::RequestForBreakString(sPrinter, sBreak, Cancel);
    }
    void RequestForSerialBreakString(const std::string& sPrinter, int32_t& Baudrate, int16_t& Databits,
                                     int16_t& Stopbits, int16_t& Parity, std::string& sBreakString,
                                     bool& Cancel) override {
        asked("RequestForSerialBreakString");
        IRequest::RequestForSerialBreakString(sPrinter, Baudrate, Databits, Stopbits, Parity, sBreakString,
                                              Cancel);
    }
    void RequestLogin(const std::string& sPrinter, std::string& sUserName, std::string& sPassword,
                      bool& SavePassword, bool& Cancel) override {
        asked("RequestLogin");
        IRequest::RequestLogin(sPrinter, sUserName, sPassword, SavePassword, Cancel);
    }
    void ReqNotMatch(const std::string& sText, bool& Cancel) override {
        asked("ReqNotMatch");
        IRequest::ReqNotMatch(sText, Cancel);
    }

    // The question names in the order they were asked. Tests compare this with a one-element list,
    // which shows the engine ended the job after the first cancelled question.
    std::vector<std::string> questions;

private:
    // The lookup runs before the push, so the first ask of a name is recorded and only a repeated
    // ask of the same name raises error 5, with source "BaseRequest" and the question's name in
    // its text.
    void asked(const std::string& question) {
        if (std::find(questions.begin(), questions.end(), question) != questions.end())
            Automation::raise(5, "BaseRequest", question + " asked again after its cancel");
        questions.push_back(question);
    }
};

// Builds size bytes whose values vary with position, so a transfer that drops, repeats or shifts a
// byte no longer compares equal. Since 131 is odd, i * 131 covers all 256 byte values in every 256
// indices, and i / 251 shifts that cycle every 251 bytes: i = 0 gives 0, i = 1 gives 131, i = 2
// gives 262 & 0xFF = 6, and i = 251 gives (32881 + 1) & 0xFF = 114. Zero bytes occur, so the
// content is binary.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// The fullest package: it formats flash and card, makes a directory, uploads one file and flashes
// a newer kernel. The test then checks the callback sequence, the simulator's stored file and
// kernel, the order of the log and the settings the engine writes back.
TEST(Install, APackageOverTcpFormatsCreatesCopiesAndFlashes) {
    InstallBench bench;
    // The two format flags produce the "Formatted card1:" and "Formatted c:" lines expected in the
    // log.
    bench.package->setFormatFlash(true);
    bench.package->setFormatCard(true);
    // The firmware step compares this version with the printer's. Here it leads to a flash, while
    // an equal version in a later test leads to a skip.
    bench.package->setFirmwareVersion("8.20");
    bench.package->PrinterDirectories()->Add()->setPath("c:/labels");
    // 70000 patterned bytes, later compared byte for byte with what the simulator stored.
    const std::string logo = pattern(70000);
    // The kernel image's identifier is the text that the log's "Start firmware update to ..." line
    // shows.
    const std::string kernel = FlashTesting::kernelImage("Rubric 8.20", 30000);
    // Each file is given as its title in the package, its destination on the printer and its
    // content; the second argument is the kernel packed with the package.
    bench.writePackage({{"logo.pcx", "c:/labels/logo.pcx", logo}}, kernel);

    // run() returns the job's error object. Number 0 means the whole job succeeded; on failure the
    // streamed source and description show where it stopped.
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();

    // The address of the default bench's simulator. The engine names the printer by it in every
    // callback and on the log's second line.
    const std::string name = "127.0.0.41";
    // Both the announced actions and the reported ones must equal this list exactly: 6 comes after
    // 9, and 99 closes the job.
    EXPECT_EQ(bench.callback->announced, (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8, 9, 6, 10, 11, 99}));
    // Whether the flash is due is asked under no row: the version step was done.
    EXPECT_EQ(bench.callback->actions(), (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8, 9, 6, 10, 11, 99}));
    // Only the start and the finish reach the callback; there is no error call, since the job
    // succeeded.
    EXPECT_EQ(bench.callback->calls,
              (std::vector<std::string>{"UpdateStart " + name, "UpdateFinshed " + name}));
    // The end is told before the last report.
    const auto& events = bench.callback->events;
    // Guards the slice below, which takes the last two events.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"UpdateFinshed " + name, "Progress 99 100"}));
    // The closing action 99 is reported exactly once.
    EXPECT_EQ(std::count_if(bench.callback->reports.begin(), bench.callback->reports.end(),
                            [](const auto& r) { return r.action == 99; }),
              1);
    // Every callback names the same printer, so nothing is reported under another name.
    EXPECT_TRUE(std::all_of(bench.callback->printers.begin(), bench.callback->printers.end(),
                            [&](const std::string& p) { return p == name; }));
    // Reports of action 9 carry an upload text built from the file's package title, not from its
    // destination path.
    EXPECT_TRUE(std::any_of(bench.callback->reports.begin(), bench.callback->reports.end(),
                            [](const auto& r) { return r.action == 9 && r.info == "Uploading logo.pcx"; }));
    // Flashing needs a login here. It is asked exactly once, and the log shows the change to
    // admin.
    EXPECT_EQ(bench.request->loginQuestions, 1);

    auto files = bench.sim.files();
    // The simulator keys its files without the slash after the drive: destination
    // "c:/labels/logo.pcx" is stored as "c:labels/logo.pcx". On failure the stored keys are
    // printed.
    ASSERT_TRUE(files.contains("c:labels/logo.pcx")) << files.keys().join(' ').toStdString();
    EXPECT_EQ(files.value("c:labels/logo.pcx").toStdString(), logo);
    // Exactly one kernel was stored, and it holds the packed image unchanged.
    const auto kernels = bench.sim.storedKernels();
    ASSERT_EQ(kernels.size(), 1);
    EXPECT_EQ(kernels[0].data.toStdString(), kernel);

    const std::string port = std::to_string(bench.sim.port());
    auto lines = bench.logLines();
    ASSERT_GE(lines.size(), 2u);
    // Each run's log opens with a row of stars and then the printer's name.
    EXPECT_EQ(lines[0], "************");
    EXPECT_EQ(lines[1], name);
    // The log lines of each step, in order; other lines may come between them.
    EXPECT_TRUE(inOrder(lines, {"Load Rbi File",
                                "Create action list",
                                "Load Uff file",
                                "Create network connection",
                                "Setting connection parameters to LAN:" + name + ":" + port,
                                "Run Network AutoConnect",
                                "AutoConnect succeeded",
                                "Connect to printer",
                                "Firmware version check succeeded",
                                "Check Requirements",
                                "Format devices",
                                "Formatted card1:",
                                "Formatted c:",
                                "Create directories",
                                "Created directory: c:/labels",
                                "File upload",
                                "File upload: c:/labels/logo.pcx",
                                "Firmware version check",
                                "Requested Login",
                                "Change user to: admin",
                                "Changed user to: admin",
                                "Start firmware update to Rubric 8.20",
                                "Firmware update finished",
                                "Finalizing update"}));
    // No reboot is sent after a kernel is flashed. The package without firmware, and the one whose
    // flash is skipped, do log "Reboot sent".
    EXPECT_FALSE(bench.logged("Reboot sent"));

    // After the run the key holds the engine's defaults: 10000, 2000 and 1000. Later tests show
    // that a stored TimeOut or FileTransferTimeOut is kept instead.
    EXPECT_EQ(settingOf("TimeOut"), "10000");
    EXPECT_EQ(settingOf("FileTransferTimeOut"), "2000");
    EXPECT_EQ(settingOf("FileTransferRestoreTimeOut"), "1000");
    // The engine leaves none of its temporary files behind after a successful job.
    EXPECT_TRUE(bench.noTemporaryFiles());
}

// A package with one file and no format, directories or firmware.
TEST(Install, APackageWithoutFirmwareDirectoriesOrFormatRebootsAtTheEnd) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.56");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // With no format, directories or firmware, actions 6, 7, 8 and 10 from the first test are
    // neither announced nor reported.
    EXPECT_EQ(bench.callback->announced, (std::vector<int32_t>{1, 2, 3, 4, 5, 9, 11, 99}));
    EXPECT_EQ(bench.callback->actions(), (std::vector<int32_t>{1, 2, 3, 4, 5, 9, 11, 99}));
    // Without a flash, the engine reboots the printer after the upload and before finalizing.
    EXPECT_TRUE(inOrder(bench.logLines(), {"File upload: c:/a.txt", "Reboot sent", "Finalizing update"}));
    EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
    // No kernel was packed, so none is stored.
    EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
}

// The package document holds Windows-1252 names. The printer must receive them byte for byte,
// while the client's texts and the log carry them as UTF-8.
TEST(Install, APackagesWindows1252NamesReachThePrinterAsTheyAreAndTheLogInUtf8) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.58");
    // The directory's path holds a Windows-1252 byte; its log line is expected back as UTF-8 text.
    bench.package->PrinterDirectories()->Add()->setPath("c:/\xC9tiquettes");
    // The document names its UFF file in Windows-1252 as well, so the engine must convert the name
    // to find the renamed file on disk.
    bench.package->setUffFilePath("Pakete \xE4rger.uff");
    bench.writePackage({{"CAF\xC9.PCX", "c:/\xC9tiquettes/caf\xE9.pcx", "logo"}});
    // The UFF file's name on the disk is UTF-8.
    std::filesystem::rename(bench.folder / "package.uff", bench.folder / "Pakete ärger.uff");

    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    const auto files = bench.sim.files();
    // The printer receives the destination's bytes unconverted, so the stored key keeps the
    // Windows-1252 bytes, without the slash after the drive.
    EXPECT_EQ(files.value("c:\xC9tiquettes/caf\xE9.pcx"), "logo") << files.keys().join(' ').toStdString();
    // The progress text, in contrast, is UTF-8: the title is converted for the client.
    EXPECT_TRUE(std::any_of(bench.callback->reports.begin(), bench.callback->reports.end(),
                            [](const auto& r) { return r.action == 9 && r.info == "Uploading CAFÉ.PCX"; }));
    // The expected log lines are written as UTF-8 literals, so the comparison holds only if the
    // engine converted them.
    EXPECT_TRUE(inOrder(bench.logLines(),
                        {"Created directory: c:/Étiquettes", "File upload: c:/Étiquettes/café.pcx"}));
    // The raw bytes of KS_LOG.TXT, the engine's log in the package folder.
    const std::string log = TempFolder::read(bench.folder / "KS_LOG.TXT");
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decodes the whole log at once. Any Windows-1252 byte that was written unconverted sets the
    // decoder's error flag, which is checked afterwards.
    const QString decoded = utf8(QByteArrayView(log.data(), static_cast<qsizetype>(log.size())));
    EXPECT_TRUE(decoded.contains(QString::fromUtf8("café.pcx")));
    EXPECT_FALSE(utf8.hasError()) << log;
}

TEST(Install, APackageWhoseFirmwareIsNotNewerSkipsTheFlashUnlessItAlwaysUpdates) {
    // Runs once with the package's always-update flag off and once with it on; package and printer
    // are both at 8.10.
    for (bool always : {false, true}) {
        SCOPED_TRACE(always);
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.57");
        bench.package->setFirmwareVersion("Rubric 8.10");
        bench.package->setRubricAlwaysUpdate(always);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, FlashTesting::kernelImage("Rubric 8.10", 20000));
        auto error = bench.run();
        ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        // At the same version the flash is skipped, with its log line, only when always-update is
        // off.
        EXPECT_EQ(bench.logged("Skipping Firmware update (newer or same version installed)"), !always);
        // A skipped flash is followed by a reboot, as in a package without firmware; a performed
        // flash is not.
        EXPECT_EQ(bench.logged("Reboot sent"), !always);
        // With always-update on, the image is flashed even at the same version.
        EXPECT_EQ(bench.sim.storedKernels().size(), always ? 1 : 0);
        EXPECT_TRUE(bench.noTemporaryFiles());
    }
    // The language's name in any case and blanks around the number are no part of the version.
    for (const char* version : {"rubric 8.10", "RUBRIC 8.10", "  8.10 ", "Rubric Rubric 8.10"}) {
        SCOPED_TRACE(version);
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.57");
        bench.package->setFirmwareVersion(version);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, FlashTesting::kernelImage("Rubric 8.10", 20000));
        auto error = bench.run();
        ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        EXPECT_TRUE(bench.logged("Skipping Firmware update (newer or same version installed)"));
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
    }
}

// A firmware job: the source is a kernel image alone, with no package document or UFF file.
TEST(Install, AFirmwareJobOverTcpChecksTheImageAndFlashesIt) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.58");
    // The kernel's identifier is printer text, Windows-1252; the log is UTF-8.
    const std::string image = FlashTesting::kernelImage("Rubric 8.20 (r\xE9vision)", 20000);
    // With IT_Firmware, the source path is the image itself rather than a package document.
    bench.bag->setInstallationType(Renova::IT_Firmware);
    bench.bag->setSourcePath(bench.folder.write("kernel.bin", image));
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // The firmware job has its own first action, 12, and lacks actions 1, 2, 5 and 9 of a package
    // job.
    EXPECT_EQ(bench.callback->announced, (std::vector<int32_t>{12, 3, 4, 6, 10, 11, 99}));
    EXPECT_EQ(bench.callback->actions(), (std::vector<int32_t>{12, 3, 4, 6, 10, 11, 99}));
    EXPECT_TRUE(inOrder(bench.logLines(), {"Create action list", "Check Firmware file",
                                           "Run Network AutoConnect", "Firmware version check succeeded",
                                           "Start firmware update to Rubric 8.20 (révision)",
                                           "Firmware update finished", "Finalizing update"}));
    // The printer's own user may upgrade: nobody is asked to log in, and no change is logged.
    EXPECT_EQ(bench.request->loginQuestions, 0);
    // "hange" matches both "Change user" and "Changed user", so any line about a user change fails
    // the check.
    for (const auto& line : bench.logLines())
        EXPECT_EQ(line.find("hange"), std::string::npos) << line;
    // The stored kernel equals the image, including the Windows-1252 byte in its identifier.
    ASSERT_EQ(bench.sim.storedKernels().size(), 1);
    EXPECT_EQ(bench.sim.storedKernels()[0].data.toStdString(), image);
    // The progress of the flash reaches the client with its texts.
    EXPECT_TRUE(std::any_of(bench.callback->reports.begin(), bench.callback->reports.end(),
                            [](const auto& r) { return r.action == 10 && !r.info.empty(); }));

    // A printer that a stopped update left at 1 x 1 keeps it: the log says
    // so, whether its flash works or fails.
    for (bool fails : {false, true}) {
        // Runs against a printer whose media size is 1 x 1: once with a working flash, and once
        // with the simulator's "flakef-fails" fault, under which the job ends in error 50044.
        SCOPED_TRACE(fails ? "flakef fails" : "flashed");
        InstallBench shrunk(PrinterSim::Profile::forVersion("8.10"),
                            fails ? PrinterSim::FaultPlan{*PrinterSim::Fault::parse("flakef-fails")}
                                  : PrinterSim::FaultPlan{},
                            "127.0.0.58");
        // setSetupValue reports whether the simulator accepted the setup path; width and length
        // are both set to 1.
        ASSERT_TRUE(shrunk.sim.setSetupValue("MEDIA,MEDIA SIZE,WIDTH", "1"));
        ASSERT_TRUE(shrunk.sim.setSetupValue("MEDIA,MEDIA SIZE,LENGTH", "1"));
        shrunk.bag->setInstallationType(Renova::IT_Firmware);
        shrunk.bag->setSourcePath(shrunk.folder.write("kernel.bin", image));
        error = shrunk.run();
        // With the fault the job ends with 50044; without it the job succeeds.
        EXPECT_EQ(error.Number(), fails ? 50044 : 0) << error.Description();
        // In both cases the media-size warning comes after the start of the update and before its
        // result line.
        EXPECT_TRUE(inOrder(
            shrunk.logLines(),
            {"Start firmware update to Rubric 8.20 (révision)",
             "The media size of the printer was 1 x 1: an update that was stopped left it so. Set "
             "\"MEDIA,MEDIA SIZE,WIDTH\" and \"MEDIA,MEDIA SIZE,LENGTH\" to the size of its media by hand.",
             fails ? "Printer updater error: " + error.Description() + "(50044)"
                   : "Firmware update finished"}));
        // The engine only warns: the width is still "1" after the run.
        EXPECT_EQ(shrunk.sim.setupValue("MEDIA,MEDIA SIZE,WIDTH"), "1");
    }
}

TEST(Install, AnImageThatIsNoFirmwareEndsTheJobWhereItIsFound) {
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.59");
        bench.bag->setInstallationType(Renova::IT_Firmware);
        // Content that is no kernel image at all.
        bench.bag->setSourcePath(bench.folder.write("kernel.bin", "no kernel here"));
        // The image is checked before any connection: the error is 9999, the source ends in
        // Renova, the path is quoted, and the simulator sees no connection.
        EXPECT_TRUE(isError(bench.run(), 9999, "PrinterUpdater:UpdatePrinter:Renova",
                            "Invalid firmware file: \"" + bench.folder / "kernel.bin" + "\"."));
        EXPECT_EQ(bench.sim.connections(), 0);
    }
    {
        // The image changes between its check and the flash.
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.59");
        bench.bag->setInstallationType(Renova::IT_Firmware);
        bench.bag->setSourcePath(bench.folder.write("kernel.bin", FlashTesting::kernelImage("Rubric 8.20")));
        // cancelWhen runs for every progress report. When the connecting action is reported, the
        // file is replaced after its first check has passed; returning false lets the job go on.
        bench.callback->cancelWhen = [&](int32_t action, const std::string&) {
            if (action == Renova::AI_Connecting)
                bench.folder.write("kernel.bin", "no kernel any more");
            return false;
        };
        // The image is read and checked again at flash time. The message then says "Invalid
        // firmware" rather than "Invalid firmware file", and the source runs through
        // UpdateFirmware.
        EXPECT_TRUE(isError(bench.run(), 9999,
                            "PrinterUpdater:UpdatePrinter:PrinterUpdater:UpdateFirmware:Renova",
                            "Invalid firmware: \"" + bench.folder / "kernel.bin" + "\"."));
        // The firmware step logs its own error line, with the number right after the closing
        // period.
        EXPECT_TRUE(bench.logged("UpdateFirmware error: Invalid firmware: \"" + bench.folder / "kernel.bin" +
                                 "\".(9999)"));
        // Nothing was flashed.
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
    }
}

TEST(Install, ACancelledLoginLeavesTheFirmwareUnflashed) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.60");
    // The request client cancels the login question.
    bench.request->cancelLogin = true;
    bench.package->setFirmwareVersion("8.20");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, FlashTesting::kernelImage("Rubric 8.20", 20000));
    auto error = bench.run();
    // A cancelled login ends the job with 127.
    EXPECT_EQ(error.Number(), 127);
    // rfind at position 0 only tests whether the source begins with this prefix, so whatever
    // follows the UpdateFirmware part is left open.
    EXPECT_EQ(error.Source().rfind("PrinterUpdater:UpdatePrinter:PrinterUpdater:UpdateFirmware:", 0), 0u)
        << error.Source();
    // The cancel is logged by the firmware step and then by the updater, with the same description
    // and number.
    EXPECT_TRUE(inOrder(bench.logLines(), {"Requested Login", "Operation Cancelled",
                                           "UpdateFirmware error: " + error.Description() + "(127)",
                                           "Printer updater error: " + error.Description() + "(127)"}));
    // No kernel reached the printer, and the temporary files are gone even though the job failed.
    EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
    EXPECT_TRUE(bench.noTemporaryFiles());
}

TEST(Install, AWrongPasswordIsAskedAgainAndOnlyTheChangeThatHappenedIsLogged) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.61");
    // The first login answer pairs the request's own user name with a wrong password. The second
    // question goes beyond this list and gets an answer that succeeds.
    bench.request->logins = {{bench.request->userName, "wrong"}};
    bench.package->setFirmwareVersion("8.20");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, FlashTesting::kernelImage("Rubric 8.20", 20000));
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // Two questions: one for the wrong password and one that works.
    EXPECT_EQ(bench.request->loginQuestions, 2);
    auto lines = bench.logLines();
    EXPECT_TRUE(inOrder(lines, {"Requested Login", "Requested Login", "Change user to: admin",
                                "Changed user to: admin", "Firmware update finished"}));
    // The failed login leaves no change line; the change that did happen is logged exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Change user to: admin"), 1);
    EXPECT_EQ(bench.sim.storedKernels().size(), 1);
}

TEST(Install, TheLoginIsAskedAgainUntilAUserWhoMayUpgradeLogsIn) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.63");
    // A wrong password, then a user who may not upgrade, then one who may.
    bench.request->logins = {{"admin", "wrong"}, {"user", ""}, {"supervisor", "vantor"}};
    bench.package->setFirmwareVersion("8.20");
    const std::string kernel = FlashTesting::kernelImage("Rubric 8.20", 20000);
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, kernel);
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // Three questions for the three answers; the job's last login is the supervisor's.
    EXPECT_EQ(bench.request->loginQuestions, 3);
    // "user" logs in, so its change is logged, but it may not upgrade and the login is asked
    // again. The wrong password logs no change at all.
    EXPECT_TRUE(
        inOrder(bench.logLines(), {"Requested Login", "Requested Login", "Change user to: user",
                                   "Requested Login", "Change user to: supervisor",
                                   "Changed user to: supervisor", "Start firmware update to Rubric 8.20"}));
    ASSERT_EQ(bench.sim.storedKernels().size(), 1);
    EXPECT_EQ(bench.sim.storedKernels()[0].data.toStdString(), kernel);
}

// A fault plan under which the simulator answers the hello only after a break string; the
// break-string tests build their benches with it.
PrinterSim::FaultPlan needsBreak() {
    return PrinterSim::FaultPlan({*PrinterSim::Fault::parse("hello-needs-break")});
}

// Stores a setting under the same key before a run, so the engine reads it instead of its default.
void setSetting(const char* name, const char* value) {
    Platform::Registry::SetValue(Platform::Registry::HKEY_CURRENT_USER, Settings, name, value);
}

// Sends two break strings from the package: over the printer link with upper-case tokens expanded,
// and to the print server's HTTP endpoint exactly as written.
TEST(Install, BreakStringsGoOverTheLinkExpandedAndToThePrintServerAsWritten) {
    // A capturing HTTP server at the printer's own address; its port is given to the bench as the
    // print server's port.
    HttpCapture server("127.0.0.42");
    ASSERT_TRUE(server.listening());
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.42", server.port());
    // 2500 ms is logged as "maximum 2 second(s)".
    setSetting("TimeOut", "2500");
    // Makes the simulator keep every byte it receives, for receivedBytes.
    bench.sim.recordInput(true);
    // Lower-case "<esc>" is no token, so it goes over the link as literal characters.
    bench.package->BreakStrings()->Add("")->setBreakString("<esc>x<STX>");
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.<CR>");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});

    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();

    const QByteArray received = bench.sim.receivedBytes();
    EXPECT_TRUE(received.contains("<esc>x<STX>"));
    // "<ESC>.<CR>" arrives as the three bytes ESC, '.' and CR.
    EXPECT_TRUE(received.contains(QByteArray("\x1b.\r", 3)));
    // No literal upper-case token reached the printer.
    EXPECT_FALSE(received.contains("<ESC>"));

    // There is one POST per break string sent. Both were sent, so the printer did not answer after
    // the first.
    ASSERT_EQ(server.connections(), 2);
    for (int i = 0; i < 2; ++i) {
        const QByteArray request = server.requests()[i];
        EXPECT_TRUE(request.startsWith("POST /rb/running HTTP/1.1\r\n")) << request.toStdString();
        // The body is "BRK=" followed by the string as the package writes it, with tokens
        // unexpanded.
        const QByteArray body = i == 0 ? "BRK=<esc>x<STX>" : "BRK=<ESC>.<CR>";
        EXPECT_EQ(HttpCapture::body(request), body);
        // Content-Length matches the body: "BRK=<esc>x<STX>" is 4 + 5 + 1 + 5 = 15 bytes, and
        // "BRK=<ESC>.<CR>" is 14.
        EXPECT_EQ(HttpCapture::header(request, "Content-Length"), QByteArray::number(body.size()));
    }
    EXPECT_TRUE(inOrder(bench.logLines(),
                        {"Run Network AutoConnect", "Sending break string: <esc>x<STX>",
                         "Wait on response for maximum 2 second(s)", "Sending break string: <ESC>.<CR>",
                         "Wait on response for maximum 2 second(s)", "AutoConnect succeeded"}));
    // A string from the package worked, so the user was never asked for one.
    EXPECT_FALSE(bench.logged("Request break string"));
    // The stored TimeOut is kept and not overwritten with the 10000 default.
    EXPECT_EQ(settingOf("TimeOut"), "2500");
}

TEST(Install, TheBreakStringsEndWithTheFirstThePrinterAnswers) {
    HttpCapture server("127.0.0.70");
    ASSERT_TRUE(server.listening());
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.70", server.port());
    // 2000 ms is logged as 2 seconds.
    setSetting("TimeOut", "2000");
    bench.sim.recordInput(true);
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.");
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>later<CR>");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});

    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();

    // The printer answered after the first: the second goes neither over the
    // link nor to the print server.
    EXPECT_TRUE(bench.sim.receivedBytes().contains("\x1b."));
    EXPECT_FALSE(bench.sim.receivedBytes().contains("later"));
    // Only the first string was posted.
    ASSERT_EQ(server.connections(), 1);
    EXPECT_EQ(HttpCapture::body(server.requests()[0]), "BRK=<ESC>.");
    const auto lines = bench.logLines();
    EXPECT_TRUE(inOrder(lines, {"Sending break string: <ESC>.", "Wait on response for maximum 2 second(s)",
                                "AutoConnect succeeded"}));
    EXPECT_FALSE(bench.logged("Sending break string: <ESC>later<CR>"));
    // Only one wait took place, the one after the string that was answered.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Wait on response for maximum 2 second(s)"), 1);
    // Once connected, the job went on to the upload.
    EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
}

TEST(Install, AStoredFileTransferTimeOutIsTheCatTimeoutOfEveryUpload) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.71");
    // 5000 ms is stored before the run.
    setSetting("FileTransferTimeOut", "5000");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}, {"bc.txt", "c:/bc.txt", "BC"}});
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // The printer's transfer waits five seconds for each file, not the default two.
    std::vector<std::string> uploads;
    // receivedLines splits what the printer received into lines; only the upload commands are
    // kept.
    for (const QByteArray& line : bench.sim.receivedLines())
        if (line.startsWith("RUN\"cat -S"))
            uploads.push_back(line.toStdString());
    // The 5000 ms setting appears as "-S5" in each upload command, and each command ends with its
    // file's destination.
    EXPECT_EQ(uploads, (std::vector<std::string>{"RUN\"cat -S5 -1 >c:/a.txt", "RUN\"cat -S5 -2 >c:/bc.txt"}));
    EXPECT_TRUE(bench.sim.files().contains("c:bc.txt"));
    // The stored value stays; the restore time-out, not stored, gets its default.
    EXPECT_EQ(settingOf("FileTransferTimeOut"), "5000");
    EXPECT_EQ(settingOf("FileTransferRestoreTimeOut"), "1000");
}

TEST(Install, WithoutAWorkingBreakStringTheUserIsAskedUntilOneWorks) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.43");
    // 800 ms is logged as 1 second, while 2500 ms is logged as 2.
    setSetting("TimeOut", "800");
    // The answers are used in turn. The first does not break the printer; the second, ESC followed
    // by '.', does.
    bench.request->breakAnswers = {"nothing", "\x1b."};
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});

    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // One question was asked per answer, and no third.
    EXPECT_EQ(bench.request->breakQuestions, 2);
    // Each answer is sent and waited for before the next question is asked.
    EXPECT_TRUE(inOrder(bench.logLines(), {"Request break string", "Sending break string: nothing",
                                           "Wait on response for maximum 1 second(s)", "Request break string",
                                           "Sending break string: <ESC>.", "AutoConnect succeeded"}));
    // The log shows the typed string's control characters by name.
    for (const auto& line : bench.logLines())
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

TEST(Install, CancellingTheBreakQuestionIsAFailedNetworkConnectionAndALostPrinterIsNotAsked) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.44");
    setSetting("TimeOut", "600");
    // Only one answer is given, so the second question gets the request's cancel, which the log
    // shows as "Operation cancelled by user".
    bench.request->breakAnswers = {"nothing"};
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});

    auto error = bench.run();
    // The cancel fails the connection with 20002, "Network Autoconnect failed".
    EXPECT_TRUE(
        isError(error, 20002, "PrinterUpdater:UpdatePrinter:PrinterUpdater", "Network Autoconnect failed"));
    // The cancelled second question counts as asked.
    EXPECT_EQ(bench.request->breakQuestions, 2);
    auto lines = bench.logLines();
    EXPECT_TRUE(inOrder(lines, {"Request break string", "Sending break string: nothing",
                                "Request break string", "Operation cancelled by user",
                                "Printer updater error: Network Autoconnect failed(20002)"}));
    EXPECT_FALSE(bench.logged("AutoConnect succeeded"));
    EXPECT_TRUE(bench.sim.files().isEmpty() || !bench.sim.files().contains("c:a.txt"));

    // A printer lost at the first hello (its program ends while its answer
    // is held back), or one that began to answer and hung, is not asked a
    // break string for: the run ends with its own error.
    Platform::Seams::TestOverride shortened({{"KESTRUP_SILENCE_LIMIT_MS", "2000"}});
    // A fault to inject, and the error number the run must then end with.
    struct Case {
        const char* fault;
        int32_t number;
    };
    // Each case injects one fault for a single hello and uses its own address; 108 belongs to the
    // delayed reply and 120 to the unfinished one.
    for (const Case& c : {Case{"delayed-reply@3000:once", 108}, Case{"unfinished-reply:once", 120}}) {
        SCOPED_TRACE(c.number);
        InstallBench lost(PrinterSim::Profile::forVersion("8.10"), {*PrinterSim::Fault::parse(c.fault)},
                          c.number == 108 ? "127.0.0.92" : "127.0.0.93");
        lost.request->breakAnswers = {"\x1b."};
        lost.writePackage({{"a.txt", "c:/a.txt", "A"}});
        // The watch polls every 5 ms while run() turns the Qt event loop. As soon as the hello has
        // reached the simulator, the watch stops itself and ends the simulator's program; it is
        // started only for the 108 case.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (lost.sim.receivedLines().contains("PRINT\"HELLO")) {
                watch.stop();
                lost.sim.endProgram();
            }
        });
        if (c.number == 108)
            watch.start(5);
        error = lost.run();
        EXPECT_EQ(error.Number(), c.number) << error.Description();
        // Neither lost printer leads to a break question.
        EXPECT_EQ(lost.request->breakQuestions, 0);
        // The connect step and the updater both log the same description and number.
        const std::string line = error.Description() + "(" + std::to_string(c.number) + ")";
        EXPECT_TRUE(inOrder(lost.logLines(), {"Run Network AutoConnect", "NetworkConnect error: " + line,
                                              "Printer updater error: " + line}));
    }
    // Nor one lost while the hello after a break string is waited for.
    InstallBench lost(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.94");
    // This break string does not break the printer, but the question's answer would, so any
    // question asked would show in breakQuestions.
    lost.package->BreakStrings()->Add("")->setBreakString("nothing");
    lost.request->breakAnswers = {"\x1b."};
    lost.writePackage({{"a.txt", "c:/a.txt", "A"}});
    // ended makes the program end only once, although cancelWhen runs for every report.
    bool ended = false;
    lost.callback->cancelWhen = [&](int32_t, const std::string&) {
        // The first report after the break line is logged ends the simulator's program while the
        // hello after the break is awaited.
        if (!ended && lost.logged("Sending break string: nothing")) {
            lost.sim.endProgram();
            ended = true;
        }
        return false;
    };
    error = lost.run();
    // The result is the same 108 as for a printer lost at the first hello.
    EXPECT_EQ(error.Number(), 108) << error.Description();
    EXPECT_EQ(lost.request->breakQuestions, 0);
}

TEST(Install, AWaitLineTheLogCannotTakeStillSendsTheHello) {
    HttpCapture server("127.0.0.69");
    ASSERT_TRUE(server.listening());
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.69", server.port());
    // The log fails from the post of the break on, so at the wait line first.
    server.onRequest = [&](const QByteArray&) {
        // Runs when the break's POST arrives. It points the log at a directory that does not
        // exist, so every later log write fails.
        bench.engine->Log()->setLogFilePath(bench.folder / "absent/KS_LOG.TXT");
    };
    // 3000 ms.
    setSetting("TimeOut", "3000");
    bench.sim.recordInput(true);
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});

    // The hello is answered; the next line of the log is what ends the job.
    auto error = bench.run();
    // The run ends with the log's error 75, not a connection error; its source ends in LogWriter,
    // reached through NetworkConnect.
    EXPECT_EQ(error.Number(), 75);
    EXPECT_EQ(error.Source(), "PrinterUpdater:UpdatePrinter:PrinterUpdater:NetworkConnect:LogWriter");
    const QByteArray received = bench.sim.receivedBytes();
    // The position of the expanded break within the bytes the printer received.
    const qsizetype broken = received.indexOf("\x1b.");
    ASSERT_GE(broken, 0);
    // The hello follows the break, even though its wait line could not be logged.
    EXPECT_GT(received.indexOf("print \"hello\"", broken), broken);
    // The log ends at the break line, because the wait line was the first write that failed.
    EXPECT_EQ(bench.logLines().back(), "Sending break string: <ESC>.");
    // The hello was answered, so no question was asked.
    EXPECT_EQ(bench.request->breakQuestions, 0);
}

TEST(Install, APrintServerThatNeverAnswersOrIsNotThereCostsAtMostTheClientsTimeOut) {
    for (bool listening : {true, false}) {
        SCOPED_TRACE(listening);
        // A capturing server at the printer's address that does not answer, as the test's name
        // says.
        HttpCapture silent("127.0.0.45", 0, "");
        // Nobody listens on port 1.
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.45",
                           listening ? silent.port() : 1);
        // The break string works on the printer itself, so only the print server's post can cost
        // time.
        bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.");
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        // Measures the whole run against the limit checked below.
        QElapsedTimer timer;
        timer.start();
        auto error = bench.run();
        ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        // The first hello (1 s without an answer), the post (at most 2 s), the
        // job itself (given room for a machine busy with the rest of the suite).
        EXPECT_LT(timer.elapsed(), 1000 + 2000 + 8000);
        // There is one connection when something listens, and none on port 1.
        EXPECT_EQ(silent.connections(), listening ? 1 : 0);
    }
}

TEST(Install, TheBaseRequestClientCancelsEachQuestionSoTheJobEnds) {
    {
        // First block: the break question, which the base client cancels.
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), needsBreak(), "127.0.0.62");
        auto base = Automation::New<BaseRequest>();
        bench.bag->setRequestClient(base);
        // 500 ms keeps the failed hellos short.
        setSetting("TimeOut", "500");
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        EXPECT_TRUE(isError(bench.run(), 20002, "PrinterUpdater:UpdatePrinter:PrinterUpdater",
                            "Network Autoconnect failed"));
        // Only the break question was asked before the connection failed.
        EXPECT_EQ(base->questions, (std::vector<std::string>{"RequestForBreakString"}));
        EXPECT_TRUE(inOrder(bench.logLines(), {"Request break string", "Operation cancelled by user"}));
    }
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.62");
        auto base = Automation::New<BaseRequest>();
        bench.bag->setRequestClient(base);
        // 64 Mb of RAM is more than the default simulated printer has, so the requirement check
        // asks the request client.
        bench.package->setMinMemSizeDram(64);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        // Cancelling that question ends the job with this description.
        EXPECT_EQ(bench.run().Description(), "Requirement check cancelled by user");
        EXPECT_EQ(base->questions, (std::vector<std::string>{"ReqNotMatch"}));
    }
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.62");
        auto base = Automation::New<BaseRequest>();
        bench.bag->setRequestClient(base);
        // A newer kernel needs a login, which the base client cancels: the run ends with 127 and
        // stores no kernel.
        bench.package->setFirmwareVersion("8.20");
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, FlashTesting::kernelImage("Rubric 8.20", 20000));
        EXPECT_EQ(bench.run().Number(), 127);
        EXPECT_EQ(base->questions, (std::vector<std::string>{"RequestLogin"}));
        EXPECT_TRUE(inOrder(bench.logLines(), {"Requested Login", "Operation Cancelled"}));
        EXPECT_TRUE(bench.sim.storedKernels().isEmpty());
    }
}

TEST(Install, TheLanguageVersionMustBeSevenOrLater) {
    {
        // 6.14 fails with "Firmware check failed" once the version check begins.
        InstallBench bench(PrinterSim::Profile::forVersion("6.14"), {}, "127.0.0.46");
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        EXPECT_TRUE(
            isError(bench.run(), 9999, "PrinterUpdater:UpdatePrinter:Renova", "Firmware check failed"));
        EXPECT_TRUE(inOrder(bench.logLines(), {"Connect to printer", "Firmware version check",
                                               "Printer updater error: Firmware check failed(9999)"}));
        EXPECT_FALSE(bench.logged("Firmware version check succeeded"));
    }
    {
        // 10.00 passes, so versions are compared as numbers; compared as text, "10.00" would sort
        // before "7".
        InstallBench bench(PrinterSim::Profile::forVersion("10.00"), {}, "127.0.0.46");
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        auto error = bench.run();
        EXPECT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        EXPECT_TRUE(bench.logged("Firmware version check succeeded"));
    }
}

TEST(Install, EachUnmetRequirementIsAskedAndAcceptedOnesLetTheJobGoOn) {
    // Messages always asked before the ones that depend on fitted, and those always asked after
    // the Parallel message.
    const std::vector<std::string> before = {"Printer Model wrong.", "Dual RS-232 is not installed."};
    const std::vector<std::string> after = {
        "MS-DOS card not mounted.", "200/300 dpi Thermal Printhead is not installed.",
        "203 dpi Thermal Printhead is not installed.", "300 dpi Thermal Printhead is not installed.",
        "8 Mb RAM is required."};
    // With the industrial card, the print server and 8 Mb of flash; then with none of them.
    for (bool fitted : {true, false}) {
        SCOPED_TRACE(fitted);
        auto profile = PrinterSim::Profile::forVersion("8.10");
        // industrial and ethernet change together, so the Hublet and Industrial messages appear or
        // vanish together.
        profile.industrial = fitted;
        profile.ethernet = fitted;
        // No card inserted produces "MS-DOS card not mounted."
        profile.cardInserted = false;
        // A head resolution of zero produces all three head messages.
        profile.headDotsPerMm = 0;
        // 8191 Kb is one Kb short of the 8 Mb (8192 Kb) required, so the RAM message appears in
        // both runs.
        profile.ramKb = 8191;
        // 8192 Kb meets 8 Mb exactly and 8191 does not, so the flash message appears only in the
        // unfitted run.
        profile.flashKb = fitted ? 8192 : 8191;
        InstallBench bench(profile, {}, "127.0.0.47");
        // Neither model matches the simulated printer, so "Printer Model wrong." is asked first.
        bench.package->setPrintermodels(Scrivel::PM_Sileq | Scrivel::PM_Zephan);
        bench.package->setInterfaces(Scrivel::Industrial | Scrivel::Parallel | Scrivel::Dual_RS232 |
                                     Scrivel::Hublet | Scrivel::MSDOS_CARD);
        bench.package->setTPHResolution(Scrivel::TPH_203dpi_AND_305dpi);
        bench.package->setMinMemSizeDram(8);
        bench.package->setMinMemSizeFlash(8);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});

        auto error = bench.run();
        ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        std::vector<std::string> asked = before;
        if (!fitted)
            asked.insert(asked.end(),
                         {"Hublet is not installed.", "Industrial Interface Card is not installed."});
        asked.push_back("Parallel Interface Card is not installed.");
        asked.insert(asked.end(), after.begin(), after.end());
        if (!fitted)
            asked.push_back("8 Mb Flash memory (permanent storage) is required.");
        // The request saw every unmet requirement, in exactly this order, and accepted each one.
        EXPECT_EQ(bench.request->mismatches, asked);
        // Every mismatch was accepted, so the job reached the upload.
        EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
    }
}

TEST(Install, AnUnknownModelAndEitherPrintServerPassTheirChecks) {
    // 7.x reports the older print server, 8.x the newer.
    for (const char* version : {"7.62", "8.10"}) {
        SCOPED_TRACE(version);
        auto profile = PrinterSim::Profile::forVersion(version);
        // A model name that none of the package's model flags names.
        profile.model = "Quillon";
        InstallBench bench(profile, {}, "127.0.0.65");
        bench.package->setPrintermodels(Scrivel::PM_Ravo | Scrivel::PM_Sileq);
        // Hublet is the only interface asked for, and both versions pass its check.
        bench.package->setInterfaces(Scrivel::Hublet);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        auto error = bench.run();
        ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        // The streamed message is evaluated only on failure, so front() is read only when the list
        // is not empty.
        EXPECT_TRUE(bench.request->mismatches.empty()) << bench.request->mismatches.front();
    }
}

TEST(Install, ModelsAndHeadsThatFitAskNothingAndACancelStopsTheJob) {
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.48");
        // The default printer fits PM_Ravo, both head resolutions and 16 Mb.
        bench.package->setPrintermodels(Scrivel::PM_Ravo);
        bench.package->setTPHResolution(Scrivel::TPH_203dpi_AND_305dpi);
        bench.package->setMinMemSizeDram(16);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        EXPECT_EQ(bench.run().Number(), 0);
        EXPECT_TRUE(bench.request->mismatches.empty());
    }
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.48");
        // PM_Trell and 64 Mb both fail, but the cancel at the first mismatch means only the model
        // is asked.
        bench.package->setPrintermodels(Scrivel::PM_Trell);
        bench.package->setMinMemSizeDram(64);
        bench.request->cancelAtMismatch = true;
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        // The cancel ends the job with 9999, with a source that runs through CheckRequirements.
        EXPECT_TRUE(isError(bench.run(), 9999,
                            "PrinterUpdater:UpdatePrinter:PrinterUpdater:CheckRequirements:"
                            "PrinterUpdater.CheckRequirements",
                            "Requirement check cancelled by user"));
        EXPECT_EQ(bench.request->mismatches, (std::vector<std::string>{"Printer Model wrong."}));
        EXPECT_TRUE(
            inOrder(bench.logLines(), {"Check Requirements",
                                       "CheckRequirements error: Requirement check cancelled by user(9999)",
                                       "Printer updater error: Requirement check cancelled by user(9999)"}));
        // The job ended before any upload.
        EXPECT_FALSE(bench.sim.files().contains("c:a.txt"));
    }
}

TEST(Install, MissingPackageFilesEndTheJobBeforeThePrinterIsReached) {
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.49");
        // An explicit package type, with a source path that does not exist.
        bench.bag->setInstallationType(IT_Package);
        bench.bag->setSourcePath(bench.folder / "absent.rbi");
        EXPECT_TRUE(isError(bench.run(), 9999,
                            "PrinterUpdater:UpdatePrinter:PrinterUpdater:LoadRbiFile:Renova",
                            "Rbi file is missing: \"" + bench.folder / "absent.rbi" + "\""));
        // The last log line is the updater's error, with the quoted path and the number.
        EXPECT_EQ(bench.logLines().back(), "Printer updater error: Rbi file is missing: \"" +
                                               bench.folder / "absent.rbi" + "\"(9999)");
        // The job ends before UpdateStart, so the callback gets no call.
        EXPECT_TRUE(bench.callback->calls.empty());
    }
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.49");
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        // The document still names the UFF file, but the file is gone.
        std::filesystem::remove(bench.folder / "package.uff");
        EXPECT_TRUE(isError(bench.run(), 9999,
                            "PrinterUpdater:UpdatePrinter:PrinterUpdater:LoadUffFile:Renova",
                            "Uff file is missing: \"" + bench.folder / "package.uff" + "\"."));
        // The missing UFF file is found before the printer is contacted.
        EXPECT_EQ(bench.sim.connections(), 0);
    }
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.49");
        // An empty package whose document is then written again, this time naming no UFF file.
        bench.writePackage({});
        bench.package->setUffFilePath("");
        // WriteXML serializes the package; folder.write stores it and returns its path.
        bench.bag->setSourcePath(bench.folder.write("package.rbi", bench.package->WriteXML()));
        EXPECT_EQ(bench.run().Description(), "Uff file is missing: the package document names none.");
    }
    {
        // A file that is no package document is named as damaged before anything is announced.
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.49");
        bench.bag->setInstallationType(IT_Package);
        // A well-formed document whose root is not a package.
        const std::string odd = bench.folder.write("odd.rbi", "<Other></Other>");
        bench.bag->setSourcePath(odd);
        EXPECT_TRUE(isError(bench.run(), 9999,
                            "PrinterUpdater:UpdatePrinter:PrinterUpdater:LoadRbiFile:Scrivel",
                            "The package document is damaged: it holds no Kestrup package. Package "
                            "document: \"" +
                                odd + "\"."));
        // The job ends before any callback call or progress report, and before the UFF file is
        // loaded.
        EXPECT_TRUE(bench.callback->calls.empty());
        EXPECT_TRUE(bench.callback->reports.empty());
        EXPECT_FALSE(bench.logged("Load Uff file"));
    }
}

TEST(Install, APackageFileTheUffFileLacksEndsTheJobAsItIsLoadedBeforeThePrinterIsReached) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.72");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    // The entry is added after writePackage built the UFF file, so the UFF file lacks it; the
    // document is then written again with the entry.
    auto lacking = bench.package->PrinterFiles()->Add();
    lacking->setFileTitle("b.txt");
    lacking->setDestinationPath("c:/b.txt");
    bench.bag->setSourcePath(bench.folder.write("package.rbi", bench.package->WriteXML()));
    auto error = bench.run();
    // The gap is caught while the UFF file is loaded, before any connection or upload.
    EXPECT_TRUE(isError(error, 9999, "PrinterUpdater:UpdatePrinter:PrinterUpdater:LoadUffFile:Renova",
                        "The package document is damaged: its file \"b.txt\" is not in its UFF file \"" +
                            bench.folder / "package.uff" + "\"."));
    EXPECT_EQ(bench.logLines().back(), "Printer updater error: " + error.Description() + "(9999)");
    EXPECT_EQ(bench.sim.connections(), 0);
    EXPECT_FALSE(bench.logged("File upload"));
}

TEST(Install, APackageDocumentCutShortIsRefusedBeforeThePrinterIsReached) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.49");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    const std::string document = bench.folder / "package.rbi";
    // Keeps only the document's first 400 bytes, so it ends inside an element.
    std::filesystem::resize_file(document, 400);
    EXPECT_TRUE(isError(bench.run(), 9999, "PrinterUpdater:UpdatePrinter:PrinterUpdater:LoadRbiFile:Scrivel",
                        "The package document is damaged: it ends before its last element closes. Package "
                        "document: \"" +
                            document + "\"."));
    // The truncated document is refused before any connection and before UpdateStart.
    EXPECT_EQ(bench.sim.connections(), 0);
    EXPECT_TRUE(bench.callback->calls.empty());
    EXPECT_FALSE(bench.logged("Reboot sent"));
}

TEST(Install, APackageWithoutFilesUploadsNothingAndLogsNoError) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.49");
    bench.writePackage({});
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // The upload step runs even with nothing to upload, and the reboot follows it.
    EXPECT_TRUE(inOrder(bench.logLines(), {"File upload", "Reboot sent", "Finalizing update"}));
    // "rror" catches both "Error" and "error".
    for (const auto& line : bench.logLines())
        EXPECT_EQ(line.find("rror"), std::string::npos) << line;
    // The upload step's progress still reaches 100 percent.
    EXPECT_TRUE(
        std::any_of(bench.callback->reports.begin(), bench.callback->reports.end(),
                    [](const auto& r) { return r.action == Renova::AI_CopyingFiles && r.percent == 100; }));
}

TEST(Install, AWindowsPackageFindsItsUffFileWithBackslashesAndAnotherCase) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.50");
    // The folder on disk is named "Flash", while the document says "flash".
    std::filesystem::create_directory(bench.folder.path() / "Flash");
    // A backslash separator and an upper-case file name.
    bench.package->setUffFilePath("flash\\PACKAGE.UFF");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    // On disk the file lies in "Flash" under a lower-case name.
    std::filesystem::rename(bench.folder / "package.uff", bench.folder / "Flash/package.uff");
    // Folders as well as the file's own name are matched without regard to case.
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
}

TEST(Install, PathsThePrintersShellWouldInterpretAreRefusedBeforeThePrinterIsTouched) {
    // Each destination holds a character, or a ".." part, that the printer's shell would
    // interpret.
    for (const char* path : {"c:/a;REBOOT", "c:/../x", "c:/a|b", "c:/$(x)", "c:/a`b`", "c:/a>b", "c:/a&b"}) {
        SCOPED_TRACE(path);
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.51");
        bench.package->PrinterDirectories()->Add()->setPath("c:/ok");
        bench.writePackage({{"a.txt", path, "A"}});
        auto error = bench.run();
        EXPECT_EQ(error.Number(), 9999);
        // The message quotes the refused path as given.
        EXPECT_NE(error.Description().find(std::string("\"") + path + "\""), std::string::npos)
            << error.Description();
        // No connection was made: the paths are checked before the printer is reached.
        EXPECT_EQ(bench.sim.connections(), 0);
    }
    // The same holds for the directories to be made; the message shows the
    // document's Windows-1252 as the user reads it.
    const std::pair<const char*, const char*> directories[] = {{"c:/a;REBOOT", "c:/a;REBOOT"},
                                                               {"c:/../x", "c:/../x"},
                                                               {"c:/a$b", "c:/a$b"},
                                                               {"c:/caf\xE9|b", "c:/café|b"}};
    // Each directory path, paired with how the message shows it; the last pair shows the
    // Windows-1252 byte converted for the user.
    for (const auto& [path, shown] : directories) {
        SCOPED_TRACE(path);
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.51");
        bench.package->PrinterDirectories()->Add()->setPath(path);
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        auto error = bench.run();
        EXPECT_EQ(error.Number(), 9999);
        EXPECT_NE(error.Description().find(std::string("directory \"") + shown + "\""), std::string::npos)
            << error.Description();
        EXPECT_EQ(bench.sim.connections(), 0);
    }
    // ".." inside a name, as in "x..y" or "..z", is accepted; the cases above show that a part
    // that is exactly ".." is refused.
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.51");
    bench.package->PrinterDirectories()->Add()->setPath("c:/x..y/..z");
    bench.writePackage({{"a.txt", "c:/x..y/..z/a.txt", "A"}});
    EXPECT_EQ(bench.run().Number(), 0);
    // The accepted path is stored as given, without the slash after the drive.
    EXPECT_TRUE(bench.sim.files().contains("c:x..y/..z/a.txt"));
}

TEST(Install, AFailingDirectoryIsLoggedAndTheNextIsStillCreated) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.52");
    bench.package->PrinterDirectories()->Add()->setPath("c:/lost");
    bench.package->PrinterDirectories()->Add()->setPath("c:/open");
    // The printer stays silent to the first command after the step has started.
    bench.callback->cancelWhen = [&](int32_t action, const std::string&) {
        // At the step's first report, at 0 percent, a one-time no-reply fault is added, so the
        // first directory command gets no answer. The size check keeps back() off an empty list.
        if (action == Renova::AI_CreatingDirectories && bench.callback->reports.size() > 0 &&
            bench.callback->reports.back().percent == 0)
            bench.sim.addFault(*PrinterSim::Fault::parse("no-reply:once"));
        return false;
    };
    bench.writePackage({{"a.txt", "c:/open/a.txt", "A"}});
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // The lost directory was neither made nor logged as made.
    EXPECT_FALSE(bench.sim.files().contains("c:lost"));
    EXPECT_FALSE(bench.logged("Created directory: c:/lost"));
    auto lines = bench.logLines();
    // The step's error line is found by its prefix alone, since its description is not fixed here.
    auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("CreateDirectories error: ", 0) == 0;
    });
    ASSERT_NE(failed, lines.end());
    // The lost directory's error line ends with the number 119.
    EXPECT_EQ(failed->substr(failed->size() - 5), "(119)");
    // The error sits between the step's start and the next directory's creation, so the step went
    // on.
    EXPECT_TRUE(inOrder(lines, {"Create directories", *failed, "Created directory: c:/open"}));
    // The upload into the directory that was made succeeded.
    EXPECT_TRUE(bench.sim.files().contains("c:open/a.txt"));
}

TEST(Install, ACancelledUploadEndsWith113AndOneErrorReport) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.53");
    // Cancels at the first upload report that carries a text, that is, once a file's upload is
    // under way.
    bench.callback->cancelWhen = [](int32_t action, const std::string& info) {
        return action == Renova::AI_CopyingFiles && !info.empty();
    };
    // 4 << 20 is 4194304 bytes, so the cancel arrives while the big file is being uploaded.
    bench.writePackage({{"big.bin", "c:/big.bin", pattern(4 << 20)}, {"b.txt", "c:/b.txt", "B"}});
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 113);
    // The callback's error call as the test records it: the printer, action 9 and number 113.
    const std::string error113 = "Error 127.0.0.53 9 113";
    // There is exactly one such call, not one per layer that passes the error on.
    EXPECT_EQ(std::count(bench.callback->calls.begin(), bench.callback->calls.end(), error113), 1);
    // The upload step logs its error after a tab, and the updater then logs it with the number.
    EXPECT_TRUE(inOrder(bench.logLines(), {"File upload: c:/big.bin", "File upload\t" + error.Description(),
                                           "Printer updater error: " + error.Description() + "(113)"}));
    // A cancelled upload leaves out the reboot and the finalizing step.
    EXPECT_FALSE(bench.logged("Reboot sent"));
    EXPECT_FALSE(bench.logged("Finalizing update"));
    EXPECT_TRUE(bench.noTemporaryFiles());
}

TEST(Install, AFailingFormatIsLoggedWithItsPrefixAndEndsTheJob) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.66");
    bench.package->setFormatFlash(true);
    // The printer stays silent to the first command of the step.
    bench.callback->cancelWhen = [&](int32_t action, const std::string&) {
        // The format step's first report, at 0 percent, injects one no-reply, so the first format
        // command is not answered.
        if (action == Renova::AI_Formatting && bench.callback->reports.back().percent == 0)
            bench.sim.addFault(*PrinterSim::Fault::parse("no-reply:once"));
        return false;
    };
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    // Any nonzero number is accepted, but the source must run through FormatDevice.
    ASSERT_NE(error.Number(), 0);
    EXPECT_EQ(error.Source().rfind("PrinterUpdater:UpdatePrinter:PrinterUpdater:FormatDevice:", 0), 0u)
        << error.Source();
    const std::string line = error.Description() + "(" + std::to_string(error.Number()) + ")";
    // The step's own log prefix is "Format device error: ".
    EXPECT_TRUE(inOrder(bench.logLines(), {"Format devices", "Format device error: " + line,
                                           "Printer updater error: " + line}));
    // The failed format ends the job before anything is formatted or uploaded.
    EXPECT_FALSE(bench.logged("Formatted c:"));
    EXPECT_FALSE(bench.sim.files().contains("c:a.txt"));
}

TEST(Install, AnUploadThatFailsOtherwiseThanByACancelIsNoErrorReport) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.67");
    // rom: takes no file.
    bench.writePackage({{"a.txt", "rom:/a.txt", "A"}});
    auto error = bench.run();
    ASSERT_NE(error.Number(), 0);
    // A failure other than a cancel ends with a number other than 113.
    EXPECT_NE(error.Number(), 113);
    // Only the start reached the callback: there was neither an error call nor the finish.
    EXPECT_EQ(bench.callback->calls, (std::vector<std::string>{"UpdateStart 127.0.0.67"}));
    // The step's tab line and the updater's line are still logged, as for a cancel.
    EXPECT_TRUE(inOrder(bench.logLines(), {"File upload: rom:/a.txt", "File upload\t" + error.Description(),
                                           "Printer updater error: " + error.Description() + "(" +
                                               std::to_string(error.Number()) + ")"}));
    EXPECT_TRUE(bench.noTemporaryFiles());
}

TEST(Install, AHandlerWhoseLogLineFailsRaisesTheErrorItHandles) {
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.68");
        bench.package->setMinMemSizeDram(64);
        bench.request->cancelAtMismatch = true;
        // When the requirement action is reported, the log is pointed at a missing directory, so
        // the handler's log lines cannot be written.
        bench.callback->cancelWhen = [&](int32_t action, const std::string&) {
            if (action == Renova::AI_ReqCheck)
                bench.engine->Log()->setLogFilePath(bench.folder / "absent/KS_LOG.TXT");
            return false;
        };
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        // The job still ends with the requirement's own error, not with the log's 75.
        EXPECT_TRUE(isError(bench.run(), 9999,
                            "PrinterUpdater:UpdatePrinter:PrinterUpdater:CheckRequirements:"
                            "PrinterUpdater.CheckRequirements",
                            "Requirement check cancelled by user"));
        // The log stops at the step's first line.
        EXPECT_EQ(bench.logLines().back(), "Check Requirements");
    }
    {
        InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.68");
        // Cancelled as in the upload test above; the log is cut as the
        // cancel is given, so the handler's own line cannot be written.
        bench.callback->cancelWhen = [&](int32_t action, const std::string& info) {
            // The same cancel condition as in the upload test.
            const bool cancel = action == Renova::AI_CopyingFiles && !info.empty();
            if (cancel)
                bench.engine->Log()->setLogFilePath(bench.folder / "absent/KS_LOG.TXT");
            return cancel;
        };
        bench.writePackage({{"big.bin", "c:/big.bin", pattern(4 << 20)}, {"b.txt", "c:/b.txt", "B"}});
        // The run still ends with 113, despite the failed log write.
        EXPECT_EQ(bench.run().Number(), 113);
        // The last line written is the one from before the cancel.
        EXPECT_EQ(bench.logLines().back(), "File upload: c:/big.bin");
    }
}

TEST(Install, AJobWithoutACallbackClientFailsWith91) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.54");
    // The job is given no callback client.
    bench.bag->setCallbackClient(nullptr);
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    // The job ends with 91, and the error still reaches the log.
    EXPECT_EQ(error.Number(), 91);
    EXPECT_EQ(bench.logLines().back(), "Printer updater error: " + error.Description() + "(91)");
}

TEST(Install, ALogThatCannotBeWrittenFailsTheJobWithItsOwnError) {
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), {}, "127.0.0.55");
    // The log cannot be written from the very start.
    bench.engine->Log()->setLogFilePath(bench.folder / "absent/KS_LOG.TXT");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    EXPECT_EQ(error.Number(), 75);
    // LogWriter comes directly under UpdatePrinter, with no step between, unlike the break-string
    // test, where the log failed inside NetworkConnect.
    EXPECT_EQ(error.Source(), "PrinterUpdater:UpdatePrinter:LogWriter");
}

// The serial road: the printer-sim on a pseudo-terminal linked as COM1.

bool loggedStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    // True when any line begins with the given prefix.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
}

TEST(InstallSerial, APackageOnCom1IsFoundByTheScanAndCopiedByZModemAtEightBitsAndKermitAtSeven) {
    for (int dataBits : {8, 7}) {
        SCOPED_TRACE(dataBits);
        auto profile = PrinterSim::Profile::forVersion("8.10");
        // 8 data bits in the first run, 7 in the second.
        profile.dataBits = dataBits;
        InstallBench bench(InstallBench::OnCom1{}, profile);
        const std::string data = pattern(3000);
        bench.writePackage({{"a.bin", "c:/a.bin", data}});
        auto error = bench.run();
        ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        // Callbacks name the serial printer "Com1".
        EXPECT_EQ(bench.callback->calls,
                  (std::vector<std::string>{"UpdateStart Com1", "UpdateFinshed Com1"}));
        EXPECT_TRUE(std::all_of(bench.callback->printers.begin(), bench.callback->printers.end(),
                                [](const std::string& p) { return p == "Com1"; }));
        const auto lines = bench.logLines();
        EXPECT_TRUE(
            inOrder(lines, {"Create serial connection", "Run Serial AutoConnect", "Connect to printer",
                            "File upload: c:/a.bin", "Reboot sent", "Finalizing update"}));
        // Found by the scan: no break and no question.
        EXPECT_FALSE(loggedStartingWith(lines, "Setting connection parameters to "));
        EXPECT_EQ(bench.request->serialQuestions, 0);
        EXPECT_EQ(bench.sim.files().value("c:a.bin").toStdString(), data);
        // ZModem at 8 bits and Kermit at 7; the command naming the transfer must appear among the
        // received lines.
        const QByteArray transfer = dataBits == 8 ? "TRANSFER Z" : "TRANSFER K";
        const QList<QByteArray> received = bench.sim.receivedLines();
        EXPECT_TRUE(std::any_of(received.begin(), received.end(),
                                [&](const QByteArray& line) { return line.contains(transfer); }));
    }
}

TEST(InstallSerial, APrinterRunningAProgramIsBrokenWithThePackagesSettingsAndTokens) {
    InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"), needsBreak());
    bench.sim.recordInput(true);
    // The first settings are not the printer's: its break is not heard there.
    bench.package->SerialConnectStrings()->Add("")->setConnectstring("19200,1,8,1");
    // The second setting is the printer's own, so the break is heard with it.
    bench.package->SerialConnectStrings()->Add("")->setConnectstring("9600,1,8,1");
    // "<CR>" is tried first and "<ESC>." second.
    bench.package->BreakStrings()->Add("")->setBreakString("<CR>");
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // The break arrived expanded, never as the literal token.
    EXPECT_TRUE(bench.sim.receivedBytes().contains("\x1b."));
    EXPECT_FALSE(bench.sim.receivedBytes().contains("<ESC>"));
    EXPECT_EQ(bench.request->serialQuestions, 0);
    const auto lines = bench.logLines();
    // Unlike a printer found by the scan, a setting taken from the package is logged as set.
    EXPECT_TRUE(loggedStartingWith(lines, "Setting connection parameters to "));
    EXPECT_TRUE(inOrder(lines, {"Run Serial AutoConnect", "Connect to printer", "Finalizing update"}));
    EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
}

TEST(InstallSerial, OfThePackagesSettingsTheFirstThatIsAnsweredStaysAndNoLaterOneIsTried) {
    InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"), needsBreak());
    // The printer's own settings come first; at the second its break and hello would not be heard.
    bench.package->SerialConnectStrings()->Add("")->setConnectstring("9600,1,8,1");
    bench.package->SerialConnectStrings()->Add("")->setConnectstring("19200,1,8,1");
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    auto error = bench.run();
    EXPECT_EQ(bench.request->serialQuestions, 0);
    ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
    // The package's "9600,1,8,1" is logged as "SER:COM1:9600,N,8,1,0", and the upload follows on
    // that connection.
    EXPECT_TRUE(inOrder(bench.logLines(),
                        {"Run Serial AutoConnect", "Setting connection parameters to SER:COM1:9600,N,8,1,0",
                         "Connect to printer", "File upload: c:/a.txt"}));
    EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
}

TEST(InstallSerial, TheUserIsAskedForSettingsAndABreakUntilOneWorksOrACancelFailsTheConnection) {
    {
        InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"), needsBreak());
        // Each answer is baud rate, data bits, stop bits, parity and break string. The first break
        // does not work; the second does.
        bench.request->serialAnswers = {{9600, 8, 1, 1, "nothing"}, {9600, 8, 1, 1, "\x1b."}};
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        auto error = bench.run();
        ASSERT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        EXPECT_EQ(bench.request->serialQuestions, 2);
        EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
    }
    {
        // With no answers given, the one question is cancelled.
        InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"), needsBreak());
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        // The cancel fails the serial connection with 20001.
        EXPECT_TRUE(isError(bench.run(), 20001, "PrinterUpdater:UpdatePrinter:PrinterUpdater",
                            "Serial Autoconnect failed"));
        EXPECT_EQ(bench.request->serialQuestions, 1);
        EXPECT_TRUE(inOrder(bench.logLines(), {"Run Serial AutoConnect",
                                               "Printer updater error: Serial Autoconnect failed(20001)"}));
        EXPECT_FALSE(bench.sim.files().contains("c:a.txt"));
    }
}

TEST(InstallSerial, APortWhoseDeviceIsGoneEndsTheRunWithTheDeviceAndTheReasonAndAsksNoBreak) {
    // A package without serial settings of its own: the user would be asked first.
    InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"), needsBreak());
    bench.package->BreakStrings()->Add("")->setBreakString("<ESC>.");
    bench.request->serialAnswers = {{9600, 8, 1, 1, "\x1b."}};
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    // Removes the COM1 link, so the port cannot be opened.
    std::filesystem::remove(bench.comDir / "COM1");
    // The description names the port, the device path and the system's reason.
    const std::string why =
        "Invalid port number: COM1 (" + bench.comDir / "COM1" + ": No such file or directory)";
    auto error = bench.run();
    EXPECT_EQ(error.Description(), why);
    // The port fails to open before any question is asked.
    EXPECT_EQ(bench.request->serialQuestions, 0);
    // The serial step logs the description with 8002.
    EXPECT_TRUE(
        inOrder(bench.logLines(), {"Run Serial AutoConnect", "SerialAutoConnect error: " + why + "(8002)"}));

    // A line that goes away during the scan (the printer's program ends
    // after the first setting went unanswered, its device with it) is told
    // at once with its own error, and no break is asked for either.
    InstallBench gone(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"));
    // An answer that would work, so any question asked would show in serialQuestions.
    gone.request->serialAnswers = {{9600, 8, 1, 1, "\x1b."}};
    gone.writePackage({{"a.txt", "c:/a.txt", "A"}});
    int reports = 0;
    gone.callback->cancelWhen = [&](int32_t action, const std::string&) {
        // The second connecting report comes after the first setting went unanswered; it ends the
        // simulator's program, and its device with it.
        if (action == Renova::AI_Connecting && ++reports == 2)
            gone.sim.endProgram();
        return false;
    };
    error = gone.run();
    // The same 8002, but with its own description.
    EXPECT_EQ(error.Number(), 8002);
    EXPECT_TRUE(error.Description().starts_with("The serial line COM1 went away after it had worked"))
        << error.Description();
    EXPECT_EQ(gone.request->serialQuestions, 0);
    EXPECT_TRUE(inOrder(gone.logLines(),
                        {"Run Serial AutoConnect", "SerialAutoConnect error: " + error.Description() + "(" +
                                                       std::to_string(error.Number()) + ")"}));
}

TEST(InstallSerial, TheUsersStopBitsAndParityAreAppliedAsAnswered) {
    // Printers at two stop bits, one at mark parity, one without: at even
    // parity neither would understand the break.
    struct Case {
        const char* parity;
        int16_t answered;
        const char* line;
    };
    // The parity the printer uses, the answer given, and the expected line: M for mark, N for
    // none, each with 2 stop bits.
    for (const Case& c : {Case{"MARK", Tethra::Parity_Mark, "SER:COM1:9600,M,8,2,0"},
                          Case{"NONE", Tethra::Parity_None, "SER:COM1:9600,N,8,2,0"}}) {
        SCOPED_TRACE(c.parity);
        auto profile = PrinterSim::Profile::forVersion("8.10");
        profile.parity = c.parity;
        profile.stopBits = 2;
        InstallBench bench(InstallBench::OnCom1{}, profile, needsBreak());
        bench.sim.recordInput(true);
        // Stop bits 2 and the printer's parity are answered, so the break is heard at once.
        bench.request->serialAnswers = {{9600, 8, 2, c.answered, "\x1b."}};
        bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
        auto error = bench.run();
        // Heard at the first answer: the question is not asked again.
        EXPECT_EQ(bench.request->serialQuestions, 1);
        // The job succeeds on the answered settings.
        EXPECT_EQ(error.Number(), 0) << error.Source() << " " << error.Description();
        EXPECT_TRUE(bench.sim.receivedBytes().contains("\x1b."));
        EXPECT_TRUE(inOrder(bench.logLines(), {"Run Serial AutoConnect",
                                               std::string("Setting connection parameters to ") + c.line,
                                               "Connect to printer", "File upload: c:/a.txt"}));
        EXPECT_TRUE(bench.sim.files().contains("c:a.txt"));
    }
}

TEST(InstallSerial, TheBaseRequestClientCancelsTheSerialQuestionSoTheConnectionFails) {
    InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"), needsBreak());
    auto base = Automation::New<BaseRequest>();
    bench.bag->setRequestClient(base);
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    EXPECT_TRUE(isError(bench.run(), 20001, "PrinterUpdater:UpdatePrinter:PrinterUpdater",
                        "Serial Autoconnect failed"));
    // Only the serial question was asked before the connection failed.
    EXPECT_EQ(base->questions, (std::vector<std::string>{"RequestForSerialBreakString"}));
}

} // namespace
