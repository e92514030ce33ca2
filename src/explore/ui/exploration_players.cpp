// The two players: each plays its sound's interval, start to end, where it lies in the file.
#include "explore/ui/exploration.h"

#include "explore/exploration_rules.h"
#include "platform/dialogs.h"
#include "platform/ui/mediaplayer.h"

#include <algorithm>

void TForm1::SetPlayerRange(int n)
{
    Sound s = S(n);
    // A page's first frame is 1000 frames before the frame after it.
    const int offset = s.pagination ? std::max(s.page_start - 1000, 0) : 0;
    const explore::PlayRange range =
        explore::IntervalPlayRange(offset, s.start, s.end, SoundMsPerFrame(n));
    s.c.player->setStartPosition(range.start_ms);
    s.c.player->setEndPosition(range.end_ms);
}

void TForm1::song_playClick()
{
    SetPlayerRange(1);
}

void TForm1::play_song2PostClick()
{
    SetPlayerRange(2);
}

void TForm1::play1Click()
{
    SetPlayerRange(1);
    PlayPlayer(*s1.player);
}

void TForm1::play2Click()
{
    SetPlayerRange(2);
    PlayPlayer(*s2.player);
}

void TForm1::PlayPlayer(ui::MediaPlayer& player)
{
    if (!player.Play())
        TellRefusedPlay(player);
}

void TForm1::TellRefusedPlay(const ui::MediaPlayer& player)
{
    const ui::MediaPlayer::Failure why = player.failure();
    if (why == ui::MediaPlayer::Failure::None || told_play_failures_.contains(int(why)))
        return;
    told_play_failures_.insert(int(why));
    ui::showMessage(QStringLiteral("The sound cannot be played: ") + player.failureText());
}
