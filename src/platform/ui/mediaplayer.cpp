/*
 * Wraps a QMediaPlayer and a QAudioOutput, both made on the first Open that passes its checks,
 * behind a mode of Closed, Stopped, Playing or Paused that enables the buttons and emits
 * modeChanged. Open checks the file, its readability and the output probe before it hands over the
 * source. Play either starts at start_ at once or waits through playWhenLoaded_ until OnStatus
 * sees LoadedMedia. CheckEnd enforces the end position from both positionChanged and endTimer_.
 * Failures are recorded in failure_ and failureText_, and every button click passes through Press.
 */
#include "platform/ui/mediaplayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace ui {

namespace {

// Qt's default backend on Linux (GStreamer) crashes in the player's constructor when the
// GStreamer base plugins are not installed, which no package this program needs pulls in;
// the FFmpeg backend comes with the multimedia library itself. A backend chosen in the
// environment is kept. It must be chosen before anything of the multimedia module runs.
void ChooseMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QToolButton* BarButton(QWidget* parent, const char* name, const QString& caption,
                       QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(caption);
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

}  // namespace

bool AudioOutputAvailable()
{
    // The backend is chosen here too because this probe can run before any player has been
    // constructed.
    ChooseMediaBackend();
    return !QMediaDevices::audioOutputs().isEmpty();
}

MediaPlayer::MediaPlayer(QWidget* parent)
    : QWidget(parent),
      play_(BarButton(this, "play", QStringLiteral("Play"), QStyle::SP_MediaPlay)),
      pause_(BarButton(this, "pause", QStringLiteral("Pause"), QStyle::SP_MediaPause)),
      stop_(BarButton(this, "stop", QStringLiteral("Stop"), QStyle::SP_MediaStop)),
      probe_(&AudioOutputAvailable),
      visible_(Button::Play | Button::Pause | Button::Stop)
{
    ChooseMediaBackend();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(play_);
    layout->addWidget(pause_);
    layout->addWidget(stop_);
    layout->addStretch(1);
    connect(play_, &QToolButton::clicked, this, [this] { Press(Button::Play); });
    connect(pause_, &QToolButton::clicked, this, [this] { Press(Button::Pause); });
    connect(stop_, &QToolButton::clicked, this, [this] { Press(Button::Stop); });
    endTimer_.setSingleShot(true);
    endTimer_.setTimerType(Qt::PreciseTimer);
    connect(&endTimer_, &QTimer::timeout, this, &MediaPlayer::CheckEnd);
    // The mode starts as Closed, so all three buttons begin disabled even though they are shown.
    EnableButtons();
}

MediaPlayer::~MediaPlayer()
{
    // These stop before the QObject destructor deletes the children, the media player among them.
    endTimer_.stop();
    if (player_)
        player_->stop();
}

void MediaPlayer::setVisibleButtons(Buttons buttons)
{
    visible_ = buttons;
    EnableButtons();
}

QToolButton* MediaPlayer::button(Button b) const
{
    switch (b) {
    case Button::Play: return play_;
    case Button::Pause: return pause_;
    case Button::Stop: return stop_;
    }
    return nullptr;
}

QString MediaPlayer::FailureText(Failure f)
{
    switch (f) {
    case Failure::None: return QString();
    case Failure::NoFile: return QStringLiteral("There is no such sound file.");
    case Failure::FileUnreadable: return QStringLiteral("The sound file cannot be read.");
    case Failure::NoAudioDevice: return QStringLiteral("There is no audio output device.");
    case Failure::NotOpen: return QStringLiteral("No sound file is open for playing.");
    case Failure::BadRange:
        return QStringLiteral("The end position lies at or before the start position.");
    case Failure::BadMedia: return QStringLiteral("The sound file cannot be played.");
    case Failure::Playback: return QStringLiteral("The sound could not be played.");
    }
    return QString();
}

void MediaPlayer::Fail(Failure f)
{
    failure_ = f;
    failureText_ = FailureText(f);
    // Only the file failures name the file; for example, a missing "a.wav" gives: There is no such
    // sound file. ("a.wav")
    if (f == Failure::NoFile || f == Failure::FileUnreadable)
        failureText_ += QStringLiteral(" (\"%1\")").arg(file_);
}

void MediaPlayer::SetMode(Mode m)
{
    // The buttons are refreshed on every call, but the signal goes out only on a real change.
    const bool changed = m != mode_;
    mode_ = m;
    EnableButtons();
    if (changed)
        emit modeChanged(m);
}

void MediaPlayer::EnableButtons()
{
    play_->setVisible(visible_.testFlag(Button::Play));
    pause_->setVisible(visible_.testFlag(Button::Pause));
    stop_->setVisible(visible_.testFlag(Button::Stop));
    play_->setEnabled(mode_ == Mode::Stopped || mode_ == Mode::Paused);
    // Pause stays enabled while paused, because Press makes a second Pause click resume.
    pause_->setEnabled(mode_ == Mode::Playing || mode_ == Mode::Paused);
    stop_->setEnabled(mode_ == Mode::Playing || mode_ == Mode::Paused);
}

void MediaPlayer::setStartPosition(qint64 ms)
{
    start_ = std::max<qint64>(ms, 0);
}

void MediaPlayer::setEndPosition(qint64 ms)
{
    end_ = std::max<qint64>(ms, 0);
}

qint64 MediaPlayer::length() const
{
    return player_ && isOpen() ? std::max<qint64>(player_->duration(), 0) : 0;
}

qint64 MediaPlayer::position() const
{
    if (mode_ == Mode::Paused)
        return pausedAt_;
    // While the load is pending, the player has not yet been moved to start_, so start_ is
    // reported instead of its position.
    if (mode_ == Mode::Playing && !playWhenLoaded_ && player_)
        return player_->position();
    return start_;
}

bool MediaPlayer::Open()
{
    // Closing first means a failed check below leaves the player Closed, with file_ and the
    // positions kept.
    Close();
    failure_ = Failure::None;
    failureText_.clear();
    const QFileInfo info(file_);
    if (file_.isEmpty() || !info.isFile()) {
        Fail(Failure::NoFile);
        return false;
    }
    // Readability is tested by opening the file once, before the backend is given it.
    QFile probeFile(file_);
    if (!probeFile.open(QIODevice::ReadOnly)) {
        Fail(Failure::FileUnreadable);
        return false;
    }
    probeFile.close();
    if (!probe_ || !probe_()) {
        Fail(Failure::NoAudioDevice);
        return false;
    }
    // The player and output are made once and reused by later Opens, so their signals are
    // connected only once.
    if (!player_) {
        player_ = new QMediaPlayer(this);
        output_ = new QAudioOutput(this);
        player_->setAudioOutput(output_);
        connect(player_, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus s) { OnStatus(int(s)); });
        connect(player_, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error e, const QString& text) { OnError(int(e), text); });
        connect(player_, &QMediaPlayer::positionChanged, this, &MediaPlayer::CheckEnd);
    }
    // The mode is Stopped before setSource, so a failure reported on the new source finds the
    // player open and can close it; in that case isOpen() answers false below.
    SetMode(Mode::Stopped);
    player_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    return isOpen();
}

void MediaPlayer::Close()
{
    // Drop runs first, so any status or error signals raised by stop() find the player Closed and
    // are ignored.
    Drop();
    if (player_) {
        player_->stop();
        player_->setSource(QUrl());
    }
}

// Closed for this player; the media player itself is left alone (a failure reported by it is
// handled inside its own signal), and the next Open gives it a new source.
void MediaPlayer::Drop()
{
    endTimer_.stop();
    playWhenLoaded_ = false;
    pausedAt_ = -1;
    SetMode(Mode::Closed);
}

bool MediaPlayer::Play()
{
    if (mode_ == Mode::Closed) {
        // A failure that is already recorded, such as the NoFile from a failed Open, is kept
        // rather than replaced.
        if (failure_ == Failure::None)
            Fail(Failure::NotOpen);
        return false;
    }
    // The device is checked again on each Play, because it may have gone since Open.
    if (!probe_ || !probe_()) {
        Stop();
        Fail(Failure::NoAudioDevice);
        return false;
    }
    if (mode_ == Mode::Paused) {
        failure_ = Failure::None;
        failureText_.clear();
        // A resume keeps playEnd_ from the Play that started the sound, so end positions set
        // meanwhile wait for the next fresh Play. For example, with playEnd_ 5000 and a pause at
        // 3200, the timer is armed for 1800 ms.
        const qint64 from = pausedAt_;
        pausedAt_ = -1;
        player_->play();
        SetMode(Mode::Playing);
        ArmEndTimer(from);
        return true;
    }
    // For example, a start of 2000 and an end of 1500 is refused; an end of 0 skips the check and
    // plays to the end of the file.
    if (end_ > 0 && end_ <= start_) {
        Fail(Failure::BadRange);
        return false;
    }
    failure_ = Failure::None;
    failureText_.clear();
    // The end is copied here so that later changes to end_ do not affect this play.
    playEnd_ = end_;
    // While the media loads, the position cannot be set yet. The mode already reads Playing, and
    // OnStatus calls Begin once LoadedMedia arrives.
    if (player_->mediaStatus() == QMediaPlayer::LoadingMedia) {
        playWhenLoaded_ = true;
        SetMode(Mode::Playing);
        return true;
    }
    Begin();
    return mode_ == Mode::Playing;
}

void MediaPlayer::Begin()
{
    playWhenLoaded_ = false;
    // The position is set before play() so the sound starts at start_.
    player_->setPosition(start_);
    player_->play();
    SetMode(Mode::Playing);
    ArmEndTimer(start_);
}

// The end position is watched in two ways: by the player's position reports, and by a timer
// set for when the end should come, so a short interval ends on time between reports.
void MediaPlayer::ArmEndTimer(qint64 from)
{
    // The delay is clamped: with playEnd_ 5000 and from 6000, the difference of -1000 becomes 1
    // ms, so CheckEnd stops the sound at once; the upper bound keeps the value within int.
    if (playEnd_ > 0)
        endTimer_.start(int(std::clamp<qint64>(playEnd_ - from, 1, 1 << 30)));
}

void MediaPlayer::CheckEnd()
{
    // There is nothing to watch when not playing, while the load is pending, or with no end
    // position.
    if (mode_ != Mode::Playing || playWhenLoaded_ || !player_ || playEnd_ <= 0)
        return;
    const qint64 at = player_->position();
    if (at >= playEnd_) {
        endTimer_.stop();
        player_->stop();
        SetMode(Mode::Stopped);
    } else if (!endTimer_.isActive()) {
        ArmEndTimer(at);
    }
}

void MediaPlayer::Pause()
{
    if (mode_ == Mode::Closed) {
        if (failure_ == Failure::None)
            Fail(Failure::NotOpen);
        return;
    }
    if (mode_ != Mode::Playing)
        return;
    endTimer_.stop();
    // Paused before the load finished, nothing has played yet, so the pause point is start_ and
    // the player is moved there without being told to play.
    if (playWhenLoaded_) {
        playWhenLoaded_ = false;
        pausedAt_ = start_;
        player_->setPosition(start_);
    } else {
        pausedAt_ = player_->position();
        player_->pause();
    }
    SetMode(Mode::Paused);
}

void MediaPlayer::Stop()
{
    if (mode_ == Mode::Closed) {
        if (failure_ == Failure::None)
            Fail(Failure::NotOpen);
        return;
    }
    endTimer_.stop();
    playWhenLoaded_ = false;
    // Clearing pausedAt_ makes position() report start_ again.
    pausedAt_ = -1;
    player_->stop();
    SetMode(Mode::Stopped);
}

void MediaPlayer::OnStatus(int status)
{
    switch (QMediaPlayer::MediaStatus(status)) {
    case QMediaPlayer::LoadedMedia:
        // Only a deferred play begins here; a load that completes after Pause or Stop has cleared
        // the flag does nothing.
        if (playWhenLoaded_ && mode_ == Mode::Playing)
            Begin();
        break;
    case QMediaPlayer::EndOfMedia:
        // The file ended before any end position was reached.
        if (mode_ == Mode::Playing) {
            endTimer_.stop();
            SetMode(Mode::Stopped);
        }
        break;
    case QMediaPlayer::InvalidMedia:
        // A source that Close cleared is not reported as bad media.
        if (isOpen()) {
            Drop();
            Fail(Failure::BadMedia);
        }
        break;
    default:
        break;
    }
}

void MediaPlayer::OnError(int error, const QString& text)
{
    if (error == QMediaPlayer::NoError || !isOpen())
        return;
    // Resource and format errors concern the file itself and close it as BadMedia; any other error
    // leaves the file open and Stopped as Playback.
    const bool media = error == QMediaPlayer::ResourceError || error == QMediaPlayer::FormatError;
    if (media) {
        Drop();
    } else {
        endTimer_.stop();
        playWhenLoaded_ = false;
        pausedAt_ = -1;
        SetMode(Mode::Stopped);
    }
    Fail(media ? Failure::BadMedia : Failure::Playback);
    // The player's own text follows the program's text, separated by one space.
    if (!text.isEmpty())
        failureText_ += QStringLiteral(" ") + text;
}

void MediaPlayer::Press(Button b)
{
    bool doDefault = true;
    // Handlers may clear doDefault to skip the action; postClicked is emitted either way.
    emit clicked(b, &doDefault);
    if (doDefault) {
        switch (b) {
        case Button::Play: Play(); break;
        case Button::Pause:
            // The Pause button toggles: a second press resumes the sound.
            if (mode_ == Mode::Paused)
                Play();
            else
                Pause();
            break;
        case Button::Stop: Stop(); break;
        }
    }
    emit postClicked(b);
}

}  // namespace ui
