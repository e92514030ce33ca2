#pragma once
// What the module windows ask of the launcher. The launcher belongs to the program's start-up,
// above the windows it opens, so the windows reach it through this link, which the launcher
// sets while it exists (null before it is made and after it is gone).
class LauncherLink {
public:
    virtual ~LauncherLink() = default;
    // Shows the launcher, in front, as the active window.
    virtual void BringLauncherToFront() = 0;
    // Raises the launcher without activating it.
    virtual void RaiseLauncher() = 0;
    // Shows the name of the settings table in use.
    virtual void ShowSettingsTableName() = 0;
    // Whether the launcher offers the similarity batch, and opening it as the launcher does.
    virtual bool SimilarityBatchEnabled() const = 0;
    virtual void OpenSimilarityBatch() = 0;
    // Whether the launcher offers the clustering module, and opening it as the launcher does.
    virtual bool ClusteringEnabled() const { return false; }
    virtual void OpenClustering() {}
};

// The launcher of the program, or null.
extern LauncherLink* launcher_link;
