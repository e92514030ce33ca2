#include "platform/ui/boxfit.h"

#include "platform/ui/placement.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace ui {

namespace {

const QScreen* ScreenOf(const QWidget* window)
{
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// The room a window has on its screen's available area inside the window manager's frame.
QSize Room(const QWidget* window)
{
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins frame = FrameMargins(window);
    return screen->availableGeometry().size().shrunkBy(frame);
}

// Whether every line of the text, wrapped at blanks and line breaks within `width`, stands
// within it (a word wider than the width does not).
bool WordsFit(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (line.naturalTextWidth() > width) {
                layout.endLayout();
                return false;
            }
        }
        layout.endLayout();
    }
    return true;
}

// The widest a box's text is set on a screen: the width Qt gives its widest message boxes.
int WidestText(const QWidget* window)
{
    const QScreen* screen = ScreenOf(window);
    const int screenWidth = screen ? screen->availableGeometry().width() : 1000;
    return screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
}

// The height a box's layout takes at `width` with its text view at most as tall as the room
// allows; the view scrolls what it cannot show.
int FitHeight(QLayout* layout, BoxText* text, int width, int room)
{
    text->setMostHeight(QWIDGETSIZE_MAX);
    layout->activate();
    const int height = layout->totalHeightForWidth(width);
    if (height <= room)
        return height;
    // The view's width at that width of the box.
    layout->setGeometry(QRect(0, 0, width, height));
    const int fewest = 3 * text->fontMetrics().lineSpacing();
    text->setMostHeight(std::max(fewest, text->heightForWidth(text->width()) - (height - room)));
    layout->activate();
    return std::min(layout->totalHeightForWidth(width), room);
}

}  // namespace

// ---------------------------------------------------------------- the text view

BoxText::BoxText(const QString& text, const QLabel* label, QWidget* parent)
    : QTextEdit(parent), most_(QWIDGETSIZE_MAX)
{
    setObjectName(QStringLiteral("box_text"));
    setFont(label->font());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, label->palette().color(QPalette::WindowText));
    setPalette(colours);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // The text as the label would show it: as rich text where the label takes it as such.
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich)
        setHtml(text);
    else
        setPlainText(text);
    measure_ = document()->clone(this);
    measure_->setDefaultFont(document()->defaultFont());
    measure_->setDefaultTextOption(document()->defaultTextOption());
    measure_->setDocumentMargin(document()->documentMargin());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BoxText::setMostHeight(int height)
{
    if (most_ == height)
        return;
    most_ = height;
    updateGeometry();
}

int BoxText::textHeight(int width) const
{
    measure_->setTextWidth(std::max(width, 1));
    return qCeil(measure_->size().height());
}

int BoxText::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    return std::min(textHeight(width - frame), most_) + frame;
}

QSize BoxText::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(20 * metrics.averageCharWidth(), 3 * metrics.lineSpacing());
}

QSize BoxText::sizeHint() const
{
    const int width = minimumSizeHint().width();
    return QSize(width, heightForWidth(width));
}

// ---------------------------------------------------------------- message boxes

void FittingMessageBox::showEvent(QShowEvent* event)
{
    // Qt sizes the box to its label and centres it over its parent.
    QMessageBox::showEvent(event);
    if (!text_) {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!label || !grid)
            return;
        const QSize room = Room(this);
        grid->setGeometry(rect());
        const bool fits = width() <= room.width() && height() <= room.height();
        if (fits && WordsFit(label->text(), label->font(), label->contentsRect().width()))
            return;
        width_ = width();
        text_ = new BoxText(label->text(), label, this);
        int row = 0, column = 0, rows = 1, columns = 1;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        label->hide();
        grid->addWidget(text_, row, column, rows, columns);
        text_->show();
    }
    fit();
    if (testAttribute(Qt::WA_Moved)) {
        PlaceOnScreen(this);
    } else {
        adjustPosition(parentWidget());
        setAttribute(Qt::WA_Moved, false);
    }
}

bool FittingMessageBox::event(QEvent* event)
{
    // Qt sizes the box anew on a layout request: the fit follows.
    const bool done = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest && text_ && isVisible()) {
        fit();
        PlaceOnScreen(this);
    }
    return done;
}

void FittingMessageBox::fit()
{
    const QSize room = Room(this);
    const int width = std::min(width_, room.width());
    const int height = FitHeight(layout(), text_, width, room.height());
    setFixedSize(width, height);
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

// ---------------------------------------------------------------- input boxes

void FitInputBox(QInputDialog* box)
{
    // The box builds its layout when it is first asked for its size.
    const QSize natural = box->sizeHint();
    auto* layout = qobject_cast<QBoxLayout*>(box->layout());
    auto* label = box->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    const QSize room = Room(box);
    if (!layout || !label || (natural.width() <= room.width() && natural.height() <= room.height()))
        return;
    auto* text = new BoxText(label->text(), label, box);
    layout->insertWidget(layout->indexOf(label), text);
    label->hide();
    const int width = std::min(room.width(), std::max(box->minimumWidth(), WidestText(box)));
    box->resize(width, FitHeight(layout, text, width, room.height()));
}

}  // namespace ui
