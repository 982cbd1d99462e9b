#pragma once
// The Qt answer of the modal-box hook: a QMessageBox with the buttons of the
// box's style, owned by the active window.
#include <cstdint>

#include <QString>

#include "messages/ModalBox.h"

namespace Platform::Ui {

// The narrowest a box with this title is: its title, in a title bar's bold
// font, with room for the bar's icon and buttons.
int MinimumBoxWidth(const QString& title);

// Shows the box and returns the MsgBoxResult of the button pressed. Styles:
// OKOnly, OKCancel and YesNo; any other button set raises 5.
int32_t AnswerWithMessageBox(const ModalBoxRequest& request);

// Makes every ShowModalBox of the program a real message box (the program
// calls this once; headless tests install a robot instead).
void InstallMessageBoxes();

} // namespace Platform::Ui
