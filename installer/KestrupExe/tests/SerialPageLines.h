#pragma once
// What the serial page shows, as the tests compare it: "COMn:|device" for
// each row of its list, then the text under the list where it shows.
#include <string>
#include <vector>

#include <QLabel>
#include <QTreeWidgetItem>

#include "ui/ListView.h"

inline std::vector<std::string> SerialPageLines(const QWidget& window) {
    auto& ports = *window.findChild<Platform::Ui::ListView*>("lstSerialPorts");
    std::vector<std::string> lines;
    for (QTreeWidgetItem* row : ports.Items())
        lines.push_back(ports.Text(row) + "|" + ports.Text(row, 2));
    auto* notice = window.findChild<QLabel*>("lblAccess");
    if (notice->isVisibleTo(&window))
        lines.push_back(notice->text().toStdString());
    return lines;
}
