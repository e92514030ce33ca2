/*
 * Tests the start form: its title, size, button captions, and which buttons show or are disabled.
 * It checks that a module wired with SetModule opens its window and hides the launcher, and that
 * help texts come whole. It also checks that new and chosen settings tables reach both the label
 * and the gateway. Answers to dialogs are queued in ui::DialogScript before the click that asks
 * for them, and shown boxes are read back from it.
 */
#include "store/dataform.h"
#include "app/startform.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(Launcher, LayoutAndCaptions)
{
    TStartForm f;
    EXPECT_EQ(f.windowTitle(), "Virelle Pro");
    EXPECT_EQ(f.size(), QSize(592, 481));
    // The window must offer no close button in its title bar.
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    // Each row gives a button's object name, its caption ("&&" is how Qt shows one "&", since a
    // single "&" marks a shortcut) and whether it shows; hidden buttons must still exist.
    const struct {
        const char* name;
        const char* caption;
        bool shown;
    } buttons[] = {
        {"single", "Explore && Score", true},   {"live", "Live Virelle", true},
        {"dvd", "DVD-maps", true},               {"clusters", "Clustering", true},
        {"batch", "Batch", true},                {"data_management", "Data management", true},
        {"options", "Options", true},            {"similarity_batch", "Similarity batch", false},
        {"brain", "Live Sound && Brain", false}, {"Exit", "Exit", true},
        {"new_settings", "New Settings", true},  {"change_settings", "Change Settings", true},
        {"BitBtn39", "Help", true},
    };
    for (const auto& b : buttons) {
        auto* w = f.findChild<QPushButton*>(b.name);
        ASSERT_NE(w, nullptr) << b.name;
        EXPECT_EQ(w->text(), b.caption) << b.name;
        // isHidden reads the button's own flag, so this holds although the form was never shown.
        EXPECT_EQ(!w->isHidden(), b.shown) << b.name;
    }
    // Modules that are not built yet are disabled, not stubs.
    for (const char* m : {"single", "live", "dvd", "clusters", "batch", "data_management", "options"})
        EXPECT_FALSE(f.findChild<QPushButton*>(m)->isEnabled()) << m;
    EXPECT_EQ(f.please_wait->text(), "   Please wait...");
    EXPECT_TRUE(f.please_wait->isHidden());
    EXPECT_EQ(f.settings_table->text(), "settings");
}

TEST(Launcher, WiredModuleOpensAndHidesTheLauncher)
{
    TStartForm f;
    f.show();
    QWidget* made = nullptr;
    // The factory's window has no parent, so the test keeps it to check it is shown and to delete
    // it; wiring the button also enables it.
    f.SetModule("batch", [&] {
        made = new QWidget(nullptr, Qt::Window);
        return made;
    });
    EXPECT_TRUE(f.batch->isEnabled());
    f.batch->click();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    // Opening a module hides the launcher and leaves "Please wait" hidden again once the window is
    // made.
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.please_wait->isHidden());
    delete made;
}

TEST(Launcher, HelpTextsGivenInFull)
{
    EXPECT_EQ(TStartForm::HelpText("BitBtn6"),
              "Data module: \n This module can be used to brouse through your data \n"
              " Exporting data to Matlab or Excel can be done here too \n");
    EXPECT_TRUE(TStartForm::HelpText("BitBtn10").startsWith(
        "BRX2 has many state parameters, e.g, the position of sliders, table names, etc. \n"));
    EXPECT_TRUE(TStartForm::HelpText("BitBtn10").endsWith("To switch between settings, click 'change settins'. \n"));
    // These buttons need only some help text; its wording is not checked.
    for (const char* b : {"help5", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5"})
        EXPECT_FALSE(TStartForm::HelpText(b).isEmpty()) << b;
    ui::DialogScript::clear();
    TStartForm f;
    f.BitBtn4->click();
    // The help box goes through the dialog layer, so exactly one shown box is recorded, starting
    // with the DVD maps text.
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.startsWith("DVD maps: \n"));
    ui::DialogScript::clear();
}

class LauncherDbTest : public DbTest {};

TEST_F(LauncherDbTest, NewSettingsTableIsCreatedAndShown)
{
    TDataForm& g = gateway();
    TStartForm f;
    f.ShowSettingsTableName();
    EXPECT_EQ(f.settings_table->text(), "settings");
    ui::DialogScript::answerText("lab2");
    f.new_settings->click();
    EXPECT_EQ(f.settings_table->text(), "lab2");
    EXPECT_EQ(g.settings.tableName(), "lab2");
    // The new settings table is filled with 13 rows.
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM lab2").toInt(), 13);
    // An empty answer creates nothing.
    ui::DialogScript::answerText("");
    f.new_settings->click();
    EXPECT_EQ(f.settings_table->text(), "lab2");
    // Change Settings cancelled keeps the current name.
    g.tableChooser = [](int type) {
        EXPECT_EQ(type, 5);
        return QString();
    };
    f.change_settings->click();
    EXPECT_EQ(f.settings_table->text(), "lab2");
    g.tableChooser = [](int) { return QStringLiteral("settings"); };
    f.change_settings->click();
    EXPECT_EQ(f.settings_table->text(), "settings");
    // Choosing "settings" again makes the gateway read from it: its row 1 has bird_ID "0".
    EXPECT_EQ(g.ReadSettingText(1, "bird_ID"), "0");
}

}  // namespace
