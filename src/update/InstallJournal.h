#pragma once
// The installation journal's text: how far an installation got and which files it moves, so
// that the next start can finish or undo one that was cut off. JSON:
//   {"phase": "place", "files": [{"path": "bin/a", "old": true}, ...]}
// with each path relative to the client's folder and "old" saying whether a file stood there.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The phases of an installation, in order, as its journal records them:
//  Place: the staged files are being moved beside their targets (target + ".twau-new"); the
//         installed files are untouched;
//  Swap:  every new file lies beside its target; one by one they take their targets' places,
//         each old file keeping a second name (target + ".twau-old"). A new file whose
//         ".twau-new" name is gone is in place;
//  Clean: every new file is in place; the old files' second names and the queue go;
//  Back:  the installation is being undone, last file first.
enum class TInstallPhase { Place, Swap, Clean, Back };

struct TJournalFile {
    QString rel;         // relative to the client's folder, in clean form
    bool hadOld = false; // the folder held a file there before the installation
};

struct TInstallJournal {
    TInstallPhase phase = TInstallPhase::Place;
    std::vector<TJournalFile> files;
};

QByteArray FormatInstallJournal(const TInstallJournal& journal);

// The journal a text holds; nothing when it is no journal: not a JSON object with a known phase
// and a list of files, or a path that is not inside the client's folder (ContainedRelativePath).
std::optional<TInstallJournal> ParseInstallJournal(const QByteArray& text);
