/*
 * Answers every help request with an information box that names the context number, because no
 * help file is set up.
 */
#include "frame/ui/helpcontext.h"

#include "platform/dialogs.h"

void ShowHelpContext(int context)
{
    ui::messageBox(QStringLiteral("No help file is set up for this program (help context %1).")
                       .arg(context),
                   QStringLiteral("Help"), ui::btnOk, ui::Icon::Information);
}
