#pragma once
// Sorting sound files into daily folders: each file goes into destination/<age>/, where age is
// the animal's age in days on the day the file was last written.
#include <QDate>
#include <QDateTime>
#include <QString>

class CDailyFolderSorter {
public:
    // Whole calendar days from the hatching date to the day the file was written.
    static int AgeInDays(const QDateTime& written, const QDate& hatched);
    // destination + "/" + age + "/".
    static QString TargetFolder(const QString& destination, int age);

    enum class Outcome {
        Moved,        // the file is in its age folder
        NotMoved,     // the move failed; the file stays where it was
        HatchWrong,   // age 0 or less: the hatching date must be wrong
        FolderFailed, // the age folder cannot be created
    };
    struct Result {
        Outcome outcome = Outcome::NotMoved;
        int age = 0;
        QString target; // the file's new path (or the path it would have had)
        QString error;  // why a move failed
    };

    // Moves one file into its age folder under destination (never overwriting a file there).
    static Result SortFile(const QString& file, const QDate& hatched, const QString& destination);
};
