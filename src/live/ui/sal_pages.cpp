// The pages of the window with slave channels: Main (derivative image, sliders, slave panels),
// Input && Output (folders, file lists, tables), options && settings, Around the clock; and
// the handlers' connections.
#include "live/ui/sal.h"

#include "live/ui/activity_chart.h"
#include "charts/ui/markchart.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/namelabel.h"
#include "platform/ui/wraplabel.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/windowfit.h"
#include "processing/option.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFrame>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScatterSeries>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// A name with a channel's number: Name("gain", 3) is "gain3".
QByteArray Name(const char* stem, int number, const char* tail = "")
{
    // Builds widget object names from a stem, a number and a tail: Name("ch", 2, "_Lb") is
    // "ch2_Lb", and Name("gain", 3) is "gain3".
    return QByteArray(stem) + QByteArray::number(number) + QByteArray(tail);
}

QSlider* VerticalSlider(QWidget* parent, const char* name, int min, int max, int position,
                        int height)
{
    // Builds a vertical slider of fixed height, so that each slider stands the full height of the
    // item it controls.
    QSlider* s = ui::Slider(parent, name, min, max, position, Qt::Vertical);
    // Position 0 at the top, as the threshold lines over the image count it.
    s->setInvertedAppearance(true);
    s->setFixedHeight(height);
    return s;
}

// The height of Image1 and of the three image sliders beside it. The scroll box around the image
// is made 20 pixels taller than this.
constexpr int kImageHeight = 190;

// A label whose text (a status, a path) may grow long: it takes the room it is given and no
// more, so that a long text never widens its page.
void Shrinking(QLabel* label)
{
    // The Ignored horizontal policy lets the layout squeeze the label below its text's width. The
    // 60-pixel minimum keeps some of the text in view.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(60);
}

// A label of a sentence that may be longer than its room: it breaks into lines, whole.
void Wrapping(QLabel* label)
{
    Shrinking(label);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// A label of a file's name or path: in the room it is given, a long one is shortened in the
// middle (the file's name stays in view) and stands whole in its tooltip.
NameLabel* NameOf(QWidget* parent, const char* name, const QString& text)
{
    auto* label = ui::Named(new NameLabel(parent), name);
    label->setText(text);
    Shrinking(label);
    return label;
}

}  // namespace

// ---------------------------------------------------------------- Main

void Tsal::BuildMainPage()
{
    // The page is built top to bottom: a bar with Start, Stop and three state labels, then the
    // image row with its sliders and facts, then the slave panels.
    QWidget* body = ui::PageBody(main_page);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QHBoxLayout;
    start = ui::Button(body, "start", QStringLiteral("Start"));
    stop = ui::Button(body, "stop", QStringLiteral("Stop"));
    // Start and Stop both begin disabled, while the state line reads "Please wait...".
    start->setEnabled(false);
    stop->setEnabled(false);
    // The state line shows its whole note, in as many lines as it takes at its width.
    startup_state = ui::Named(new WrapLabel(QStringLiteral("Please wait..."), body), "startup_state");
    startup_state->setMinimumWidth(160);
    rec1 = ui::Label(body, "rec1", QStringLiteral("Master chan: recording engine is off"));
    rec1->setMinimumWidth(160);
    recorder_state = ui::Label(body, "recorder_state", QString());
    recorder_state->setMaximumWidth(300);
    for (QLabel* l : {startup_state, rec1, recorder_state})
        Wrapping(l);
    bar->addWidget(start);
    bar->addWidget(stop);
    // The stretch factors 1, 2 and 1 give rec1 twice the spare width of each of the other two
    // labels.
    bar->addWidget(startup_state, 1);
    bar->addWidget(rec1, 2);
    bar->addWidget(recorder_state, 1);
    column->addLayout(bar);

    // The derivative image with its sliders and the master's facts.
    auto* top = new QHBoxLayout;
    ScrollBox1 = ui::Named(new QScrollArea(body), "ScrollBox1");
    ScrollBox1->setFixedHeight(kImageHeight + 20);
    ScrollBox1->setMinimumWidth(420);
    ScrollBox1->setStyleSheet(QStringLiteral("QScrollArea { background: black; }"));
    // Image1 is made without a parent, and setWidget then hands it to the scroll area, which takes
    // ownership of it.
    Image1 = ui::Label(nullptr, "Image1", QString());
    // 663 pixels is the same width that fit mode in image_stretch1Click restores.
    Image1->setFixedSize(663, kImageHeight);
    Image1->setScaledContents(true);
    ScrollBox1->setWidget(Image1);
    top->addWidget(ScrollBox1, 1);
    // Ranges and starting positions: the amplitude threshold runs 0 to 132 and starts at 60
    // (indicator 65), entropy runs 0 to 500 and starts at 200 (-2.0), and contrast runs 1 to 5000
    // and starts at 100.
    DerivThresh1 = VerticalSlider(body, "DerivThresh1", 0, 132, 60, kImageHeight);
    entropyThresh1 = VerticalSlider(body, "entropyThresh1", 0, 500, 200, kImageHeight);
    Brightness1 = VerticalSlider(body, "Brightness1", 1, 5000, 100, kImageHeight);
    DerivThresh1->setToolTip(QStringLiteral("amplitude threshold"));
    entropyThresh1->setToolTip(QStringLiteral("entropy threshold"));
    Brightness1->setToolTip(QStringLiteral("contrast"));
    for (QSlider* s : {DerivThresh1, entropyThresh1, Brightness1})
        top->addWidget(s);

    auto* facts = new QGridLayout;
    int r = 0;
    // Puts a caption in column 0 and its widget in column 1, then moves to the next row. r is
    // captured by reference, so rows added directly with r++ share the same count.
    auto fact = [&](const QString& caption, QWidget* w) {
        facts->addWidget(new QLabel(caption, body), r, 0);
        facts->addWidget(w, r++, 1);
    };
    deriv_ind1 = ui::Number(body, "deriv_ind1", 64);
    ent_ind1 = ui::Number(body, "ent_ind1", 1, 2);
    fact(QStringLiteral("amplitude threshold"), deriv_ind1);
    fact(QStringLiteral("entropy threshold"), ent_ind1);
    // The default item 0, fit, matches the scaled contents already set on Image1 above.
    image_stretch1 = ui::Radio(body, "image_stretch1", QStringLiteral("draw interval"),
                               {QStringLiteral("fit"), QStringLiteral("unscaled"),
                                QStringLiteral("save mem")},
                               0, 3);
    facts->addWidget(image_stretch1, r++, 0, 1, 2);
    auto* buttons = new QGridLayout;
    PitchB = ui::ToggleButton(body, "PitchB", QStringLiteral("Pitch"));
    EntropyB = ui::ToggleButton(body, "EntropyB", QStringLiteral("Entropy"), true);
    FMB = ui::ToggleButton(body, "FMB", QStringLiteral("FM"));
    PeakFrB = ui::ToggleButton(body, "PeakFrB", QStringLiteral("Mean Fr."));
    PitchGoodnessB = ui::ToggleButton(body, "PitchGoodnessB", QStringLiteral("Goodness"));
    DerivPowerB = ui::ToggleButton(body, "DerivPowerB", QStringLiteral("Amplitude"), true);
    AM = ui::ToggleButton(body, "AM", QStringLiteral("AM"));
    int b = 0;
    // The seven overlay toggles are laid four to a row: the fifth, b = 4, lands in row 1, column
    // 0. Entropy and Amplitude start checked.
    for (QToolButton* t : {PitchB, EntropyB, FMB, PeakFrB, PitchGoodnessB, DerivPowerB, AM}) {
        buttons->addWidget(t, b / 4, b % 4);
        ++b;
    }
    facts->addLayout(buttons, r++, 0, 1, 2);
    max_syll_dur1 = ui::Number(body, "max_syll_dur1", 0);
    max_bout_dur1 = ui::Number(body, "max_bout_dur1", 0);
    syllable_number1 = ui::Number(body, "syllable_number1", 0);
    fact(QStringLiteral("longest syllable (frames)"), max_syll_dur1);
    fact(QStringLiteral("longest bout (frames)"), max_bout_dur1);
    fact(QStringLiteral("syllables"), syllable_number1);
    // Index 0 of file_ch and saved_file is the master. Each slave s uses index s in these arrays
    // but index s-1 in the other per-slave arrays.
    file_ch[0] = NameOf(body, "file_ch0", QStringLiteral("master chan (sound) file name (empty)"));
    saved_file[0] = NameOf(body, "saved_file0", QStringLiteral("file name"));
    for (QLabel* l : {file_ch[0], saved_file[0]})
        facts->addWidget(l, r++, 0, 1, 2);
    facts->setRowStretch(r, 1);
    top->addLayout(facts);
    column->addLayout(top);

    // The slave panels, two rows of five.
    auto* panels = new QGridLayout;
    panels->setSpacing(3);
    // Slaves are numbered from 1. Panel s goes to row (s-1)/5 and column (s-1)%5, so slave 7 sits
    // in row 1, column 1.
    for (int s = 1; s <= kSlaves; ++s) {
        const size_t i = static_cast<size_t>(s - 1);
        auto* box = new QFrame(body);
        box->setFrameShape(QFrame::StyledPanel);
        auto* g = new QGridLayout(box);
        g->setContentsMargins(3, 2, 3, 2);
        g->setSpacing(1);
        auto* head = new QHBoxLayout;
        head->addWidget(new QLabel(QStringLiteral("<b>Slave %1</b>").arg(s), box));
        slave_active[i] = ui::Check(box, Name("slave", s, "_active").constData(), QStringLiteral("Active"));
        head->addWidget(slave_active[i]);
        head->addStretch(1);
        g->addLayout(head, 0, 0, 1, 3);
        ch_Lb[i] = ui::Label(box, Name("ch", s, "_Lb").constData(),
                             QStringLiteral("Slave %1 is off (check 'active' to activate channel)").arg(s));
        Wrapping(ch_Lb[i]);
        // The tooltip keeps the label's full starting text, even when the label is too narrow to
        // show it.
        ch_Lb[i]->setToolTip(ch_Lb[i]->text());
        g->addWidget(ch_Lb[i], 1, 0, 1, 3);
        RChart[i] = ui::Named(new TMarkChart(box), Name("RChart", s).constData());
        RChart[i]->setMinimumWidth(100);
        RChart[i]->setFixedHeight(80);
        // The x range 0 to 780 stays as it is. gain1Change later replaces only the y top with gain
        // x 200.
        RChart[i]->SetRange(0, 780, 0, 500);
        // A narrow chart: three ticks an axis, in a small font, and no frame around the plot
        // beyond its labels, so their numbers stand whole at every gain.
        RChart[i]->chart()->layout()->setContentsMargins(0, 0, 0, 0);
        RChart[i]->chart()->setBackgroundRoundness(0);
        for (QAbstractAxis* axis : RChart[i]->chart()->axes()) {
            if (auto* values = qobject_cast<QValueAxis*>(axis))
                values->setTickCount(3);
            QFont small = axis->labelsFont();
            small.setPointSizeF(small.pointSizeF() * 0.8);
            axis->setLabelsFont(small);
        }
        g->addWidget(RChart[i], 2, 0);
        // The gain runs 1 to 100 and starts at 10. It is connected to gain1Change only in
        // ConnectHandlers.
        gain[i] = VerticalSlider(box, Name("gain", s).constData(), 1, 100, 10, 80);
        gain[i]->setToolTip(QStringLiteral("gain"));
        g->addWidget(gain[i], 2, 1);
        // The default output type is item 1, Rectified.
        slave_state[i] = ui::Radio(box, Name("slave_state", s).constData(), QStringLiteral("output type"),
                                   {QStringLiteral("Average"), QStringLiteral("Rectified"),
                                    QStringLiteral("Squered")},
                                   1);
        // Its three items close together, so that the group is no taller than the trace and the
        // two rows of panels stand whole on the page at the window's opening size.
        slave_state[i]->layout()->setContentsMargins(4, 0, 4, 2);
        slave_state[i]->layout()->setSpacing(0);
        g->addWidget(slave_state[i], 2, 2);
        file_ch[static_cast<size_t>(s)] = NameOf(box, Name("file_ch", s).constData(),
                                                 QStringLiteral("chan%1 file name (empty)").arg(s));
        g->addWidget(file_ch[static_cast<size_t>(s)], 3, 0, 1, 3);
        // Only slaves numbered below kSavedLabels get a saved-file label, so saved_file[s] is set
        // only for those slaves.
        if (s < kSavedLabels) {
            saved_file[static_cast<size_t>(s)] =
                NameOf(box, Name("saved_file", s).constData(), QStringLiteral("file name"));
            g->addWidget(saved_file[static_cast<size_t>(s)], 4, 0, 1, 3);
        }
        // The chart's column takes all the panel's spare width, leaving the gain slider and the
        // output group at their natural sizes.
        g->setColumnStretch(0, 1);
        panels->addWidget(box, (s - 1) / 5, (s - 1) % 5);
    }
    column->addLayout(panels);
    column->addStretch(1);
}

// ---------------------------------------------------------------- Input && Output

void Tsal::BuildInputOutputPage()
{
    QWidget* body = ui::PageBody(io_page);
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel(QStringLiteral("Input folder"), body), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Output folder"), body), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Sound files waiting"), body), 0, 5);
    // One row per channel: k = 0 is the master and k >= 1 is slave k. Each channel sits at row
    // k+1, below the headings.
    for (int k = 0; k < kChannels; ++k) {
        const size_t i = static_cast<size_t>(k);
        const int row = k + 1;
        grid->addWidget(new QLabel(k == 0 ? QStringLiteral("Master") : QStringLiteral("Slave %1").arg(k),
                                   body),
                        row, 0);
        // Stored folders are shown where they map to; a folder is kept whole up to the 255
        // characters its settings column is widened to, and one past that is refused by name.
        chan_in[i] = ui::Named(new FolderEdit(body), Name("chan", k, "_in").constData());
        chan_out[i] = ui::Named(new FolderEdit(body), Name("chan", k, "_out").constData());
        // Each channel starts with the default input and output folders that live::DefaultFolder
        // gives for its number.
        chan_in[i]->setFolder(live::DefaultFolder(true, k));
        chan_out[i]->setFolder(live::DefaultFolder(false, k));
        for (FolderEdit* e : {chan_in[i], chan_out[i]})
            e->setMinimumWidth(220);
        input[i] = ui::Button(body, Name("input", k).constData(), QStringLiteral("Input folder"));
        output[i] = ui::Button(body, Name("output", k).constData(), QStringLiteral("Output folder"));
        FileListBox[i] = ui::Named(new ui::FileListBox(body), Name("FileListBox", k).constData());
        // The waiting list shows only .wav files, in a box no taller than 26 pixels.
        FileListBox[i]->setMask(QStringLiteral("*.wav"));
        FileListBox[i]->setMaximumHeight(26);
        FileListBox[i]->setMinimumWidth(220);
        grid->addWidget(chan_in[i], row, 1);
        grid->addWidget(input[i], row, 2);
        grid->addWidget(chan_out[i], row, 3);
        grid->addWidget(output[i], row, 4);
        grid->addWidget(FileListBox[i], row, 5);
    }

    // The animal and its tables, below the folders.
    auto* tables = new QFrame(body);
    tables->setFrameShape(QFrame::StyledPanel);
    auto* t = new QGridLayout(tables);
    t->setVerticalSpacing(2);
    int n = 0;
    auto item = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr, QWidget* more = nullptr) {
        // Items fill blocks six rows tall, and each block is five columns wide: caption, widget,
        // extra, more and a spacer. The seventh item, n = 6, goes to row 0, column 5. Column 4 is
        // the spacer, given a 30-pixel minimum below.
        const int row = n % 6, col = (n / 6) * 5;
        t->addWidget(new QLabel(caption, tables), row, col);
        // A number stands beside its own caption, at the start of its column (which the edits
        // make wide), not against the column's far edge.
        if (auto* number = qobject_cast<NumLabel*>(w))
            number->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        t->addWidget(w, row, col + 1);
        if (extra)
            t->addWidget(extra, row, col + 2);
        if (more)
            t->addWidget(more, row, col + 3);
        ++n;
    };
    ID_1 = ui::Edit(tables, "ID_1", QStringLiteral("001"));
    // Both the length limit and the validator, which allows up to ten letters, digits or
    // underscores, apply to the animal ID. The shorter of the two limits wins.
    ID_1->setMaxLength(live::kAnimalChars);
    ID_1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9_]{0,10}")), ID_1));
    chang_bird1 = ui::Button(tables, "chang_bird1", QStringLiteral("Change Bird"));
    chang_bird1->setToolTip(QStringLiteral("start training"));
    item(QStringLiteral("Animal"), ID_1, chang_bird1);
    bird_age = ui::Edit(tables, "bird_age", QString());
    item(QStringLiteral("Age (days)"), bird_age);
    recorder_chan = ui::Number(tables, "recorder_chan", 1);
    item(QStringLiteral("Recorder channel"), recorder_chan);
    syllable_table1 = ui::Label(tables, "syllable_table1", QString());
    table1 = ui::Button(tables, "table1", QStringLiteral("Change table"));
    new_table1 = ui::Button(tables, "new_table1", QStringLiteral("New table"));
    item(QStringLiteral("Syllable table"), syllable_table1, table1, new_table1);
    recnum1 = ui::Number(tables, "recnum1", 0);
    item(QStringLiteral("Syllable rows"), recnum1);
    folder_size1 = ui::Number(tables, "folder_size1", 0, 3);
    item(QStringLiteral("Mb in the current folder"), folder_size1);
    ms_table1 = ui::Label(tables, "ms_table1", QString());
    item(QStringLiteral("Raw-feature table"), ms_table1);
    ms_recs0 = ui::Number(tables, "ms_recs0", 0);
    item(QStringLiteral("Raw rows saved"), ms_recs0);
    // Shows -1 until a raw table's slave count is known.
    slaves_in_table = ui::Number(tables, "slaves_in_table", -1);
    item(QStringLiteral("Slave channels of the raw table"), slaves_in_table);
    num_slaves = ui::Number(tables, "num_slaves", 0);
    item(QStringLiteral("Active slaves"), num_slaves);
    file_table = ui::Label(tables, "file_table", QStringLiteral("file_table"));
    item(QStringLiteral("File table"), file_table);
    file_table_recs0 = ui::Number(tables, "file_table_recs0", 0);
    save_config = ui::Button(tables, "save_config", QStringLiteral("Save"));
    file_table_recs0->setToolTip(QStringLiteral("Sound files saved since the window opened"));
    item(QStringLiteral("Files saved"), file_table_recs0, save_config);
    t->setColumnMinimumWidth(4, 30);
    // The tables frame spans all six columns below the channel rows. The stretch on the row after
    // it keeps the content at the top, and column 5, the waiting lists, takes the spare width.
    grid->addWidget(tables, kChannels + 1, 0, 1, 6);
    grid->setRowStretch(kChannels + 2, 1);
    grid->setColumnStretch(5, 1);
}

// ---------------------------------------------------------------- options && settings

void Tsal::BuildOptionsPage()
{
    QWidget* body = ui::PageBody(options_page);
    // The helper builders and this function add rows through the same counter, because r is a
    // reference to rows.r. Their rows therefore follow one another in call order.
    live::SettingsRows rows(body);
    QGridLayout* grid = rows.grid();
    int& r = rows.r;
    BuildSavingDecision(rows);
    Memo4 = ui::Memo(body, "Memo4",
                     {QStringLiteral("A file is kept when its longest syllable or its longest bout "
                                     "is longer than set above, and it holds at least the number "
                                     "of syllables set. Syllable and bout durations depend on the "
                                     "amplitude and entropy thresholds of the Main page.")});
    Memo4->setMaximumHeight(56);
    grid->addWidget(Memo4, r++, 0, 1, 4);

    save1 = ui::Radio(body, "save1", QStringLiteral("Save"),
                      {QStringLiteral("save raw features && syllable table"),
                       QStringLiteral("save syllable table only"),
                       QStringLiteral("save raw features only"),
                       QStringLiteral("save nothing (but sound)"), QStringLiteral("pause")},
                      2);
    grid->addWidget(save1, r++, 0, 1, 2);
    equalize1 = ui::Check(body, "equalize1", QStringLiteral("Filter low frequencies for analysis"), true);
    grid->addWidget(equalize1, r++, 0, 1, 2);

    BuildFolderPolicy(rows, QStringLiteral("Sound files are saved into a sub-folder for each day "
                                           "of the animal's age, inside each channel's output "
                                           "folder."));

    BuildIdleInterval(rows);
    Memo1 = ui::Memo(body, "Memo1",
                     {QStringLiteral("The idle interval between files lets the window respond to "
                                     "you while it monitors.")});
    Memo1->setMaximumHeight(40);
    grid->addWidget(Memo1, r++, 0, 1, 4);
    // The slow-down runs 0 to 100 ms and starts at 0, so by default there is no pause.
    slow_execution = ui::Slider(body, "slow_execution", 0, 100, 0);
    help5 = ui::Button(body, "help5", QStringLiteral("?"));
    grid->addWidget(new QLabel(QStringLiteral("Slow-down execution"), body), r, 0);
    grid->addWidget(slow_execution, r, 1);
    grid->addWidget(new QLabel(QStringLiteral("ms"), body), r, 2);
    grid->addWidget(help5, r++, 3);
    problem_filename = ui::Label(body, "problem_filename",
                                 QStringLiteral("No errors deteced, all files properly saved"));
    grid->addWidget(problem_filename, r++, 0, 1, 4);
    Memo3 = ui::Memo(body, "Memo3",
                     {QStringLiteral("A sound file that cannot be saved is tolerated; after "
                                     "repeated failures within 10 minutes the engine is stopped "
                                     "and the last such file is named above.")});
    Memo3->setMaximumHeight(48);
    grid->addWidget(Memo3, r++, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    BitBtn2 = ui::Button(body, "BitBtn2", QStringLiteral("Options"));
    BitBtn1 = ui::Button(body, "BitBtn1", QStringLiteral("Launcher"));
    BitBtn37 = ui::Button(body, "BitBtn37", QStringLiteral("Help"));
    for (QPushButton* p : {BitBtn2, BitBtn1, BitBtn37})
        buttons->addWidget(p);
    buttons->addStretch(1);
    grid->addLayout(buttons, r++, 0, 1, 4);
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(1, 1);
}

// ---------------------------------------------------------------- Around the clock

void Tsal::BuildClockPage()
{
    QWidget* body = ui::PageBody(clock_page);
    auto* column = new QVBoxLayout(body);
    IDL1 = ui::Label(body, "IDL1", QStringLiteral("001"));
    column->addWidget(IDL1);
    QChart* chart = live::ActivityChart(QStringLiteral("Animal 1"), 7, activity_series);
    Chart1 = ui::Named(new QChartView(chart, body), "Chart1");
    Chart1->setMinimumSize(600, 400);
    column->addWidget(Chart1, 1);
}

// ---------------------------------------------------------------- connections

void Tsal::ConnectHandlers()
{
    // Some handlers run inside Guard. Others, such as the timers, the overlay toggles and the
    // option sliders, are called directly.
    connect(start, &QPushButton::clicked, this, [this] { Guard([this] { startClick(); }); });
    connect(stop, &QPushButton::clicked, this, [this] { Guard([this] { stopClick(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(start_timer, &QTimer::timeout, this, [this] { start_timerTimer(); });
    connect(ProcTreshTB, &QSlider::valueChanged, this, [this] { ProcTreshTBChange(); });
    connect(PitchB, &QToolButton::clicked, this, [this] { PitchBClick(); });
    connect(EntropyB, &QToolButton::clicked, this, [this] { EntropyBClick(); });
    connect(FMB, &QToolButton::clicked, this, [this] { FMBClick(); });
    connect(PitchGoodnessB, &QToolButton::clicked, this, [this] { PitchGoodnessBClick(); });
    connect(DerivPowerB, &QToolButton::clicked, this, [this] { DerivPowerBClick(); });
    connect(PeakFrB, &QToolButton::clicked, this, [this] { PeakFrBClick(); });
    connect(AM, &QToolButton::clicked, this, [this] { AMClick(); });
    connect(DerivThresh1, &QSlider::valueChanged, this,
            [this] { Guard([this] { DerivThresh1Change(); }); });
    connect(entropyThresh1, &QSlider::valueChanged, this,
            [this] { Guard([this] { entropyThresh1Change(); }); });
    connect(Brightness1, &QSlider::valueChanged, this, [this] { Brightness1Change(); });
    connect(image_stretch1, &RadioGroup::itemClicked, this, [this] { image_stretch1Click(); });
    connect(SyllMinDurTb, &QSlider::valueChanged, this, [this] { SyllMinDurTbChange(); });
    connect(BoutMinDurTB, &QSlider::valueChanged, this, [this] { BoutMinDurTBChange(); });
    connect(min_syllables, &QSlider::valueChanged, this, [this] { min_syllablesChange(); });
    // Runs once now, so the criteria controls start from the options. The connection then repeats
    // it whenever the option's controls change. With no option object, only this first call
    // happens.
    FollowOptionsCriteria();
    if (option)
        connect(option, &Toption::controlsChanged, this, [this] { FollowOptionsCriteria(); });
    connect(save1, &RadioGroup::itemClicked, this, [this] { save1Click(); });
    // After the folder choice's own handler runs, the folder pairs are checked and the output
    // claims renewed, in that order.
    connect(folder_choice, &RadioGroup::itemClicked, this, [this] {
        folder_choiceClick();
        CheckFolderPairs();
        RenewOutputClaims();
    });
    // Any other run's change also triggers a new check of the folder pairs.
    WatchOtherRuns([this] { CheckFolderPairs(); });
    connect(folder_size_limit, &QSlider::valueChanged, this, [this] { folder_size_limitChange(); });
    connect(slow_execution, &QSlider::valueChanged, this, [this] { slow_executionChange(); });
    connect(help5, &QPushButton::clicked, this, [this] { help5Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn37, &QPushButton::clicked, this, [this] { BitBtn37Click(); });
    connect(save_config, &QPushButton::clicked, this, [this] { Guard([this] { save_configClick(); }); });
    // Every change to the animal ID, including each keystroke, runs ID_1Change and checks the
    // folder pairs.
    connect(ID_1, &QLineEdit::textChanged, this, [this] {
        Guard([this] { ID_1Change(); });
        CheckFolderPairs();
    });
    // The window's claims follow a folder or animal once its edit ends, never a prefix being
    // typed.
    WhenEditEnds(ID_1, [this] { RenewOutputClaims(); });
    // Changing the age runs the same handler as changing the animal ID.
    connect(bird_age, &QLineEdit::textChanged, this, [this] { Guard([this] { ID_1Change(); }); });
    connect(table1, &QPushButton::clicked, this, [this] { Guard([this] { table1Click(); }); });
    connect(new_table1, &QPushButton::clicked, this, [this] { Guard([this] { new_table1Click(); }); });
    connect(chang_bird1, &QPushButton::clicked, this, [this] { Guard([this] { chang_bird1Click(); }); });
    for (int k = 0; k < kChannels; ++k) {
        const size_t i = static_cast<size_t>(k);
        // Each channel's output edit calls chan0_outChange, and each input edit calls
        // chan0_inChange, without a channel number. The Input and Output buttons pass k, the
        // channel number.
        connect(chan_out[i], &QLineEdit::textChanged, this,
                [this] { Guard([this] { chan0_outChange(); }); });
        WhenEditEnds(chan_out[i], [this] { RenewOutputClaims(); });
        connect(chan_in[i], &QLineEdit::textChanged, this, [this] { Guard([this] { chan0_inChange(); }); });
        connect(input[i], &QPushButton::clicked, this, [this, k] { Guard([this, k] { input0Click(k); }); });
        connect(output[i], &QPushButton::clicked, this,
                [this, k] { Guard([this, k] { output0Click(k); }); });
    }
    for (int s = 1; s <= kSlaves; ++s) {
        const size_t i = static_cast<size_t>(s - 1);
        // A box checked from code runs its handler too.
        connect(slave_active[i], &QCheckBox::toggled, this, [this, s] { slave1_activeClick(s); });
        connect(slave_state[i], &RadioGroup::itemClicked, this, [this, s] { slave_state1Click(s); });
        connect(gain[i], &QSlider::valueChanged, this, [this, s] { gain1Change(s); });
    }
}
