#pragma once
// Starting other programs. Every program Virelle starts (the recorder, the desktop's opener and
// its questions, a link's browser) is started here, so that none of them keeps a descriptor of
// ours: a child that outlives the program must not hold its database connections open (with
// them the server keeps a killed program's transaction and its locks for as long as the child
// runs), nor its lock files, pipes or sockets. A child keeps its standard input, output and error
// alone.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

// Marks every descriptor of the calling process above standard error close-on-exec. It is called
// in a child between fork and exec, so it only makes system calls. Marked, not closed: a pipe the
// starter still needs until the exec (Qt's report of a program that could not be run) stays open
// until then. `use_close_range` false takes the way of systems without close_range.
void MarkDescriptorsCloseOnExec(bool use_close_range = true) noexcept;

// A process whose child keeps none of our descriptors but its standard ones.
class ChildProcess : public QProcess {
public:
    explicit ChildProcess(QObject* parent = nullptr);
};

// Starts `program` (a path, or a name looked up on the search path) with `arguments`, detached:
// in a session of its own, not our child, left to run when the program ends. Its standard input,
// output and error are the program's. False when it cannot be found or run.
bool StartDetached(const QString& program, const QStringList& arguments);

}  // namespace platform
