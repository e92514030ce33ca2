/*
 * Runs a QColorDialog through execModal, so a test can answer it by its object name, and writes
 * back only a confirmed, valid colour.
 */
#include "platform/ui/colordialog.h"

#include "platform/dialogs.h"

#include <QColorDialog>

namespace ui {

bool chooseColor(QColor& colour, QWidget* parent)
{
    QColorDialog dialog(colour, parent);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setWindowTitle(QStringLiteral("Color"));
    if (execModal(&dialog) != mrOk)
        return false;
    const QColor chosen = dialog.currentColor();
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

}  // namespace ui
