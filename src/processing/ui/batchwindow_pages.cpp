// The batch window's wizard pages: start, spectral analysis, sound files with the file panel,
// save criteria, output and review.
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/windowfit.h"
#include "processing/ui/batchwindow.h"

#include "platform/ui/pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the first wizard page as one vertical column. When it is built, only the top button row,
// the batch_mode choice and the "Batch name" row are visible; batch_name_panel, ref_time and
// batch_types are created hidden. Every widget is parented to start_page or to one of its panels,
// so Qt deletes them together with the page.
void Tbatch::BuildStartPage()
{
    start_page = ui::Page(batch_controls, "start_page", QStringLiteral("start"));
    auto* v = new QVBoxLayout(ui::PageBody(start_page));

    // change_bird sits at the left edge, and the stretch pushes the "?" and Help buttons to the
    // right edge in that order.
    auto* top = new QHBoxLayout;
    change_bird = ui::Button(start_page, "change_bird", QStringLiteral("New/Select animal"));
    BitBtn11 = ui::Button(start_page, "BitBtn11", QStringLiteral("Help"));
    BitBtn4 = ui::Button(start_page, "BitBtn4", QStringLiteral("?"));
    top->addWidget(change_bird);
    top->addStretch();
    top->addWidget(BitBtn4);
    top->addWidget(BitBtn11);
    v->addLayout(top);

    batch_mode = ui::Radio(start_page, "batch_mode", QString(),
                           {QStringLiteral("This batch include a single subject/animal"),
                            QStringLiteral("This batch is for unidentified, or multiple subjects")},
                           0);
    v->addWidget(batch_mode);

    // Zero margins on this inner row, as on the page's other inner panels, keep its contents flush
    // with the rows laid out directly in v rather than indented by the panel layout's default
    // margins.
    batch_name_panel = ui::Panel(start_page, "batch_name_panel");
    auto* bn = new QHBoxLayout(batch_name_panel);
    bn->setContentsMargins(0, 0, 0, 0);
    bn->addWidget(new QLabel(QStringLiteral("Type a name for this batch:"), batch_name_panel));
    batch_name1 = ui::Edit(batch_name_panel, "batch_name1", QString());
    bn->addWidget(batch_name1);
    batch_name_panel->setVisible(false);
    v->addWidget(batch_name_panel);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Batch name:"), start_page));
    // batch_name is a separate edit from batch_name1 in the hidden panel above, and of the two
    // only this one is visible when the page is built.
    batch_name = ui::Edit(start_page, "batch_name", QString());
    nameRow->addWidget(batch_name);
    v->addLayout(nameRow);

    ref_time = ui::Panel(start_page, "ref_time");
    auto* rt = new QHBoxLayout(ref_time);
    rt->setContentsMargins(0, 0, 0, 0);
    // The long texts of the page wrap where the room is short, so that with the file panel and
    // the sonogram beside it the page keeps its buttons in view. This one stands on one line
    // wherever the row has room for it.
    auto* reference = new QLabel(
        QStringLiteral("Choose refference time (e.g., onset of experiment, birth date):"), ref_time);
    reference->setWordWrap(true);
    // Capping the width at the text's own advance plus 2 pixels stops the label from claiming more
    // than one line's width. For a text measuring 400 px the cap is 402 px. With stretch factor 1
    // the label shrinks when the row is narrow and then word-wraps, and the trailing stretch takes
    // any spare width.
    reference->setMaximumWidth(reference->fontMetrics().horizontalAdvance(reference->text()) + 2);
    rt->addWidget(reference, 1);
    // The picker is date-only (DateKind). Because ref_time is its parent, it hides and shows with
    // that panel.
    hatched = ui::Named(new ui::DateTimePicker(ui::DateTimePicker::DateKind, ref_time), "hatched");
    rt->addWidget(hatched);
    batch_choices = ui::Button(ref_time, "batch_choices", QStringLiteral(" Next"));
    rt->addWidget(batch_choices);
    rt->addStretch(1);
    ref_time->setVisible(false);
    v->addWidget(ref_time);

    batch_types = ui::Panel(start_page, "batch_types");
    auto* bt = new QGridLayout(batch_types);
    bt->setContentsMargins(0, 0, 0, 0);
    // save1 spans grid rows 0 to 3 in column 0, so its four choices stand beside the four task
    // rows the loop below builds.
    save1 = ui::Radio(
        batch_types, "save1", QStringLiteral("save options"),
        {QStringLiteral("save raw and syllable features"),
         QStringLiteral("save syllable table only"), QStringLiteral("save raw features only"),
         QStringLiteral("do not save anything (dry-run)")},
        1);
    bt->addWidget(save1, 0, 0, 4, 1);
    goto_parameters = ui::Button(batch_types, "goto_parameters", QStringLiteral(" Next"));
    raw_to_syll = ui::Button(batch_types, "raw_to_syll", QStringLiteral(" Next"));
    rhythm_batch = ui::Button(batch_types, "rhythm_batch", QStringLiteral(" Next"));
    similarity_batch = ui::Button(batch_types, "similarity_batch", QStringLiteral(" Next"));
    const QStringList what = {QStringLiteral("Analyze sound files"),
                              QStringLiteral("Re-segment raw feature tables into syllables"),
                              QStringLiteral("Rhythm spectrogram of sound files"),
                              QStringLiteral("Similarity batch")};
    // nexts[i] pairs with what[i]: grid row i gets the i-th caption in column 1 and its Next
    // button in column 2. For example, row 2 shows "Rhythm spectrogram of sound files" beside
    // rhythm_batch. The loop bound 4 must match the length of both lists.
    QPushButton* nexts[] = {goto_parameters, raw_to_syll, rhythm_batch, similarity_batch};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(what[i], batch_types);
        label->setWordWrap(true);
        bt->addWidget(label, i, 1);
        bt->addWidget(nexts[i], i, 2);
    }
    // Only the caption column stretches, so the wrapped captions take the spare width and the Next
    // buttons keep their natural size at the right.
    bt->setColumnStretch(1, 1);
    batch_types->setVisible(false);
    v->addWidget(batch_types);
    // The final stretch keeps the rows packed at the top whenever the page is taller than its
    // contents.
    v->addStretch();
}

// Lays out the spectral-analysis controls in a three-column grid. The pitch choice and Panel12
// span all three columns at the top. Rows 2 to 4 each hold a caption in column 0, a slider in
// column 1 and a numeric field in column 2.
void Tbatch::BuildParametersPage()
{
    parameters = ui::Page(batch_controls, "parameters", QStringLiteral("Spectral Analysis"));
    auto* g = new QGridLayout(ui::PageBody(parameters));
    pitch_method =
        ui::Radio(parameters, "pitch_method", QStringLiteral("Pitch"),
                  {QStringLiteral("Cepstrum (pitch=peak spectrum of log spectrum)"),
                   QStringLiteral("Mean Frequency"),
                   QStringLiteral("Dynanic alternation between Cepstrum and Mean Frequency"),
                   QStringLiteral("Fundamental frequency (yinacf algorithm)")},
                  2);
    g->addWidget(pitch_method, 0, 0, 1, 3);
    // Panel12, the minimum fundamental frequency row, is built hidden. Its slider runs from 100 to
    // 1000, and both the slider and the field start at 300.
    Panel12 = ui::Panel(parameters, "Panel12");
    auto* p12 = new QHBoxLayout(Panel12);
    p12->setContentsMargins(0, 0, 0, 0);
    p12->addWidget(new QLabel(QStringLiteral("Minimum fundamental frequency (Hz)"), Panel12));
    minfr_tb = ui::Slider(Panel12, "minfr_tb", 100, 1000, 300);
    minfr = ui::Number(Panel12, "minfr", 300);
    p12->addWidget(minfr_tb);
    p12->addWidget(minfr);
    Panel12->setVisible(false);
    g->addWidget(Panel12, 1, 0, 1, 3);

    g->addWidget(new QLabel(QStringLiteral("Frequency range"), parameters), 2, 0);
    frequency_range = ui::Slider(parameters, "frequency_range", 1, 3, 2);
    frequency_range_val = ui::Number(parameters, "frequency_range_val", 11025, 1);
    g->addWidget(frequency_range, 2, 1);
    g->addWidget(frequency_range_val, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("FFT data window (ms)"), parameters), 3, 0);
    // The slider runs from 20 to 1023 and starts at 409. The field beside it starts at 409 × 1000
    // / 44100 ≈ 9.27, which is in ms as its caption says, so slider and field agree when the page
    // loads.
    data_window = ui::Slider(parameters, "data_window", 20, 1023, 409);
    windowTB = ui::Number(parameters, "windowTB", 409 * 1000.0 / 44100, 2);
    g->addWidget(data_window, 3, 1);
    g->addWidget(windowTB, 3, 2);
    g->addWidget(new QLabel(QStringLiteral("Advance window (ms)"), parameters), 4, 0);
    // The advance uses the same conversion: slider position 44 gives 44 × 1000 / 44100 ≈ 0.998 in
    // advanceTb.
    advance = ui::Slider(parameters, "advance", 10, 500, 44);
    advanceTb = ui::Number(parameters, "advanceTb", 44 * 1000.0 / 44100, 2);
    g->addWidget(advance, 4, 1);
    g->addWidget(advanceTb, 4, 2);
    features_calc = ui::Button(parameters, "features_calc", QStringLiteral(" Next"));
    g->addWidget(features_calc, 5, 2);
    // Row 6 is empty and takes all the spare height, which keeps rows 0 to 5 at the top of the
    // page.
    g->setRowStretch(6, 1);
}

// Builds the sound-files page as a single column. At first only the data_type choice and its Next
// button are visible; the folder hint, the time-stamp test button and time_stamp_panel are all
// created hidden.
void Tbatch::BuildSoundFilesPage()
{
    sound_files = ui::Page(batch_controls, "sound_files", QStringLiteral("sound_files"));
    auto* v = new QVBoxLayout(ui::PageBody(sound_files));
    data_type = ui::Radio(
        sound_files, "data_type", QString(),
        {QStringLiteral("All the batch data are located in a single folder"),
         QStringLiteral("I would like the batch to process data across subfolders (../day1, "
                        "../day2...)")},
        0);
    v->addWidget(data_type);
    show_files = ui::Button(sound_files, "show_files", QStringLiteral(" Next"));
    // Stretch 0 with right alignment keeps each Next button at its own size against the right
    // edge.
    v->addWidget(show_files, 0, Qt::AlignRight);
    select_waves = ui::Label(sound_files, "select_waves",
                             QStringLiteral("Select the folder of the batch and click a sound file "
                                            "to test its time stamp"));
    select_waves->setVisible(false);
    v->addWidget(select_waves);
    test_time_stamp = ui::Button(sound_files, "test_time_stamp", QStringLiteral(" Next"));
    test_time_stamp->setVisible(false);
    v->addWidget(test_time_stamp, 0, Qt::AlignRight);

    time_stamp_panel = ui::Panel(sound_files, "time_stamp_panel");
    auto* tv = new QVBoxLayout(time_stamp_panel);
    tv->setContentsMargins(0, 0, 0, 0);
    format =
        ui::Radio(time_stamp_panel, "format", QString(),
                  {QStringLiteral("I do not care about time stamp (index by file order, use real "
                                  "time as stamp)"),
                   QStringLiteral("I would like BRX2 to extract time stamp from the file age "
                                  "(when data were first saved to file)"),
                   QStringLiteral("I would like BRX2 to extract time stamp from the file names "
                                  "(best for files recorded by BRX2)")},
                  2);
    tv->addWidget(format);
    // A bare 2 × 9 grid for time-stamp cells. Both headers are hidden, so every cell shows content
    // only.
    time_stamp = ui::Named(new QTableWidget(2, 9, time_stamp_panel), "time_stamp");
    time_stamp->horizontalHeader()->setVisible(false);
    time_stamp->verticalHeader()->setVisible(false);
    ui::FitRows(time_stamp);
    tv->addWidget(time_stamp);
    to_segmentation = ui::Button(time_stamp_panel, "to_segmentation", QStringLiteral(" Next"));
    // to_segmentation starts disabled as well as hidden inside its panel, so showing the panel
    // alone does not make the button clickable.
    to_segmentation->setEnabled(false);
    tv->addWidget(to_segmentation, 0, Qt::AlignRight);
    time_stamp_panel->setVisible(false);
    v->addWidget(time_stamp_panel);
    v->addStretch();
}

// Fills file_panel with two tabs, "select sounds" and "select tables". Each tab is a plain QWidget
// that owns its own grid layout.
void Tbatch::BuildFilePanel()
{
    select_sounds = ui::Named(new QWidget(file_panel), "select_sounds");
    file_panel->addTab(select_sounds, QStringLiteral("select sounds"));
    // The folder list beside the sound list; in subfolder mode the subfolder list and its check
    // box stand above the sound list.
    DriveComboBox1 = ui::Named(new ui::DriveComboBox(select_sounds), "DriveComboBox1");
    // The combo sizes itself to about 12 characters plus its icon instead of to its longest entry,
    // so a long path does not widen the whole column.
    DriveComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox1->setMinimumContentsLength(12);
    DirectoryListBox1 = ui::Named(new ui::DirectoryListBox(select_sounds), "DirectoryListBox1");
    // Links the drive combo to the directory list built just above, so DirectoryListBox1 must
    // exist before this call.
    DriveComboBox1->setDirList(DirectoryListBox1);
    FileListBox1 = ui::Named(new ui::FileListBox(select_sounds), "FileListBox1");
    // FileListBox1 lists folders only, while soundList below filters for *.wav files. The two are
    // separate list widgets.
    FileListBox1->setFoldersOnly(true);
    All_subfolders = ui::Check(select_sounds, "All_subfolders",
                               QStringLiteral("Include all subfolders in the batch"), true);
    soundList = ui::Named(new ui::FileListBox(select_sounds), "soundList");
    soundList->setMask(QStringLiteral("*.wav"));
    active_folder =
        ui::Edit(select_sounds, "active_folder", platform::mapPath(QStringLiteral("c:\\")));
    // Read-only, so the path shown here can change only from code, not by typing.
    active_folder->setReadOnly(true);
    Edit1 = ui::Edit(select_sounds, "Edit1", QStringLiteral("type network address and click  ->"));
    BitBtn3 = ui::Button(select_sounds, "BitBtn3", QStringLiteral("->"));
    BitBtn3->setMaximumWidth(40);
    // Row 0 holds the drive combo. Row 1 holds the directory list in column 0 and, in column 1,
    // the folder list, the subfolder check box and the sound list, stretched 1 to 2 so the sound
    // list gets the larger share of the height. Rows 2 and 3 span both columns for the active
    // folder and the network address row. Row 1 takes the spare height, and the two columns share
    // the width equally.
    auto* sg = new QGridLayout(select_sounds);
    sg->addWidget(DriveComboBox1, 0, 0);
    sg->addWidget(DirectoryListBox1, 1, 0);
    auto* files = new QVBoxLayout;
    files->addWidget(FileListBox1, 1);
    files->addWidget(All_subfolders);
    files->addWidget(soundList, 2);
    sg->addLayout(files, 1, 1);
    sg->addWidget(active_folder, 2, 0, 1, 2);
    auto* network = new QHBoxLayout;
    network->addWidget(Edit1);
    network->addWidget(BitBtn3);
    sg->addLayout(network, 3, 0, 1, 2);
    sg->setRowStretch(1, 1);
    sg->setColumnStretch(0, 1);
    sg->setColumnStretch(1, 1);

    select_tables = ui::Named(new QWidget(file_panel), "select_tables");
    file_panel->addTab(select_tables, QStringLiteral("select tables"));
    auto* g = new QGridLayout(select_tables);
    tables = ui::Named(new QListWidget(select_tables), "tables");
    tables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_batch_list = ui::Named(new QListWidget(select_tables), "table_batch_list");
    table_batch_list->setStyleSheet(QStringLiteral("background: yellow;"));
    // Filtering both the list and its viewport lets this window's eventFilter see events sent to
    // either one. An item view delivers mouse, paint and drag-and-drop events to its viewport, not
    // to the list widget itself.
    table_batch_list->installEventFilter(this);
    table_batch_list->viewport()->installEventFilter(this);
    Label3 = ui::Label(select_tables, "Label3",
                       QStringLiteral("Move the raw table/s to the yellow window"));
    recsintable = ui::Label(select_tables, "recsintable", QStringLiteral("records in table:"));
    raw_recs = ui::Label(select_tables, "raw_recs", QStringLiteral("---"));
    add = ui::Button(select_tables, "add", QStringLiteral("Add"));
    open_raw_table = ui::Button(select_tables, "open_raw_table", QStringLiteral("change database"));
    BitBtn10 = ui::Button(select_tables, "BitBtn10", QStringLiteral("?"));
    age_or_day = ui::Radio(select_tables, "age_or_day", QString(),
                           {QStringLiteral("day=age"), QStringLiteral("day=day of month")}, 1, 2);
    // tables spans rows 1 to 4 in column 0 and table_batch_list spans the same rows in column 2.
    // The Add, "change database" and "?" buttons are stacked between them in column 1, and the
    // record count and the day choice sit below on rows 5 and 6.
    g->addWidget(Label3, 0, 0, 1, 3);
    g->addWidget(tables, 1, 0, 4, 1);
    g->addWidget(add, 1, 1);
    g->addWidget(open_raw_table, 2, 1);
    g->addWidget(BitBtn10, 3, 1);
    g->addWidget(table_batch_list, 1, 2, 4, 1);
    g->addWidget(recsintable, 5, 0);
    g->addWidget(raw_recs, 5, 1);
    g->addWidget(age_or_day, 6, 0, 1, 3);
}

// Builds the save-criteria page. When it is built, every part is hidden: wav_selection,
// saving_thresh, move_sounds and the Next button. Until some part is shown, the page holds nothing
// visible but its stretch.
void Tbatch::BuildSaveCriteriaPage()
{
    save_criteria = ui::Page(batch_controls, "save_criteria", QStringLiteral("Save syllables"));
    auto* v = new QVBoxLayout(ui::PageBody(save_criteria));
    wav_selection = ui::Radio(save_criteria, "wav_selection", QString(),
                              {QStringLiteral("Save features from all sound files"),
                               QStringLiteral("Save features only from selected files")},
                              0);
    wav_selection->setVisible(false);
    v->addWidget(wav_selection);

    saving_thresh = ui::Panel(save_criteria, "saving_thresh");
    auto* st_g = new QGridLayout(saving_thresh);
    st_g->setContentsMargins(0, 0, 0, 0);
    st_g->addWidget(new QLabel(QStringLiteral("Save a file when its longest syllable lasts more "
                                              "than (ms)"),
                               saving_thresh),
                    0, 0);
    // Each threshold row has its caption in column 0, a slider in column 1 and a numeric field in
    // column 2. The two duration sliders run from 0 to 3000, and the syllable-count slider runs
    // from 1 to 10.
    SyllMinDurTb = ui::Slider(saving_thresh, "SyllMinDurTb", 0, 3000, 300);
    SyllDurLow = ui::Number(saving_thresh, "SyllDurLow", 420, 1);
    st_g->addWidget(SyllMinDurTb, 0, 1);
    st_g->addWidget(SyllDurLow, 0, 2);
    st_g->addWidget(new QLabel(QStringLiteral("or its longest bout lasts more than (ms)"),
                               saving_thresh),
                    1, 0);
    BoutMinDurTB = ui::Slider(saving_thresh, "BoutMinDurTB", 0, 3000, 300);
    BoutDurLow = ui::Number(saving_thresh, "BoutDurLow", 420, 1);
    st_g->addWidget(BoutMinDurTB, 1, 1);
    st_g->addWidget(BoutDurLow, 1, 2);
    st_g->addWidget(new QLabel(QStringLiteral("and it holds at least (syllables)"), saving_thresh),
                    2, 0);
    min_syllables = ui::Slider(saving_thresh, "min_syllables", 1, 10, 1);
    mean_syllable_num = ui::Number(saving_thresh, "mean_syllable_num", 1);
    st_g->addWidget(min_syllables, 2, 1);
    st_g->addWidget(mean_syllable_num, 2, 2);
    saving_thresh->setVisible(false);
    v->addWidget(saving_thresh);

    move_sounds = ui::Panel(save_criteria, "move_sounds");
    auto* mv = new QVBoxLayout(move_sounds);
    mv->setContentsMargins(0, 0, 0, 0);
    // The "?" button is top-aligned so it stays beside the first choice of the taller three-choice
    // radio. The stretch keeps both of them at the left.
    auto* mrow = new QHBoxLayout;
    move_options = ui::Radio(move_sounds, "move_options", QString(),
                             {QStringLiteral("Do not alter files/folders"),
                              QStringLiteral("Delete rejected sound files"),
                              QStringLiteral("Move rejected sound file ")},
                             0);
    mrow->addWidget(move_options);
    BitBtn6 = ui::Button(move_sounds, "BitBtn6", QStringLiteral("?"));
    mrow->addWidget(BitBtn6, 0, Qt::AlignTop);
    mrow->addStretch();
    mv->addLayout(mrow);
    move_to = ui::Panel(move_sounds, "move_to");
    auto* mt = new QHBoxLayout(move_to);
    mt->setContentsMargins(0, 0, 0, 0);
    target_sound_file_folder =
        ui::Edit(move_to, "target_sound_file_folder",
                 platform::mapPath(QStringLiteral("c:\\bird1\\sound_data\\")));
    sound_output1 =
        ui::Button(move_to, "sound_output1", QStringLiteral("set a sound output folder"));
    test2 = ui::Button(move_to, "test2", QStringLiteral("test"));
    mt->addWidget(target_sound_file_folder);
    mt->addWidget(sound_output1);
    mt->addWidget(test2);
    // move_to is hidden, and its edit and two buttons are also disabled one by one. Making the
    // panel visible still leaves all three greyed out until each one is enabled as well.
    move_to->setVisible(false);
    target_sound_file_folder->setEnabled(false);
    sound_output1->setEnabled(false);
    test2->setEnabled(false);
    mv->addWidget(move_to);
    move_sounds->setVisible(false);
    v->addWidget(move_sounds);

    to_output = ui::Button(save_criteria, "to_output", QStringLiteral(" Next"));
    to_output->setVisible(false);
    v->addWidget(to_output, 0, Qt::AlignRight);
    v->addStretch();
}

// Builds the output page as three stacked rows for the file, syllable and raw-feature tables. Each
// row has a name field followed by a "new" button and a "change" button, and a right-aligned Next
// button comes last. Nothing on this page starts hidden.
void Tbatch::BuildOutputPage()
{
    output = ui::Page(batch_controls, "output", QStringLiteral("output"));
    auto* v = new QVBoxLayout(ui::PageBody(output));
    save_file_table = ui::Radio(output, "save_file_table", QString(),
                                {QStringLiteral("I do not want to save a file table"),
                                 QStringLiteral("Save data in file table (recommended)")},
                                1);
    v->addWidget(save_file_table);
    file_table_options = ui::Panel(output, "file_table_options");
    auto* ft = new QHBoxLayout(file_table_options);
    ft->setContentsMargins(0, 0, 0, 0);
    ft->addWidget(new QLabel(QStringLiteral("File table:"), file_table_options));
    file_table_name1 = ui::Edit(file_table_options, "file_table_name1", QString());
    new_file_tableB =
        ui::Button(file_table_options, "new_file_tableB", QStringLiteral("New file  table"));
    open_file_tbl =
        ui::Button(file_table_options, "open_file_tbl", QStringLiteral("Change fle  table"));
    ft->addWidget(file_table_name1);
    ft->addWidget(new_file_tableB);
    ft->addWidget(open_file_tbl);
    v->addWidget(file_table_options);

    syllable_table_panel = ui::Panel(output, "syllable_table_panel");
    auto* sp = new QHBoxLayout(syllable_table_panel);
    sp->setContentsMargins(0, 0, 0, 0);
    sp->addWidget(new QLabel(QStringLiteral("Syllable table:"), syllable_table_panel));
    syllable_table_name1 = ui::Edit(syllable_table_panel, "syllable_table_name1", QString());
    BitBtn16 = ui::Button(syllable_table_panel, "BitBtn16", QStringLiteral("New syllable table"));
    BitBtn20 = ui::Button(syllable_table_panel, "BitBtn20", QStringLiteral("Change syll table"));
    sp->addWidget(syllable_table_name1);
    sp->addWidget(BitBtn16);
    sp->addWidget(BitBtn20);
    v->addWidget(syllable_table_panel);

    raw_table_panel = ui::Panel(output, "raw_table_panel");
    // The raw-table row uses a grid so that on row 1 the daily choice spans the caption and name
    // columns, while the read-only daily name spans the two button columns.
    auto* rp = new QGridLayout(raw_table_panel);
    rp->setContentsMargins(0, 0, 0, 0);
    rp->addWidget(new QLabel(QStringLiteral("Raw features table:"), raw_table_panel), 0, 0);
    raw_features1 = ui::Edit(raw_table_panel, "raw_features1", QString());
    features_output1 =
        ui::Button(raw_table_panel, "features_output1", QStringLiteral("New raw table"));
    change_raw_table =
        ui::Button(raw_table_panel, "change_raw_table", QStringLiteral("Change raw table"));
    rp->addWidget(raw_features1, 0, 1);
    rp->addWidget(features_output1, 0, 2);
    rp->addWidget(change_raw_table, 0, 3);
    daily_raw_tables = ui::Radio(raw_table_panel, "daily_raw_tables", QString(),
                                 {QStringLiteral("Save raw features into a single table"),
                                  QStringLiteral("Create daily raw features tables")},
                                 0);
    rp->addWidget(daily_raw_tables, 1, 0, 1, 2);
    daily_raw_name = ui::Edit(raw_table_panel, "daily_raw_name", QString());
    // The table the run writes follows the raw-feature table chosen above.
    daily_raw_name->setReadOnly(true);
    rp->addWidget(daily_raw_name, 1, 2, 1, 2);
    v->addWidget(raw_table_panel);

    to_review = ui::Button(output, "to_review", QStringLiteral(" Next"));
    v->addWidget(to_review, 0, Qt::AlignRight);
    v->addStretch();
}

// Builds the review page: a read-only summary box that starts with the text "Batch summary: ", a
// set of wrapped labels, and a row of buttons at the bottom.
void Tbatch::BuildReviewPage()
{
    review = ui::Page(batch_controls, "review", QStringLiteral("review"));
    auto* v = new QVBoxLayout(ui::PageBody(review));
    batch_summary =
        ui::Named(new QPlainTextEdit(QStringLiteral("Batch summary: "), review), "batch_summary");
    batch_summary->setReadOnly(true);
    v->addWidget(batch_summary);
    run_start = ui::Label(review, "run_start", QString());
    run_start->setWordWrap(true);
    v->addWidget(run_start);
    already_filed = ui::Label(review, "already_filed", QString());
    already_filed->setWordWrap(true);
    // already_filed, filed_files and file_names start hidden, while run_start is visible but
    // empty.
    already_filed->setVisible(false);
    v->addWidget(already_filed);
    filed_files = ui::Radio(review, "filed_files", QStringLiteral("Files filed already"),
                            {QStringLiteral("Pass over them"),
                             QStringLiteral("File them again (a second file row each)")},
                            0);
    filed_files->setVisible(false);
    v->addWidget(filed_files);
    file_names = ui::Label(review, "file_names", QString());
    file_names->setWordWrap(true);
    file_names->setVisible(false);
    v->addWidget(file_names);
    auto* row = new QHBoxLayout;
    // Draw1 starts checked. In the row it stays at the left, while the stretch pushes "?", "Batch
    // all" and "Do it all!" to the right.
    Draw1 = ui::ToggleButton(review, "Draw1", QStringLiteral("Show sonograms"), true);
    batch_process = ui::Button(review, "batch_process", QStringLiteral("Batch all "));
    BitBtn7 = ui::Button(review, "BitBtn7", QStringLiteral("?"));
    do_it_all = ui::Button(review, "do_it_all", QStringLiteral("     Do it all!"));
    do_it_all->setVisible(false);
    // do_it_all starts both hidden and disabled, so it needs setVisible(true) and setEnabled(true)
    // before it can be used.
    do_it_all->setEnabled(false);
    row->addWidget(Draw1);
    row->addStretch();
    row->addWidget(BitBtn7);
    row->addWidget(batch_process);
    row->addWidget(do_it_all);
    v->addLayout(row);
}

void Tbatch::BuildOptionsPage()
{
    // The doubled ampersand shows one literal & in Qt text that treats a single & as a shortcut
    // marker, such as tab and button labels.
    options = ui::Page(batch_controls, "options", QStringLiteral("Exporting && options"));
    auto* v = new QVBoxLayout(ui::PageBody(options));
    // The highpass check box starts checked.
    equalize =
        ui::Check(options, "equalize", QStringLiteral("Use highpass filter for processing"), true);
    v->addWidget(equalize);
    v->addStretch();
}
