#pragma once
// TpreviewSound, "Preview Sound": a small window that shows the open-sound dialog's image with
// the current page of a paged sound marked on it by two blue lines. The application makes it at
// start-up, hidden; its only button is hidden too.
#include "engine/feature_calc.h"
#include "engine/feature_image.h"
#include "engine/wav_iterator.h"

#include <QString>
#include <QWidget>

class QPushButton;
class TImageControl;

class TpreviewSound : public QWidget {
    Q_OBJECT
public:
    explicit TpreviewSound(QWidget* parent = nullptr);
    ~TpreviewSound() override;

    TImageControl* Image1 = nullptr;
    QPushButton* Button1 = nullptr;

    // The image whose picture Button1Click copies: the open-sound dialog's image, set when that
    // dialog is made (nothing is copied while it is not set).
    TImageControl* source_image = nullptr;

    // Copies the source picture and marks the current page on it.
    void Button1Click();
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

    CWavIterator reader;
    CKX_FeatureCalc calc;
    CKX_FeatureImage image;
    QString text;
};

// The program's preview window; made at start-up.
extern TpreviewSound* previewSound;
