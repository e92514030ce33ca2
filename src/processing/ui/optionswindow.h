#pragma once
// The Options window: the visible face of the parameter block. Its sliders, radio groups and
// check boxes show the block's control models and forward the user's moves to them (the models
// run the handlers); its numeric labels show the block's labels. It exists from start-up and is
// only shown and hidden.
#include "frame/ui/modulewindow.h"
#include "platform/ui/pagetabs.h"

#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableWidget;
class QToolButton;
class NumLabel;
class OptCheckBox;
struct OptPanel;
class OptRadioGroup;
class OptTrackBar;
class RadioGroup;
class Toption;

class TOptionsWindow : public TModuleWindow {
    Q_OBJECT
public:
    explicit TOptionsWindow(Toption* block, QWidget* owner = nullptr);

    QTabWidget* PageControl1;
    // The names of PageControl1's pages, all in view in one column beside the pages (the window
    // is too narrow for them in one row of tabs); choosing one shows its page.
    ui::PageTabs* PageTabs;
    QPushButton* updateButton;  // "update"
    QTableWidget* CRDBGrid1;
    QPushButton* start;
    QPushButton* test;
    QPushButton* newScale;
    QWidget* CSpinButton1;
    QToolButton* CSpinButton1Up;
    QToolButton* CSpinButton1Down;
    QLabel* DBText1;
    QLineEdit* in_sound;
    QLineEdit* out_sound;

    // The widget showing a control or label of the block, by its name.
    QWidget* Control(const QString& name) const { return findChild<QWidget*>(name); }

    // Shows every control and label as the block holds it.
    void Refresh();

    void updateClick();
    void startClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Pages.
    void BuildViewSettings();
    void BuildFrequencyAnalysis();
    void BuildFeatureCalculation();
    void BuildSlaveFeatures();
    void BuildNormalization();
    void BuildSyllableDetection();
    void BuildVocalizationDetection();
    void BuildSimilarity();
    void BuildInputOutput();

    // Bindings between a widget and the block. Each adds its widgets to grid at row and keeps
    // a refresher.
    QWidget* NewPage(const QString& caption, const QString& explanation, QGridLayout*& grid);
    QSlider* AddSlider(QGridLayout* grid, int row, OptTrackBar& bar, const char* name,
                       const QString& caption, int column = 1);
    NumLabel* AddLabel(QGridLayout* grid, int row, int column, double Toption::*value,
                       const char* name, int decimals, const QString& unit = {});
    // A slider whose position is its value (the engine or a feature scale reads the position):
    // the position, shown beside it as it moves.
    NumLabel* AddPosition(QGridLayout* grid, int row, int column, const OptTrackBar& bar,
                          const char* name);
    RadioGroup* AddRadio(OptRadioGroup& group, const char* name, const QString& caption,
                         int columns = 1);
    QCheckBox* AddCheck(OptCheckBox& box, const char* name, const QString& caption);
    void BindButton(QAbstractButton* button, OptCheckBox& box);
    QWidget* AddPanel(OptPanel& panel, const char* name);

    // Runs a change on the block; an error (a settings row that could not be written) is shown,
    // and the window shows the block as it now stands.
    void Guard(const std::function<void()>& change);

    Toption* o;
    std::vector<std::function<void()>> refreshers_;
    QLabel* continuty_t = nullptr;
};

// The program's Options window; made at start-up after the parameter block.
extern TOptionsWindow* OptionsWindow;

// Shows the Options window from a module (visible and in front). The module clears
// option->return_to_launcher first, so closing the window does not show the launcher.
void ShowOptionsWindow();
