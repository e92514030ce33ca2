// The folder buttons of the live window choose a folder through a file of it, in the real file
// dialog: it opens where the channel's box points with the file name "not relevant" typed, and
// Open takes that folder though no file of that name is in it. An output folder is mostly empty
// when it is chosen (a new one), and so is an input folder before the recorder writes into it.
#include "live_fixture.h"
#include "platform/ui/qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// Answers the next real file dialog as the user does: once it stands on the screen, notes the
// file name and the folder it shows and presses Return in its file name box. A dialog that does
// not close on that (nor a box it shows) is closed from code after some ticks, so a test that
// finds the fault ends with a plain failure instead of waiting for ever.
class PressOpen {
public:
    PressOpen()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }
    PressOpen(const PressOpen&) = delete;
    PressOpen& operator=(const PressOpen&) = delete;

    QString name_shown, folder_shown;
    bool accepted = false;

private:
    void Tick()
    {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->reject();
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        }
        if (!dialog)
            return;
        if (!seen_) {
            seen_ = true;
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name_shown = edit ? edit->text() : QString();
            folder_shown = dialog->directory().absolutePath();
            QObject::connect(dialog, &QDialog::accepted, [this] { accepted = true; });
            if (edit)
                QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
        if (++ticks_open_ > 10)
            dialog->reject();
    }

    QTimer timer_;
    bool seen_ = false;
    int ticks_open_ = 0;
};

// The dialogs of this test are the real ones while it lives.
class RealDialogs {
public:
    RealDialogs()
    {
        ui::installQtDialogs();
        ui::DialogScript::setScripted(false);
    }
    ~RealDialogs() { ui::DialogScript::setScripted(true); }
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;
};

}  // namespace

// Channel 1's output and input buttons, each on an empty folder its box points at: Open with the
// file name the dialog shows takes the folder. Before, the dialog showed no file name and took
// only a file that was there: an empty folder could not be chosen with the buttons at all.
TEST_F(LiveWindowTest, TheFolderButtonsChooseAnEmptyFolderThroughTheFileNameNotRelevant)
{
    const QString empty_out = platform::brxHome() + "/new_output_b1";
    const QString empty_in = platform::brxHome() + "/new_input_b1";
    ASSERT_TRUE(QDir().mkpath(empty_out) && QDir().mkpath(empty_in));
    const struct {
        FolderEdit* box;
        QPushButton* button;
        QString folder;
    } cases[] = {{w->chan_out[0], w->output[0], empty_out}, {w->chan_in[0], w->input[0], empty_in}};
    {
        const RealDialogs real;
        for (const auto& c : cases) {
            // The folder as typed, without its final "/": the dialog opens in it.
            Paste(c.box, c.folder);
            PressOpen open;
            c.button->click();
            EXPECT_EQ(open.name_shown, "not relevant") << c.folder.toStdString();
            EXPECT_EQ(open.folder_shown, c.folder);
            EXPECT_TRUE(open.accepted) << c.folder.toStdString();
            EXPECT_EQ(c.box->text(), c.folder + "/");
        }
    }
    EXPECT_EQ(RowText(3, "output_folder_sound"), empty_out + "/");
    EXPECT_EQ(ui::DialogScript::unanswered(), 0);
}
