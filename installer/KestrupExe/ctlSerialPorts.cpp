/*
 * Lists COM1 to COM15 with the DSR state and device of each port. Each row's tag holds its port
 * object. portOf reads that tag both for SelectedSerPort and for the selection signal, which is
 * SerPortSelected or NoSerPortSelected. Load also gathers notes on ports the user may not open and
 * on adapters left without a number. These go into a label under the list that is shown only when
 * there are notes. Headers are added on the first show, and columns are fitted after that and
 * after every Load.
 */
#include "KestrupExe/ctlSerialPorts.h"

#include <algorithm>
#include <cerrno>

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "Seekwire/CommPorts.h"
#include "automation/Runtime.h"
#include "serial/ComPorts.h"
#include "ui/ListView.h"
#include "ui/Twips.h"

namespace Kestrup {

namespace {

// An inclusive range, used both to enumerate the ports and to check access to each one.
constexpr int32_t FirstPort = 1;
constexpr int32_t LastPort = 15;

// The device of a port and, for an adapter, its name.
std::string deviceText(const Platform::Serial::ComPortEntry& port) {
    // For an adapter with a name the result is, for example, "<device> (<name>)". Any other port
    // shows its device alone.
    if (port.adapter && !port.adapterName.empty())
        return port.device + " (" + port.adapterName + ")";
    return port.device;
}

} // namespace

ctlSerialPorts::ctlSerialPorts(QWidget* parent) : QWidget(parent) {
    auto* frame = new QGroupBox("Available communication ports", this);
    lstSerialPorts = new Platform::Ui::ListView(frame);
    lstSerialPorts->setObjectName("lstSerialPorts");
    lblAccess = new QLabel(frame);
    lblAccess->setObjectName("lblAccess");
    lblAccess->setWordWrap(true);
    lblAccess->setTextFormat(Qt::PlainText);
    lblAccess->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblAccess->hide();
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(lstSerialPorts);
    frameLayout->addWidget(lblAccess);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    connect(lstSerialPorts, &Platform::Ui::ListView::SelectionChange, this,
            [this](QTreeWidgetItem* item) { ItemClick(item); });
}

Automation::Ref<Seekwire::CommPort> ctlSerialPorts::portOf(QTreeWidgetItem* item) const {
    const Automation::Variant& tag = lstSerialPorts->Tag(item);
    // A row without an object tag gives nothing, so both the selection and the signal treat it as
    // no port.
    return tag.isObject() ? tag.toObject().as<Seekwire::CommPort>() : nullptr;
}

void ctlSerialPorts::showEvent(QShowEvent* event) {
    // The headers belong to the control, not to a listing.
    if (!headersAdded_) {
        headersAdded_ = true;
        lstSerialPorts->AddColumn("", "Port", 1000);
        lstSerialPorts->AddColumn("", "DSR status", 1000);
        lstSerialPorts->AddColumn("", "Device", 1000);
        fitColumns();
    }
    QWidget::showEvent(event);
}

void ctlSerialPorts::Load() {
    auto ports = Automation::New<Seekwire::CommPorts>();
    ports->Enumerate(FirstPort, LastPort);
    // Each Load rebuilds the rows, so ports that have gone drop out.
    lstSerialPorts->ClearItems();
    for (const auto& port : *ports) {
        QTreeWidgetItem* row = lstSerialPorts->AddItem(port->Name(), Automation::upperCase(port->Name()));
        lstSerialPorts->setText(row, 1, port->IsDataSetReady() ? "Active" : "Not active");
        auto device = Platform::Serial::comPort(port->Number());
        lstSerialPorts->setText(row, 2, device ? deviceText(*device) : std::string());
        // The tag is what portOf reads back when the row is chosen.
        lstSerialPorts->setTag(row, port);
    }
    // A port left out because the user may not open it is not left out
    // without a word, nor is an adapter for which no number was left.
    QStringList notes;
    for (int32_t number = FirstPort; number <= LastPort; ++number) {
        const int error = Platform::Serial::comPortOpenError(number);
        // Only a refusal of access gets a note; a port that fails to open for any other reason is
        // passed over silently.
        if (error == EACCES || error == EPERM)
            notes << QString::fromStdString(
                Platform::Serial::accessAdvice(Platform::Serial::comPortDevice(number)));
    }
    for (const Platform::Serial::ComPortEntry& adapter : Platform::Serial::unnumberedAdapters())
        notes << QString::fromStdString(deviceText(adapter) +
                                        " has no COM port: COM1 to COM15 are all held by devices that are "
                                        "plugged in. Unplug one that you do not need, then come back to "
                                        "this page.");
    // One note per line. The label is hidden when there are none, so it leaves no empty space
    // under the list.
    lblAccess->setText(notes.join(QLatin1Char('\n')));
    lblAccess->setVisible(!notes.isEmpty());
    fitColumns();
}

void ctlSerialPorts::fitColumns() {
    // At least their width of 1000 twips, and wide enough for their headers and cells.
    for (int column = 0; column < lstSerialPorts->columnCount(); ++column) {
        lstSerialPorts->resizeColumnToContents(column);
        // A column is first fitted to its contents, then widened to at least 1000 twips. At 96 dpi
        // that floor is about 67 pixels.
        lstSerialPorts->setColumnWidth(
            column, std::max(Platform::Ui::toPixels(1000), lstSerialPorts->columnWidth(column)));
    }
}

Automation::Ref<Seekwire::CommPort> ctlSerialPorts::SelectedSerPort() const {
    // Only the first selected row counts.
    const auto selected = lstSerialPorts->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return portOf(selected.first());
}

void ctlSerialPorts::ItemClick(QTreeWidgetItem* item) {
    // A null item, as when the selection is cleared, emits NoSerPortSelected. The port number is
    // narrowed to int16_t for the signal.
    auto port = item ? portOf(item) : nullptr;
    if (port)
        Q_EMIT SerPortSelected(static_cast<int16_t>(port->Number()));
    else
        Q_EMIT NoSerPortSelected();
}

} // namespace Kestrup
