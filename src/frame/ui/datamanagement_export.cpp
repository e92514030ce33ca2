// The export pages: the Excel export of a syllable table, and the older field-selection
// utility on the hidden "Export data" page.
#include "store/dataform.h"
#include "frame/ui/datamanagement.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"
#include "platform/ui/workprogress.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

// Builds the export page: the Excel box with its progress bar, a Matlab box holding two
// instruction labels, and three buttons that are created and then hidden straight away.
void TDataManagement::BuildExportPage()
{
    QWidget* p = ui::PageBody(Export);
    auto* excel = ui::Named(new QGroupBox(QStringLiteral("Export to Excel"), p), "excel_panel",
                            {20, 20, 420, 200});
    ui::Label(excel, nullptr,
              QStringLiteral("Go to Manage tables -> View tables\nan open a syllables table. Then "
                             "click \non the botton below to export it."),
              {16, 28, 380, 70});
    ToExel = ui::Button(excel, "ToExel", QStringLiteral("Syllables to Excel"), {16, 110, 200, 34});
    SimToExcel =
        ui::Button(excel, "SimToExcel", QStringLiteral("Similarity to Excel"), {230, 110, 170, 34});
    SimToExcel->hide();
    excel_progress = ui::Named(new QProgressBar(excel), "excel_progress", {16, 158, 384, 22});
    // The bar runs from 0 to 100 and starts empty; ToExelClick resets it the same way before each
    // export.
    excel_progress->setRange(0, 100);
    excel_progress->setValue(0);

    auto* mat = ui::Named(new QGroupBox(QStringLiteral("Export to Matlab"), p), "matlab_panel",
                          {460, 20, 500, 200});
    ui::Label(mat, nullptr, QStringLiteral("1. Download and install this file in your computer"),
              {16, 30, 460, 20});
    ui::Label(mat, nullptr,
              QStringLiteral("2. Follow these instructions to access table data in Matlab"),
              {16, 60, 460, 20});

    export_data = ui::Button(p, "export_data", QStringLiteral("Export data"), {20, 240, 150, 28});
    new_brain_table =
        ui::Button(p, "new_brain_table", QStringLiteral("New brain  table"), {180, 240, 150, 28});
    Button1 = ui::Button(p, "Button1", QStringLiteral("Button1"), {340, 240, 100, 28});
    for (QPushButton* b : {export_data, new_brain_table, Button1})
        b->hide();

    connect(ToExel, &QPushButton::clicked, this, &TDataManagement::ToExelClick);
    connect(export_data, &QPushButton::clicked, this, &TDataManagement::export_dataClick);
    // ShowGatewayState is called whether or not a DataForm exists.
    connect(new_brain_table, &QPushButton::clicked, this, [this] {
        if (DataForm)
            DataForm->new_brain_tableClick();
        ShowGatewayState();
    });
    connect(Button1, &QPushButton::clicked, this, &TDataManagement::Button1Click);
}

void TDataManagement::ToExelClick()
{
    if (!DataForm)
        return;
    // Each export's bar starts from empty, also one refused before it begins.
    excel_progress->setRange(0, 100);
    excel_progress->setValue(0);
    // The export runs in one call: its bar, the wait cursor and the window's repaint show it
    // going. Before, the window stood unpainted until the workbook was written. Input comes
    // back when the writing is over, before the box that tells how it went (and, on an
    // exception, as the guard goes, before the application shows it).
    ui::WorkProgress progress(excel_progress);
    // Both callbacks hold a reference to the guard on this call's stack, so they can only be used
    // while this call runs.
    DataForm->ToExelClick([&progress](int percent) { progress.report(percent); },
                          [&progress] { progress.end(); });
}

void TDataManagement::Button1Click()
{
    if (DataForm)
        DataForm->Button1Click();
    // As with new_brain_table, ShowGatewayState runs even without a DataForm.
    ShowGatewayState();
}

// Builds the Matlab page in the order of its numbered steps: open a table, tick fields and
// remember them, pick a start with the slider and forward button, choose a step size and a record
// count, then convert.
void TDataManagement::BuildMatlabPage()
{
    QWidget* p = ui::PageBody(matlab);
    ui::Label(p, nullptr, QStringLiteral("1. open a table:"), {10, 12, 120, 20});
    open_table = ui::Button(p, "open_table", QStringLiteral("Open Table"), {130, 8, 120, 28});
    ui::Label(
        p, nullptr,
        QStringLiteral("2. Select fields to copy to the mat file matrix. Make sure that selected "
                       "fields are numeric"),
        {10, 46, 700, 20});
    CheckListBox1 = ui::Named(new QListWidget(p), "CheckListBox1", {10, 70, 260, 300});
    BitBtn2 = ui::Button(p, "BitBtn2", QStringLiteral("remember"), {280, 70, 100, 28});

    ui::Label(p, nullptr, QStringLiteral("3. chose "), {400, 70, 60, 20});
    startTb = ui::Named(new QSlider(Qt::Horizontal, p), "startTb");
    // Both sliders get their real maximum from open_tableClick; these ranges only hold until a
    // table is opened.
    startTb->setRange(0, 10000);
    startTb->setTickInterval(1000);
    startTb->setTickPosition(QSlider::TicksBelow);
    startTb->setGeometry(460, 66, 300, 30);
    start = ui::Label(p, "start", QStringLiteral("0"), {770, 70, 80, 20});
    forward = ui::Button(p, "forward", QStringLiteral("forward"), {860, 66, 90, 28});

    steps = ui::Named(new QGroupBox(QStringLiteral("steps:"), p), "steps", {400, 110, 150, 170});
    steps_items = new QButtonGroup(this);
    const char* const stepCaptions[] = {"1000", "10000", "50000", "100000", "250000"};
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(QLatin1String(stepCaptions[i]), steps);
        r->setObjectName(QStringLiteral("steps_%1").arg(i));
        r->setGeometry(10, 22 + 28 * i, 120, 22);
        steps_items->addButton(r, i);
    }
    // The first step is checked before idToggled is connected, so this does not call stepsClick
    // and export_step is not set when the page is built.
    steps_items->button(0)->setChecked(true);

    ui::Label(p, nullptr, QStringLiteral("4.Chose  how many records to copy: "),
              {570, 110, 240, 20});
    dataCountTb = ui::Named(new QSlider(Qt::Horizontal, p), "dataCountTb");
    // The count slider starts at 1000, the same as the dataCount label text beside it.
    dataCountTb->setRange(100, 10000);
    dataCountTb->setTickInterval(1000);
    dataCountTb->setTickPosition(QSlider::TicksBelow);
    dataCountTb->setValue(1000);
    dataCountTb->setGeometry(570, 134, 300, 30);
    dataCount = ui::Label(p, "dataCount", QStringLiteral("1000"), {880, 138, 80, 20});

    ui::Label(p, nullptr, QStringLiteral("5. Convert to Matlab: "), {570, 190, 150, 20});
    convert = ui::Button(p, "convert", QStringLiteral("Convert to Matlab"), {720, 186, 150, 28});
    ui::Label(p, nullptr, QStringLiteral("all the table size and attributes by type"),
              {570, 230, 400, 20});
    ui::Label(p, nullptr,
              QStringLiteral("This is an outdate utility. It is better to use the Matlab MySQL "
                             "interface. "),
              {10, 390, 700, 20});
    Memo2 = ui::Named(new QPlainTextEdit(p), "Memo2", {570, 260, 400, 100});
    ProgressBar1 = ui::Named(new QProgressBar(p), "ProgressBar1", {570, 370, 400, 20});
    Button2 = ui::Button(p, "Button2", QStringLiteral("Button2"), {980, 370, 90, 28});

    connect(open_table, &QPushButton::clicked, this, &TDataManagement::open_tableClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TDataManagement::BitBtn2Click);
    connect(dataCountTb, &QSlider::valueChanged, this, &TDataManagement::dataCountTbChange);
    connect(startTb, &QSlider::valueChanged, this, &TDataManagement::startTbChange);
    connect(forward, &QPushButton::clicked, this, &TDataManagement::forwardClick);
    connect(steps_items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            stepsClick();
    });
}

void TDataManagement::open_tableClick()
{
    if (!DataForm)
        return;
    DataForm->openTableClick();
    ShowGatewayState();
    const int count = static_cast<int>(DataForm->recordsNum);
    dataCount->setText(QString::number(count));
    // With fewer than 100 records the maximum drops below the slider's minimum of 100, and QSlider
    // lowers the minimum to match: 40 records give a range of 40 to 40.
    dataCountTb->setMaximum(count);
    start->setText(QStringLiteral("0"));
    startTb->setMaximum(count);
    // Fields are ticked by position from export_field_flags, and a field past the end of the flags
    // starts unticked. Example: 5 flags and 8 fields leave fields 6 to 8 unticked.
    CheckListBox1->clear();
    const QStringList fields =
        DataForm->Records.active() ? DataForm->Records.fieldNames() : QStringList();
    for (int i = 0; i < fields.size(); ++i) {
        auto* item = new QListWidgetItem(fields[i], CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool ticked = i < static_cast<int>(export_field_flags.size()) && export_field_flags[i];
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void TDataManagement::BitBtn2Click()
{
    // Stores each tick by position without resizing export_field_flags. A flag past the list's
    // last item is cleared, and ticks past the end of the flags are not stored.
    for (int i = 0; i < static_cast<int>(export_field_flags.size()); ++i)
        export_field_flags[i] =
            i < CheckListBox1->count() && CheckListBox1->item(i)->checkState() == Qt::Checked;
}

void TDataManagement::dataCountTbChange()
{
    dataCount->setText(QString::number(dataCountTb->value()));
}

void TDataManagement::startTbChange()
{
    start->setText(QString::number(startTb->value()));
    const int rows = DataForm ? DataForm->record_count : 0;
    // Example: 5000 rows and a start of 3000 leave at most 2000 to copy, and a shown count above
    // that is cut down to 2000.
    dataCountTb->setMaximum(rows - startTb->value());
    if (dataCount->text().toInt() > dataCountTb->maximum())
        dataCount->setText(QString::number(dataCountTb->maximum()));
}

void TDataManagement::forwardClick()
{
    // Moves the start forward by the current step, or by 1000 without a DataForm. The slider stops
    // at its maximum, and its valueChanged signal runs startTbChange.
    startTb->setValue(startTb->value() + (DataForm ? DataForm->export_step : 1000));
}

void TDataManagement::stepsClick()
{
    // Same order as the radio button captions, so button id i selects kSteps[i].
    static const int kSteps[] = {1000, 10000, 50000, 100000, 250000};
    const int i = steps_items->checkedId();
    // checkedId is -1 when no button is checked.
    if (i < 0 || i > 4 || !DataForm)
        return;
    DataForm->export_step = kSteps[i];
    // The count slider clamps this to its maximum: a step of 250000 on a 10000-record table sets
    // the count to 10000.
    dataCountTb->setValue(DataForm->export_step);
}
