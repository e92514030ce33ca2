#pragma once
// A media player for sound files: a bar of buttons (Play, Pause, Stop) over QMediaPlayer and
// QAudioOutput. It plays from a start position to an end position, in milliseconds from the
// start of the file: Play begins at the start position and stops by itself at the end
// position (no end: the end of the file). The positions stay set for every later Play;
// positions set while a sound plays count from the next Play. A paused sound goes on from
// where it was paused (Play, or the Pause button once more).
//
// A player that cannot play never stops the program and never waits: with no audio output
// device (a server, the offscreen platform), a missing or unreadable file, or a file the
// decoder refuses, Open and Play do nothing but record why (failure(), failureText()), and
// the file name and the positions are kept as set.
//
// The buttons act as the class library's player did: the click signal comes before a button's
// action and may cancel it, the post-click signal after it. Press() runs a button as a click
// on it does.
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QToolButton;

namespace ui {

class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    enum class Button { Play = 1, Pause = 2, Stop = 4 };
    Q_DECLARE_FLAGS(Buttons, Button)

    enum class Mode { Closed, Stopped, Playing, Paused };

    enum class Failure {
        None,
        NoFile,         // no file name, or no such file
        FileUnreadable, // the file cannot be read
        NoAudioDevice,  // the system offers no audio output
        NotOpen,        // Play, Pause or Stop before a successful Open
        BadRange,       // the end position lies at or before the start position
        BadMedia,       // the decoder refused the file
        Playback,       // the audio output failed while playing
    };

    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // The buttons shown (all three at first).
    void setVisibleButtons(Buttons buttons);
    Buttons visibleButtons() const { return visible_; }
    QToolButton* button(Button b) const;

    QString fileName() const { return file_; }
    // Takes effect at the next Open; an open file stays open until then.
    void setFileName(const QString& file) { file_ = file; }

    // Opens the file for playing (closing what was open). Answers whether it is ready to play.
    bool Open();
    void Close();
    bool isOpen() const { return mode_ != Mode::Closed; }

    // Plays from the start position to the end position, or goes on after a pause. Answers
    // whether the sound now plays (or is about to, while the file is still being loaded).
    bool Play();
    void Pause();
    // Stops; the position returns to the start position.
    void Stop();

    // Start and end of what Play plays, in ms from the start of the file. A start below 0
    // counts as 0; an end of 0 or less means the end of the file.
    qint64 startPosition() const { return start_; }
    void setStartPosition(qint64 ms);
    qint64 endPosition() const { return end_; }
    void setEndPosition(qint64 ms);

    // The position in ms: where the sound plays or is paused, else the start position.
    qint64 position() const;
    // The file's length in ms (0 until an open file's length is known).
    qint64 length() const;

    Mode mode() const { return mode_; }
    Failure failure() const { return failure_; }
    QString failureText() const { return failureText_; }

    // Runs a button as a click on it does: click (may cancel), the action, post-click.
    void Press(Button b);

    // Where the player looks for an audio output (the system's devices by default). A test
    // gives it a probe that answers there is none.
    using OutputProbe = std::function<bool()>;
    void setOutputProbe(OutputProbe probe) { probe_ = std::move(probe); }

    // The text of a failure, as failureText() shows it.
    static QString FailureText(Failure f);

signals:
    // Before a button's action; a handler that sets *doDefault to false cancels the action.
    void clicked(ui::MediaPlayer::Button button, bool* doDefault);
    // After a button's action.
    void postClicked(ui::MediaPlayer::Button button);
    // The mode changed (also when playing reached the end position or a failure closed it).
    void modeChanged(ui::MediaPlayer::Mode mode);

private:
    void Fail(Failure f);
    void Drop();
    void SetMode(Mode m);
    void Begin();
    void CheckEnd();
    void OnStatus(int status);
    void OnError(int error, const QString& text);
    void EnableButtons();
    void ArmEndTimer(qint64 from);

    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    QToolButton* play_;
    QToolButton* pause_;
    QToolButton* stop_;
    QTimer endTimer_;
    OutputProbe probe_;
    Buttons visible_;
    QString file_;
    qint64 start_ = 0;
    qint64 end_ = 0;
    qint64 pausedAt_ = -1;
    qint64 playEnd_ = 0;
    bool playWhenLoaded_ = false;
    Mode mode_ = Mode::Closed;
    Failure failure_ = Failure::None;
    QString failureText_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MediaPlayer::Buttons)

// True when the system offers an audio output device.
bool AudioOutputAvailable();

}  // namespace ui
