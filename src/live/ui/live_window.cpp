// What the two live windows do alike: warnings, start-up steps, status labels, settings rows.
#include "live/ui/live_window.h"

#include "live/live_rules.h"
#include "live/ui/folder_edit.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace live {

// The build stops here if the live windows' folder length and the settings row's folder length
// ever differ, so a folder a window accepts always fits its row.
static_assert(kFolderChars == TDataForm::kSettingFolderChars,
              "a live window keeps the folders a settings row holds");

void Warn(const QString& text)
{
    ui::messageBox(text, QStringLiteral("Live"), ui::btnOk, ui::Icon::Warning);
}

// The flag guards against re-entry. A box runs its own event loop, and a tick there may leave
// messages and call this again; that nested call returns at once, and the outer loop still shows
// what it added, since it takes from the front until the list is empty.
void ShowMessages(QStringList& pending, bool& showing)
{
    if (showing)
        return;
    // Set before the first box opens, so a call made from inside that box's loop finds it set.
    showing = true;
    while (!pending.isEmpty())
        Warn(pending.takeFirst());
    showing = false;
}

// With no DataForm there is nothing to open. Otherwise the database is switched only when its name
// differs, then the settings table is opened when not yet active. Any std::exception is shown and
// swallowed, so the start-up goes on.
void OpenMainSettings()
{
    if (!DataForm)
        return;
    const QString main = TDataForm::MainDatabase();
    try {
        // Compared without case, so a name that differs only in case counts as the main database
        // and causes no switch.
        if (DataForm->MyConnection1.database().compare(main, Qt::CaseInsensitive) != 0)
            DataForm->UseDatabase(main);
        if (!DataForm->settings.active())
            DataForm->settings.open();
    } catch (const std::exception& e) {
        ui::Application::showException(e);
    }
}

void EnsureRecorderFolder()
{
    // The path goes through mapPath before the folder is made; only a failure to make it is
    // reported.
    if (!platform::ensureFolder(platform::mapPath(QStringLiteral("c:\\BRX\\tmpSound\\"))))
        Warn(QStringLiteral(
            "cannot create folder c:\\tmpSound. This is the default folder of VL recorder for "
            "storage of sounds. Go to the VL recorder and make sure that each chanel has a set, "
            "and accessable temporary folder, otherwise, you might experience no recording "
            "input"));
}

// ReplaceUnusableFolder changes `text` in place and answers why. An empty answer leaves the edit
// untouched; otherwise the edit gets the replacement before the box opens, so the user reads the
// warning with the default already shown.
void CheckStartUpFolder(QLineEdit* edit, bool input_folder, int k)
{
    QString text = edit->text();
    const QString message = ReplaceUnusableFolder(text, input_folder, k);
    if (message.isEmpty())
        return;
    edit->setText(text);
    Warn(message);
}

// Same steps through folder() and setFolder(), so the replacement is handled as a stored folder
// the edit maps, not as raw edit text.
void CheckStartUpFolder(FolderEdit* edit, bool input_folder, int k)
{
    QString text = edit->folder();
    const QString message = ReplaceUnusableFolder(text, input_folder, k);
    if (message.isEmpty())
        return;
    edit->setFolder(text);
    Warn(message);
}

// Steps in order: begin the edit, write the folder if its text can name one, and on success record
// it as the row's folder. On any failure, write back the folder of before the edit. Only the first
// refusal is answered; a folder with a text problem answers stored false with an empty refusal.
BoxFolderStored StoreBoxFolder(FolderEdit* box, int row, const QString& key)
{
    BoxFolderStored done;
    box->beginEdit();
    // The window's Save stores the folder again.
    const TDataForm::SaveStoresAgain by_save(DataForm);
    const QString folder = box->folder();
    // A folder with a text problem is never offered to the row, which is why `refusal` stays empty
    // for it.
    if (FolderTextProblem(folder).isEmpty()) {
        try {
            DataForm->WriteSettingFromBox(box, row, key, folder);
            box->setRowFolder(folder);
            done.stored = true;
            return done;
        } catch (const SettingRefused& e) {
            done.refusal = e.message();
        }
    }
    // Back to the folder of before the edit, which the row kept before (when the row holds it
    // still, nothing is written).
    const QString before = box->rowFolderBeforeEdit();
    // rowFolder() follows each successful write, so it names what the row holds now. Example:
    // "C:/a" was stored on the way as the user typed, and the full text is refused; rowFolder() is
    // "C:/a", unlike the folder of before, so that one is written back.
    if (box->rowFolder() != before) {
        try {
            DataForm->WriteSettingFromBox(box, row, key, before);
            box->setRowFolder(before);
        } catch (const SettingRefused&) {
            // The row is held: it keeps what it has, and the refusal is told.
        }
    }
    // Reached only when the folder was not stored; done.stored is still false.
    return done;
}

namespace {

// The text that given_ and refused_ are matched by, for example row 3 and key "InFolder" give "3
// InFolder".
QString RowKey(int row, const QString& key)
{
    return QStringLiteral("%1 %2").arg(row).arg(key);
}

}  // namespace

// The setting is counted and recorded as given before anything is written. When there is no
// DataForm it stays given, is never kept as refused, and never reaches stored_, so CheckStored has
// nothing of it to compare.
void SettingsSave::Store(const QString& channel, int row, const QString& key,
                         const QString& value)
{
    ++tried_;
    given_ << RowKey(row, key);
    if (!DataForm)
        return;
    try {
        // The guard is scoped to the write alone.
        const TDataForm::SaveStoresAgain by_save(DataForm);
        DataForm->WriteSettingValue(row, key, value);
    } catch (const SettingRefused& e) {
        Keep(channel, row, key, e.message());
        return;
    }
    // Only values whose write did not throw are kept for CheckStored to compare.
    stored_.push_back({channel, row, key, value});
}

void SettingsSave::StoreMoved(const QString& channel, int row, const QString& key,
                              const QSlider& slider, float& stored)
{
    // A stored value past the slider's ends shows at the end: it is not the slider's to change.
    const int shown = slider.value();
    // The stored value is truncated to int and clamped to the slider's range before comparing.
    // Example: range 0..3000 with stored 5000 shows 3000, so a slider at 3000 writes nothing. A
    // slider at 300 with stored 420 writes "300".
    if (shown == std::clamp(static_cast<int>(stored), slider.minimum(), slider.maximum()))
        return;
    Store(channel, row, key, QString::number(shown));
    // A refused write leaves `stored` as it was, so a later call still sees the difference and
    // tries again.
    if (!refused_.contains(RowKey(row, key)))
        stored = static_cast<float>(shown);
}

// Nothing to compare (no DataForm, or nothing written) counts as read back. Only DbError is turned
// into the not-read-back state; other exceptions propagate.
bool SettingsSave::CheckStored(int first, int count)
{
    if (!DataForm || stored_.empty())
        return true;
    std::vector<QVariantMap> rows;
    try {
        rows = DataForm->ReadSettingRows(first, count);
    } catch (const platform::db::DbError& e) {
        // Nothing stored is known to be kept: the rows read back are what "saved" rests on.
        not_read_back_ = e.message();
        stored_.clear();
        return false;
    }
    for (const Stored& s : stored_) {
        // The index counts from `first`. Example: first 10 and row 12 give rows[2]. The `s.row >=
        // first` test comes first, so a row below `first` never indexes with its wrapped size_t
        // value.
        const size_t at = static_cast<size_t>(s.row - first);
        const QString held = s.row >= first && at < rows.size()
                                 ? rows[at].value(s.key).toString()
                                 : QString();
        // A row outside what was read compares against an empty text, so any non-empty value
        // stored there is kept as not saved, with held shown as "".
        if (held != s.value)
            Keep(s.channel, s.row, s.key,
                 QStringLiteral("the row read back holds \"%1\".").arg(held));
    }
    // Cleared, so a second call compares only what was written after this one.
    stored_.clear();
    return true;
}

void SettingsSave::StoreFolder(const QString& channel, int row, const QString& key,
                               const QString& folder)
{
    // A folder refused on its text is counted and kept exactly as Store counts a refused write,
    // but no write is tried.
    if (const QString why = FolderTextProblem(folder); !why.isEmpty()) {
        ++tried_;
        given_ << RowKey(row, key);
        Keep(channel, row, key, why);
        return;
    }
    Store(channel, row, key, folder);
}

void SettingsSave::StoreChanged(const QString& channel, int row, const QString& key,
                                const QString& value, KnownRowValues& known, bool folder)
{
    // Counted as given and never as refused, so Saved() answers true for it without any write.
    if (known.Holds(row, key, value)) {
        // The row holds it already: it counts as saved, unwritten.
        ++tried_;
        given_ << RowKey(row, key);
        return;
    }
    if (folder)
        StoreFolder(channel, row, key, value);
    else
        Store(channel, row, key, value);
    // Only a setting that was stored is noted. A refused one stays unknown, so the next
    // StoreChanged writes it again.
    if (Saved(row, key))
        known.Note(row, key, value);
}

bool SettingsSave::Saved(int row, const QString& key) const
{
    // All three must hold: given to this save, not kept as refused, and the rows read back (or not
    // read at all).
    return given_.contains(RowKey(row, key)) && !refused_.contains(RowKey(row, key))
           && not_read_back_.isEmpty();
}

// refused_ and not_saved_ grow together, one entry per refusal. Example entry: "channel 2
// (settings row 5), InFolder: why".
void SettingsSave::Keep(const QString& channel, int row, const QString& key, const QString& why)
{
    refused_ << RowKey(row, key);
    not_saved_ << QStringLiteral("%1 (settings row %2), %3: %4")
                      .arg(channel)
                      .arg(row)
                      .arg(key, why);
}

// The answer takes one of three shapes. When the rows were not read back, it shows only that fact
// if nothing was kept, or else the kept list followed by it. Otherwise it shows the kept list with
// a closing line chosen by count. Example: 5 tried and 2 kept gives "The other settings are
// saved."; 2 tried and 2 kept gives "No setting was saved."
QString SettingsSave::NotSavedText() const
{
    if (!not_read_back_.isEmpty()) {
        const QString unread = QStringLiteral("The settings were written, but the rows could not "
                                              "be read back to check that they hold them: ")
                               + not_read_back_;
        return not_saved_.isEmpty() ? unread
                                    : QStringLiteral("These settings were not saved:\n\n")
                                          + not_saved_.join(QStringLiteral("\n\n"))
                                          + QStringLiteral("\n\nThe other settings were "
                                                           "written, but the rows could not be "
                                                           "read back to check that they hold "
                                                           "them: ")
                                          + not_read_back_;
    }
    return QStringLiteral("These settings were not saved:\n\n")
           + not_saved_.join(QStringLiteral("\n\n"))
           + (not_saved_.size() < tried_ ? QStringLiteral("\n\nThe other settings are saved.")
                                          : QStringLiteral("\n\nNo setting was saved."));
}

// ---------------------------------------------------------------- the state line

namespace {

// Every StateNote that exists, in the order built; constructed on first use.
std::vector<StateNote*>& Notes()
{
    static std::vector<StateNote*> notes;
    return notes;
}

}  // namespace

StateNote::StateNote()
{
    Notes().push_back(this);
}

StateNote::~StateNote()
{
    auto& notes = Notes();
    // Erase-remove takes out every entry equal to this note, so the registry never holds a
    // destroyed note.
    notes.erase(std::remove(notes.begin(), notes.end(), this), notes.end());
}

// Only notes tied to `line` that still have text. They are sorted by the shared show counter, so
// back() is the note shown last.
std::vector<StateNote*> StateNote::Standing(const QLabel* line)
{
    std::vector<StateNote*> standing;
    for (StateNote* n : Notes())
        if (n->line_ == line && !n->text_.isEmpty())
            standing.push_back(n);
    std::sort(standing.begin(), standing.end(),
              [](const StateNote* a, const StateNote* b) { return a->shown_at_ < b->shown_at_; });
    return standing;
}

void StateNote::Show(QLabel* line, const QString& text)
{
    // One counter for every note, so shown_at_ orders notes across all of them.
    static quint64 shown = 0;
    const std::vector<StateNote*> standing = Standing(line);
    // Either no note stands on the line, or something else set its text since the top note. In
    // both cases the standing notes are cut loose from the line. They keep their text, so Shown()
    // stays true, and what the line shows now becomes the base.
    if (standing.empty() || line->text() != standing.back()->text_) {
        // The line shows no note (or has moved on since): the notes on it are over for it, and
        // what it shows now is what stands under this one.
        for (StateNote* n : standing)
            n->line_ = nullptr;
        before_ = line->text();
    } else {
        // Stacking on a note that is still shown inherits that note's base. Example: the line
        // shows "Ready"; A shows "x" with base "Ready"; B then shows "y", also with base "Ready".
        before_ = standing.back()->before_;
    }
    text_ = text;
    line_ = line;
    shown_at_ = ++shown;
    line->setText(text);
    // The line shows the note whole, in as many lines as it takes; its tip holds it too.
    line->setToolTip(text);
}

void StateNote::End(QLabel* line, const QString& after)
{
    std::vector<StateNote*> standing = Standing(line);
    // The line is restored only when this note is the newest standing one and the line still shows
    // its text. Otherwise the note is just cleared and the line is left alone.
    const bool on_top = !standing.empty() && standing.back() == this && line->text() == text_;
    // Taken before before_ is cleared below.
    const QString back = after.isEmpty() ? before_ : after;
    text_.clear();
    before_.clear();
    line_ = nullptr;
    if (!on_top)
        return;
    standing.pop_back();
    // The remaining notes adopt the same base. Example: B on top of A ends with after "Done"; the
    // line shows A's text, and when A later ends with no `after`, the line shows "Done".
    for (StateNote* n : standing)
        n->before_ = back;
    if (standing.empty()) {
        line->setText(back);
        // The tip goes back to empty with the base text, since only Show gives the line a tip.
        line->setToolTip(QString());
    } else {
        line->setText(standing.back()->text_);
        line->setToolTip(standing.back()->text_);
    }
}

// ---------------------------------------------------------------- the windows' folders

namespace {

// Every ChannelFolderSource that exists; each adds itself in its constructor and removes itself in
// its destructor.
std::vector<const ChannelFolderSource*>& Sources()
{
    static std::vector<const ChannelFolderSource*> sources;
    return sources;
}

}  // namespace

ChannelFolderSource::ChannelFolderSource(QString kind) : kind_(std::move(kind))
{
    Sources().push_back(this);
}

ChannelFolderSource::~ChannelFolderSource()
{
    auto& sources = Sources();
    sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
}

std::vector<ChannelFolders> ChannelFolderSource::ChannelFoldersNow() const
{
    std::vector<ChannelFolders> all;
    // This calls the pure virtuals, so it must not run while the object is being constructed or
    // destroyed.
    for (int k = 0; k < ChannelCount(); ++k)
        all.push_back(FoldersOf(k));
    return all;
}

std::vector<ChannelFolders> ChannelFolderSource::AllChannelFolders() const
{
    std::vector<ChannelFolders> all = ChannelFoldersNow();
    for (const ChannelFolderSource* other : Sources()) {
        // This window is already in `all` under its own names. Windows not in use are left out
        // entirely.
        if (other == this || !other->InUse())
            continue;
        // Example: from an eight-channel window, "channel 2" of another eight-channel window
        // becomes "channel 2 of another eight-channel live window"; from the slave-channel window
        // it becomes "channel 2 of the eight-channel live window".
        const QString of = other->kind_ == kind_ ? QStringLiteral(" of another ")
                                                 : QStringLiteral(" of the ");
        for (ChannelFolders c : other->ChannelFoldersNow()) {
            c.who += of + other->kind_;
            all.push_back(std::move(c));
        }
    }
    return all;
}

QStringList ChannelFolderSource::FolderPairs() const
{
    return TypedClashes(ChannelFoldersNow(), AllChannelFolders());
}

void ChannelFolderSource::TellSave(const SettingsSave& saved, const QString& done) const
{
    // The settings are kept as they are; a pair is told with them.
    const QStringList pairs = FolderPairs();
    // Empty when there is no pair, so the three boxes below differ only by what is appended.
    const QString after =
        pairs.isEmpty()
            ? QString()
            : QStringLiteral("\n\n")
                  + ClashText(QStringLiteral("Monitoring cannot start while:"), pairs);
    // Any setting not saved gives a warning, and so do pairs alone; only a clean save with no pair
    // gets the information box.
    if (!saved.AllSaved())
        Warn(saved.NotSavedText() + after);
    else if (!pairs.isEmpty())
        Warn(done + after);
    else
        ui::messageBox(done, QStringLiteral("Live"), ui::btnOk, ui::Icon::Information);
}

void ChannelFolderSource::ShowFolderPairs(QLabel* line, StateNote& note) const
{
    if (const QStringList pairs = FolderPairs(); !pairs.isEmpty()) {
        // Only the first pair is shown in the line.
        note.Show(line, QStringLiteral("Monitoring cannot start while ") + pairs.front());
        return;
    }
    // An input folder that a live window of another run files into, or could file into, is
    // refused by Start in the same words.
    for (const ChannelFolders& c : ChannelFoldersNow()) {
        // Channels that are monitored are skipped here; only the first channel with a refusal is
        // shown.
        if (c.monitored)
            continue;
        if (const QString why = OtherRunRefusal(c); !why.isEmpty()) {
            note.Show(line, QStringLiteral("Monitoring cannot start: ") + why);
            return;
        }
    }
    // Neither kind of refusal stands, so the note ends and the line returns to what it showed.
    note.End(line);
}

QString ChannelFolderSource::OtherRunRefusal(const ChannelFolders& c)
{
    // A channel that does not take recordings is never refused.
    if (!c.takes)
        return {};
    const QString why = FolderClaims::FiledIntoByOtherRuns(c.input_folder);
    if (why.isEmpty())
        return {};
    // A leading "the " is dropped and the first letter raised. Example: "channel 2" becomes
    // "Channel 2: " followed by the reason.
    QString who = c.who.startsWith(QLatin1String("the ")) ? c.who.mid(4) : c.who;
    who[0] = who[0].toUpper();
    return who + QStringLiteral(": ") + why;
}

void ChannelFolderSource::HoldOutputFolders(QLabel* line)
{
    // After ReleaseOutputFolders nothing is claimed again, even when an edit ends as the window
    // goes down.
    if (closed_)
        return;
    const std::vector<ChannelFolders> channels = ChannelFoldersNow();
    const std::vector<QString> refused = standing_claims_.HoldOutputs(channels);
    QStringList said;
    // `refused` is read by the same index as `channels`, one reason per channel, with an empty
    // reason for a claim held.
    for (size_t k = 0; k < channels.size(); ++k)
        if (!refused[k].isEmpty())
            said << channels[k].who + QStringLiteral(": ") + refused[k];
    if (said.isEmpty())
        standing_note_.End(line);
    else
        standing_note_.Show(line, QStringLiteral("Not filed into while another live window "
                                                 "monitors a folder in it: ")
                                      + said.join(QStringLiteral("; ")));
}

void ChannelFolderSource::ReleaseOutputFolders(QLabel* line)
{
    // Set before the claims are released, so a HoldOutputFolders call made meanwhile does nothing.
    closed_ = true;
    standing_claims_.Release();
    standing_note_.End(line);
}

void ChannelFolderSource::WhenEditEnds(QLineEdit* box, const std::function<void()>& renew)
{
    ::WhenEditEnds(box, &edits_context_, renew);
}

void ChannelFolderSource::WatchOtherRuns(const std::function<void()>& refresh)
{
    // The timer's parent is edits_context_, and it is the context of the connection, so both go
    // when this object is destroyed. The closed_ test stops refreshing once the window has closed,
    // though the timer keeps running.
    auto* timer = new QTimer(&edits_context_);
    timer->setInterval(kOtherRunsLookMs);
    QObject::connect(timer, &QTimer::timeout, &edits_context_, [this, refresh] {
        if (!closed_)
            refresh();
    });
    timer->start();
}

void ChannelFolderSource::TellPickedPair(const ChannelFolders& picked) const
{
    // The folder is kept as picked; a pair it makes is told at once.
    if (const QString pair = TypedClash(picked, AllChannelFolders()); !pair.isEmpty())
        Warn(ClashText(QStringLiteral("Monitoring cannot start while:"), {pair}));
    else if (const QString why = OtherRunRefusal(picked); !why.isEmpty())
        Warn(QStringLiteral("Monitoring cannot start:\n\n") + why + QStringLiteral("\n\n")
             + ClaimAdvice(false, true));
}

QString ChannelFolderSource::ClashText(const QString& head, const QStringList& clashes)
{
    QStringList lines;
    // Each clash gets a capital first letter and a final full stop, one per line. Example: "a b"
    // becomes "A b.".
    for (const QString& c : clashes)
        lines << c.left(1).toUpper() + c.mid(1) + QLatin1Char('.');
    return head + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n\n") + ClashAdvice();
}

QString ChannelFolderSource::ClaimAdvice(bool monitored, bool filed_into)
{
    QStringList advice;
    // Each piece of advice appears only when its flag is set; both flags false give "".
    if (monitored)
        advice << QStringLiteral("A folder is monitored by one live window at a time: stop the "
                                 "other window, or give this channel another input folder.");
    if (filed_into)
        advice << QStringLiteral("A live window holds the folders its channels file into, or "
                                 "could file into, for as long as it is open, whether it monitors "
                                 "or not: close the other window, or give this channel another "
                                 "input folder.");
    return advice.join(QLatin1Char('\n'));
}

void SetStatusLabel(QLabel* label, const QString& text, const QColor& colour)
{
    label->setText(text);
    label->setToolTip(text);
    // colour.name() gives the "#rrggbb" form the style sheet takes.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour.name()));
}

double ElapsedMs(const QElapsedTimer& t)
{
    // Nanoseconds divided by a million, for example 1,500,000 ns gives 1.5 ms.
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// ---------------------------------------------------------------- settings rows

SettingsRows::SettingsRows(QWidget* body) : body_(body), grid_(new QGridLayout(body)) {}

void SettingsRows::Heading(const QString& text)
{
    // A heading takes column 0 of the next row and moves r on.
    grid_->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(text), body_), r++, 0);
}

void SettingsRows::SliderRow(const QString& caption, QSlider* slider, NumLabel* label,
                             const QString& unit)
{
    // Caption, slider, number and unit take columns 0 to 3. The number and unit are optional, and
    // r moves on once for the row.
    grid_->addWidget(new QLabel(caption, body_), r, 0);
    grid_->addWidget(slider, r, 1);
    if (label)
        grid_->addWidget(label, r, 2);
    if (!unit.isEmpty())
        grid_->addWidget(new QLabel(unit, body_), r, 3);
    ++r;
}

// ---------------------------------------------------------------- saving settings

void SavingSettings::BuildSavingDecision(SettingsRows& rows)
{
    QWidget* body = rows.body();
    rows.Heading(QStringLiteral("Sound saving decision"));
    SyllMinDurTb = ui::Slider(body, "SyllMinDurTb", 0, 3000, 300);
    // 420 is 300 × 1.4, the factor SyllMinDurTbChange applies to this number.
    SyllDurLow = ui::Number(body, "SyllDurLow", 420, 1);
    rows.SliderRow(QStringLiteral("Save if the longest syllable duration is more than"),
                   SyllMinDurTb, SyllDurLow, QStringLiteral("ms"));
    BoutMinDurTB = ui::Slider(body, "BoutMinDurTB", 0, 3000, 300);
    BoutDurLow = ui::Number(body, "BoutDurLow", 420, 1);
    rows.SliderRow(QStringLiteral("or if bout duration is longer than"), BoutMinDurTB,
                   BoutDurLow, QStringLiteral("ms"));
    min_syllables = ui::Slider(body, "min_syllables", 1, 10, 1);
    // Each number shows its slider's value from the start, not only once the slider moves.
    mean_syllable_num = ui::Number(body, "mean_syllable_num", min_syllables->value());
    rows.SliderRow(QStringLiteral("and if the number of syllables in the file is at least"),
                   min_syllables, mean_syllable_num, QString());
}

void SavingSettings::BuildFolderPolicy(SettingsRows& rows, const QString& day_folders)
{
    QWidget* body = rows.body();
    QGridLayout* grid = rows.grid();
    folder_choice = ui::Radio(body, "folder_choice", QStringLiteral("Folder changing policy"),
                              {QStringLiteral("Each folder contains a set amount (Mb) of sound data"),
                               QStringLiteral("Each folder contains one day of sound data")},
                              1);
    // The policy choice spans all four columns of its own row; r is moved on by hand here.
    grid->addWidget(folder_choice, rows.r++, 0, 1, 4);
    sizeLb = ui::Label(body, "sizeLb", QStringLiteral("Folder size limit:"));
    folder_size_limit = ui::Slider(body, "folder_size_limit", 100, 10000, 4200);
    folder_sizeN = ui::Number(body, "folder_sizeN", 4200);
    sizeLb2 = ui::Label(body, "sizeLb2", QStringLiteral("Mb"));
    grid->addWidget(sizeLb, rows.r, 0);
    grid->addWidget(folder_size_limit, rows.r, 1);
    grid->addWidget(folder_sizeN, rows.r, 2);
    grid->addWidget(sizeLb2, rows.r++, 3);
    sizeH2 = ui::Label(body, "sizeH2", day_folders);
    sizeH2->setWordWrap(true);
    grid->addWidget(sizeH2, rows.r++, 0, 1, 4);
    // Hidden while built; folder_choiceClick shows them when the size policy is chosen.
    for (QWidget* w : std::initializer_list<QWidget*>{sizeLb, sizeLb2, folder_size_limit, folder_sizeN})
        w->setVisible(false);
}

void SavingSettings::BuildIdleInterval(SettingsRows& rows)
{
    rows.Heading(QStringLiteral("Performance control"));
    ProcTreshTB = ui::Slider(rows.body(), "ProcTreshTB", 1, 200, 5);
    ProcTreshN = ui::Number(rows.body(), "ProcTreshN", 50);
    rows.SliderRow(QStringLiteral("Idle interval"), ProcTreshTB, ProcTreshN, QStringLiteral("ms"));
}

void SavingSettings::ApplyIdleInterval(QTimer* timer)
{
    // The slider counts in tens of milliseconds. Example: 5 gives a 50 ms interval, which is also
    // the number shown.
    timer->setInterval(ProcTreshTB->value() * 10);
    ProcTreshN->setValue(ProcTreshTB->value() * 10);
}

void SavingSettings::SyllMinDurTbChange()
{
    // The Options window's slider follows; its handler sets the criterion.
    if (option)
        option->SyllMinDurTb.setPositionAndNotify(SyllMinDurTb->value());
    // The number is 1.4 times the slider, for example 300 gives 420.
    SyllDurLow->setValue(SyllMinDurTb->value() * 1.4);
}

void SavingSettings::BoutMinDurTBChange()
{
    if (option)
        option->BoutMinDurTB.setPositionAndNotify(BoutMinDurTB->value());
    // Same as the syllable criterion: the Options slider follows first, then the number is set at
    // 1.4 times.
    BoutDurLow->setValue(BoutMinDurTB->value() * 1.4);
}

void SavingSettings::min_syllablesChange()
{
    if (option)
        option->min_syllables.setPositionAndNotify(min_syllables->value());
    // The number shows the count itself, with no factor.
    mean_syllable_num->setValue(min_syllables->value());
}

void SavingSettings::FollowOptionsCriteria()
{
    // Each slider's handler runs, as for a user's move (the Options slider stays where it is).
    // Before, the sliders kept their own positions: a criterion moved in the Options window,
    // before the window opened or after, was shown there while the window's own was in force.
    if (!option)
        return;
    // setValue on these sliders runs their handlers, and through them the Options sliders and the
    // numbers.
    SyllMinDurTb->setValue(option->SyllMinDurTb.position());
    BoutMinDurTB->setValue(option->BoutMinDurTB.position());
    min_syllables->setValue(option->min_syllables.position());
}

void SavingSettings::folder_choiceClick()
{
    // Index 0 is the size policy. The size controls and the day note are shown one or the other,
    // never both.
    const bool by_size = folder_choice->itemIndex() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{sizeLb, sizeLb2, folder_size_limit, folder_sizeN})
        w->setVisible(by_size);
    sizeH2->setVisible(!by_size);
}

void SavingSettings::folder_size_limitChange()
{
    // The number follows the slider one to one.
    folder_sizeN->setValue(folder_size_limit->value());
}

void SavingSettings::slow_executionChange()
{
    // With no Options window the value goes nowhere.
    if (option)
        option->slow_execution_ms = slow_execution->value();
}

}  // namespace live
