#pragma once
// The colour dialog, run through the dialog layer so that a test can answer it
// (ui::DialogScript::answerModal gets the QColorDialog, named "ColorDialog").
#include <QColor>

class QWidget;

namespace ui {

// Shows the colour dialog starting at `colour`; true with the chosen colour in `colour` when
// it was confirmed, false (colour unchanged) when it was cancelled.
bool chooseColor(QColor& colour, QWidget* parent = nullptr);

}  // namespace ui
