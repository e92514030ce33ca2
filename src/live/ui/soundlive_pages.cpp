// The pages of the live window: the channels, animals and tables, folders, activity charts and
// settings; and the handlers' connections.
#include "live/ui/soundlive.h"

#include "live/ui/activity_chart.h"
#include "processing/option.h"
#include "processing/ui/segmentationframe.h"
#include "frame/ui/helpcontext.h"
#include "live/ui/folder_edit.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/namelabel.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/windowfit.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScatterSeries>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A name with the channel's digit: Name("rec", 3) is "rec3".
QByteArray Name(const char* stem, int digit)
{
    return QByteArray(stem) + QByteArray::number(digit);
}

// A counter takes two grid columns: its caption at (row, column) and its number at column + 1.
// This is why callers place counters in columns 0, 2 and 4 of the counts grid. The number's object
// name is the stem with the channel's 0-based index, so "recnum" for the first channel is
// "recnum0".
NumLabel* Counter(QWidget* parent, const char* stem, int digit, QGridLayout* grid, int row,
                  int column, const QString& caption)
{
    grid->addWidget(new QLabel(caption, parent), row, column);
    NumLabel* n = ui::Number(parent, Name(stem, digit).constData(), 0, 3);
    // Wide enough for a day's raw rows, so that a channel's columns do not shift as they grow;
    // the value stands beside its own caption, away from the next one.
    n->setFixedWidth(64);
    n->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(n, row, column + 1);
    return n;
}

// Every slider of a channel is vertical and has the fixed height kSliderHeight, 72 pixels, so all
// the sliders span the row that the sonogram sets.
QSlider* ChannelSlider(QWidget* parent, const QByteArray& name, int min, int max, int position)
{
    QSlider* s = ui::Slider(parent, name.constData(), min, max, position, Qt::Vertical);
    // Position 0 at the top, as the threshold markers count it.
    s->setInvertedAppearance(true);
    s->setFixedHeight(Tsound_live::kSliderHeight);
    return s;
}

}  // namespace

// ---------------------------------------------------------------- main page

void Tsound_live::BuildMainPage()
{
    // One framed box per channel is stacked top to bottom in a single column, and the shared
    // segmentation panel is then placed over them. Every control is created with an object name
    // built by Name, so handlers and tests can find it by that name.
    QWidget* body = ui::PageBody(main_page);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(1);
    column->setContentsMargins(2, 2, 2, 2);
    for (int ch = 0; ch < N; ++ch) {
        auto* box = new QFrame(body);
        box->setFrameShape(QFrame::StyledPanel);
        auto* row = new QGridLayout(box);
        row->setContentsMargins(3, 1, 3, 1);
        row->setHorizontalSpacing(4);
        row->setVerticalSpacing(0);
        // The channel number, 1 to 8, spans the three grid rows of the box, just as the sonogram
        // and the sliders do.
        row->addWidget(new QLabel(QStringLiteral("%1.").arg(ch + 1), box), 0, 0, 3, 1);

        // Unlike the sliders below, the sonogram label is named with the 1-based channel number,
        // so the first channel's label is "Image1".
        Image[ch] = ui::Label(box, Name("Image", ch + 1).constData(), QString());
        // The label is at least 240 by 70 pixels and at most 70 pixels high. That is two pixels
        // under the slider height, so the sliders, not the picture, set the height of the row.
        Image[ch]->setMinimumSize(240, kSliderHeight - 2);
        Image[ch]->setMaximumHeight(kSliderHeight - 2);
        // Scaled contents let a sonogram drawn with one column per frame stretch to the label.
        // That is the case where sonogram_made_for is left empty.
        Image[ch]->setScaledContents(true);
        Image[ch]->setStyleSheet(QStringLiteral("background: black;"));
        // The filter lets eventFilter see the label's resize events, so a sonogram drawn at the
        // label's size is drawn again when the label changes size.
        Image[ch]->installEventFilter(this);
        row->addWidget(Image[ch], 0, 1, 3, 1);

        // The threshold sliders with their marker, and the brightness slider.
        auto* sliders = new QHBoxLayout;
        sliders->setSpacing(1);
        // Both thresholds run from 0 to 125. The primary starts at 60 and the secondary at 125.
        // Brightness runs from 1 to 5000 and starts at 3000.
        DerivThresh[ch] = ChannelSlider(box, Name("DerivThresh", ch), 0, 125, 60);
        entropyThresh[ch] = ChannelSlider(box, Name("entropyThresh", ch), 0, 125, 125);
        Brightness[ch] = ChannelSlider(box, Name("Brightness", ch), 1, 5000, 3000);
        DerivThresh[ch]->setToolTip(QStringLiteral("primary threshold"));
        entropyThresh[ch]->setToolTip(QStringLiteral("secondary threshold"));
        Brightness[ch]->setToolTip(QStringLiteral("brightness"));
        // A hidden secondary slider keeps its room, so that the channels line up.
        QSizePolicy keep = entropyThresh[ch]->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        entropyThresh[ch]->setSizePolicy(keep);
        // Only the first two channels (ch 0 and 1) show the secondary threshold. The other
        // channels hide it but keep its width, because of the size policy set just above.
        entropyThresh[ch]->setVisible(ch < 2);
        auto* marks = new QWidget(box);
        marks->setFixedSize(12, kSliderHeight);
        thresh[ch] = ui::Named(new QFrame(marks), Name("thresh", ch).constData());
        // The marker sits at the primary slider's starting position scaled over its travel. With
        // the start of 60 this is 60 * (72 - 10) / 125 = 29 in integer division, plus 6, so the
        // line is drawn at y 35, 3 pixels high, across the 12-pixel strip.
        thresh[ch]->setGeometry(0, 60 * (kSliderHeight - 10) / 125 + 6, 12, 3);
        thresh[ch]->setStyleSheet(QStringLiteral("background: yellow;"));
        sliders->addWidget(marks);
        sliders->addWidget(DerivThresh[ch]);
        sliders->addWidget(entropyThresh[ch]);
        sliders->addWidget(Brightness[ch]);
        row->addLayout(sliders, 0, 2, 3, 1);
        deriv_ind[ch] = ui::Label(box, Name("deriv_ind", ch).constData(), QStringLiteral("65"));
        deriv_ind[ch]->setFixedWidth(24);
        row->addWidget(deriv_ind[ch], 0, 3, 3, 1);

        // Status and last file; save mode; sampling and the segmentation panel's button.
        auto* status = new QHBoxLayout;
        rec[ch] = ui::Label(box, Name("rec", ch).constData(), QStringLiteral("engine off"));
        rec[ch]->setFixedWidth(170);
        // The saved file's path, shortened in the middle when long, whole in its tooltip.
        file_ch[ch] = ui::Named(new NameLabel(box), Name("file_ch", ch).constData());
        file_ch[ch]->setText(QStringLiteral("chan %1 file name (empty)").arg(ch + 1));
        file_ch[ch]->setFixedWidth(190);
        status->addWidget(rec[ch]);
        status->addWidget(file_ch[ch]);
        row->addLayout(status, 0, 4);
        // The combo starts with no item chosen (index -1), so it shows the placeholder "Save only
        // sound" until the channel's row sets a save mode.
        save[ch] = ui::Choice(box, Name("save", ch).constData(), live::SaveModeItems(), -1);
        save[ch]->setPlaceholderText(QStringLiteral("Save only sound"));
        save[ch]->setCurrentIndex(-1);
        save[ch]->setFixedWidth(170);
        row->addWidget(save[ch], 1, 4, Qt::AlignLeft);
        auto* choices = new QHBoxLayout;
        // Like Image, the sampling box and the panel button are named with the 1-based channel
        // number.
        sampling[ch] = ui::Check(box, Name("sampling", ch + 1).constData(),
                                 QStringLiteral("Save 10% of \"passed\" sound files (drop the rest)"));
        show_segmentation_panel[ch] = ui::Button(
            box, Name("show_segmentation_panel", ch + 1).constData(), QStringLiteral("segmetation"));
        choices->addWidget(sampling[ch]);
        choices->addWidget(show_segmentation_panel[ch]);
        choices->addStretch(1);
        row->addLayout(choices, 2, 4);

        // The counters of the last file and of the tables.
        auto* counts = new QGridLayout;
        counts->setHorizontalSpacing(4);
        counts->setVerticalSpacing(0);
        // The counters form three pairs of columns: the last file's syllables and durations at the
        // left, the table row counts in the middle, and age and megabytes at the right.
        syllable_num[ch] = Counter(box, "syllable_num", ch, counts, 0, 0, QStringLiteral("syllables"));
        syll_dur[ch] = Counter(box, "syll_dur", ch, counts, 1, 0, QStringLiteral("longest syll."));
        bout_dur[ch] = Counter(box, "bout_dur", ch, counts, 2, 0, QStringLiteral("longest bout"));
        recnum[ch] = Counter(box, "recnum", ch, counts, 0, 2, QStringLiteral("syllable rows"));
        ms_recs[ch] = Counter(box, "ms_recs", ch, counts, 1, 2, QStringLiteral("raw rows"));
        // Sound files saved (the file table's last index when the channel's settings are read,
        // then one more for each file saved): a file table gets no row in every save mode.
        file_table_recs[ch] =
            Counter(box, "file_table_recs", ch, counts, 2, 2, QStringLiteral("files saved"));
        file_table_recs[ch]->setToolTip(
            QStringLiteral("Sound files saved: the file table's last index when the channel's "
                           "settings were read, then one more for each file saved"));
        age[ch] = Counter(box, "age", ch, counts, 0, 4, QStringLiteral("age (days)"));
        folder_size[ch] = Counter(box, "folder_size", ch, counts, 1, 4, QStringLiteral("Mb saved"));
        // The counts grid spans all three rows in column 5. The stretch on column 1 gives any
        // spare width to the sonogram rather than to the counters.
        row->addLayout(counts, 0, 5, 3, 1);
        row->setColumnStretch(1, 1);
        column->addWidget(box);
    }
    // The trailing stretch keeps the channel boxes packed at the top when the page is taller than
    // they need.
    column->addStretch(1);

    // The segmentation panel, shared by the channels, stands over the channels when shown.
    segment_panels = ui::Named(new QFrame(body), "segment_panels");
    segment_panels->setFrameShape(QFrame::Box);
    segment_panels->setAutoFillBackground(true);
    auto* panel_layout = new QVBoxLayout(segment_panels);
    panel_layout->setContentsMargins(2, 2, 2, 2);
    // The panel's frame is built on *panel_owner_, so panel_owner_ must already exist when
    // BuildMainPage runs.
    Frame1 = new TFrame1(*panel_owner_, segment_panels);
    panel_layout->addWidget(Frame1);
    // The panel is sized to its contents, placed at (340, 45) inside the page body outside any
    // layout, and hidden until a channel's segmentation button shows it. Its event filter keeps
    // its size up to date from then on.
    segment_panels->adjustSize();
    segment_panels->move(340, 45);
    segment_panels->setVisible(false);
    segment_panels->installEventFilter(this);
}

// There are two cases. A layout request on the panel resizes it to fit, deferred by a zero-delay
// single shot so that it runs after the request has been handled. A resize of a channel's sonogram
// label draws the sonogram again, but only when it was drawn at the label's size (a valid
// sonogram_made_for) and that size now differs. For example, a label drawn at 400x70 and widened
// to 500x70 is redrawn; one with an empty size is only rescaled by the label.
bool Tsound_live::eventFilter(QObject* watched, QEvent* event)
{
    // The panel stands over the channels outside any layout: it takes its size itself when
    // its controls show or hide.
    if (watched == segment_panels && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, segment_panels, [this] { segment_panels->adjustSize(); });
    // A sonogram made at its label's size is made again at the label's new size.
    if (event->type() == QEvent::Resize)
        for (int ch = 0; ch < N; ++ch)
            if (watched == Image[ch] && sonogram_made_for[ch].isValid()
                && sonogram_made_for[ch] != Image[ch]->size())
                RenderChannelSonogram(ch);
    // The event is always passed on to the base class and never consumed here, so the panel and
    // the labels keep their normal handling.
    return TModuleWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- tables page

void Tsound_live::BuildTablesPage()
{
    // The grid puts the headings in row 0, one row per channel in rows 1 to 8, and the buttons in
    // row 9.
    QWidget* body = ui::PageBody(tables_page);
    auto* grid = new QGridLayout(body);
    // There are eight headings, one per grid column. The blanks stand over the number and button
    // columns, so each title sits over the column it names.
    const QStringList heads = {QString(), QStringLiteral("Animal"), QString(),
                               QStringLiteral("Syllable table"), QString(), QString(),
                               QStringLiteral("Raw-feature table"), QStringLiteral("File table")};
    for (int i = 0; i < heads.size(); ++i)
        grid->addWidget(new QLabel(heads[i], body), 0, i);
    // Animals: letters, digits and "_", at most the 10 characters the tables hold.
    const QRegularExpression animal(QStringLiteral("[A-Za-z0-9_]{0,10}"));
    for (int ch = 0; ch < N; ++ch) {
        const int r = ch + 1;
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(ch + 1), body), r, 0);
        // The animal starts as "001". Input is limited both by setMaxLength and by the validator's
        // 10-character pattern, so the smaller of the two limits applies. The validator also
        // refuses any character other than letters, digits and "_".
        ID[ch] = ui::Edit(body, Name("ID_", ch).constData(), QStringLiteral("001"));
        ID[ch]->setMaxLength(live::kAnimalChars);
        ID[ch]->setValidator(new QRegularExpressionValidator(animal, ID[ch]));
        grid->addWidget(ID[ch], r, 1);
        change_bird[ch] = ui::Button(body, Name("change_bird", ch + 1).constData(),
                                     QStringLiteral("Change Bird"));
        grid->addWidget(change_bird[ch], r, 2);
        syllable_table[ch] = ui::Label(body, Name("syllable_table", ch).constData(), QString());
        syllable_table[ch]->setMinimumWidth(140);
        grid->addWidget(syllable_table[ch], r, 3);
        new_table[ch] = ui::Button(body, Name("new_table", ch).constData(), QStringLiteral("New table"));
        change_table[ch] =
            ui::Button(body, Name("change_table", ch).constData(), QStringLiteral("Change table"));
        grid->addWidget(new_table[ch], r, 4);
        grid->addWidget(change_table[ch], r, 5);
        ms_table[ch] = ui::Label(body, Name("ms_table", ch).constData(), QString());
        ms_table[ch]->setMinimumWidth(140);
        grid->addWidget(ms_table[ch], r, 6);
        file_table[ch] = ui::Label(body, Name("file_table", ch + 1).constData(),
                                   QStringLiteral("file_table"));
        grid->addWidget(file_table[ch], r, 7);
    }
    update_tables = ui::Button(body, "update_tables", QStringLiteral("Update All"));
    create_bout_table = ui::Check(body, "create_bout_table", QStringLiteral("Create Bouts Table"));
    auto* help = ui::Button(body, "BitBtn5", QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(940); });
    grid->addWidget(update_tables, N + 1, 1);
    grid->addWidget(create_bout_table, N + 1, 3);
    grid->addWidget(help, N + 1, 7);
    // Row 10 (N + 2) takes the spare height and column 8 takes the spare width, keeping the table
    // in the top left of the page.
    grid->setRowStretch(N + 2, 1);
    grid->setColumnStretch(8, 1);
}

// ---------------------------------------------------------------- folders page

void Tsound_live::BuildFoldersPage()
{
    QWidget* body = ui::PageBody(folders_page);
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("Input folder"), body), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Output folder"), body), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Sound files waiting"), body), 0, 5);
    for (int ch = 0; ch < N; ++ch) {
        const int r = ch + 1;
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(ch + 1), body), r, 0);
        // The edits are named with the 0-based index, such as "chan0_in" and "chan0_out", and
        // start at live::DefaultFolder for input (true) or output (false).
        chan_in[ch] = ui::Named(new FolderEdit(body), Name("chan", ch).append("_in").constData());
        chan_out[ch] = ui::Named(new FolderEdit(body), Name("chan", ch).append("_out").constData());
        chan_in[ch]->setFolder(live::DefaultFolder(true, ch));
        chan_out[ch]->setFolder(live::DefaultFolder(false, ch));
        for (FolderEdit* e : {chan_in[ch], chan_out[ch]}) {
            e->setMinimumWidth(230);
            e->setToolTip(QStringLiteral("click 'hold on' to enable"));
        }
        // ID is created by BuildTablesPage, so that page must be built before this one; otherwise
        // this line dereferences a null pointer.
        ID[ch]->setToolTip(QStringLiteral("click 'hold on' to enable"));
        input[ch] = ui::Button(body, Name("input", ch).constData(),
                               QStringLiteral("Input (stg 1) folder"));
        output[ch] = ui::Button(body, Name("output", ch).constData(), QStringLiteral("Output folder"));
        FileListBox[ch] = ui::Named(new ui::FileListBox(body), Name("FileListBox", ch).constData());
        // Only files matching "*.wav" are listed as waiting in the channel's input folder.
        FileListBox[ch]->setMask(QStringLiteral("*.wav"));
        FileListBox[ch]->setMaximumHeight(60);
        FileListBox[ch]->setMinimumWidth(240);
        grid->addWidget(chan_in[ch], r, 1);
        grid->addWidget(input[ch], r, 2);
        grid->addWidget(chan_out[ch], r, 3);
        grid->addWidget(output[ch], r, 4);
        grid->addWidget(FileListBox[ch], r, 5);
    }
    auto* help = ui::Button(body, "BitBtn4", QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(930); });
    grid->addWidget(help, N + 1, 1);
    grid->setRowStretch(N + 2, 1);
    grid->setColumnStretch(5, 1);
}

// ---------------------------------------------------------------- activity page

void Tsound_live::BuildActivityPage()
{
    // The legend takes row 0 across four columns, the eight charts fill rows 1 and 2, four charts
    // to a row, and the help button sits in row 3.
    QWidget* body = ui::PageBody(activity_page);
    auto* grid = new QGridLayout(body);
    // One legend for the eight charts, above them: the charts are too narrow for the titles.
    auto* legend = ui::Label(body, "activity_legend", QString());
    grid->addWidget(legend, 0, 0, 1, 4);
    QStringList legend_items;
    for (int ch = 0; ch < N; ++ch) {
        QChart* chart =
            live::ActivityChart(QStringLiteral("Chan %1").arg(ch + 1), 6, activity_series[ch]);
        chart->legend()->setVisible(false);
        // The legend is built from the first chart's series only: a coloured square in each
        // series' colour, followed by the series' name.
        if (ch == 0)
            for (const QScatterSeries* s : activity_series[ch])
                legend_items << QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2")
                                    .arg(s->color().name(), s->name());
        Chart[ch] = ui::Named(new QChartView(chart, body), Name("Chart", ch).constData());
        Chart[ch]->setMinimumSize(280, 220);
        // The chart's row and column come from the channel index: ch 5 (the sixth channel) goes to
        // row 1 + 5 / 4 = 2 and column 5 % 4 = 1.
        grid->addWidget(Chart[ch], 1 + ch / 4, ch % 4);
    }
    // The legend items are joined by three non-breaking spaces, so the rich-text label keeps the
    // gaps between them.
    legend->setText(legend_items.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));
    auto* help = ui::Button(body, "BitBtn7", QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(970); });
    grid->addWidget(help, 3, 0, Qt::AlignLeft);
}

// ---------------------------------------------------------------- settings page

void Tsound_live::BuildSettingsPage()
{
    QWidget* body = ui::PageBody(settings_page);
    live::SettingsRows rows(body);
    QGridLayout* grid = rows.grid();
    // r is a reference to the helper's row counter. Rows added by the helper calls and by the r++
    // lines here therefore share one count, and no two rows land on the same grid row.
    int& r = rows.r;

    // Spectral analysis.
    rows.Heading(QStringLiteral("Spectral analysis"));
    // The advance and data window a file is analysed with: the Options window's.
    advance = ui::Slider(body, "advance", 10, 500, option ? option->advance.position() : 44);
    // The shown value is the slider position divided by 44.1 and labelled ms. The default position
    // of 44 shows about 1.00.
    advanceTb = ui::Number(body, "advanceTb", advance->value() / 44.1, 2);
    rows.SliderRow(QStringLiteral("Advance window"), advance, advanceTb, QStringLiteral("ms"));
    data_window = ui::Slider(body, "data_window", 20, 1023,
                             option ? option->data_window.position() : 409);
    // With the default position of 409, the data window shows 409 / 44.1, about 9.27 ms.
    windowTB = ui::Number(body, "windowTB", data_window->value() / 44.1, 2);
    rows.SliderRow(QStringLiteral("FFT data window"), data_window, windowTB, QStringLiteral("ms"));
    auto* help_spectral = ui::Button(body, "BitBtn6", QStringLiteral("Help"));
    connect(help_spectral, &QPushButton::clicked, this, [] { ShowHelpContext(2000); });
    grid->addWidget(help_spectral, r++, 1, Qt::AlignLeft);
    // The display choice starts at item 0, "save memory". save_memClick acts on a click.
    save_mem = ui::Radio(body, "save_mem", QStringLiteral("Spectral derivatives display"),
                         {QStringLiteral("save memory"), QStringLiteral("show entire image")}, 0, 2);
    grid->addWidget(save_mem, r++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    PitchB = ui::ToggleButton(body, "PitchB", QStringLiteral("show pitch"));
    EntropyB = ui::ToggleButton(body, "EntropyB", QStringLiteral("show entropy"));
    FMB = ui::ToggleButton(body, "FMB", QStringLiteral("show FM"));
    AM = ui::ToggleButton(body, "AM", QStringLiteral("show AM"));
    PitchGoodnessB = ui::ToggleButton(body, "PitchGoodnessB", QStringLiteral("show goodness"));
    DerivPowerB = ui::ToggleButton(body, "DerivPowerB", QStringLiteral("show amp"));
    PeakFrB = ui::ToggleButton(body, "PeakFrB", QStringLiteral("show mean Fr."));
    // The seven feature toggles share one row. Each one is connected to FeatureButtonClick in
    // ConnectHandlers.
    for (QToolButton* b : {PitchB, EntropyB, FMB, AM, PitchGoodnessB, DerivPowerB, PeakFrB})
        buttons->addWidget(b);
    grid->addLayout(buttons, r++, 0, 1, 4);

    // Sound saving decision.
    BuildSavingDecision(rows);
    auto* help_saving = ui::Button(body, "BitBtn17", QStringLiteral("Help"));
    connect(help_saving, &QPushButton::clicked, this, [] { ShowHelpContext(2010); });
    grid->addWidget(help_saving, r++, 1, Qt::AlignLeft);

    // Folders.
    BuildFolderPolicy(rows, QStringLiteral("Sound files are saved into a sub-folder for each day "
                                           "of the animal's age, inside the channel's output "
                                           "folder."));

    // Performance.
    BuildIdleInterval(rows);
    // The slow-down slider runs from 0 to 100, starts at 0 and has no number label beside it.
    slow_execution = ui::Slider(body, "slow_execution", 0, 100, 0);
    rows.SliderRow(QStringLiteral("Slow-down execution"), slow_execution, nullptr, QString());
    auto* help_performance = ui::Button(body, "help5", QStringLiteral("Help"));
    connect(help_performance, &QPushButton::clicked, this, [] { ShowHelpContext(2020); });
    grid->addWidget(help_performance, r++, 1, Qt::AlignLeft);
    // The label starts with this text and is where a file's saving problem is reported on the
    // settings page.
    problem_filename = ui::Label(body, "problem_filename",
                                 QStringLiteral("No errors deteced, all files properly saved"));
    grid->addWidget(problem_filename, r++, 0, 1, 4);
    Memo3 = ui::Memo(body, "Memo3",
                     {QStringLiteral("A single sound file that cannot be saved is moved to the "
                                     "rescue folder and the engine goes on; after repeated "
                                     "failures within ten minutes the engine stops.")});
    Memo3->setMaximumHeight(60);
    grid->addWidget(Memo3, r++, 0, 1, 4);
    // The row after the last one takes the spare height, and column 1 takes the spare width.
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(1, 1);
}

// ---------------------------------------------------------------- connections

void Tsound_live::ConnectHandlers()
{
    // Handlers run through Guard show an exception the way the application shows it. The timers,
    // BitBtn1, BitBtn2, the brightness sliders, the input-folder edits, the animal edits and the
    // settings sliders are connected directly, without Guard.
    connect(start, &QPushButton::clicked, this, [this] { Guard([this] { startClick(); }); });
    connect(stop, &QPushButton::clicked, this, [this] { Guard([this] { stopClick(); }); });
    connect(Save_config, &QPushButton::clicked, this,
            [this] { Guard([this] { Save_configClick(); }); });
    connect(update_tables, &QPushButton::clicked, this,
            [this] { Guard([this] { update_tablesClick(); }); });
    connect(recorder, &QPushButton::clicked, this, [this] { Guard([this] { recorderClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // Each Timer1 timeout is one tick, in which Timer1Timer takes at most one file.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(on_start_timer, &QTimer::timeout, this, [this] { on_start_timerTimer(); });
    connect(create_bout_table, &QCheckBox::clicked, this,
            [this] { Guard([this] { create_bout_tableClick(); }); });
    for (int ch = 0; ch < N; ++ch) {
        // ch is captured by value, so each channel's lambdas keep their own channel after the loop
        // ends.
        connect(DerivThresh[ch], &QSlider::valueChanged, this,
                [this, ch] { Guard([this, ch] { DerivThresh0Change(ch); }); });
        connect(entropyThresh[ch], &QSlider::valueChanged, this,
                [this, ch] { Guard([this, ch] { entropyThresh0Change(ch); }); });
        // Brightness0Change takes no channel, so every channel's brightness slider calls the same
        // handler.
        connect(Brightness[ch], &QSlider::valueChanged, this, [this] { Brightness0Change(); });
        connect(show_segmentation_panel[ch], &QPushButton::clicked, this,
                [this, ch] { Guard([this, ch] { show_segmentation_panel1Click(ch); }); });
        // The sampling box of every channel calls create_bout_tableClick, the same handler as the
        // bout-table box.
        connect(sampling[ch], &QCheckBox::clicked, this,
                [this] { Guard([this] { create_bout_tableClick(); }); });
        connect(new_table[ch], &QPushButton::clicked, this,
                [this, ch] { Guard([this, ch] { new_table0Click(ch); }); });
        connect(change_table[ch], &QPushButton::clicked, this,
                [this, ch] { Guard([this, ch] { change_table0Click(ch); }); });
        connect(change_bird[ch], &QPushButton::clicked, this,
                [this, ch] { Guard([this, ch] { change_bird1Click(ch); }); });
        connect(input[ch], &QPushButton::clicked, this,
                [this, ch] { Guard([this, ch] { input0Click(ch); }); });
        connect(output[ch], &QPushButton::clicked, this,
                [this, ch] { Guard([this, ch] { output0Click(ch); }); });
        // chan0_outChange runs on every keystroke in an output folder edit. The folder claims are
        // renewed only when the edit ends, through WhenEditEnds below.
        connect(chan_out[ch], &QLineEdit::textChanged, this,
                [this, ch] { Guard([this, ch] { chan0_outChange(ch); }); });
        connect(chan_in[ch], &QLineEdit::textChanged, this, [this] { chan0_inChange(); });
        // The animal names the folders a channel opens under the size policy.
        connect(ID[ch], &QLineEdit::textChanged, this, [this] { CheckFolderPairs(); });
        // The window's claims follow a folder or animal once its edit ends, never a prefix
        // being typed.
        WhenEditEnds(chan_out[ch], [this] { RenewOutputClaims(); });
        WhenEditEnds(ID[ch], [this] { RenewOutputClaims(); });
    }
    // These sliders and the radio groups below are the live::SavingSettings controls that
    // BuildSavingDecision, BuildFolderPolicy and BuildIdleInterval created on the settings page.
    connect(SyllMinDurTb, &QSlider::valueChanged, this, [this] { SyllMinDurTbChange(); });
    connect(BoutMinDurTB, &QSlider::valueChanged, this, [this] { BoutMinDurTBChange(); });
    connect(min_syllables, &QSlider::valueChanged, this, [this] { min_syllablesChange(); });
    // FollowOptionsCriteria runs once now, so the criteria start from the Options window's current
    // state. When that window exists, it runs again each time the window reports a change to its
    // controls.
    FollowOptionsCriteria();
    if (option)
        connect(option, &Toption::controlsChanged, this, [this] { FollowOptionsCriteria(); });
    // The new policy is applied first, so the pair check and the claim renewal that follow both
    // see it.
    connect(folder_choice, &RadioGroup::itemClicked, this, [this] {
        folder_choiceClick();
        CheckFolderPairs();
        RenewOutputClaims();
    });
    // When another run changes, the callback rechecks whether any channel's output folder is a
    // channel's input folder.
    WatchOtherRuns([this] { CheckFolderPairs(); });
    connect(folder_size_limit, &QSlider::valueChanged, this, [this] { folder_size_limitChange(); });
    connect(ProcTreshTB, &QSlider::valueChanged, this, [this] { ProcTreshTBChange(); });
    connect(slow_execution, &QSlider::valueChanged, this, [this] { slow_executionChange(); });
    connect(save_mem, &RadioGroup::itemClicked, this, [this] { save_memClick(); });
    connect(advance, &QSlider::valueChanged, this, [this] { advanceChange(); });
    connect(data_window, &QSlider::valueChanged, this, [this] { data_windowChange(); });
    // Each feature button is captured and passed to FeatureButtonClick, so the one handler knows
    // which button was pressed.
    for (QToolButton* b : {PitchB, EntropyB, FMB, AM, PitchGoodnessB, DerivPowerB, PeakFrB})
        connect(b, &QToolButton::clicked, this, [this, b] { FeatureButtonClick(b); });
}
