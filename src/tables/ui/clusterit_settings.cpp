// The clustering window's settings: read when the window opens, saved as their controls change
// and put back to their defaults.
#include "tables/ui/clusterit.h"

#include "platform/dialogs.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>

// A failed read leaves ClusterScreen as it was and shows a warning. Setting names whose stored
// values are not whole numbers are collected in `bad`, already replaced by their defaults, and
// listed in one box.
void TclusterIt::LoadSettings()
{
    QStringList bad;
    if (store_) {
        try {
            ClusterScreen = store_->Load(&bad);
        } catch (const platform::db::DbError& e) {
            ui::messageBox(QStringLiteral("The clustering settings could not be read: %1")
                               .arg(e.message()),
                           QStringLiteral("Clustering"), ui::btnOk, ui::Icon::Warning);
        }
    }
    if (!bad.isEmpty())
        ui::messageBox(QStringLiteral("These clustering settings are not whole numbers and were "
                                      "replaced by their defaults: %1")
                           .arg(bad.join(QStringLiteral(", "))),
                       QStringLiteral("Clustering"), ui::btnOk, ui::Icon::Warning);
    const clustering::ClusterScreen& s = ClusterScreen;
    featureX->setItemIndex(s.Get(QStringLiteral("cls_xaxis")));
    featureY->setItemIndex(s.Get(QStringLiteral("cls_yaxis")));
    intervalSize->setValue(s.Get(QStringLiteral("cls_intervalSize")));
    {
        // Signals are blocked so that checking items 0 to 5 does not run featuresClick and
        // overwrite the stored feature choice.
        const QSignalBlocker block(features);
        for (int i = 0; i <= 5; ++i)
            features->item(i)->setCheckState(Qt::Checked);
    }
    // The interval label is filled from the slider as it ended up after setValue.
    intervalN->setValue(intervalSize->value());
    ChosenCluster->setItemIndex(s.Get(QStringLiteral("cls_chosenCluster")));
    clusterName->setText(QString::number(s.Get(QStringLiteral("cls_clusterName"))));
    dot_size->setItemIndex(s.Get(QStringLiteral("cls_dot")));
    zoom1->setItemIndex(s.Get(QStringLiteral("cls_zoom")));
    EuclideanTB->setValue(s.Get(QStringLiteral("cls_eudist")));
    showClust->setValue(s.Get(QStringLiteral("cls_showclust")));
    Iterations->setValue(s.Get(QStringLiteral("cls_iteration")));
    writePremit->setChecked(s.Get(QStringLiteral("cls_writepermit")) != 0);
    overwriteClusters->setChecked(s.Get(QStringLiteral("cls_overwrite")) != 0);
    thresh->setValue(s.Get(QStringLiteral("cls_mindur")));
    TrackBar21->setValue(s.Get(QStringLiteral("cls_maxdur")));
    toleranceTb->setValue(s.Get(QStringLiteral("cls_matchtolerance")));
    TrackBar1->setValue(s.Get(QStringLiteral("cls_durdiff")));
    TrackBar18->setValue(s.Get(QStringLiteral("cls_pitchdiff")));
    TrackBar19->setValue(s.Get(QStringLiteral("cls_fmdiff")));
    TrackBar20->setValue(s.Get(QStringLiteral("cls_entropydiff")));
    quary->setText(s.Filter());

    tracer.first_round = true;
    tracer.traced_cluster = 0;
    tracer.stay_on_interval = true;
    movie_on = false;
    rank_base = 0;
    // Uses the same table of marker styles as dot_sizeClick. No selection (-1) gives style 0.
    marker_style = dot_size->itemIndex() >= 0 ? std::array<int, 4>{26, 14, 1, 0}[dot_size->itemIndex()] : 0;

    // Asked for by the exploration window's "Cluster it!": the whole current table at once.
    if (option && option->cluster_from_explore && DataForm) {
        analyze_all->setChecked(true);
        TableOpened();
        EuclideanTB->setValue(100);
        StartClick();
    }

    {
        // Signals are blocked again, so restoring the stored checks does not save them back.
        const QSignalBlocker block(features);
        for (int i = 0; i < clustering::kItems; ++i)
            features->item(i)->setCheckState(s.Feature(i) != 0 ? Qt::Checked : Qt::Unchecked);
    }
    // The clusters' flags follow the stored values, not the list's signals.
    for (int i = 0; i < clustering::kItems; ++i)
        clusters.feature_flags[i] = s.Feature(i) != 0;
}

void TclusterIt::clusterNameChange()
{
    int value = 0;
    // Only a whole number from 0 to 99 is saved. Any other text is silently left unsaved.
    if (clustering::ParseIdentifier(clusterName->text().toStdString(), 0, 99, value))
        SaveSetting(QStringLiteral("cls_clusterName"), value);
}

void TclusterIt::writePremitClick()
{
    SaveSetting(QStringLiteral("cls_writepermit"), writePremit->isChecked() ? 1 : 0);
}

void TclusterIt::overwriteClustersClick()
{
    SaveSetting(QStringLiteral("cls_overwrite"), overwriteClusters->isChecked() ? 1 : 0);
}

void TclusterIt::featuresClick()
{
    // Saves each item's state under its own key, cls_feature0, cls_feature1 and so on, as 1 or 0.
    for (int i = 0; i < clustering::kItems; ++i)
        SaveSetting(QStringLiteral("cls_feature") + QString::number(i),
                    features->item(i)->checkState() == Qt::Checked ? 1 : 0);
}

void TclusterIt::DefaultSettings()
{
    // Each default goes to the store and into ClusterScreen, so a later LoadSettings without a
    // store still shows the defaults.
    auto save = [this](const char* key, int value) {
        SaveSetting(QLatin1String(key), value);
        ClusterScreen.Set(QLatin1String(key), value);
    };
    save("cls_chosenCluster", 0);
    ChosenCluster->setItemIndex(0);
    save("cls_dot", 3);
    dot_size->setItemIndex(3);
    // -1 stands for no preset interval button chosen.
    save("cls_interval", -1);
    RadioGroup1->setItemIndex(-1);
    save("cls_intervalSize", 3000);
    intervalSize->setValue(3000);
    save("cls_clusterName", 1);
    clusterName->setText(QStringLiteral("1"));
    save("cls_zoom", -1);
    zoom1->setItemIndex(-1);
    save("cls_xaxis", 0);
    featureX->setItemIndex(0);
    save("cls_yaxis", 2);
    featureY->setItemIndex(2);
    save("cls_eudist", 15);
    EuclideanTB->setValue(15);
    save("cls_showclust", 8);
    showClust->setValue(8);
    save("cls_iteration", 100);
    Iterations->setValue(100);
    save("cls_writepermit", 1);
    writePremit->setChecked(true);
    save("cls_overwrite", 0);
    overwriteClusters->setChecked(false);
    {
        // Signals are blocked so that featuresClick does not save item states while they are being
        // set. The first six features are on and the rest are off.
        const QSignalBlocker block(features);
        for (int i = 0; i < clustering::kItems; ++i) {
            save(("cls_feature" + std::to_string(i)).c_str(), i <= 5 ? 1 : 0);
            features->item(i)->setCheckState(i <= 5 ? Qt::Checked : Qt::Unchecked);
        }
    }
    save("cls_mindur", 25);
    thresh->setValue(25);
    save("cls_maxdur", 2000);
    TrackBar21->setValue(2000);
    save("cls_matchtolerance", 2);
    toleranceTb->setValue(2);
    save("cls_durdiff", 5);
    TrackBar1->setValue(5);
    save("cls_pitchdiff", 30);
    TrackBar18->setValue(30);
    save("cls_entropydiff", 30);
    TrackBar20->setValue(30);
    save("cls_fmdiff", 30);
    TrackBar19->setValue(30);
    // The filter goes through SaveSetting and SetFilter like the other defaults, and its text is
    // shown in the box.
    SaveSetting(QStringLiteral("cls_filter"), clustering::ClusterScreen::DefaultFilter());
    ClusterScreen.SetFilter(clustering::ClusterScreen::DefaultFilter());
    quary->setText(clustering::ClusterScreen::DefaultFilter());
}
