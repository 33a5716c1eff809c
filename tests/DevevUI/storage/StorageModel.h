#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QString>

// A seeded, model-based test of the storage layer: a run is a list of steps taken by the user, by
// another program writing in the data folder, by the file system (refusing rename flags, keeping
// whole-second times, refusing the Trash) and by the process (ending at any change of its files,
// launching again, a second launch beside it). The storage objects are the application's own
// (PageLibrary, NoteStore, DataFolderLock) over a real temporary data folder, with the file
// system's faults brought about through platform/FileSystemFaults; the editor with its undo
// history is a small model of the notebook's (what it does with a text another program wrote).
// After every step the run checks what must always hold, and a failing run shrinks to a short
// list of steps, kept as a fixture ("*.steps", one step a line) that a test replays.
namespace devev::testing::model {

enum class StepKind {
    // The user: types a line into the open sheet, undoes and redoes, lets time pass (the save's
    // pause), opens, creates and deletes sheets, undoes a deletion or lets it become final, quits.
    type,
    undo,
    redo,
    wait,
    open,
    create,
    remove,
    undoRemove,
    finalizeRemove,
    quit,
    // The user renames a sheet in the drawer, or files it in a folder of its own (or out of every
    // folder).
    renameSheet,
    fileSheet,
    // Another program: renames its version of a sheet into place, writes one in place in two
    // pieces (the cut may fall inside a character; in a torn write the window looks between
    // them), truncates
    // or removes a sheet's file, adds a sheet file the index does not list, and renames, files,
    // deletes and adds sheets in the index. `race` makes the next step of another program happen
    // just before one of the application's changes to its files instead of after the step.
    renameIn,
    writeInPlace,
    tornWrite,
    truncate,
    removeFile,
    addFile,
    indexRename,
    indexMove,
    indexDelete,
    indexAdd,
    // Another program edits the index in place (to the same size, and on a file system of whole
    // seconds within the same second, when asked), a sync tool takes a copy of the index and later
    // brings that older list back with its time, another program moves the sheets folder away and
    // puts a file in its place, then puts the folder back, and plants a link to a file outside the
    // data folder where a sheet's file or the index is.
    indexInPlace,
    indexSnapshot,
    indexRestore,
    pagesAway,
    pagesBack,
    plantLink,
    race,
    // The window's watch of the sheet's file and of the index falls due.
    watch,
    // The file system and the process: rename flags refused, whole-second (or two-second) times,
    // the Trash refusing files, the process ending before one of its next changes (or now), and a
    // second launch with another environment or as another account, once another program may have
    // replaced or removed the folder's lock file.
    refuseFlags,
    coarseTimes,
    trashRefuses,
    dieAt,
    kill,
    secondLaunch,
    // Never generated: the open sheet's file goes without the model knowing, a loss that the
    // checks must find (their own test).
    vanish,
};

struct Step
{
    StepKind kind = StepKind::wait;
    int a = 0; // which sheet (an index into the list), a count, a switch
    int b = 0; // a second number: where a piece ends, a folder, a name's number
    int c = 0; // a switch: whether a write in place keeps the file's size (2)
    QString text;

    bool operator==(const Step &) const = default;
};

using Steps = std::vector<Step>;

const char *kindName(StepKind kind);
std::optional<StepKind> kindNamed(const QString &name);
bool isOtherProgram(StepKind kind);

// One step a line: "<kind> <a> <b> <c> <text as a quoted, escaped string>"; "#" starts a comment.
QByteArray format(const Steps &steps);
// Nothing when a line cannot be read, with the reason in `error`.
std::optional<Steps> parse(const QByteArray &text, QString *error = nullptr);

// `count` steps from the seed, of every kind but those excluded.
Steps generate(std::uint64_t seed, std::size_t count, const std::set<StepKind> &excluded = {});

struct Outcome
{
    bool passed = true;
    std::size_t failedStep = 0; // the index of the step after which a check failed
    QString check;              // which check: the first word of the failure
    QString failure;            // what was found
};

// Runs the steps over a fresh data folder, checking after each.
Outcome run(const Steps &steps);

// Drops steps and shortens texts while the run still fails the same check; gives the shortest
// failing list found and its outcome.
std::pair<Steps, Outcome> shrink(const Steps &failing, const Outcome &outcome);

} // namespace devev::testing::model
