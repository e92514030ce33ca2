#pragma once
// The real dialog windows behind platform/dialogs.h.
#include "platform/dialogs.h"

namespace ui {

class QtDialogProvider : public DialogProvider {
public:
    int messageBox(const QString& text, const QString& caption, int buttons, Icon icon,
                   int defaultButton, int x, int y) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    QString fileDialog(const QString& kind, const QString& caption, const QString& dir,
                       const QString& filter) override;
    int execModal(QObject* dialog) override;
};

// Installs the real dialogs (once).
void installQtDialogs();

}  // namespace ui
