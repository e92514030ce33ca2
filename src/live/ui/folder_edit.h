#pragma once
// A folder edit of a live channel. A stored folder (a settings row's "c:\brx\in1\") is shown as
// the folder it maps to on this machine; the folder the window stores and files by stays the
// stored text while the edit shows it unchanged. What a user types, pastes or picks is kept
// whole, as typed: the edit takes a folder of any length, and the window refuses, with its limit,
// one longer than a settings row keeps when it stores the settings.
#include <QLineEdit>

class FolderEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FolderEdit(QWidget* parent = nullptr);

    // Shows a stored folder as the folder it maps to.
    void setFolder(const QString& stored);
    // The folder in its stored form: the one setFolder was given while the edit still shows
    // it, else the text as typed.
    QString folder() const;

private:
    QString stored_;
};
