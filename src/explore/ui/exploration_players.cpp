// The two players: each plays its sound's interval, start to end, where it lies in the file.
#include "explore/ui/exploration.h"

#include "explore/exploration_rules.h"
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
    s1.player->Play();
}

void TForm1::play2Click()
{
    SetPlayerRange(2);
    s2.player->Play();
}
