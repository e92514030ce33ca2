#pragma once
// Filing of analysed sound files: the output folder of a channel, the generated file name, and
// moving a file into its folder without ever losing it.
//
// A move never replaces a file and removes the source only once the file is safely at its new
// place (platform::moveFileSafely). A file that cannot reach its target goes the same way into
// the rescue folder of the data root; only when that fails too does it stay where it was. The parameter block hears of every failure (status text, failure count and
// the halt rule of the live windows).
#include <QString>

#include <cstdint>
#include <functional>

namespace sound_output {

// The halt message of the output stage after repeated failures.
extern const QString kProblemsSavingText;
// The halt message when the target of a file exists and overwriting is not allowed.
extern const QString kTargetExistsText;
// The halt message when a file could be stored neither at its target nor in the rescue folder:
// the file and why.
QString KeptText(const QString& file, const QString& reason);
// The fallback output folder, in its stored form.
extern const QString kRescueFolder;
// The notice given when an output folder cannot be made; it names the folder the rescue
// folder maps to.
QString CannotCreateFolderText();

// Seconds of calendar time for the failure series of the halt rule (tests replace it).
extern std::function<int64_t()> clockSeconds;
// The failures counted in the current series, shared by every engine of the program.
int& FailureCount();

// The generated output name of a recording: "S" + channel + "~" (slave channels only), the
// animal, "_", the serial number, then "_" and each of month, day, hour, minute and second as
// signed numbers, and ".wav": b12_40179.432001_1_3_10_12_0.wav.
QString GeneratedFileName(int channel, const QString& bird_ID, double serial_number,
                          int8_t month, int8_t day, int8_t hour, int8_t minute, int8_t second);

// The output folder of channel i (output_folder_sound[i] of the parameter block, in its stored
// form and ending with a separator), made with its parents when missing. When it cannot be
// made, the rescue folder is made and answered instead, and output_error_text says so.
QString SoundOutputFolder(int i);
// The same for the folder `folder` (stored form).
QString SoundOutputFolderOf(QString folder);

// How a move ended.
enum class MoveStatus {
    Moved,    // the file is at its target
    Rescued,  // the file is in the rescue folder (rescue_path)
    Kept,     // the file could be stored nowhere and is still at its source
};

struct MoveReport {
    MoveStatus status = MoveStatus::Kept;
    QString rescue_path;  // real path of the rescued file
    QString reason;       // why the target was not reached, for the user
};

// Called before each place a file is moved to is tried (its real path): the caller can note
// where the file may be found should the program die during the move. What it throws ends the
// move there, the file where it was.
using BeforeMove = std::function<void(const QString& place)>;

// Moves a file (real paths) to target, or, when that fails or target exists, into
// rescue_folder under the target's name (made unique there and, shortened, kept within the
// file system's limit on a name's length). When the file stays, reason says why it could reach
// neither place. Never replaces a file; removes the
// source only after the file is safely elsewhere. `before`, when given, hears of each place
// before it is tried.
MoveReport MoveWithoutLoss(const QString& source, const QString& target,
                           const QString& rescue_folder, const BeforeMove& before = {});

// A move that did not reach its target, for the windows to show (paths in their stored form).
struct MoveOutcome {
    QString source;
    QString target;
    MoveReport report;
};

// The output stage's move of one sound file (paths in their stored form), with the reporting of
// the parameter block:
// - target exists and no_overwrite is set: stop_processing and kTargetExistsText; nothing moves;
// - a failed move: error_code_text = target; the file is rescued (or kept, which also stops the
//   processing with KeptText, since the file would otherwise be analysed again);
// - the halt rule: the problems_before_halt-th failure of a series that began less than 600 s
//   earlier sets stop_processing and kProblemsSavingText; the count restarts after each check.
// series_start and check_time are the caller's times of the failure series. outcome, when
// given, receives how the move ended (Kept with kTargetExistsText when nothing moved); now_at,
// when given, gets the real path of the file afterwards: the target, its place in the rescue
// folder, or the source. True when the file reached its target. `before`: see MoveWithoutLoss.
bool MoveSoundFile(const QString& source, const QString& target, int& series_start,
                   int& check_time, MoveReport* outcome = nullptr, QString* now_at = nullptr,
                   const BeforeMove& before = {});

}  // namespace sound_output
