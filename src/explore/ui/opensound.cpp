#include "explore/ui/opensound.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "processing/ui/preview.h"
#include "explore/exploration_rules.h"
#include "explore/exploration_store.h"
#include "store/dataform.h"
#include "frame/ui/helpcontext.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <cmath>

Topen_sound* open_sound = nullptr;

namespace {

// A horizontal slider with its caption before it and its value label and unit after it.
QSlider* CaptionedSlider(QWidget* parent, const char* name, const QString& caption, int min,
                         int max, int position, int y, NumLabel*& value, const char* value_name,
                         const QString& unit, int decimals)
{
    ui::Label(parent, nullptr, caption, {216, y, 110, 20});
    auto* s = ui::Slider(parent, name, min, max, position);
    s->setGeometry(330, y, 190, 20);
    value = ui::Number(parent, value_name, 0, decimals, {526, y, 64, 20});
    ui::Label(parent, nullptr, unit, {594, y, 40, 20});
    return s;
}

// The yellow label's text for a file that cannot be opened; the reader's reason follows it.
const QString kCannotOpen = QString(15, QLatin1Char(' ')) + QStringLiteral("Cannot open wave file");

}  // namespace

Topen_sound::Topen_sound(QWidget* owner, OpenSoundTarget* target)
    : TOKBottomDlg(owner), target_(target)
{
    setObjectName(QStringLiteral("open_sound"));
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(667, 497);
    Bevel1->hide();

    DriveComboBox1 = ui::Named(new ui::DriveComboBox(this), "DriveComboBox1", {8, 8, 200, 24});
    DirectoryListBox1 =
        ui::Named(new ui::DirectoryListBox(this), "DirectoryListBox1", {8, 36, 200, 150});
    DriveComboBox1->setDirList(DirectoryListBox1);
    sound_list = ui::Named(new ui::FileListBox(this), "sound_list", {8, 190, 200, 180});
    sound_list->setMask(QStringLiteral("*.wav"));
    // The files of the folder the list cannot offer (their names are not UTF-8 text), and why:
    // over the foot of the list, which gives up its room while the note shows.
    unlisted_files = ui::Label(this, "unlisted_files", QString(), {8, 300, 200, 70});
    unlisted_files->setWordWrap(true);
    unlisted_files->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    unlisted_files->setStyleSheet(QStringLiteral("background: yellow;"));
    sound_list->setNoteLabel(unlisted_files);
    connect(sound_list, &ui::FileListBox::changed, this, [this] {
        sound_list->resize(200, unlisted_files->isHidden() ? 180 : 108);
    });
    BitBtn1 = ui::Button(this, "BitBtn1", QStringLiteral("Search file"), {8, 374, 200, 26});

    Image1 = ui::Named(new TImageControl(this), "Image1", {216, 8, 443, 150});
    Image1->SetStretch(true);
    ui::Label(this, nullptr, QStringLiteral("Duration (secs):"), {216, 162, 100, 20});
    duration = ui::Label(this, "duration", QStringLiteral("0"), {318, 162, 60, 20});
    ui::Label(this, nullptr, QStringLiteral("Sampling rate:"), {390, 162, 90, 20});
    sampling = ui::Label(this, "sampling", QStringLiteral("-"), {482, 162, 80, 20});
    // Three lines down to the player: its text, then the reader's reason (two lines at most);
    // the long-file warning under it is never shown with it.
    invalid = ui::Label(this, "invalid", kCannotOpen, {216, 184, 443, 44});
    invalid->setWordWrap(true);
    invalid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    too_long = ui::Label(this, "too_long",
                         QStringLiteral("warning: this file might be too long and will take a "
                                        "while to analyze"),
                         {216, 206, 443, 20});
    for (QLabel* l : {invalid, too_long}) {
        l->setStyleSheet(QStringLiteral("background: yellow;"));
        l->hide();
    }

    ui::Label(this, nullptr, QStringLiteral("contrast:"), {216, 232, 60, 20});
    gain = ui::Slider(this, "gain", 1, 30, 5);
    gain->setGeometry(278, 232, 150, 20);
    play = ui::Named(new ui::MediaPlayer(this), "play", {436, 228, 120, 28});
    playbacks = ui::Check(this, "playbacks", QStringLiteral("enable playbacks"), false,
                          {216, 258, 150, 20});
    warning = ui::Check(this, "warning", QStringLiteral("Show warning"), true, {380, 258, 150, 20});

    frequency_range = CaptionedSlider(this, "frequency_range", QStringLiteral("Frequency range"),
                                      1, 3, 2, 284, frequency_range_val, "frequency_range_val",
                                      QStringLiteral("Hz"), 0);
    frequency_range->setPageStep(1);
    data_window = CaptionedSlider(this, "data_window", QStringLiteral("FFT data window"), 20,
                                  1023, 409, 308, windowTB, "windowTB", QStringLiteral("ms"), 2);
    data_window->setToolTip(QStringLiteral(
        "longer window -> better frequency resolution, shorter window -> better time resolution"));
    advance = CaptionedSlider(this, "advance", QStringLiteral("Advance window"), 10, 500, 44, 332,
                              advanceTb, "advanceTb", QStringLiteral("ms"), 2);
    advance->setToolTip(
        QStringLiteral("more advance = less overlap = more compressed sonogram"));

    pagination = ui::Radio(this, "pagination", QStringLiteral("Pagination"),
                           {QStringLiteral("full file"), QStringLiteral("page by page")}, 1, 2);
    pagination->setGeometry(216, 358, 300, 54);
    ui::Label(this, nullptr, QStringLiteral("Auto paginate if sound > than"), {216, 420, 180, 20});
    paginate_tb = ui::Slider(this, "paginate_tb", 1, 60, 5);
    paginate_tb->setGeometry(400, 420, 120, 20);
    paginate_val = ui::Number(this, "paginate_val", 5, 0, {526, 420, 64, 20});
    ui::Label(this, nullptr, QStringLiteral("sec"), {594, 420, 40, 20});

    ui::Label(this, nullptr, QStringLiteral("Type comments here:"), {8, 404, 200, 18});
    file_comments = ui::Named(new QPlainTextEdit(this), "file_comments", {8, 422, 200, 40});
    save_comments =
        ui::Button(this, "save_comments", QStringLiteral("Save comments"), {8, 466, 120, 25});
    save_comments->setEnabled(false);
    file_edit = ui::Edit(this, "file_edit", QStringLiteral("*.wav"), {140, 466, 60, 22});
    file_edit->setReadOnly(true);
    file_edit->hide();

    OKBtn->setGeometry(420, 466, 75, 25);
    OKBtn->setEnabled(false);
    CancelBtn->setGeometry(502, 466, 75, 25);
    HelpBtn = ui::Button(this, "HelpBtn", QStringLiteral("&Help"), {584, 466, 75, 25});

    // The dialog's own handlers run before it closes.
    disconnect(OKBtn, &QPushButton::clicked, this, nullptr);
    disconnect(CancelBtn, &QPushButton::clicked, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, &Topen_sound::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &Topen_sound::reject);
    connect(DirectoryListBox1, &ui::DirectoryListBox::changed, this, [this] {
        sound_list->setDirectory(DirectoryListBox1->directory());
        // The yellow labels told of the file clicked in the folder before.
        if (sound_list->fileName().isEmpty()) {
            invalid->hide();
            too_long->hide();
        }
    });
    connect(sound_list, &QListWidget::itemClicked, this, [this] { sound_listClick(); });
    connect(sound_list, &QListWidget::itemDoubleClicked, this, [this] { sound_listDblClick(); });
    connect(gain, &QSlider::valueChanged, this, [this] {
        if (!sound_list->fileName().isEmpty())
            sound_listClick();
    });
    connect(BitBtn1, &QPushButton::clicked, this, &Topen_sound::BitBtn1Click);
    connect(pagination, &RadioGroup::itemClicked, this, &Topen_sound::paginationClick);
    connect(paginate_tb, &QSlider::valueChanged, this, &Topen_sound::paginate_tbChange);
    connect(frequency_range, &QSlider::valueChanged, this, &Topen_sound::frequency_rangeChange);
    connect(data_window, &QSlider::valueChanged, this, &Topen_sound::data_windowChange);
    connect(advance, &QSlider::valueChanged, this, &Topen_sound::advanceChange);
    connect(warning, &QCheckBox::toggled, this, &Topen_sound::warningClick);
    connect(playbacks, &QCheckBox::toggled, this, &Topen_sound::warningClick);
    connect(save_comments, &QPushButton::clicked, this, &Topen_sound::save_commentsClick);
    connect(HelpBtn, &QPushButton::clicked, this, &Topen_sound::HelpBtnClick);
    connect(file_edit, &QLineEdit::textChanged, this, &Topen_sound::file_editChange);

    // The labels at the nominal rate until a file is clicked.
    frequency_range_val->setValue(sample_rate / 4);
    windowTB->setValue(data_window->value() * 1000.0 / sample_rate);
    advanceTb->setValue(advance->value() * 1000.0 / sample_rate);

    // The paging flag of the sound served (opening_sound1 holds its default at this point).
    PagingFlag() = true;

    // The preview window copies the newest dialog's image.
    if (previewSound)
        previewSound->source_image = Image1;
}

Topen_sound::~Topen_sound()
{
    if (previewSound && previewSound->source_image == Image1)
        previewSound->source_image = nullptr;
    if (open_sound == this)
        open_sound = nullptr;
    play->Close();
    reader.Close();
}

bool& Topen_sound::PagingFlag()
{
    if (!option)
        return no_block_flag_;
    return option->opening_sound1 ? option->pagination1 : option->pagination2;
}

void Topen_sound::showEvent(QShowEvent* e)
{
    TOKBottomDlg::showEvent(e);
    FormActivate();
}

void Topen_sound::FormActivate()
{
    OKBtn->setEnabled(false);
    // The facts shown are those of a clicked file: none is clicked yet in this showing.
    duration->setText(QStringLiteral("0"));
    sampling->setText(QStringLiteral("-"));
    invalid->hide();
    too_long->hide();
    // Nor is its picture: the preview stands empty, as in a dialog shown for the first time.
    Image1->SetPicture(QImage());
    sound_list->Update();
    // Sound 2 starts where sound 1 was chosen.
    file_edit->setText(sound1_file);
    file_editChange();
    // The comments shown are those of the file clicked last: when the list now stands on
    // another file, they are not shown as its comments (a "Save comments" would store them as
    // its own). On the same file, a box that holds nothing typed since it was filled shows the
    // file's comment as it is stored now (another window may have saved one, or the server may
    // answer again where it did not); a text typed and not saved stays.
    const QString name = platform::fileNameOf(sound_list->fileName());
    if (name != comment_box_file_)
        ForgetComment();
    else if (!name.isEmpty() && file_comments->toPlainText() == comment_of_.text)
        ShowStoredComment(name);
}

void Topen_sound::ForgetComment()
{
    file_comments->clear();
    file_comments->setPlaceholderText(QString());
    save_comments->setEnabled(false);
    comment_of_ = {};
    comment_box_file_.clear();
}

void Topen_sound::ShowStoredComment(const QString& name)
{
    file_comments->clear();
    comment_of_ = {};
    comment_box_file_ = name;
    if (!DataForm)
        return;
    try {
        const QString stored = explore::NotebookDetails(*DataForm, name);
        file_comments->setPlainText(stored);
        file_comments->setPlaceholderText(QString());
        comment_of_ = {name, stored};
    } catch (const platform::db::DbError& e) {
        // The box stays empty and says why; a connection found dead in this action is told of
        // once.
        file_comments->setPlaceholderText(explore::CommentUnreadText(name, e.message()));
        if (e.tellOnce())
            ui::showMessage(e.message());
    }
}

void Topen_sound::file_editChange()
{
    const QString text = file_edit->text();
    if (text.isEmpty())
        return;
    const QString real = platform::mapPath(text);
    const QFileInfo info(real);
    if (info.isDir()) {
        DirectoryListBox1->setDirectory(real);
        return;
    }
    if (info.isFile()) {
        DirectoryListBox1->setDirectory(info.absolutePath());
        sound_list->setDirectory(info.absolutePath());
        const auto found = sound_list->findItems(info.fileName(), Qt::MatchExactly);
        if (!found.isEmpty())
            sound_list->setCurrentItem(found.first());
        return;
    }
    if (text.contains('*') || text.contains('?'))
        sound_list->setMask(text);
}

void Topen_sound::BlankPreview()
{
    QImage blank(Image1->width() > 0 ? Image1->width() : 443,
                 Image1->height() > 0 ? Image1->height() : 150, QImage::Format_RGB32);
    blank.fill(Qt::white);
    Image1->SetPicture(blank);
}

void Topen_sound::sound_listClick()
{
    const QString file = sound_list->fileName();
    if (file.isEmpty())
        return;
    OKBtn->setEnabled(true);
    save_comments->setEnabled(true);
    calc.viewer_gain = static_cast<float>(gain->value() * 0.000001);
    calc.SetDrawWindows(1);
    calc.draw_images = 1;

    ShowStoredComment(platform::fileNameOf(file));

    const int channel = option ? option->channel.itemIndex() : CWavIterator::UseLeft;
    if (reader.Open(file, channel) == CWavIterator::kOpenFailed) {
        RefuseFile(file, reader.ErrorText());
        return;
    }
    sample_rate = static_cast<int>(reader.SampleRate());
    const explore::DurationFacts facts = explore::FileDuration(
        reader.SampleCount(), sample_rate, static_cast<int>(paginate_val->value()));
    too_long->setVisible(facts.too_long);
    PagingFlag() = true;

    // Paging: "page by page" for any file of a second or more; proposed from the threshold on
    // as the settings row last had it.
    pagination->item(1)->setEnabled(facts.page_by_page);
    if (facts.propose_full_file) {
        pagination->setItemIndex(0);
    } else if (DataForm) {
        try {
            const std::optional<int> stored = explore::SettingInteger(
                DataForm->ReadSettingText(1, QStringLiteral("pagination")));
            if (stored && (*stored == 0 || *stored == 1))
                pagination->setItemIndex(*stored);
        } catch (const platform::db::DbError& e) {
            // The radio stays as it is.
            if (e.tellOnce())
                ui::showMessage(QStringLiteral("The paging choice could not be read from "
                                               "settings row 1: ")
                                + e.message());
        }
    }
    // The served sound's flag follows the radio, whether or not its choice changed.
    paginationClick();

    duration->setText(QString::number(facts.seconds));
    sampling->setText(QString::number(sample_rate));
    frequency_rangeChange();
    data_windowChange();
    advanceChange();
    invalid->hide();

    if (option)
        calc.SetParameters(option->Snapshot());
    calc.QuickScan(reader);
    // A file too short for one column (an empty recording) shows an empty preview, never the
    // preview of the file clicked before.
    if (calc.DerivImage()->SliceCount() > 0)
        calc.DerivImage()->DrawPlain(*Image1);
    else
        BlankPreview();

    if (playbacks->isChecked()) {
        reader.Close();
        play->setFileName(file);
        play->Open();
    }
}

void Topen_sound::RefuseFile(const QString& file, const QString& whole)
{
    // Nothing of a file that cannot be opened is offered: no OK, no preview, no facts, and no
    // file clicked before stays loaded for playing; the label says why.
    ShowUnreadable(file, whole);
    too_long->hide();
    OKBtn->setEnabled(false);
    play->Close();
    duration->setText(QStringLiteral("0"));
    sampling->setText(QStringLiteral("-"));
    BlankPreview();
}

void Topen_sound::ShowUnreadable(const QString& file, const QString& whole)
{
    // The reason, without the path of the file it names.
    QString reason = whole;
    const QString path_note = QStringLiteral(" (%1)").arg(file);
    if (reason.endsWith(path_note))
        reason.chop(path_note.size());
    // A reason longer than the label's two lines for it (one that names a long path) is
    // shortened in the middle; the tooltip holds it whole.
    const QFontMetrics metrics = invalid->fontMetrics();
    const QRect room = invalid->contentsRect();
    auto fits = [&](const QString& text) {
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    if (!reason.isEmpty() && !fits(kCannotOpen + QLatin1Char('\n') + reason))
        reason = metrics.elidedText(reason, Qt::ElideMiddle, room.width());
    invalid->setText(reason.isEmpty() ? kCannotOpen : kCannotOpen + QLatin1Char('\n') + reason);
    invalid->setToolTip(whole);
    invalid->show();
}

void Topen_sound::sound_listDblClick()
{
    sound_listClick();
    if (!OKBtn->isEnabled())
        return;
    OKBtnClick();
}

void Topen_sound::BitBtn1Click()
{
    const QString chosen = ui::getOpenFileName(QStringLiteral("Open"), DirectoryListBox1->directory(),
                                               QStringLiteral("wave files (*.wav);;All files (*)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    DirectoryListBox1->setDirectory(info.absolutePath());
    sound_list->setDirectory(info.absolutePath());
    const auto found = sound_list->findItems(info.fileName(), Qt::MatchExactly);
    if (found.isEmpty()) {
        // A file the list does not show (its name does not end in .wav, or it is hidden) is not
        // offered; the label says why: the reader's reason, or the list's rule for a file it
        // could read.
        const int channel = option ? option->channel.itemIndex() : CWavIterator::UseLeft;
        QString reason;
        if (reader.Open(chosen, channel) == CWavIterator::kOpenFailed) {
            reason = reader.ErrorText();
        } else {
            const bool lvd = reader.IsLvd();
            reader.Close();
            reason = explore::UnlistedFileReason(info.fileName(), lvd);
        }
        ForgetComment();
        RefuseFile(chosen, reason);
        return;
    }
    sound_list->setCurrentItem(found.first());
    sound_listClick();
}

void Topen_sound::OKBtnClick()
{
    paginationClick();
    play->Close();
    reader.Close();
    const QString file = sound_list->fileName();
    if (option && option->opening_sound1)
        sound1_file = file;
    else
        sound2_file = file;
    QDialog::accept();
}

void Topen_sound::CancelBtnClick()
{
    play->Close();
    reader.Close();
}

void Topen_sound::reject()
{
    // Cancel, Escape and the close box alike.
    CancelBtnClick();
    QDialog::reject();
}

void Topen_sound::paginationClick()
{
    PagingFlag() = pagination->itemIndex() == 1;
}

void Topen_sound::paginate_tbChange()
{
    paginate_val->setValue(paginate_tb->value());
    if (DataForm)
        DataForm->WriteSettingTold(1, QStringLiteral("pagination_thresh"),
                                   QString::number(paginate_tb->value()));
}

void Topen_sound::frequency_rangeChange()
{
    const int position = frequency_range->value();
    const int d = static_cast<int>(std::pow(2.0, 4 - position));
    frequency_range_val->setValue(d > 0 ? sample_rate / d : 0);
    if (target_)
        target_->TakeFrequencyRange(position);
    if (option) {
        option->frequency_range.setPositionAndNotify(position);
        option->freq_range_high = position == 3;
        option->freq_range_low = position == 1;
    }
}

void Topen_sound::data_windowChange()
{
    const int position = data_window->value();
    windowTB->setValue(position * 1000.0 / sample_rate);
    if (target_)
        target_->TakeDataWindow(position);
    if (option)
        option->data_window.setPositionAndNotify(position);
}

void Topen_sound::advanceChange()
{
    const int position = advance->value();
    advanceTb->setValue(position * 1000.0 / sample_rate);
    if (target_)
        target_->TakeAdvance(position);
    if (option)
        option->advance.setPositionAndNotify(position);
}

void Topen_sound::warningClick()
{
    if (option)
        option->open_sound_warning = warning->isChecked();
}

void Topen_sound::save_commentsClick()
{
    const QString file = sound_list->fileName();
    if (file.isEmpty() || !DataForm)
        return;
    const QString name = platform::fileNameOf(file);
    try {
        const explore::CommentSave done =
            explore::SaveComment(*DataForm, explore::AnimalOfFileName(name), name,
                                 file_comments->toPlainText(), comment_of_);
        comment_of_ = {name, done.stored};
        if (!done.saved) {
            file_comments->setPlainText(done.shown);
            ui::showMessage(explore::CommentKeptText(name));
        }
        file_comments->setPlaceholderText(QString());
    } catch (const platform::db::DbError& e) {
        // A save that did not happen is always said, whatever this action told before.
        e.tellOnce();
        ui::showMessage(QStringLiteral("The comments were not saved: ") + e.message());
    }
}

void Topen_sound::HelpBtnClick()
{
    ShowHelpContext(0);
}
