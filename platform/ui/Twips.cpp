/*
 * Converts between twips and pixels at TwipsPerPixel, and measures a text's width in a widget's
 * font, in twips.
 */
#include "ui/Twips.h"

#include <cmath>

#include <QFontMetrics>
#include <QWidget>

#include "ui/Text.h"

namespace Platform::Ui {

int toPixels(double twips) {
    // lround rounds halves away from zero: 22.5 twips is 1.5 pixels, giving 2.
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}

double toTwips(int pixels) {
    return static_cast<double>(pixels) * TwipsPerPixel;
}

double textWidthTwips(const QWidget& widget, std::string_view text) {
    return toTwips(widget.fontMetrics().horizontalAdvance(toQString(text)));
}

} // namespace Platform::Ui
