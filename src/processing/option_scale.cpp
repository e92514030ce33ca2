// Feature scales: named sets of medians and median absolute deviations by which features are
// normalised, rows of the table `feature_scale`. The current scale lives in the labels of the
// block; the engine and the exploration, clustering and feature-map windows read them there.
#include "processing/option.h"

#include "store/dataform.h"
#include "platform/db.h"
#include "platform/dialogs.h"

namespace {

// Pairs a column of feature_scale with the double member of Toption that holds its value, so this
// one table drives the columns CreateStatement declares, the values LoadFeatureScale reads and the
// values InsertFeatureScale writes; adding an entry changes all three together.
struct ScaleColumn {
    const char* name;
    double Toption::*label;
};

// The 32 columns of the scale proper, in table order, with the label each one loads into.
const ScaleColumn kScaleColumns[] = {
    {"log_pitch_median", &Toption::pitchOpLb},
    {"log_pitch_mad", &Toption::PitchDVLB},
    {"fm_median", &Toption::FMOpLb},
    {"fm_mad", &Toption::FMDVLB},
    {"am_median", &Toption::AMOpLb},
    {"am_mad", &Toption::AMDVLB},
    {"entropy_median", &Toption::EntropyOpLb},
    {"entropy_mad", &Toption::EntropyDVLB},
    {"log_goodness_of_pitch_median", &Toption::PgoodOpLb},
    {"log_goodness_of_pitch_mad", &Toption::PgoodDVLB},
    {"syllable_duration_median", &Toption::medianDuration},
    {"syllable_duration_mad", &Toption::deviationDuration},
    {"syllable_mean_pitch_median", &Toption::medianPitch},
    {"syllable_mean_pitch_mad", &Toption::deviationPitch},
    {"syllable_mean_FM_median", &Toption::medianFM},
    {"syllable_mean_FM_mad", &Toption::deviationFM},
    {"syllable_mean_entropy_median", &Toption::medianEntropy},
    {"syllable_mean_entropy_mad", &Toption::deviationEntropy},
    {"syllable_mean_goodness_of_pitch_median", &Toption::medianPgood},
    {"syllable_mean_goodness_of_pitch_mad", &Toption::deviationPgood},
    {"syllable_mean_peak_frequency_median", &Toption::medianPeakFr},
    {"syllable_mean_peak_frequency_mad", &Toption::deviationPeakFr},
    {"syllable_var_pitch_median", &Toption::medianVarPitch},
    {"syllable_var_pitch_mad", &Toption::deviationVarPitch},
    {"syllable_var_FM_median", &Toption::medianVarFM},
    {"syllable_var_FM_mad", &Toption::deviationVarFM},
    {"syllable_var_entropy_median", &Toption::medianVarEnt},
    {"syllable_var_entropy_mad", &Toption::deviationVarEnt},
    {"syllable_var_goodness_of_pitch_median", &Toption::medianVarPGood},
    {"syllable_var_goodness_of_pitch_mad", &Toption::deviationVarPGood},
    {"syllable_var_peak_frequency_median", &Toption::medianVarPeakFr},
    {"syllable_var_peak_frequency_mad", &Toption::deviationVarPeakFr},
};

// Builds the CREATE TABLE text from eleven settings columns listed by hand, followed by one float
// column per entry of kScaleColumns with a default of 0. Because of IF NOT EXISTS, an existing
// table and its rows are left as they are.
QString CreateStatement()
{
    QStringList columns = {
        QStringLiteral("`domain` varchar(100) NOT NULL default ''"),
        QStringLiteral("`frequency_range` float(22,5) NOT NULL default '1'"),
        QStringLiteral("`deriv_thresh` float(22,5) NOT NULL default '50'"),
        QStringLiteral("`entropy_thresh` float(22,5) NOT NULL default '20'"),
        QStringLiteral("`display_contrast` float(22,5) NOT NULL default '10'"),
        QStringLiteral("`FFT_window` float(22,5) NOT NULL default '300'"),
        QStringLiteral("`advance_window` float(22,5) NOT NULL default '100'"),
        QStringLiteral("`hp_big` float(22,5) NOT NULL default '500'"),
        QStringLiteral("`hp_small` float(22,5) NOT NULL default '50'"),
        QStringLiteral("`fine_segmentation` tinyint(4) default '0'"),
        QStringLiteral("`pagination` tinyint(4) default '0'"),
    };
    for (const ScaleColumn& c : kScaleColumns)
        columns << QStringLiteral("`%1` float(22,5) NOT NULL default '0.00000'")
                       .arg(QLatin1String(c.name));
    // The column definitions are joined with single commas, so the list has no trailing comma.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS `feature_scale`(") + columns.join(',')
           + QStringLiteral(")");
}

}  // namespace

// Opens the table object when it exists but is closed. An exception from open is swallowed, so a
// missing table or an unreachable server leaves the spin buttons doing nothing instead of failing.
// If no table object was ever made, nothing happens.
void Toption::OpenScaleQuietly()
{
    if (!scale || scale->active())
        return;
    try {
        scale->open();
    } catch (const std::exception&) {
        // The window works without the table.
    }
}

// Without a data form nothing happens. Otherwise the table is made, the table object is created on
// first use on the form's first connection, and a row named "zebra finch" is appended from the
// current controls and labels. Each call appends another such row.
void Toption::CreateFeatureScaleTable()
{
    if (!DataForm)
        return;
    DataForm->MakeTable(QStringLiteral("feature_scale"), CreateStatement());
    if (!scale)
        scale = std::make_unique<platform::db::Table>(DataForm->MyConnection1,
                                                      QStringLiteral("feature_scale"));
    // Closing and reopening makes an object that was already open read the table as it now stands.
    scale->close();
    scale->open();
    InsertFeatureScale(QStringLiteral("zebra finch"));
}

// Copies the 32 scale values of the row under the cursor into the labels and emits controlsChanged
// so that readers pick them up. With no table object, a closed table or an empty one, it returns
// without touching the labels or emitting.
void Toption::LoadFeatureScale()
{
    if (!scale || !scale->active() || scale->isEmpty())
        return;
    for (const ScaleColumn& c : kScaleColumns)
        this->*c.label = scale->fieldByName(QLatin1String(c.name)).asFloat();
    emit controlsChanged();
}

// Appends one row holding the settings controls, the domain and all 32 label values. Throws
// DbError when there is no table object, and opens a closed table first. If any setField or post
// throws, the pending row is cancelled and the exception is rethrown, so no half-filled row stays
// in edit. controlsChanged is emitted only after a successful post.
void Toption::InsertFeatureScale(const QString& domain)
{
    if (!scale)
        throw platform::db::DbError(QStringLiteral("Not connected to the database server."));
    if (!scale->active())
        scale->open();
    scale->last();
    scale->append();
    try {
        scale->setField(QStringLiteral("frequency_range"), frequency_range.position());
        // The deriv_thresh column takes the position of Amplitude_thresh.
        scale->setField(QStringLiteral("deriv_thresh"), Amplitude_thresh.position());
        scale->setField(QStringLiteral("entropy_thresh"), Entropy_threshold.position());
        scale->setField(QStringLiteral("display_contrast"), sldrBrightness.position());
        scale->setField(QStringLiteral("FFT_window"), data_window.position());
        scale->setField(QStringLiteral("advance_window"), advance.position());
        // The two flags are stored as 1 or 0 in their tinyint columns.
        scale->setField(QStringLiteral("fine_segmentation"), fine_segmentation_on ? 1 : 0);
        scale->setField(QStringLiteral("pagination"), pagination1 ? 1 : 0);
        scale->setField(QStringLiteral("hp_big"), hp_big_num);
        scale->setField(QStringLiteral("hp_small"), hp_small_num);
        scale->setField(QStringLiteral("domain"), domain);
        for (const ScaleColumn& c : kScaleColumns)
            scale->setField(QLatin1String(c.name), this->*c.label);
        scale->post();
    } catch (...) {
        scale->cancel();
        throw;
    }
    emit controlsChanged();
}

// Down steps to the next row and Up, below, to the prior one. Each then reloads the labels from
// the row the cursor stands on.
void Toption::CSpinButton1DownClick()
{
    OpenScaleQuietly();
    if (!scale || !scale->active())
        return;
    scale->next();
    LoadFeatureScale();
}

void Toption::CSpinButton1UpClick()
{
    OpenScaleQuietly();
    if (!scale || !scale->active())
        return;
    scale->prior();
    LoadFeatureScale();
}

// A cancelled dialog adds nothing, and so does a name of fewer than two characters. Errors from
// InsertFeatureScale reach the caller.
void Toption::newScaleClick()
{
    QString name;
    if (!ui::inputQuery(QStringLiteral("Feature scale settings"),
                        QStringLiteral("Type a name for the new settings, e.g., 'canary'"), name))
        return;
    if (name.size() > 1)
        InsertFeatureScale(name);
}

// Returns an empty string when there is no table object, the table is closed or it has no rows.
QString Toption::CurrentScaleDomain() const
{
    if (!scale || !scale->active() || scale->isEmpty())
        return {};
    return scale->fieldByName(QStringLiteral("domain")).asString();
}
