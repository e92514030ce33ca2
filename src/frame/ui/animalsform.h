#pragma once
// "Animals": the modal dialog in which the user picks an animal of the `animals` table or types
// a new one. Callers open it (Open), read its edit controls afterwards, write the animal into a
// settings row (ApplyAnimalToSettings) and add a typed animal (AddNewAnimal) when new_animal_ok
// is set.
#include "platform/ui/datacontrols.h"
#include "platform/ui/pickers.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

class Tanimals_form : public QDialog {
    Q_OBJECT
public:
    explicit Tanimals_form(QWidget* parent = nullptr);

    QTabWidget* datapages;
    QWidget* select_animal;
    QWidget* new_animal;

    // Select Animal
    QLabel* messages;
    ui::DBNavigator* birds_navigator;
    ui::DBGrid* animals_grid;
    QPushButton* filter;
    QPushButton* clear_filters;
    QPushButton* BitBtn1;
    QPushButton* BitBtn32;

    // New Animal
    QLineEdit* name;
    QComboBox* gender;
    QLineEdit* weight;
    QLineEdit* cage;
    QLineEdit* song_quota;
    QLineEdit* song;
    QLineEdit* audio;
    QLineEdit* attributes;
    QLineEdit* photoperiod;
    QLineEdit* bird_comments;
    ui::DateTimePicker* hatched;
    ui::DateTimePicker* trained;
    ui::DateTimePicker* procedure1_schedule;
    ui::DateTimePicker* procedure2_schedule;
    ui::DateTimePicker* train_time;
    ui::DateTimePicker* procedure1_time;
    ui::DateTimePicker* procedure2_time;
    QLineEdit* training;
    QLineEdit* procedure1;
    QLineEdit* procedure2;
    ui::NumLabel* age;
    ui::NumLabel* procedure1_age;
    ui::NumLabel* procedure2_age;
    QPushButton* set_time1;
    QPushButton* set_time2;
    QPushButton* set_time3;
    QPushButton* set_time4;

    QLineEdit* name_view;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* BitBtn17;

    // OK was pressed while the New Animal page was showing, in this opening of the dialog.
    bool new_animal_ok = false;

    // Opens the dialog modally on `page` (0: Select Animal, 1: New Animal) and answers how it
    // was closed (ui::mrOk ...). new_animal_ok starts false at each opening: an animal typed
    // at an earlier opening is not taken as new again.
    int Open(int page);

    // Appends the animal of the New Animal page to `animals` unless its name is there already.
    void AddNewAnimal();
    // Writes the animal shown into a row (1 is the first) of the current settings table.
    void ApplyAnimalToSettings(int row);
    // Copies the current row of the animals table into the controls.
    void ShowAnimalRecord();

    void animals_gridCellClick();
    void animals_gridDrawColumnCell();
    void animals_gridTitleClick();
    void filterClick();
    void clear_filtersClick();
    void BitBtn1Click();
    void nameChange();
    void trainingChange();
    void set_time1Click();
    void set_time2Click();
    void set_time3Click();
    void set_time4Click();
    void OKBtnClick();
    void BitBtn17Click();

protected:
    void showEvent(QShowEvent* e) override;
};

extern Tanimals_form* animals_form;

// The number fields of an animal's record take only numbers as they are typed: the weight a
// decimal number with "." (0 to 1000000), the quota a whole number (0 to 32767).
void SetAnimalNumberValidators(QLineEdit* weight, QLineEdit* song_quota);
// Answers whether the number fields, as typed, hold a number or nothing; otherwise (a number
// left unfinished, such as "." or one beyond its range) says which field to correct, puts the
// focus there and answers false.
bool AnimalNumbersComplete(QLineEdit* weight, QLineEdit* song_quota);
