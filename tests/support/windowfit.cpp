/*
 * Assertions that a shown window fits the 1280 x 800 test screen and that its buttons, tab rows
 * and texts stand whole and plain. Each check walks the window's children, gathers every fault
 * into a list and returns one gtest AssertionResult naming them all, so a single failure reports
 * the whole window. Settle runs pending layout requests and events; the checks read current
 * geometry, so they reflect whatever was laid out by then. TextsWhole measures each kind of
 * control against the style's own content rectangle, counting only the part in view, and routes
 * list and table headers through CheckHeader with the same check callback.
 */
#include "support/windowfit.h"

#include <algorithm>

#include "platform/ui/namelabel.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/placement.h"
#include "platform/ui/windowfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QToolButton>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

namespace windowfit {

void Settle()
{
    // Several rounds, because a layout pass can post further layout requests to parents or
    // children that need their own round.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

::testing::AssertionResult FitsScreen(QWidget* window)
{
    // A window not yet on a screen is measured against the primary one.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen->availableGeometry();
    // Guards against running on another screen, since every fit below would then be measured
    // against the wrong room.
    if (screen->geometry().size() != QSize(1280, 800))
        return ::testing::AssertionFailure()
               << "the tests' screen is " << screen->geometry().width() << "x"
               << screen->geometry().height() << ", not 1280x800";
    if (!window->isVisible())
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << " is not shown, so it has no place";
    // A maximized window's frame is the window manager's business: it fills the area.
    const bool filled = window->isMaximized() || window->isFullScreen();
    const QRect frame = filled ? window->frameGeometry() : ui::FrameRect(window);
    // The frame, title bar included, must lie inside the available area, which leaves out what the
    // screen reserves.
    if (!room.contains(frame))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": frame " << frame.width() << "x"
               << frame.height() << " at " << frame.x() << "," << frame.y()
               << " (title bar included) on a screen of " << room.width() << "x"
               << room.height();
    // A window narrower than its title needs would show the title cut.
    if (window->width() < ui::TitleWidth(window))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": " << window->width()
               << " px wide, its title \"" << window->windowTitle().toStdString() << "\" needs "
               << ui::TitleWidth(window);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ButtonsInView(QWidget* window)
{
    QStringList cut;
    int shown = 0;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible())
            continue;
        ++shown;
        // A clipped or covered button has a visible region smaller than its rect; the message
        // gives its place in window coordinates and the size in view, e.g. "Cancel (80x30 at
        // 1220,770; 60x30 in view)".
        if (b->visibleRegion() != QRegion(b->rect())) {
            const QRect place(b->mapTo(window, QPoint(0, 0)), b->size());
            const QRect seen = b->visibleRegion().boundingRect();
            cut << QStringLiteral("%1 (%2x%3 at %4,%5; %6x%7 in view)")
                       .arg(b->objectName().isEmpty() ? b->text() : b->objectName())
                       .arg(place.width())
                       .arg(place.height())
                       .arg(place.x())
                       .arg(place.y())
                       .arg(seen.width())
                       .arg(seen.height());
        }
    }
    if (!cut.isEmpty())
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": buttons not wholly in view: "
               << cut.join(", ").toStdString();
    // On success the count of shown buttons is the message, so 0 shows that none were checked.
    return ::testing::AssertionSuccess() << shown << " buttons in view";
}

::testing::AssertionResult TabRowsWhole(QWidget* window)
{
    QStringList scrolled;
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (!bar->isVisible())
            continue;
        const QList<QToolButton*> arrows = bar->findChildren<QToolButton*>();
        // Scroll arrows are tool button children of the bar; a bar showing none fits its tabs and
        // is skipped.
        if (std::none_of(arrows.begin(), arrows.end(), [](QToolButton* b) { return b->isVisible(); }))
            continue;
        int needed = 0;
        // The width the visible tabs would need side by side, summed from their rects, goes only
        // into the message.
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i))
                needed += bar->tabRect(i).width();
        const QWidget* owner = bar->parentWidget();
        // A page control's own bar carries Qt's name: the control's tells which row it is.
        const bool own_name = !bar->objectName().isEmpty()
                              && !bar->objectName().startsWith(QLatin1String("qt_"));
        // For example, a bar with Qt's "qt_" name inside a page control named pages is reported as
        // pages.
        const QString name = own_name || !owner ? bar->objectName() : owner->objectName();
        scrolled << QStringLiteral("%1 (%2 px for tabs needing %3 px)")
                        .arg(name)
                        .arg(bar->width())
                        .arg(needed);
    }
    if (!scrolled.isEmpty())
        return ::testing::AssertionFailure()
               << window->objectName().toStdString()
               << ": tab rows showing scroll arrows: " << scrolled.join(", ").toStdString();
    return ::testing::AssertionSuccess();
}

namespace {

// The width of a text as drawn: its widest line, mnemonic ampersands left out.
int TextWidth(const QFontMetrics& fm, QString text)
{
    // A doubled ampersand draws one, a single one marks a mnemonic and draws nothing; doubles are
    // parked as character 1 so the removal spares them. Example: "Save && &Quit" measures as "Save
    // & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    int width = 0;
    // A multi-line text is as wide as its widest line, not the sum of them.
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

QString Name(const QWidget* w)
{
    QString name = w->objectName();
    // A widget with no name of its own is named by its nearest named ancestor, written "(in
    // name)"; with none the name stays empty.
    for (const QWidget* p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            name = QStringLiteral("(in ") + p->objectName() + QLatin1Char(')');
    return name;
}

// The part of a rectangle of the widget that is in view, as wide as it stands.
int ShownWidth(const QWidget* w, const QRect& room)
{
    // Only the part of the rectangle inside the visible region's bounding box counts; a 100 px
    // contents rect of which 60 px are in view gives 60.
    return (w->visibleRegion().boundingRect() & room).width();
}

// The sections of a list's or table's header: each text stands whole in its section, inside
// the header's margins and beside the sort mark where one is shown, unless the section's tooltip
// holds the whole text. Sections scrolled out of view count too: the user scrolls to them.
template <typename Check>
void CheckHeader(const QHeaderView* header, Check& check)
{
    // A header with no model has no texts to check.
    const QAbstractItemModel* model = header->model();
    if (!model)
        return;
    const Qt::Orientation orientation = header->orientation();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        // Hidden and zero-size sections draw nothing.
        if (header->isSectionHidden(section) || header->sectionSize(section) <= 0)
            continue;
        const QString text = model->headerData(section, orientation, Qt::DisplayRole).toString();
        // A blank caption, or one whose tooltip repeats it, is exempt: the tooltip shows it whole.
        if (text.trimmed().isEmpty()
            || model->headerData(section, orientation, Qt::ToolTipRole).toString() == text)
            continue;
        QFont font = header->font();
        const QVariant own = model->headerData(section, orientation, Qt::FontRole);
        // A font the model sets for this section overrides the header's own.
        if (own.canConvert<QFont>())
            font = qvariant_cast<QFont>(own);
        const QFontMetrics fm(font);
        int room = 0, needed = 0;
        if (orientation == Qt::Horizontal) {
            // Room is the section less the header margin on both sides, and the sort mark, taken
            // as half the header's height, comes off the sorted section; a 120 px section with 4
            // px margins and a 24 px header leaves 120 - 8 - 12 = 100 px.
            room = header->sectionSize(section) - 2 * margin;
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
                room -= header->height() / 2;
            needed = TextWidth(fm, text);
        } else {
            // Row captions stand in one column as wide as the header.
            room = header->width() - 2 * margin;
            needed = TextWidth(fm, text);
        }
        // Sections are numbered from 1 in the message.
        check(header, QStringLiteral("section %1: %2").arg(section + 1).arg(text), needed, room);
    }
}

}  // namespace

::testing::AssertionResult TextsWhole(QWidget* window)
{
    QStringList cut;
    // Reports a text that needs more width than its room; blank texts never fail.
    auto check = [&cut](const QWidget* w, const QString& text, int needed, int room) {
        if (!text.trimmed().isEmpty() && needed > room)
            cut << QStringLiteral("%1 \"%2\" (%3 px in %4)")
                       .arg(Name(w), text)
                       .arg(needed)
                       .arg(room);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A view's header reports no region of its own: the view's tells whether it is seen.
        if (auto* header = qobject_cast<QHeaderView*>(w)) {
            if (header->isVisible() && header->parentWidget()
                && !header->parentWidget()->visibleRegion().isEmpty())
                CheckHeader(header, check);
            continue;
        }
        // A chart view is covered by its own viewport, where the chart is drawn: the chart is
        // seen when that is.
        const QWidget* seen = w;
        if (auto* view = qobject_cast<QChartView*>(w))
            seen = view->viewport();
        // A hidden widget, or one with nothing in view, has no text that can be seen cut and is
        // skipped.
        if (!w->isVisible() || seen->visibleRegion().isEmpty())
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Wrapped and rich texts are skipped: their drawn width is not a single line's
            // advance.
            if (label->wordWrap() || label->textFormat() == Qt::RichText
                || Qt::mightBeRichText(label->text()))
                continue;
            QRect room = label->contentsRect();
            room.adjust(label->margin(), 0, -label->margin(), 0);
            // A name label draws a name longer than its room shortened, whole in its tooltip.
            const auto* name = qobject_cast<NameLabel*>(label);
            const QString text = name ? name->shownText() : label->text();
            const int needed = TextWidth(fm, text);
            // First check: the text fits the part of the label's room that is in view.
            check(w, text, needed, ShownWidth(w, room));
            // A text set to the right or the centre is drawn there: that part must be in view.
            if (needed <= room.width()) {
                const QRect drawn = QStyle::alignedRect(
                    label->layoutDirection(), label->alignment() & Qt::AlignHorizontal_Mask,
                    QSize(needed, room.height()), room);
                check(w, text, needed, ShownWidth(w, drawn));
            }
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            int needed = TextWidth(fm, button->text());
            // An icon adds its width and a 4 px gap to what the contents need.
            if (!button->icon().isNull())
                needed += button->iconSize().width() + 4;
            check(w, button->text(), needed, ShownWidth(w, room));
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* box = static_cast<QAbstractButton*>(w);
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const bool check_box = qobject_cast<QCheckBox*>(w) != nullptr;
            // The style's contents rect for a check or radio box leaves out the indicator, so only
            // the text's room is compared.
            QRect room = box->style()->subElementRect(
                check_box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, box);
            check(w, box->text(), TextWidth(fm, box->text()), ShownWidth(w, room));
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            // An icon-only tool button with an icon shows no text to cut.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                continue;
            const int margin = tool->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, tool);
            // Room is the whole button, and the need adds one button margin to the text's width.
            check(w, tool->text(), TextWidth(fm, tool->text()) + margin, ShownWidth(w, tool->rect()));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // A fixed 16 px is added to the title's width for the space around it.
            check(w, group->title(), TextWidth(fm, group->title()) + 16, ShownWidth(w, group->rect()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The text a line edit holds when it opens (a hint, a folder) stands whole in it,
            // not scrolled so that its beginning is out of sight.
            if (edit->echoMode() != QLineEdit::Normal || edit->text().isEmpty()
                || qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.rect = edit->contentsRect();
            // Frame width is set only for a framed edit, so the style's contents rect leaves room
            // for a frame only when one is drawn.
            option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(
                                                      QStyle::PM_DefaultFrameWidth, &option, edit)
                                                : 0;
            QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            // Margins set on the edit with setTextMargins narrow the room further.
            room = room.marginsRemoved(edit->textMargins());
            // The edit's own margin beside its text.
            room.adjust(2, 0, -2, 0);
            check(w, edit->text(), TextWidth(fm, edit->text()), ShownWidth(w, room));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Editable combos are skipped here, and their line edits in the branch above.
            if (combo->isEditable())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.currentText = combo->currentText();
            const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, combo);
            check(w, combo->currentText(), TextWidth(fm, combo->currentText()), ShownWidth(w, room));
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i))
                    continue;
                const QRect tab = bar->tabRect(i);
                // Only the part of a tab inside the bar counts, so a tab scrolled partly out has
                // less room; half the style's tab spacing is added to the need.
                const int shown = (tab & bar->rect()).width();
                check(w, bar->tabText(i), TextWidth(bar->fontMetrics(), bar->tabText(i)) + space / 2,
                      shown);
            }
        } else if (auto* chart = qobject_cast<QChartView*>(w)) {
            // Charts shorten an axis label that has no room with an ellipsis.
            for (QGraphicsItem* item : chart->scene()->items()) {
                QString text;
                if (auto* t = dynamic_cast<QGraphicsTextItem*>(item))
                    text = t->toPlainText();
                else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item))
                    text = s->text();
                // An axis label already shortened with an ellipsis, as the single character or
                // three dots, is reported as cut whatever its width.
                if (item->isVisible()
                    && (text.contains(QChar(0x2026)) || text.endsWith(QLatin1String("..."))))
                    cut << Name(w) + QStringLiteral(" axis label \"") + text + QLatin1Char('"');
            }
        }
    }
    if (!cut.isEmpty())
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": texts cut short:\n  "
               << cut.join(QStringLiteral("\n  ")).toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TextsPlain(QWidget* window)
{
    // A backslash before one of these is a stray escape, never part of a caption.
    static const QRegularExpression escape(QStringLiteral(R"(\\[()_*\[])"));
    QStringList stray;
    auto look = [&stray](const QWidget* w, const QString& text) {
        // For example, "Size \(kB)" is flagged, while "C:\data" is not, because d is not one of
        // the listed characters.
        if (text.contains(escape))
            stray << QStringLiteral("%1 \"%2\"").arg(Name(w), text);
    };
    look(window, window->windowTitle());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A name label shows a file's name or path, which may hold anything.
            if (!qobject_cast<NameLabel*>(label))
                look(w, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            look(w, button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            look(w, group->title());
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i)
                look(w, bar->tabText(i));
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i)
                look(w, combo->itemText(i));
        }
    }
    if (!stray.isEmpty())
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": texts with a stray escape:\n  "
               << stray.join(QStringLiteral("\n  ")).toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EntriesApart(const QListWidget* list)
{
    const QFontMetrics fm = list->fontMetrics();
    QStringList close;
    QString above;
    int above_bottom = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        // A hidden item takes no place and breaks no pair: the next shown item is compared with
        // the last shown one.
        if (item->isHidden())
            continue;
        const QRect place = list->visualItemRect(item);
        // Each item's text is measured wrapped to the item's width, with 100000 standing for an
        // unbounded height.
        const int lines = fm.boundingRect(QRect(0, 0, place.width(), 100000), Qt::TextWordWrap,
                                          item->text())
                              .height();
        // The text is taken as centred vertically in its item: a 40 px item holding 16 px of text
        // has its text start 12 px down.
        const int top = place.top() + (place.height() - lines) / 2;
        // Neighbouring texts closer than half a line height are reported; the first shown item has
        // nothing above it.
        if (!above.isNull() && top - above_bottom < fm.height() / 2)
            close << QStringLiteral("\"%1\" and \"%2\" (%3 px apart)")
                         .arg(above, item->text())
                         .arg(top - above_bottom);
        above = item->text();
        above_bottom = top + lines;
    }
    if (!close.isEmpty())
        return ::testing::AssertionFailure()
               << list->objectName().toStdString() << ": entries too close: "
               << close.join(", ").toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult BesideItsCaption(const QLabel* value, const QWidget* window)
{
    // The value's text as drawn, in the window's coordinates.
    const QRect room = value->contentsRect();
    const int width = value->fontMetrics().horizontalAdvance(value->text());
    const QRect drawn = QStyle::alignedRect(value->layoutDirection(),
                                            value->alignment() & Qt::AlignHorizontal_Mask,
                                            QSize(width, room.height()), room);
    // Edges and middle are in window coordinates so that labels under different parents within the
    // value's parent compare.
    const int left = value->mapTo(window, drawn.topLeft()).x();
    const int right = left + width;
    const int middle = value->mapTo(window, value->rect().center()).y();
    // The captions on the value's line: its own ends left of it, the next begins right of it.
    constexpr int kNone = 1000000;
    int own = -kNone, next = kNone;
    for (const QLabel* l : value->parentWidget()->findChildren<QLabel*>()) {
        // Other number labels are values, not captions, so they are passed over.
        if (l == value || qobject_cast<const NumLabel*>(l) || !l->isVisible())
            continue;
        const QRect at(l->mapTo(window, QPoint(0, 0)), l->size());
        // A label is on the value's line when the value's middle falls within its height.
        if (middle < at.top() || middle > at.bottom())
            continue;
        // The caption's right edge is taken where its text ends from the label's left, not where
        // its box ends.
        const int text_right = at.left() + l->fontMetrics().horizontalAdvance(l->text());
        // Of the labels whose text ends left of the value the nearest is kept, likewise of those
        // starting right of it; labels overlapping the value are ignored.
        if (text_right <= left)
            own = std::max(own, text_right);
        else if (at.left() >= right)
            next = std::min(next, at.left());
    }
    const std::string name = value->objectName().toStdString();
    if (own == -kNone)
        return ::testing::AssertionFailure() << name << ": no caption left of its value";
    // The value must stand nearer its own caption than the next one: a value at 200 to 240 with
    // its caption ending at 190 and the next starting at 250 gives 10 against 10 and fails.
    if (next < kNone && left - own >= next - right)
        return ::testing::AssertionFailure()
               << name << ": value " << value->text().toStdString() << " stands " << left - own
               << " px from its caption and " << next - right << " px from the next";
    return ::testing::AssertionSuccess();
}

}  // namespace windowfit
