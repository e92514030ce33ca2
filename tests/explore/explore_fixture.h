#pragma once
// The exploration window opened from the launcher, on the test's database and data root, and
// sounds opened in it through its open-sound dialog as a user opens them.
#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "processing/ui/preview.h"
#include "processing/ui/segmentationframe.h"
#include "explore/ui/exploration.h"
#include "explore/ui/opensound.h"
#include "store/dataform.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"
#include "support/testdb.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The real recordings.
inline QString Song44k()
{
    return QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav");
}
inline QString Song32k()
{
    return QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_32k.wav");
}

class ExploreWindowTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
        startup_dialog = open_sound;
        BeforeOpening();
        StartForm->single->click();
        w = Form1;
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        delete w;
        DestroyStartupObjects();
        DbTest::TearDown();
    }
    // Runs after start-up, before the window opens (seeds settings rows).
    virtual void BeforeOpening() {}

    // What the user does in the dialog: `pick` clicks a file; `paging` chooses "full file" (0)
    // or "page by page" (1), or leaves the proposal (-1); `look` sees the dialog before OK.
    struct Choice {
        QString file;
        int paging = -1;
        std::function<void(Topen_sound&)> look;
        bool ok = true;
    };
    // Opens a sound (1 or 2) through its "Open Sound" button.
    void open(int sound, const Choice& choice)
    {
        ui::DialogScript::answerModal([choice](QObject* object) {
            auto& d = *qobject_cast<Topen_sound*>(object);
            d.FormActivate();
            const QFileInfo info(choice.file);
            d.DirectoryListBox1->setDirectory(info.absolutePath());
            const auto items = d.sound_list->findItems(info.fileName(), Qt::MatchExactly);
            EXPECT_EQ(items.size(), 1) << choice.file.toStdString();
            if (items.isEmpty())
                return static_cast<int>(ui::mrCancel);
            d.sound_list->setCurrentItem(items.first());
            d.sound_listClick();
            // A choice the dialog does not offer cannot be made.
            if (choice.paging >= 0 && d.pagination->item(choice.paging)->isEnabled())
                d.pagination->setItemIndex(choice.paging);
            if (choice.look)
                choice.look(d);
            if (!choice.ok || !d.OKBtn->isEnabled()) {
                d.reject();
                return static_cast<int>(ui::mrCancel);
            }
            d.OKBtnClick();
            return static_cast<int>(ui::mrOk);
        });
        (sound == 1 ? w->s1 : w->s2).open_button->click();
    }
    // Opens a sound's file as a whole ("full file") or page by page.
    void openWhole(int sound, const QString& file) { open(sound, {file, 0, {}}); }
    void openPaged(int sound, const QString& file) { open(sound, {file, 1, {}}); }
    // The real song as sound 1, a syllable of it outlined by one click, as Target clusters
    // compares it.
    void openOutlined()
    {
        Choice song;
        song.file = Song44k();
        open(1, song);
        ASSERT_TRUE(w->sound1_loaded);
        w->s1.CalcMode->setItemIndex(1);
        w->s1.features_display->setCurrentIndex(2);
        w->Image1MouseDown(Qt::LeftButton, syllableFrame(w->calc1), 100);
        ASSERT_TRUE(w->interval_stats1);
    }

    // The texts of the message boxes shown since the last clear.
    QStringList messages() const
    {
        QStringList texts;
        for (const ui::Shown& s : ui::DialogScript::shown())
            if (s.kind == QLatin1String("message"))
                texts << s.text;
        return texts;
    }
    // A settings value of the test's database.
    QString setting(int row, const char* key)
    {
        return admin()
            .scalar(QStringLiteral("SELECT `%1` FROM settings WHERE num=%2").arg(QLatin1String(key)).arg(row))
            .toString();
    }
    void seed(int row, const char* key, const QString& value)
    {
        admin().exec(QStringLiteral("UPDATE settings SET `%1`=%2 WHERE num=%3")
                         .arg(QLatin1String(key), platform::db::quoteText(value))
                         .arg(row));
    }
    // Frames the engine flags as sound.
    static int soundFrames(const CKX_FeatureCalc& e)
    {
        int n = 0;
        for (int i = 1; i <= e.frames && i < static_cast<int>(e.sound_frames.size()); ++i)
            n += e.sound_frames[static_cast<size_t>(i)] != 0;
        return n;
    }
    // A frame from `from` on in the middle of a syllable of a sound (-1: none).
    static int syllableFrame(const CKX_FeatureCalc& e, int from = 50)
    {
        const auto& f = e.sound_frames;
        for (int i = from; i + 30 < static_cast<int>(f.size()); ++i) {
            bool inside = true;
            for (int k = -10; k <= 10 && inside; ++k)
                inside = f[static_cast<size_t>(i + k)] != 0;
            if (inside)
                return i;
        }
        return -1;
    }
    // Whether row y of a picture holds a pixel of the colour.
    static bool rowHolds(const QImage& image, int y, QRgb colour)
    {
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        return false;
    }

    TForm1* w = nullptr;
    Topen_sound* startup_dialog = nullptr;
};
