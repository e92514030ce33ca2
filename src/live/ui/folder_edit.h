#pragma once
// A folder edit of a live channel. A stored folder (a settings row's "c:\brx\in1\") is shown as
// the folder it maps to on this machine; the folder the window stores and files by stays the
// stored text while the edit shows it unchanged. What a user types, pastes or picks is kept
// whole, as typed: the edit takes a folder of any length, and the window refuses, with its limit,
// one longer than a settings row keeps when it stores the settings.
//
// A box whose row follows it at every change (the output folders) also knows the folder its row
// holds, and the one the row held when the present edit began, so that a folder the row cannot
// keep puts that one back: the row never keeps a part of a folder being typed.
#include <QLineEdit>

#include <functional>

// Calls `ended` whenever the edit of `box` ends: Enter, or the focus leaving the box within its
// window. A window that stops being the active one (the user turns to another window, of this
// program or another, or a box of the program opens) keeps the box's focus for when it comes
// back: the edit goes on. (The line edit's own editingFinished comes then too, and, the text
// being the same, not again when the focus later leaves the box.) The calls end with `context`.
void WhenEditEnds(QLineEdit* box, QObject* context, std::function<void()> ended);

class FolderEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FolderEdit(QWidget* parent = nullptr);

    // Shows a stored folder as the folder it maps to; this change is an edit of its own.
    void setFolder(const QString& stored);
    // The folder in its stored form: the one setFolder was given while the edit still shows
    // it, else the text as typed.
    QString folder() const;

    // The folder the settings row holds for this box, as the window read or stored it last.
    QString rowFolder() const { return row_; }
    void setRowFolder(const QString& folder) { row_ = folder; }
    // A change of the box is handled: the first since the box was set by setFolder or its
    // edit ended (WhenEditEnds) begins an edit.
    void beginEdit();
    // The folder the row held when the present edit began.
    QString rowFolderBeforeEdit() const { return editing_ ? before_ : row_; }

private:
    QString stored_;
    QString row_, before_;
    bool editing_ = false;
};
