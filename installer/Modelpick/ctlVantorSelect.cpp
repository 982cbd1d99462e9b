/*
 * A Qt widget for picking network print servers, with a printers tab and an options tab. Scan
 * clears the list, checks the community text and asks the lazily created finder for printers. The
 * finder reports each one through `FinderClient` into `NewPrinter` and `AddPrinterRow`, which add
 * or update one row per IP address. The network list and community are held by that same finder,
 * behind `Networks` and `ReadCommunity`. Check changes refuse rows that cannot be used, explaining
 * why, and end in `SelectionMade` or `NoSelectionMade`, which `GetSelectedItems` matches. `Load`
 * does one-time setup, and `showEvent` picks the default columns.
 */
#include "Modelpick/ctlVantorSelect.h"

#include <array>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "automation/Runtime.h"
#include "messages/ModalBox.h"
#include "messages/WeakControl.h"
#include "ui/Guarded.h"
#include "ui/Icons.h"
#include "ui/ListView.h"
#include "ui/Text.h"

namespace Modelpick {

namespace {

using Automation::Ref;
using Platform::Ui::fromQString;
using Platform::Ui::toQString;

// Passed to `GetPrinters` as the length of each sweep.
constexpr int32_t ScanTimeOut = 6000;
// Fills the finder's community when it has none, and starts as the text of the community box.
constexpr const char* DefaultCommunity = "caddis";
// The address that `Load` adds to the finder's networks, and the starting text of the address box.
constexpr const char* AllNetworks = "255.255.255.255";

// `bit` is tested against `showItems_`, `caption` names the column and `widthTwips` goes to
// `AddColumn` as its width.
struct ColumnSpec {
    int32_t bit;
    const char* caption; // also the column's key
    double widthTwips;
};
// `BuildColumns` and `AddPrinterRow` both walk this array with the same mask. That way the i-th
// cell of a row lands under the i-th column built, in this order.
constexpr std::array<ColumnSpec, 8> Columns{{{SI_Name, "Name", 1800},
                                             {SI_IP, "IP", 1800},
                                             {SI_Port, "Port", 800},
                                             {SI_SysStatus, "Status", 1000},
                                             {SI_Model, "Model", 800},
                                             {SI_Firmware, "Firmware", 1000},
                                             {SI_HostNet, "Host net", 1800},
                                             {SI_RevTelnet, "Rev Telnet Option", 1000}}};

// Gives a printer's raw value for one column bit. The default branch serves `SI_RevTelnet` and any
// other bit as "True" or "False".
std::string serverText(const HubletPrinter& printer, int32_t bit) {
    switch (bit) {
    case SI_Name:
        return printer.Name();
    case SI_IP:
        return printer.IPAddress();
    case SI_Port:
        return std::to_string(printer.Port());
    case SI_SysStatus:
        return printer.StatusText();
    case SI_Model:
        return printer.Model();
    case SI_Firmware:
        return printer.MCSVersion();
    case SI_HostNet:
        return printer.HostNetwork();
    default:
        return printer.ReverseTelnetOption() ? "True" : "False";
    }
}

// A cell as the user sees it; the print server's texts are Windows-1252.
std::string cellOf(const HubletPrinter& printer, int32_t bit) {
    return Automation::cp1252ToUtf8(serverText(printer, bit));
}

} // namespace

// The control as the finder's client. The finder holds its client weakly, so
// its reports stop when the control, which holds this object, is gone.
class ctlVantorSelect::FinderClient : public Automation::Object, public Beaconet::INotify {
public:
    explicit FinderClient(ctlVantorSelect* control) : control_(control) {}
    void NewPrinter(const Ref<Beaconet::HBPrinter>& oPrinter) override { control_->NewPrinter(oPrinter); }

private:
    Platform::WeakControl<ctlVantorSelect> control_;
};

// The same object that `Scan` hands to `GetPrinters`, so the finder can report to this control.
Ref<Beaconet::INotify> ctlVantorSelect::NotifyClient() const {
    return client_;
}

// `client_` is made before any widget exists, so `NotifyClient` has an object from the start. The
// list and both line edits get this control as event filter for the keys handled in `eventFilter`.
ctlVantorSelect::ctlVantorSelect(QWidget* parent)
    : QWidget(parent), client_(Automation::New<FinderClient>(this)) {
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");

    auto* printersTab = new QWidget;
    ListView1 = new Platform::Ui::ListView;
    ListView1->setObjectName("ListView1");
    ListView1->setImageList({Platform::Ui::ArrowIcon()});
    ListView1->installEventFilter(this);
    cmdScan = new QPushButton(tr("&Scan"));
    cmdScan->setObjectName("cmdScan");
    auto* scanRow = new QHBoxLayout;
    scanRow->addStretch();
    scanRow->addWidget(cmdScan);
    auto* printersLayout = new QVBoxLayout(printersTab);
    printersLayout->addWidget(ListView1);
    printersLayout->addLayout(scanRow);
    SSTab1->addTab(printersTab, tr(" &Network printers"));

    auto* optionsTab = new QWidget;
    auto* fraIP = new QGroupBox(tr("IP/Broadcast address"));
    fraIP->setObjectName("fraIP");
    txtNetwork = new QLineEdit(AllNetworks);
    txtNetwork->setObjectName("txtNetwork");
    txtNetwork->installEventFilter(this);
    lstSubnets = new QListWidget;
    lstSubnets->setObjectName("lstSubnets");
    cmdAdd = new QPushButton(tr("&Add"));
    cmdAdd->setObjectName("cmdAdd");
    cmdRemove = new QPushButton(tr("&Remove"));
    cmdRemove->setObjectName("cmdRemove");
    cmdRemoveAll = new QPushButton(tr("Remove a&ll"));
    cmdRemoveAll->setObjectName("cmdRemoveAll");
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(txtNetwork, 1);
    addRow->addWidget(cmdAdd);
    auto* removeColumn = new QVBoxLayout;
    removeColumn->addWidget(cmdRemove);
    removeColumn->addWidget(cmdRemoveAll);
    removeColumn->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(lstSubnets, 1);
    listRow->addLayout(removeColumn);
    auto* ipLayout = new QVBoxLayout(fraIP);
    ipLayout->addLayout(addRow);
    ipLayout->addLayout(listRow);

    auto* fraCommunity = new QGroupBox(tr("Community"));
    fraCommunity->setObjectName("fraCommunity");
    txtCommunity = new QLineEdit(DefaultCommunity);
    txtCommunity->setObjectName("txtCommunity");
    txtCommunity->installEventFilter(this);
    auto* communityLayout = new QVBoxLayout(fraCommunity);
    communityLayout->addWidget(txtCommunity);

    auto* optionsLayout = new QVBoxLayout(optionsTab);
    optionsLayout->addWidget(fraIP, 1);
    optionsLayout->addWidget(fraCommunity);
    SSTab1->addTab(optionsTab, tr("&Options"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SSTab1);

    // `Scan` guards itself, so its connection needs no wrapper.
    connect(cmdScan, &QPushButton::clicked, this, [this] { Scan(); });
    // Wraps a handler so that it runs inside `Platform::Ui::guarded`, labelled with the control's
    // name and `Title`.
    auto guarded = [this](const char* where, void (ctlVantorSelect::*handler)()) {
        return [this, where, handler] { Platform::Ui::guarded(where, Title, [&] { (this->*handler)(); }); };
    };
    connect(cmdAdd, &QPushButton::clicked, this, guarded("cmdAdd", &ctlVantorSelect::cmdAdd_Click));
    connect(cmdRemove, &QPushButton::clicked, this, guarded("cmdRemove", &ctlVantorSelect::cmdRemove_Click));
    connect(cmdRemoveAll, &QPushButton::clicked, this,
            guarded("cmdRemoveAll", &ctlVantorSelect::cmdRemoveAll_Click));
    connect(ListView1, &Platform::Ui::ListView::ItemCheck, this, [this](QTreeWidgetItem* item) {
        Platform::Ui::guarded("ListView1", Title, [&] { ItemCheck(item); });
    });
    // A header click sorts the list by that column.
    connect(ListView1, &Platform::Ui::ListView::ColumnClick, this,
            [this](int column) { ListView1->sortByHeader(column); });
}

// Tears down the finder only if one was ever created.
ctlVantorSelect::~ctlVantorSelect() {
    if (finder_)
        finder_->TearDown();
}

// Created on first use, so the network list, community and sweep all go to the one finder.
Ref<Beaconet::HBFind> ctlVantorSelect::Finder() {
    if (!finder_)
        finder_ = Automation::New<Beaconet::HBFind>();
    return finder_;
}

Ref<Beaconet::Networks> ctlVantorSelect::Networks() {
    return Finder()->Networks();
}

std::string ctlVantorSelect::ReadCommunity() {
    return Finder()->Community();
}

void ctlVantorSelect::setReadCommunity(const std::string& value) {
    Finder()->setCommunity(value);
}

// --- set-up ----------------------------------------------------------------------

void ctlVantorSelect::Load() {
    // Set-up runs once, however often `Load` is called.
    if (loaded_)
        return;
    loaded_ = true;
    ListView1->setCheckboxes(true);
    SSTab1->setCurrentIndex(0);
    if (ReadCommunity().empty())
        setReadCommunity(DefaultCommunity);
    // The community is read back from the finder, so the box shows what the finder holds after any
    // default was filled in.
    txtCommunity->setText(Platform::Ui::fromCp1252(ReadCommunity()));
    // Each of the remaining steps goes on whatever the one before it did.
    try {
        Networks()->Add(AllNetworks);
    } catch (const Automation::Error&) {
    }
    lstSubnets->addItem(AllNetworks);
    BuildColumns();
}

// With no columns chosen, Name and IP are shown. For example, `showItems_` 0 becomes
// `SI_Name|SI_IP`, which builds two columns of 1800 each. Columns are rebuilt on each show.
void ctlVantorSelect::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (showItems_ == 0)
        showItems_ = SI_Name | SI_IP;
    BuildColumns();
}

// Clears all columns and adds the chosen ones in array order, using each caption as its key.
void ctlVantorSelect::BuildColumns() {
    ListView1->ClearColumns();
    for (const ColumnSpec& column : Columns)
        if (showItems_ & column.bit)
            ListView1->AddColumn(column.caption, column.caption, column.widthTwips);
}

// --- the sweep -------------------------------------------------------------------

void ctlVantorSelect::Scan() {
    // An empty community raises error 9999 before the finder is touched. The list then stays empty
    // and the finder keeps its old community.
    Platform::Ui::guarded("Scan", Title, [this] {
        ListView1->ClearItems();
        // Checked rows may have gone with the list.
        Q_EMIT NoSelectionMade();
        BuildColumns();
        // The community goes to the print servers.
        const std::string community = Platform::Ui::toCp1252(txtCommunity->text());
        if (community.empty())
            Automation::raise(9999, "ctlVantorSelect", "Community not valid");
        setReadCommunity(community);
        Finder()->GetPrinters(ScanTimeOut, client_);
    });
    // Runs whether or not the guarded body failed.
    ListView1->update();
}

// Wraps the finder's printer in a `HubletPrinter`, which every row and selection works with.
void ctlVantorSelect::NewPrinter(const Ref<Beaconet::HBPrinter>& oPrinter) {
    auto printer = Automation::New<HubletPrinter>();
    printer->setSource(oPrinter);
    AddPrinterRow(printer);
}

void ctlVantorSelect::AddPrinterRow(const Ref<HubletPrinter>& printer) {
    // Every value is read before the list is touched: a port that is no
    // number leaves no half-made row.
    std::vector<std::string> cells;
    for (const ColumnSpec& column : Columns)
        if (showItems_ & column.bit)
            cells.push_back(cellOf(*printer, column.bit));
    // A row is ghosted when the port is 0, reverse telnet is on, or the status is 0. `ItemCheck`
    // explains these same three cases.
    const bool ghosted = printer->Port() == 0 || printer->ReverseTelnetOption() || printer->Status() == 0;
    const std::string key = "IP" + printer->IPAddress();

    // A server answers each sweep request, so one may be reported again:
    // its row is brought up to date.
    QTreeWidgetItem* row = ListView1->FindItem(key);
    const bool wasChecked = row && ListView1->Checked(row);
    if (!row)
        row = ListView1->AddItem(key, cells.empty() ? std::string() : cells.front());
    // The tag holds the printer for `printerOf`, and through it for `GetSelectedItems`.
    ListView1->setTag(row, printer);
    ListView1->setSmallIcon(row, 1);
    ListView1->setToolTip(row, "Status: " + printer->StatusText() + " Model: " + cellOf(*printer, SI_Model));
    ListView1->setGhosted(row, ghosted);
    for (size_t i = 0; i < cells.size(); ++i)
        ListView1->setText(row, static_cast<int>(i), cells[i]);
    ListView1->update();
    // A checked row whose update ghosts it is unchecked and the selection state is sent again. A
    // checked row that stays usable keeps its check.
    if (wasChecked && ghosted) {
        ListView1->setChecked(row, false);
        raiseSelectionState();
    }
}

// --- checks ----------------------------------------------------------------------

void ctlVantorSelect::ItemCheck(QTreeWidgetItem* item) {
    if (ListView1->Ghosted(item)) {
        ListView1->setChecked(item, false);
        if (auto printer = printerOf(item)) {
            std::string message;
            auto reason = [&message](const char* first, const char* continuation) {
                message += message.empty() ? std::string(first) : std::string("\r\n") + continuation;
            };
            if (printer->Port() == 0)
                reason("Can't connect to this printer due to port is set to 0", "");
            if (printer->ReverseTelnetOption())
                reason("Can't connect to this printer due to Reverse Telnet Option is enabled",
                       " and Reverse Telnet Option is enabled");
            if (printer->Status() == 0)
                reason("Can't connect to this printer due to Tessel is running", " and Tessel is running.");
            if (!message.empty())
                Platform::ShowModalBox(message, "Error");
        }
    }
    // Sent for each check change, ghosted or not, so listeners follow the current checks.
    raiseSelectionState();
}

// Exactly one signal per call: `SelectionMade` at the first checked row found, otherwise
// `NoSelectionMade`.
void ctlVantorSelect::raiseSelectionState() {
    for (QTreeWidgetItem* item : ListView1->Items())
        if (ListView1->Checked(item)) {
            Q_EMIT SelectionMade();
            return;
        }
    Q_EMIT NoSelectionMade();
}

void ctlVantorSelect::toggleCurrentRow() {
    // The check box sits in the first column, whichever cell was clicked last.
    if (QTreeWidgetItem* row = ListView1->currentItem())
        row->setCheckState(0, ListView1->Checked(row) ? Qt::Unchecked : Qt::Checked);
}

// Gives an empty `Ref` when the row's tag holds no object.
Ref<HubletPrinter> ctlVantorSelect::printerOf(QTreeWidgetItem* item) const {
    const Automation::Variant& tag = ListView1->Tag(item);
    return tag.isObject() ? tag.toObject().as<HubletPrinter>() : Ref<HubletPrinter>();
}

// Returns a new collection of the printers on checked rows, in list order, leaving out rows
// without a printer.
Ref<HubletPrinters> ctlVantorSelect::GetSelectedItems() const {
    auto selected = Automation::New<HubletPrinters>();
    for (QTreeWidgetItem* item : ListView1->Items()) {
        if (!ListView1->Checked(item))
            continue;
        if (auto printer = printerOf(item))
            selected->Add(printer);
    }
    return selected;
}

// --- the keyboard ----------------------------------------------------------------

bool ctlVantorSelect::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the address box works as the Add button, going through its guard. Enter in the
    // community box is consumed and goes no further. Space without modifiers in the list toggles
    // the current row. Returning true keeps the list from handling that key itself.
    if (event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txtNetwork) {
                cmdAdd->click();
                return true;
            }
            if (watched == txtCommunity)
                return true;
        }
        if (watched == ListView1 && key == Qt::Key_Space && keyEvent->modifiers() == Qt::NoModifier) {
            toggleCurrentRow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the networks ----------------------------------------------------------------

void ctlVantorSelect::cmdAdd_Click() {
    // Duplicates are found with `Qt::MatchFixedString`, which ignores case. The finder is told of
    // the address before the list shows it, so a failing `Add` leaves the list unchanged.
    const std::string address = fromQString(txtNetwork->text());
    // An address listed already is shown as the one listed, not added twice.
    const auto listed = lstSubnets->findItems(toQString(address), Qt::MatchFixedString);
    if (!listed.isEmpty()) {
        lstSubnets->setCurrentItem(listed.front());
        listed.front()->setSelected(true);
        Platform::ShowModalBox("The address " + address + " is already in the list.", Title);
        return;
    }
    Networks()->Add(address);
    lstSubnets->addItem(toQString(address));
}

void ctlVantorSelect::cmdRemove_Click() {
    QListWidgetItem* item = lstSubnets->currentItem();
    // Removes only when the current item is also selected. The finder loses the address first, and
    // deleting the item takes it out of the list.
    if (!item || !item->isSelected())
        return;
    Networks()->Remove(Automation::Variant(fromQString(item->text())));
    delete item;
}

void ctlVantorSelect::cmdRemoveAll_Click() {
    // Each address is removed from the finder before the list is cleared. If a `Remove` fails
    // partway, the list keeps all its entries.
    for (int i = 0; i < lstSubnets->count(); ++i)
        Networks()->Remove(Automation::Variant(fromQString(lstSubnets->item(i)->text())));
    lstSubnets->clear();
}

} // namespace Modelpick
