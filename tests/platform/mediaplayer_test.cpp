// The media player: file, start and end bookkeeping, its button bar and the order of its click
// signals, and quiet failures (no audio device, no file, a file the decoder refuses). No test
// plays sound: the test machines have no audio output.
#include "platform/ui/mediaplayer.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using ui::MediaPlayer;
using Failure = MediaPlayer::Failure;
using Mode = MediaPlayer::Mode;

const QString kSong = QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav");

// Waits (events running) until the condition holds or a generous limit has passed.
template <typename Condition>
bool RunUntil(MediaPlayer& player, Condition done)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&player, &MediaPlayer::modeChanged, &loop, [&] {
        if (done())
            loop.quit();
    });
    limit.start(20000);
    poll.start(20);
    if (!done())
        loop.exec();
    return done();
}

TEST(MediaPlayer, WithoutAudioDeviceTheBookkeepingStays)
{
    MediaPlayer player;
    player.setOutputProbe([] { return false; });
    player.setFileName(kSong);
    EXPECT_FALSE(player.Open());
    EXPECT_EQ(player.failure(), Failure::NoAudioDevice);
    EXPECT_EQ(player.failureText(), "There is no audio output device.");
    EXPECT_EQ(player.mode(), Mode::Closed);
    EXPECT_EQ(player.fileName(), kSong);

    // Start and end in ms; a start before the file counts as its beginning, an end of 0 or
    // less as the file's end.
    struct Case {
        qint64 start, end;
        qint64 keptStart, keptEnd;
    };
    for (const Case& c : {Case{1200, 3400, 1200, 3400}, Case{-35, 900, 0, 900},
                          Case{0, 0, 0, 0}, Case{500, -1, 500, 0}}) {
        player.setStartPosition(c.start);
        player.setEndPosition(c.end);
        EXPECT_EQ(player.startPosition(), c.keptStart);
        EXPECT_EQ(player.endPosition(), c.keptEnd);
        EXPECT_EQ(player.position(), c.keptStart);
    }

    // Playing fails quietly and keeps the reason the player could not open.
    EXPECT_FALSE(player.Play());
    player.Pause();
    player.Stop();
    EXPECT_EQ(player.failure(), Failure::NoAudioDevice);
    EXPECT_EQ(player.mode(), Mode::Closed);
    EXPECT_EQ(player.length(), 0);
}

TEST(MediaPlayer, FilesThatCannotOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString file;
        Failure failure;
    };
    std::vector<Case> cases = {
        {QString(), Failure::NoFile},
        {dir.filePath("missing.wav"), Failure::NoFile},
        {dir.path(), Failure::NoFile},  // a folder
    };
    // A file its reader may not read (a user with every right reads it anyway).
    const QString locked = dir.filePath("locked.wav");
    QFile::copy(kSong, locked);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    if (QFile probe(locked); !probe.open(QIODevice::ReadOnly))
        cases.push_back({locked, Failure::FileUnreadable});
    for (const Case& c : cases) {
        MediaPlayer player;
        player.setOutputProbe([] { return true; });
        player.setFileName(c.file);
        EXPECT_FALSE(player.Open()) << c.file.toStdString();
        EXPECT_EQ(player.failure(), c.failure) << c.file.toStdString();
        EXPECT_TRUE(player.failureText().contains(c.file)) << player.failureText().toStdString();
        EXPECT_EQ(player.mode(), Mode::Closed);
    }

    // Actions on a player that never opened say so and change nothing.
    MediaPlayer idle;
    for (auto action : {&MediaPlayer::Stop, &MediaPlayer::Pause}) {
        (idle.*action)();
        EXPECT_EQ(idle.failure(), Failure::NotOpen);
        EXPECT_EQ(idle.mode(), Mode::Closed);
    }
    EXPECT_FALSE(idle.Play());
    EXPECT_EQ(idle.failureText(), "No sound file is open for playing.");
}

TEST(MediaPlayer, ButtonBarAndClickOrder)
{
    MediaPlayer player;
    player.setOutputProbe([] { return false; });
    player.setVisibleButtons(MediaPlayer::Button::Play | MediaPlayer::Button::Stop);
    EXPECT_FALSE(player.button(MediaPlayer::Button::Play)->isHidden());
    EXPECT_TRUE(player.button(MediaPlayer::Button::Pause)->isHidden());
    EXPECT_FALSE(player.button(MediaPlayer::Button::Stop)->isHidden());
    EXPECT_EQ(player.button(MediaPlayer::Button::Play)->objectName(), "play");
    // Nothing open: nothing to press.
    EXPECT_FALSE(player.button(MediaPlayer::Button::Play)->isEnabled());

    // The click comes before the action (it sets the positions the action uses), the
    // post-click after it (it sees the action's result).
    std::vector<QString> log;
    bool cancel = false;
    QObject::connect(&player, &MediaPlayer::clicked, [&](MediaPlayer::Button, bool* doDefault) {
        log.push_back(QStringLiteral("click failure=%1").arg(int(player.failure())));
        player.setStartPosition(250);
        player.setEndPosition(1250);
        *doDefault = !cancel;
    });
    QObject::connect(&player, &MediaPlayer::postClicked, [&](MediaPlayer::Button) {
        log.push_back(QStringLiteral("post failure=%1").arg(int(player.failure())));
    });
    player.Press(MediaPlayer::Button::Play);
    EXPECT_EQ(log, (std::vector<QString>{"click failure=0", "post failure=4"}));  // NotOpen
    EXPECT_EQ(player.startPosition(), 250);
    EXPECT_EQ(player.endPosition(), 1250);

    // A click handler that cancels: the action does not run, the post-click still comes.
    MediaPlayer other;
    QObject::connect(&other, &MediaPlayer::clicked,
                     [](MediaPlayer::Button, bool* doDefault) { *doDefault = false; });
    int posts = 0;
    QObject::connect(&other, &MediaPlayer::postClicked, [&](MediaPlayer::Button) { ++posts; });
    other.Press(MediaPlayer::Button::Stop);
    EXPECT_EQ(other.failure(), Failure::None);
    EXPECT_EQ(posts, 1);

    // Disabled, the bar's buttons are disabled too.
    player.setEnabled(false);
    EXPECT_FALSE(player.button(MediaPlayer::Button::Stop)->isEnabled());
}

TEST(MediaPlayer, OpensAWaveFileWhenOutputExists)
{
    // The decoder is asked (no sound is played): the recording opens and its length is known.
    MediaPlayer player;
    player.setOutputProbe([] { return true; });
    player.setFileName(kSong);
    ASSERT_TRUE(player.Open()) << player.failureText().toStdString();
    EXPECT_EQ(player.mode(), Mode::Stopped);
    EXPECT_TRUE(player.button(MediaPlayer::Button::Play)->isEnabled());
    ASSERT_TRUE(RunUntil(player, [&] { return player.length() > 0 || !player.isOpen(); }));
    EXPECT_TRUE(player.isOpen()) << player.failureText().toStdString();
    EXPECT_NEAR(double(player.length()), 9078.0, 50.0);

    // An end at or before the start is refused before anything plays.
    player.setStartPosition(2000);
    player.setEndPosition(2000);
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.failure(), Failure::BadRange);
    EXPECT_EQ(player.mode(), Mode::Stopped);

    player.Close();
    EXPECT_EQ(player.mode(), Mode::Closed);
    EXPECT_EQ(player.length(), 0);
    EXPECT_EQ(player.fileName(), kSong);
}

TEST(MediaPlayer, AFileTheDecoderRefusesClosesQuietly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bad = dir.filePath("broken.wav");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("RIFF\x10\x00\x00\x00WAVEjunkjunkjunk", 20));
    f.close();

    MediaPlayer player;
    player.setOutputProbe([] { return true; });
    player.setFileName(bad);
    player.Open();
    ASSERT_TRUE(RunUntil(player, [&] { return !player.isOpen(); }));
    EXPECT_EQ(player.failure(), Failure::BadMedia);
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.failure(), Failure::BadMedia);
}

TEST(MediaPlayer, TheSystemsOwnAnswerNeverBreaksIt)
{
    // Whatever this machine offers: with no output the player says so; with one it opens.
    MediaPlayer player;
    player.setFileName(kSong);
    const bool opened = player.Open();
    EXPECT_EQ(opened, ui::AudioOutputAvailable());
    if (!opened) {
        EXPECT_EQ(player.failure(), Failure::NoAudioDevice);
        EXPECT_FALSE(player.Play());
    }
    player.Close();
    EXPECT_EQ(player.mode(), Mode::Closed);
}

}  // namespace
