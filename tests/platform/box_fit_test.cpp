// The dialog layer's real boxes on the tests' 1280 x 800 screen: a box whose text is long (many
// paragraphs of long folders, or one folder with no blank in it) lies wholly on the screen with
// its icon and its buttons, its text wrapped (a path too) and scrolled inside the box where it is
// still too tall, whole and selectable; a short box keeps the size Qt gives it. An input box with
// a long prompt fits likewise.
#include "platform/dialogs.h"
#include "platform/ui/qtdialogs.h"
#include "platform/ui/windowfit.h"
#include "support/real_box.h"
#include "support/windowfit.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A folder of `chars` characters under a data root, a "/" after every 100 characters of a name
// (the program's longest folders look like this).
QString Folder(int chars)
{
    QString folder = QStringLiteral("/home/researcher/brx/colony_room_2007_");
    while (folder.size() < chars - 1) {
        const int room = chars - 1 - static_cast<int>(folder.size());
        folder += QString(std::min(room, 100), QLatin1Char('f'));
        folder += QLatin1Char('/');
    }
    return folder.left(chars);
}

// What the eight-channel live window says when no channel's input and output folders could be
// saved.
QString SixteenFoldersNotSaved()
{
    QStringList lines;
    for (int ch = 0; ch < 8; ++ch)
        for (const char* key : {"input_folder", "output_folder_sound"})
            lines << QStringLiteral("Channel %1 (settings row %2), %3: The folder \"%4\" has 256 "
                                    "characters, more than the 255 its column holds.")
                         .arg(ch + 1)
                         .arg(ch + 3)
                         .arg(QLatin1String(key), Folder(256));
    return QStringLiteral("These settings were not saved:\n\n") + lines.join("\n\n")
           + QStringLiteral("\n\nThe other settings are saved.");
}

// One file whose 400-character name holds no blank and no other place to break a line.
QString OneLongName()
{
    return QStringLiteral("The file \"") + QString(400, QLatin1Char('x'))
           + QStringLiteral(".wav\" could not be read.");
}

// Whether every word of the text (what stands between blanks) is at most `width` wide.
bool WordsFit(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")));
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return metrics.horizontalAdvance(word) <= width; });
}

// The rectangle a widget covers on the screen.
QRect OnScreen(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The box's text as the user sees it: a visible label or text view of the box that shows the
// whole text on the screen, wrapped at blanks and, where a word is wider than a line, within it
// (a text view may scroll up and down). A label serves only a text whose words (what stands
// between blanks) fit its width: a wider word it shows cut, or it breaks every word anywhere.
// With `selectable`, the user can select the text with the mouse too.
::testing::AssertionResult TextShownWhole(QMessageBox& box, const QString& text, bool selectable)
{
    const QRect room = box.screen()->availableGeometry();
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text() != text)
            continue;
        const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                             : label->sizeHint().height();
        if (needed > label->height()
            || (!label->wordWrap() && label->sizeHint().width() > label->width()))
            return ::testing::AssertionFailure() << "the label is cut";
        if (!WordsFit(text, label->font(), label->contentsRect().width()))
            return ::testing::AssertionFailure()
                   << "a word is wider than the label's " << label->contentsRect().width()
                   << " px";
        if (!room.contains(OnScreen(label)))
            return ::testing::AssertionFailure() << "the label is off the screen";
        if (selectable && !(label->textInteractionFlags() & Qt::TextSelectableByMouse))
            return ::testing::AssertionFailure() << "the label's text cannot be selected";
        return ::testing::AssertionSuccess();
    }
    for (QTextEdit* view : box.findChildren<QTextEdit*>()) {
        if (!view->isVisible() || view->toPlainText() != text)
            continue;
        if (view->horizontalScrollBar()->maximum() > 0
            || view->document()->size().width() > view->viewport()->width())
            return ::testing::AssertionFailure() << "the text is cut at the right";
        if (!room.contains(OnScreen(view)))
            return ::testing::AssertionFailure() << "the text is off the screen";
        if (selectable && !(view->textInteractionFlags() & Qt::TextSelectableByMouse))
            return ::testing::AssertionFailure() << "the text cannot be selected";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no label or text view shows the whole text";
}

// Shows `text` in a real box of the dialog layer, checks it on the screen and answers it with a
// click on its OK button; answers the box's size.
QSize ShowAndClick(const QString& text, const QString& caption, bool long_text)
{
    QSize size;
    ui::installQtDialogs();
    ui::DialogScript::clear();
    ui::DialogScript::answerInRealWindow();
    RealBoxClick click(QMessageBox::Ok, [&](QMessageBox& box) {
        const QRect room = box.screen()->availableGeometry();
        const QAbstractButton* ok = box.button(QMessageBox::Ok);
        const QLabel* icon = box.findChild<QLabel*>("qt_msgboxex_icon_label");
        size = box.size();
        EXPECT_TRUE(windowfit::FitsScreen(&box));
        EXPECT_TRUE(windowfit::ButtonsInView(&box));
        EXPECT_TRUE(ok && room.contains(OnScreen(ok))) << "the OK button is off the screen";
        EXPECT_TRUE(icon && icon->isVisible() && room.contains(OnScreen(icon)))
            << "the icon is off the screen";
        EXPECT_TRUE(TextShownWhole(box, text, long_text));
    });
    EXPECT_EQ(ui::messageBox(text, caption, ui::btnOk, ui::Icon::Warning), ui::mrOk);
    EXPECT_TRUE(click.shown());
    EXPECT_TRUE(click.tookClick()) << "the box took no click";
    EXPECT_EQ(click.text(), text);
    EXPECT_EQ(ui::DialogScript::pending(), 0);
    ui::DialogScript::clear();
    return size;
}

TEST(BoxFit, ALongBoxLiesOnTheScreenWithItsButtonAndItsWholeText)
{
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"sixteen long folders not saved", SixteenFoldersNotSaved()},
        {"one name with no place to break", OneLongName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShowAndClick(c.text, QStringLiteral("Save settings"), true);
    }
}

TEST(BoxFit, AShortBoxKeepsItsOrdinarySize)
{
    const QString text = QStringLiteral("Setting is now saved.");
    const QString caption = QStringLiteral("Save settings");
    // The size Qt gives such a box of its own.
    QMessageBox plain;
    plain.setWindowTitle(caption);
    plain.setText(text);
    plain.setIcon(QMessageBox::Warning);
    plain.setStandardButtons(QMessageBox::Ok);
    ui::KeepTitleWhole(&plain);
    plain.show();
    windowfit::Settle();
    const QSize ordinary = plain.size();
    plain.hide();

    EXPECT_EQ(ShowAndClick(text, caption, false), ordinary);
}

// An input box whose prompt names a long folder: answered by a click on its OK button while it
// stands on the screen, whole, with its prompt.
TEST(BoxFit, AnInputBoxWithALongPromptFits)
{
    const QString prompt =
        QStringLiteral("Name of the new table for the recordings of the folder \"%1\" (letters, "
                       "digits and _ only):")
            .arg(Folder(256));
    bool seen = false;
    int tries = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QInputDialog* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QInputDialog*>(w); b && b->isVisible())
                box = b;
        if (!box)
            return;
        if (!seen) {
            seen = true;
            const QRect room = box->screen()->availableGeometry();
            EXPECT_TRUE(windowfit::FitsScreen(box));
            EXPECT_TRUE(windowfit::ButtonsInView(box));
            EXPECT_EQ(box->labelText(), prompt);
            auto* edit = box->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_TRUE(room.contains(OnScreen(edit)));
            bool whole = false;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == prompt && label->wordWrap()
                    && label->heightForWidth(label->width()) <= label->height()
                    && WordsFit(prompt, label->font(), label->contentsRect().width())
                    && room.contains(OnScreen(label)))
                    whole = true;
            for (QTextEdit* view : box->findChildren<QTextEdit*>())
                if (view->isVisible() && view->toPlainText() == prompt
                    && view->horizontalScrollBar()->maximum() == 0
                    && room.contains(OnScreen(view)))
                    whole = true;
            EXPECT_TRUE(whole) << "the prompt is not shown whole";
            return;
        }
        auto* buttons = box->findChild<QDialogButtonBox*>();
        QAbstractButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (ok && ++tries <= RealBoxClick::kTries) {
            MouseClick(ok);
            return;
        }
        ADD_FAILURE() << "the input box took no click; it was closed from code";
        box->reject();
    });
    timer.start();
    ui::QtDialogProvider provider;
    QString value = QStringLiteral("syll_b7");
    EXPECT_TRUE(provider.inputQuery(QStringLiteral("New Table"), prompt, value));
    EXPECT_TRUE(seen);
    EXPECT_EQ(value, "syll_b7");
}

}  // namespace
