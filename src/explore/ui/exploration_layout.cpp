// The lower half of each sound page, arranged once every builder has made its controls: the
// analysis settings and the segmentation panel share one column as two tabs, so that the
// features page control and the data controls get the width their pages need (the statistics
// labels beside the statistics list, every tab caption whole).
#include "explore/ui/exploration.h"

#include "processing/ui/segmentationframe.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/reportlist.h"
#include "platform/ui/speedbuttons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Where the lower half of a sound page starts, and the column of the analysis settings.
constexpr int kLowerTop = 356;
constexpr int kSettingsLeft = 332;
constexpr int kSettingsRight = 644;
// The body's right edge (its smallest width) and the lower half's height.
constexpr int kBodyRight = 1216;
constexpr int kLowerHeight = 352;

// Rows of a feature list: small enough that five of them and the header fit the tab.
constexpr int kListRowHeight = 18;

QFont SmallFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPointSize(std::max(f.pointSize() - 2, 7));
    return f;
}

// Takes a layout's items apart (the widgets stay with their parent) and deletes the layout.
void DropLayout(QWidget* w)
{
    delete w->layout();
}

}  // namespace

void TForm1::ArrangeSoundPages()
{
    for (int n : {1, 2})
        ArrangeLowerHalf(n);
}

void TForm1::ArrangeLowerHalf(int n)
{
    SoundControls& c = n == 1 ? s1 : s2;
    MeasureControls& m = n == 1 ? m1 : m2;
    QWidget* body = c.scroll->parentWidget();
    body->setMinimumSize(kBodyRight, kLowerTop + kLowerHeight);

    // ---- the analysis settings and the segmentation panel: two tabs of one column
    QTabWidget*& settings = n == 1 ? settings_tabs1 : settings_tabs2;
    settings = ui::Named(new QTabWidget(body), n == 1 ? "settings_tabs" : "settings_tabs2",
                         {kSettingsLeft, kLowerTop, kSettingsRight - kSettingsLeft, kLowerHeight});
    auto* analysis = new QWidget;
    analysis->setObjectName(n == 1 ? QStringLiteral("analysis_settings")
                                   : QStringLiteral("analysis_settings2"));
    settings->addTab(analysis, QStringLiteral("Analysis"));
    // The controls of the settings column move onto the tab, keeping their places in it.
    const QList<QWidget*> children = body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        const QRect g = w->geometry();
        if (w == settings || g.x() < kSettingsLeft || g.x() >= kSettingsRight
            || g.y() < kLowerTop)
            continue;
        const bool shown = !w->isHidden();
        w->setParent(analysis);
        w->setGeometry(g.translated(-kSettingsLeft, -kLowerTop));
        w->setVisible(shown);
    }
    c.frame->setParent(nullptr);
    settings->addTab(c.frame, QStringLiteral("Segmentation"));

    // ---- the features page control and the data controls, over the rest of the width
    const int left = kSettingsRight + 4;
    c.analysis_view->setGeometry(left, kLowerTop, kBodyRight - left, kLowerHeight);
    const int width = kBodyRight - left;
    QTabWidget* features = c.features_display;
    features->setElideMode(Qt::ElideNone);
    // The two long captions stand on two lines, so that all four tabs stand whole.
    for (int t = 0; t < features->count(); ++t) {
        const QString text = features->tabText(t);
        features->setTabToolTip(t, text);
        const int cut = text.indexOf(QLatin1String(" across "));
        if (cut > 0)
            features->setTabText(t, text.left(cut) + QLatin1Char('\n') + text.mid(cut + 1));
    }
    const int data_height = 84;
    features->setGeometry(0, 0, width, kLowerHeight - data_height - 2);
    c.data_control->setGeometry(0, kLowerHeight - data_height, width, data_height);

    // The table buttons of the data controls in two rows.
    if (QWidget* tables = c.data_control->widget(0)) {
        const QList<QPushButton*> buttons =
            tables->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        const int per_row = (static_cast<int>(buttons.size()) + 1) / 2;
        int x = 2, y = 2, k = 0;
        for (QPushButton* b : buttons) {
            if (k == per_row) {
                x = 2;
                y += 25;
            }
            const int w = b->sizeHint().width();
            b->setGeometry(x, y, w, 23);
            x += w + 2;
            ++k;
        }
    }
    // The comment edit (its text goes into the rows of every tab) and "Add rec" beside the
    // data controls' tabs; "Auto display gain" under the fit-screen choice, by the display
    // choices.
    if (n == 1 && auto_gain) {
        c.stretch->setGeometry(178, 358, 150, 56);
        auto_gain->setGeometry(182, 418, 146, 22);
    }
    auto* corner = new QWidget(c.data_control);
    auto* corner_row = new QHBoxLayout(corner);
    corner_row->setContentsMargins(0, 0, 2, 0);
    corner_row->setSpacing(6);
    m.comments->setParent(corner);
    corner_row->addWidget(m.comments);
    PlaceCommentEdit(n);
    m.AddBt->setParent(corner);
    m.AddBt->setMinimumWidth(m.AddBt->sizeHint().width());
    corner_row->addWidget(m.AddBt);
    c.data_control->setCornerWidget(corner, Qt::TopRightCorner);
    corner->show();

    // ---- the feature buttons: three rows of four under the outlining mode, each caption whole
    {
        const QFont small = SmallFont(c.feature_buttons);
        std::vector<ui::SpeedButton*> buttons(m.curve.begin(), m.curve.end());
        buttons.push_back(m.group);
        const int columns = 4, bw = 80, bh = 26;
        c.feature_buttons->setGeometry(4, 608, columns * (bw + 1), 3 * (bh + 2));
        for (size_t k = 0; k < buttons.size(); ++k) {
            ui::SpeedButton* b = buttons[k];
            b->setFont(small);
            b->setGeometry(static_cast<int>(k % columns) * (bw + 1),
                           static_cast<int>(k / columns) * (bh + 2), bw, bh);
            if (b->toolTip().isEmpty())
                b->setToolTip(b->text());
        }
    }

    // ---- the feature lists: rows small enough for five and the header
    for (ui::ReportList* list : {PointerList(n), VectorList(n), StatisticsList(n)}) {
        list->setFont(SmallFont(list));
        list->verticalHeader()->setDefaultSectionSize(kListRowHeight);
        list->verticalHeader()->setMinimumSectionSize(kListRowHeight);
    }

    // ---- the statistics tab: the labels beside the list; the Avg/Min/Max/STD choice and the
    // list's buttons under both
    QWidget* tab = features->widget(2);
    auto* scroll = tab->findChild<QScrollArea*>(n == 1 ? QStringLiteral("stats_scroll1")
                                                       : QStringLiteral("stats_scroll2"));
    QWidget* grid = scroll ? scroll->takeWidget() : nullptr;
    RadioGroup* choice = n == 1 ? switch_stats_diplay : RadioGroup1;
    QPushButton* save = n == 1 ? save_stats : save_stats2;
    const std::array<QPushButton*, 4> edits =
        n == 1 ? std::array<QPushButton*, 4>{copy_stats, cut_featurestatview, delete_row_stats,
                                             Clear_featurestatview}
               : std::array<QPushButton*, 4>{copy_stats2, BitBtn19, BitBtn4,
                                             Clear_featurestatview2};
    DropLayout(tab);
    delete scroll;
    auto* whole = new QVBoxLayout(tab);
    whole->setContentsMargins(2, 2, 2, 2);
    whole->setSpacing(2);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    if (grid) {
        // Every number label as wide as the widest value it shows, so that the grid keeps its
        // size whatever it shows.
        const QList<NumLabel*> numbers = grid->findChildren<NumLabel*>();
        for (NumLabel* l : numbers)
            l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-8888888.88")));
        grid->setParent(tab);
        grid->setMinimumSize(grid->sizeHint());
        columns->addWidget(grid, 0, Qt::AlignTop);
    }
    StatisticsList(n)->setMinimumWidth(120);
    columns->addWidget(StatisticsList(n), 1);
    whole->addLayout(columns, 1);
    // Under both: the Avg/Min/Max/STD choice and the list's buttons.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(choice, 1);
    save->setFont(SmallFont(save));
    for (QPushButton* b : {edits[0], edits[1], edits[2], edits[3], save}) {
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
        row->addWidget(b);
    }
    whole->addLayout(row);
}

void TForm1::PlaceCommentEdit(int n)
{
    // The statistics tab gives the comment more room (its rows keep the comment whole).
    MeasureControls& m = n == 1 ? m1 : m2;
    const int tab = (n == 1 ? s1 : s2).features_display->currentIndex();
    m.comments->setFixedWidth(tab == 2 ? 226 : 170);
}
