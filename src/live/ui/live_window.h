#pragma once
// What the two live windows (the eight-channel window and the window with slave channels) do
// alike: their warning box and the messages a step leaves for it, the first steps of their
// start-up, their status labels and the rows of their settings pages.
#include "live/folder_claim.h"
#include "live/folder_clash.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class FolderEdit;
class QColor;
class QElapsedTimer;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QTimer;
class QWidget;
class NumLabel;
class RadioGroup;

namespace live {

// The live windows' warning box ("Live", OK).
void Warn(const QString& text);

// Shows the messages a step left, oldest first, each in its own box. A box shown here lets later
// ticks run; they add to the list this loop shows, and a call made meanwhile (showing set) does
// nothing.
void ShowMessages(QStringList& pending, bool& showing);

// The first step of the start-up: the gateway on the main database with its settings table open
// (a failure is shown and the start-up goes on).
void OpenMainSettings();

// The recorder's default folder for its sounds, made when missing (the user is told when it
// cannot be).
void EnsureRecorderFolder();

// A folder edit of channel k whose folder cannot be made gets its default (the user is told why).
void CheckStartUpFolder(QLineEdit* edit, bool input_folder, int k);
// The same for a folder edit that shows a stored folder as the folder it maps to.
void CheckStartUpFolder(FolderEdit* edit, bool input_folder, int k);

// What became of a folder box's folder at a change of the box.
struct BoxFolderStored {
    bool stored = false;
    // Why it was not stored, to be shown while it stands ("" when stored, and for a folder
    // longer than a row keeps, which the saves name).
    QString refusal;
};
// Stores the folder of a folder box whose settings row follows it at every change into row
// `row` under `key`. A folder the row cannot keep (longer than a row keeps, letters its column's
// character set lacks, a column that cannot be widened now, a row another program holds) leaves
// the row with the folder it held before the edit began, never a part of the one typed (typed
// key by key, each part that fits was stored on its way).
BoxFolderStored StoreBoxFolder(FolderEdit* box, int row, const QString& key);

// What a window last read from, or stored in, its settings rows, by row and key. A save writes
// only the settings whose shown value is not that one (the user changed them): a setting this
// user did not touch is left as its row holds it, so that a change another program made to it
// is not undone.
class KnownRowValues {
public:
    void Note(int row, const QString& key, const QString& value) { values_[{row, key}] = value; }
    // Whether the row was last known to hold `value` under `key`.
    bool Holds(int row, const QString& key, const QString& value) const
    {
        const auto it = values_.find({row, key});
        return it != values_.end() && it->second == value;
    }

private:
    std::map<std::pair<int, QString>, QString> values_;
};

// One save of a window's settings: it stores each setting it is given, and keeps those the rows
// could not keep, with why.
class SettingsSave {
public:
    // Store (a folder: StoreFolder) of a setting whose `value` is not what `known` holds for it
    // (the user changed it, or its row was not read); `known` follows what is stored.
    void StoreChanged(const QString& channel, int row, const QString& key, const QString& value,
                      KnownRowValues& known, bool folder = false);
    // Stores `value` under `key` in settings row `row`, which belongs to `channel`. A setting the
    // row cannot keep (a text its column cannot hold, a folder whose column cannot be widened
    // now, a row or table another program holds) is not stored: it is kept with its channel, row,
    // key and reason, and the save goes on. Other failures (the server's) are thrown.
    void Store(const QString& channel, int row, const QString& key, const QString& value);
    // The same for a folder, stored whole (its column is widened when the folder is longer); one
    // that cannot name a folder is not stored either.
    void StoreFolder(const QString& channel, int row, const QString& key, const QString& folder);
    // Stores the position of `slider` under `key` when the row did not take it as it moved (the
    // window's copy of the row, `stored`, is then another position, as far as the slider can
    // show it), and updates `stored` when the write goes through; a position the row holds is
    // left as it is.
    void StoreMoved(const QString& channel, int row, const QString& key, const QSlider& slider,
                    float& stored);
    // Reads rows first .. first + count - 1 back (waiting for another program's lock no longer
    // than a settings write does) and keeps, as not saved, every setting stored by this save
    // that its row does not hold as given; when the rows cannot be read back, every setting
    // stored is kept as not known to be saved. Answers whether the rows were read.
    bool CheckStored(int first, int count);
    // Every setting was stored, as the rows read back hold it (when they were read back).
    bool AllSaved() const { return not_saved_.isEmpty() && not_read_back_.isEmpty(); }
    // The setting `key` of settings row `row` was given to this save and stored.
    bool Saved(int row, const QString& key) const;
    // The text of the box that says which settings were not saved, and why.
    QString NotSavedText() const;

private:
    void Keep(const QString& channel, int row, const QString& key, const QString& why);
    QStringList not_saved_;
    int tried_ = 0;
    // The settings stored, in the order given: their channel, row, key and value.
    struct Stored {
        QString channel;
        int row;
        QString key, value;
    };
    std::vector<Stored> stored_;
    // Why the rows could not be read back ("": they were, or were not needed).
    QString not_read_back_;
    // The settings given to this save, as "row key", and those of them that were not stored.
    QStringList given_, refused_;
};

// A note that stands in a window's state line for a while (a folder box's folder that could not
// be stored, a step that failed, a folder that would be filed into): shown in place of what the
// line showed, and taken back once what it says is over, unless the line has moved on since.
// Notes of one line may stand one over the other: the last shown is on top, and when it ends the
// line shows the note under it that still stands, or, when none does, what the line showed under
// all of them. A line that has moved on since (another text set on it) starts anew.
class StateNote {
public:
    StateNote();
    ~StateNote();
    StateNote(const StateNote&) = delete;
    StateNote& operator=(const StateNote&) = delete;

    // Shows `text` in `line`; what the line showed is kept (unless it shows this note already).
    void Show(QLabel* line, const QString& text);
    // The note is over: a line that still shows it shows the note under it, or else `after`, or,
    // when `after` is empty, what it showed before the notes.
    void End(QLabel* line, const QString& after = QString());
    bool Shown() const { return !text_.isEmpty(); }

private:
    // The notes that stand on `line`, the last shown last.
    static std::vector<StateNote*> Standing(const QLabel* line);

    QString text_, before_;
    // The line the note stands on (null when it stands on none), and when it was shown there.
    const QLabel* line_ = nullptr;
    quint64 shown_at_ = 0;
};

// A live window as the other live windows of the program see it: the folders of its channels.
// Each window registers itself while it exists.
class ChannelFolderSource {
public:
    // kind: "eight-channel live window", "live window with slave channels".
    explicit ChannelFolderSource(QString kind);
    virtual ~ChannelFolderSource();
    ChannelFolderSource(const ChannelFolderSource&) = delete;
    ChannelFolderSource& operator=(const ChannelFolderSource&) = delete;

    // How many channels the window has, and the folders of channel k (0 the first) as the window
    // shows them now, named by `who` ("channel 2"; monitored: it files now).
    virtual int ChannelCount() const = 0;
    virtual ChannelFolders FoldersOf(int k) const = 0;
    // Whether the window counts for the others: it is shown, or it monitors.
    virtual bool InUse() const = 0;

    // The window's channels as it shows them now, the first first.
    std::vector<ChannelFolders> ChannelFoldersNow() const;

    // This window's channels under their own names, then the channels of every other live
    // window in use, named with their window ("channel 2 of the eight-channel live window").
    std::vector<ChannelFolders> AllChannelFolders() const;

    // Every pair of a channel's output folder and a channel's input folder, in this window or
    // another live window, that would file a recording into a folder recordings are taken from
    // (as the folders are typed now, whether the channels file or not), each pair once.
    QStringList FolderPairs() const;
    // Tells how `saved` went: `done` ("Setting is now saved.") when every setting was stored, or
    // which were not and why; then any such pair, whether or not every setting was stored.
    void TellSave(const SettingsSave& saved, const QString& done) const;
    // The state line `line` says so (through `note`) while there is such a pair.
    void ShowFolderPairs(QLabel* line, StateNote& note) const;
    // A box says so when a folder picked for channel `picked` makes such a pair.
    void TellPickedPair(const ChannelFolders& picked) const;

    // The texts of such pairs after `head`, with the advice, in one text.
    static QString ClashText(const QString& head, const QStringList& clashes);
    // What to do about input folders another live window holds: one it monitors (`monitored`),
    // one a window that is open files or could file into (`filed_into`), which stopping that
    // window does not free.
    static QString ClaimAdvice(bool monitored, bool filed_into);
    // What Start would say of channel `c` (one that takes recordings) whose input folder a live
    // window of another run files or could file into ("Channel 2: the input folder ..."), or "".
    static QString OtherRunRefusal(const ChannelFolders& c);

    // While the window is open, it claims the output folders of all its channels (and under the
    // size policy the folders they open beside them), whether they file now or not, so that no
    // run of the program takes recordings from a folder they file into or could file into.
    // Each call renews the claims for the folders the channels have now and ends those of
    // folders they no longer have; the state line `line` says which claims were refused (a live
    // window of another run monitors a folder there), while they are.
    void HoldOutputFolders(QLabel* line);
    // The window closed: its channels' output folders are claimed no longer, and HoldOutputFolders
    // claims nothing any more (a box that loses the focus as the window goes ends its edit).
    void ReleaseOutputFolders(QLabel* line);
    // Calls `renew` whenever the edit of `box` ends (::WhenEditEnds: Enter, or the focus
    // leaves it within its window; a window turned away from keeps the edit going). The call
    // ends with this part of the window: a box that loses the focus while the window is taken
    // down calls nothing of the window that is gone.
    void WhenEditEnds(QLineEdit* box, const std::function<void()>& renew);
    // Calls `refresh` every kOtherRunsLookMs while the window is open, so that its state line
    // follows the live windows of other runs as they claim folders and let them go.
    void WatchOtherRuns(const std::function<void()>& refresh);
    static constexpr int kOtherRunsLookMs = 2000;

private:
    QObject edits_context_;
    bool closed_ = false;
    QString kind_;
    FolderClaims standing_claims_;
    StateNote standing_note_;
};

// A status label: its text (also its tip) in this colour.
void SetStatusLabel(QLabel* label, const QString& text, const QColor& colour);

// Milliseconds since the timer started, with their fraction.
double ElapsedMs(const QElapsedTimer& t);

// The rows of a settings page: a caption, a control and its number and unit beside it.
class SettingsRows {
public:
    explicit SettingsRows(QWidget* body);
    QWidget* body() const { return body_; }
    QGridLayout* grid() const { return grid_; }
    // The next free row; a caller that places controls of its own moves it on.
    int r = 0;
    void Heading(const QString& text);
    void SliderRow(const QString& caption, QSlider* slider, NumLabel* label, const QString& unit);

private:
    QWidget* body_;
    QGridLayout* grid_;
};

// The controls both live windows' settings pages have, under the windows' names, with their
// handlers: the keeping criteria, the folder changing policy and the pacing.
class SavingSettings {
public:
    // Sound saving decision.
    QSlider *SyllMinDurTb = nullptr, *BoutMinDurTB = nullptr, *min_syllables = nullptr;
    NumLabel *SyllDurLow = nullptr, *BoutDurLow = nullptr, *mean_syllable_num = nullptr;
    // Folders.
    RadioGroup* folder_choice = nullptr;
    QLabel *sizeLb = nullptr, *sizeLb2 = nullptr, *sizeH2 = nullptr;
    QSlider* folder_size_limit = nullptr;
    NumLabel* folder_sizeN = nullptr;
    // Performance.
    QSlider *ProcTreshTB = nullptr, *slow_execution = nullptr;
    NumLabel* ProcTreshN = nullptr;

    // The criteria and their numbers are shown and set in the parameter block as the sliders
    // move.
    void SyllMinDurTbChange();
    void BoutMinDurTBChange();
    void min_syllablesChange();
    void folder_choiceClick();
    void folder_size_limitChange();
    void slow_executionChange();
    // The keeping criteria's sliders take the positions of the Options window's, which stand for
    // the same criteria: the window calls it when it opens and whenever the Options window's
    // controls change, so a file is kept by the criteria both windows show.
    void FollowOptionsCriteria();

protected:
    // "Sound saving decision": the three keeping criteria , each number showing its slider.
    void BuildSavingDecision(SettingsRows& rows);
    // The folder changing policy with its size limit (hidden until the policy asks for it) and
    // the note `day_folders` on the day folders.
    void BuildFolderPolicy(SettingsRows& rows, const QString& day_folders);
    // "Performance control" with its idle interval.
    void BuildIdleInterval(SettingsRows& rows);
    // The idle interval of the slider into the window's tick timer.
    void ApplyIdleInterval(QTimer* timer);
};

}  // namespace live
