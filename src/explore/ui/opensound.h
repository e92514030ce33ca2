#pragma once
// Topen_sound, the open-sound dialog: the user picks the file of sound 1 or sound 2 of the
// exploration window. Clicking a file previews it at once with the dialog's own reader and
// engine (sonogram, duration, sample rate, a warning for long files), offers playback and the
// file's notebook comments, and lets the user set the frequency range, the data window, the
// advance and the paging before the window analyses the file.
//
// Which sound the dialog serves is the parameter block's opening_sound1, set by the caller. The
// analysis sliders are copied to the window the dialog serves (its OpenSoundTarget) and to the
// Options window's sliders.
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "explore/exploration_store.h"
#include "frame/ui/okdialogs.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class NumLabel;
class RadioGroup;
class TImageControl;
namespace ui {
class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class MediaPlayer;
}  // namespace ui

// The window a dialog serves: it takes the dialog's analysis sliders.
class OpenSoundTarget {
public:
    virtual ~OpenSoundTarget() = default;
    virtual void TakeFrequencyRange(int position) = 0;
    virtual void TakeDataWindow(int position) = 0;
    virtual void TakeAdvance(int position) = 0;
};

class Topen_sound : public TOKBottomDlg {
    Q_OBJECT
public:
    // target: the window served (none for the dialog made at start-up).
    explicit Topen_sound(QWidget* owner = nullptr, OpenSoundTarget* target = nullptr);
    ~Topen_sound() override;

    ui::DriveComboBox* DriveComboBox1;
    ui::DirectoryListBox* DirectoryListBox1;
    ui::FileListBox* sound_list;
    // Under the file list: the files of the folder it does not offer, and why.
    QLabel* unlisted_files;
    TImageControl* Image1;
    QLabel* duration;
    QLabel* sampling;
    QLabel* invalid;
    QLabel* too_long;
    QSlider* gain;
    QPushButton* BitBtn1;
    ui::MediaPlayer* play;
    QCheckBox* playbacks;
    QCheckBox* warning;
    QSlider* frequency_range;
    NumLabel* frequency_range_val;
    QSlider* data_window;
    NumLabel* windowTB;
    QSlider* advance;
    NumLabel* advanceTb;
    RadioGroup* pagination;
    QSlider* paginate_tb;
    NumLabel* paginate_val;
    QPlainTextEdit* file_comments;
    QPushButton* save_comments;
    QLineEdit* file_edit;
    QPushButton* HelpBtn;

    // The paths chosen for sound 1 and sound 2 (empty at first).
    QString sound1_file;
    QString sound2_file;
    // The sample rate of the file clicked last.
    int sample_rate = 44100;

    // Handlers.
    void FormActivate();
    void file_editChange();
    void sound_listClick();
    void sound_listDblClick();
    void BitBtn1Click();
    void OKBtnClick();
    void CancelBtnClick();
    void paginationClick();
    void paginate_tbChange();
    void frequency_rangeChange();
    void data_windowChange();
    void advanceChange();
    void warningClick();
    void save_commentsClick();
    void HelpBtnClick();

    // The dialog's reader and its preview engine.
    CWavIterator reader;
    CKX_FeatureCalc calc;

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The served sound's paging flag of the parameter block.
    bool& PagingFlag();
    bool no_block_flag_ = false;
    // The stored comment file_comments stands for, read or saved (empty: none, so that "Save
    // comments" writes over no stored comment).
    explore::ShownComment comment_of_;
    // The file whose comment file_comments was filled for when it was clicked, whether or not
    // its stored comment could be read (empty: none).
    QString comment_box_file_;
    // Empties file_comments: it stands for no file; "Save comments" waits for a click on one.
    void ForgetComment();
    // Fills the comment box with the stored comment of the file name, or leaves it empty and
    // says why it could not be read.
    void ShowStoredComment(const QString& name);
    // The preview image shows nothing.
    void BlankPreview();
    // A file that cannot be opened: OK disabled, no preview, no facts and nothing loaded for
    // playing; the yellow label says so, with the reason.
    void RefuseFile(const QString& file, const QString& reason);
    void ShowUnreadable(const QString& file, const QString& reason);

    OpenSoundTarget* target_;
};

// The dialog the newest exploration window uses (or the one made at start-up).
extern Topen_sound* open_sound;
