#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include "automation/Error.h"
#include "ui/Text.h"

namespace Platform::Ui {

namespace {

// A quoted path may break after any of its slashes, but not after the one
// that follows its opening quote: a line ending in `"/` names nothing.
QString keepPathStartsWhole(QString text) {
    static const QString wordJoiner(QChar(0x2060));
    for (qsizetype at = text.indexOf(QStringLiteral("\"/")); at >= 0;
         at = text.indexOf(QStringLiteral("\"/"), at + 3))
        text.insert(at + 2, wordJoiner);
    return text;
}

// Room beside the title in a title bar: the window's icon and its buttons.
constexpr int kTitleBarRoom = 160;

} // namespace

int MinimumBoxWidth(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}

int32_t AnswerWithMessageBox(const ModalBoxRequest& request) {
    const int32_t buttons = request.style & 7;
    if (buttons != MsgBoxStyle::OKOnly && buttons != MsgBoxStyle::OKCancel && buttons != MsgBoxStyle::YesNo)
        Automation::raise(Automation::RuntimeError::InvalidProcedureCall, "MsgBox",
                          "Message box style " + std::to_string(request.style) +
                              " is not supported (OK, OK/Cancel or Yes/No)");

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(toQString(request.title));
    box.setTextFormat(Qt::PlainText);
    box.setText(
        keepPathStartsWhole(toQString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    // A box never cuts its own title short: its width follows the title where the text is narrower.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid)
        grid->addItem(new QSpacerItem(MinimumBoxWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    if (buttons == MsgBoxStyle::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else if (buttons == MsgBoxStyle::OKCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Cancel:
        return MsgBoxResult::Cancel;
    case QMessageBox::Yes:
        return MsgBoxResult::Yes;
    case QMessageBox::No:
        return MsgBoxResult::No;
    default:
        return MsgBoxResult::OK;
    }
}

void InstallMessageBoxes() {
    setModalBoxHook(AnswerWithMessageBox);
}

} // namespace Platform::Ui
