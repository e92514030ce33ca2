#include "explore/exploration_rules.h"

#include "engine/savitzky_golay.h"
#include "explore/paging.h"

#include <algorithm>
#include <cmath>

namespace explore {

DurationFacts FileDuration(int64_t samples, int rate, int threshold)
{
    DurationFacts f;
    f.seconds = rate > 0 ? static_cast<int>(std::min<int64_t>(samples / rate, INT32_MAX)) : 0;
    f.too_long = f.seconds > 50;
    f.page_by_page = f.seconds >= 1;
    f.propose_full_file = f.seconds < threshold;
    return f;
}

QString UnlistedFileReason(const QString& name, bool lvd)
{
    if (!name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        // A .lvd recording renamed to .wav would be read as a wave file, and refused.
        if (lvd)
            return QStringLiteral("Only files whose names end in .wav are listed and opened; "
                                  "a .lvd recording is not opened here.");
        return QStringLiteral("Only files whose names end in .wav are listed and opened; "
                              "rename the file to open it.");
    }
    // A name that ends in .wav is left out only when the file is hidden (its name begins with
    // a dot).
    return QStringLiteral("Hidden files are not listed or opened; rename the file so that its "
                          "name does not begin with a dot to open it.");
}

QString AnimalOfFileName(const QString& name)
{
    if (name.isEmpty())
        return {};
    QString animal = name.left(1);
    // Positions counted from 1, as the notebook has always named its animals.
    for (int p = 2; p < name.size() && p < 8; ++p) {
        const QChar c = name[p - 1];
        if (c == '_' || c == '.')
            break;
        animal += c;
    }
    return animal;
}

int AgeInDays(const QDate& hatched, const QDateTime& written)
{
    if (!hatched.isValid() || !written.isValid())
        return -1;
    const qint64 days = hatched.daysTo(written.date());
    return static_cast<int>(std::clamp<qint64>(days, INT32_MIN, INT32_MAX));
}

bool AgeShown(int age)
{
    return age >= 0 && age <= 99999;
}

int ChooseSound(bool sent_by_sound1, bool sent_by_sound2, bool request1, bool request2,
                bool target_sound1)
{
    if (sent_by_sound1)
        return 1;
    if (sent_by_sound2)
        return 2;
    if (request1)
        return 1;
    if (request2)
        return 2;
    return target_sound1 ? 1 : 2;
}

void MarkSoundFrames(int first, int end, int min_stop_dur, const std::function<bool(int)>& is_sound,
                     uint8_t* flags)
{
    // The range's first frames follow no sound, as a run's first frames do.
    long long gap = static_cast<long long>(min_stop_dur) + 1;
    for (int i = first; i < end; ++i) {
        if (is_sound(i)) {
            flags[i] = 1;
            gap = 0;
        } else {
            flags[i] = min_stop_dur >= gap ? 1 : 0;
            if (gap <= min_stop_dur)
                ++gap;
        }
    }
}

std::optional<int> SettingInteger(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::vector<TimeLabel> TimeLabels(bool paged, int page_start, double ms_per_frame, int width)
{
    std::vector<TimeLabel> labels;
    if (paged) {
        const double first = (page_start - 1000.0) * ms_per_frame;
        const long long a = static_cast<long long>(first);
        const long long b = static_cast<long long>(first + 1000.0 * ms_per_frame);
        for (int k = 0; k <= 5; ++k)
            labels.push_back({k * 200, QString::number(a + k * ((b - a) / 5))});
    } else {
        const int n = std::max(width, 0) / 200;
        const long long step = static_cast<long long>(200.0 * ms_per_frame);
        for (int k = 0; k <= n; ++k)
            labels.push_back({k * 200, QString::number(k * step)});
    }
    return labels;
}

std::vector<TimeLabel> FitScreenTimeLabels(bool paged, int page_start, double ms_per_frame,
                                           int width, int shown,
                                           const std::function<int(const QString&)>& text_width)
{
    std::vector<TimeLabel> out;
    if (width <= 0 || shown <= 0)
        return out;
    const std::vector<TimeLabel> all = TimeLabels(paged, page_start, ms_per_frame, width);
    if (all.empty())
        return out;
    const double scale = static_cast<double>(shown) / width;  // shown pixels per column
    std::vector<int> widths;
    int widest = 0;
    for (const TimeLabel& label : all) {
        widths.push_back(std::max(text_width(label.text), 0));
        widest = std::max(widest, widths.back());
    }
    // The labels stand 200 columns apart: take every m-th, m the first of 1, 2, 5, 10, 20 ...
    // that leaves the widest label its gap.
    const double spacing = all.size() > 1 ? (all[1].x - all[0].x) * scale : shown;
    const long long nice[3] = {1, 2, 5};
    long long m = 1, decade = 1;
    for (int i = 1; m * spacing < widest + kFitLabelGap && m < static_cast<long long>(all.size());
         ++i) {
        if (i % 3 == 0)
            decade *= 10;
        m = nice[i % 3] * decade;
    }
    int right = 0;  // the right end of the label before
    for (size_t k = 0; k < all.size(); k += static_cast<size_t>(m)) {
        const int w = widths[k];
        const int at = static_cast<int>(std::lround(all[k].x * scale));
        // A page's end stands just past its picture; any other label past it is not drawn.
        const bool page_end = paged && all[k].x == kPageFrames && width >= kPageFrames - 2;
        if (at > shown && !page_end)
            break;
        const int left = std::max(0, std::min(at, shown - w));
        if (!out.empty() && left < right + kFitLabelGap)
            continue;
        out.push_back({left, all[k].text});
        right = left + w;
    }
    return out;
}

double DisplayGain(bool automatic, int position, bool derivative, double peak_power)
{
    if (automatic) {
        const double g = peak_power * (derivative ? 1e-11 : 2e-11);
        return g < 1 ? 1.0 : g;
    }
    return derivative ? std::exp(position / 1500.0) : std::exp((position + 3000) * 0.0005);
}

std::optional<QString> FrequencyLabel(int k, int range_position, double sampling_rate)
{
    int m = 0;
    switch (range_position) {
        case 1: m = 1; break;
        case 2: m = 2; break;
        case 3: m = 4; break;
        default: return std::nullopt;
    }
    const double f = k * m * sampling_rate / 44100.0;
    return QString::number(f, 'g', 15).left(3) + QStringLiteral("kHz");
}

void SmoothInPlace(float* v, int frames, const float c[4])
{
    for (int i = 4; i <= frames - 5; ++i)
        v[i] = c[0] * v[i] + c[1] * (v[i - 1] + v[i + 1]) + c[2] * (v[i - 2] + v[i + 2])
               + c[3] * (v[i - 3] + v[i + 3]);
}

void SevenPointWeights(float c[4])
{
    // Wrap-around order: element 1 the centre, 2 to 4 the points 1 to 3 to the left.
    float sg7[8] = {};
    if (!SavitzkyGolay(sg7, 7, 3, 3, 0, 2)) {
        c[0] = 1;
        c[1] = c[2] = c[3] = 0;
        return;
    }
    c[0] = sg7[1];
    c[1] = sg7[2];
    c[2] = sg7[3];
    c[3] = sg7[4];
}

PageState StepPage(PageState state, int start, int64_t samples, float advance, bool forward)
{
    state.page_first = start;
    state.page_next = true;
    state.frame_count =
        advance > 0 ? static_cast<int>(std::lround(static_cast<double>(samples) / advance)) : 0;
    if (state.page_start + 1 < state.frame_count && forward) {
        state.page_pos += 1;
        state.page_start += 1000;
        if (state.page_start > state.frame_count)
            state.page_next = false;
    }
    state.page_end = state.page_start;
    if (!forward)
        state.page_first = std::max(start - 1000, 0);
    return state;
}

CursorPlace PreviewCursor(int width, int frame_count, int page_start, bool paged)
{
    CursorPlace c;
    if (frame_count > 0 && paged) {
        c.left = static_cast<int>(static_cast<int64_t>(width) * (page_start - 1000) / frame_count)
                 + 36;
        c.width = static_cast<int>(static_cast<int64_t>(width) * 1000 / frame_count);
    } else {
        c.left = 36;
        c.width = width;
    }
    if (c.width < 5)
        c.width = 5;
    return c;
}

QStringList PreviewScaleTexts(int frame_count, double ms_per_frame)
{
    const long long step = std::llround(frame_count * ms_per_frame);
    QStringList texts;
    for (int k = 0; k <= 3; ++k) {
        // Three characters, but never fewer than the whole seconds: cut to three, the 1452 s of
        // an hour's recording read "145", and a click on that label opened the page at 1452 s.
        // A point left at the end goes ("12." reads "12").
        QString text = QString::number((k + 1) * step * 0.0002, 'g', 15);
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        text.truncate(std::max<qsizetype>(3, point < 0 ? text.size() : point));
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        texts << text;
    }
    return texts;
}

std::vector<ScaleLabel> PreviewScaleLabels(int frame_count, double ms_per_frame, int width,
                                           const std::function<int(const QString&)>& text_width)
{
    std::vector<ScaleLabel> labels;
    // A file of no frames has no times to show.
    if (width <= 0 || frame_count <= 0 || ms_per_frame <= 0)
        return labels;
    const QStringList texts = PreviewScaleTexts(frame_count, ms_per_frame);
    const double file_ms = frame_count * ms_per_frame;
    int right = 0;  // the right end of the label shown before
    for (int k = 0; k < texts.size(); ++k) {
        const int w = std::max(text_width(texts[k]), 0);
        // The label stands at the time it reads, about (k + 1) fifths of the file: its text is
        // cut, so at the fifth itself "0.2" of a 1.49-s file would stand 98 ms late, two
        // labels' widths on the strip.
        const double at = width * texts[k].toDouble() * 1000.0 / file_ms;
        const int left = std::clamp(static_cast<int>(std::lround(at - w / 2.0)), 0,
                                    std::max(width - w, 0));
        if (!labels.empty() && left < right + kScaleLabelGap)
            continue;
        labels.push_back({texts[k], left});
        right = left + w;
    }
    return labels;
}

PlayRange IntervalPlayRange(int offset, int start, int end, double ms_per_frame)
{
    auto ms = [&](int frame) {
        const double t = (static_cast<double>(offset) + frame) * ms_per_frame;
        return t > 0 ? static_cast<int64_t>(t) : int64_t{0};
    };
    return {ms(start), ms(end)};
}

}  // namespace explore
