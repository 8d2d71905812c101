#include "update/InstallJournal.h"

#include "update/UpdatePaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kPhaseKey = QStringLiteral("phase");
const QString kFilesKey = QStringLiteral("files");
const QString kPathKey = QStringLiteral("path");
const QString kOldKey = QStringLiteral("old");

const char* PhaseName(TInstallPhase phase)
{
    switch (phase) {
    case TInstallPhase::Place:
        return "place";
    case TInstallPhase::Swap:
        return "swap";
    case TInstallPhase::Clean:
        return "clean";
    case TInstallPhase::Back:
        return "back";
    }
    return "";
}

std::optional<TInstallPhase> PhaseFromName(const QString& name)
{
    for (const TInstallPhase phase :
         {TInstallPhase::Place, TInstallPhase::Swap, TInstallPhase::Clean, TInstallPhase::Back})
        if (name == QLatin1String(PhaseName(phase)))
            return phase;
    return std::nullopt;
}

} // namespace

QByteArray FormatInstallJournal(const TInstallJournal& journal)
{
    QJsonArray files;
    for (const TJournalFile& file : journal.files)
        files.append(QJsonObject{{kPathKey, file.rel}, {kOldKey, file.hadOld}});
    return QJsonDocument(QJsonObject{{kPhaseKey, QLatin1String(PhaseName(journal.phase))}, {kFilesKey, files}})
        .toJson();
}

std::optional<TInstallJournal> ParseInstallJournal(const QByteArray& text)
{
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    const std::optional<TInstallPhase> phase = PhaseFromName(root.value(kPhaseKey).toString());
    if (!phase || !root.value(kFilesKey).isArray())
        return std::nullopt;
    TInstallJournal journal{*phase, {}};
    for (const QJsonValue value : root.value(kFilesKey).toArray()) {
        // The same rule as for the queue: nothing outside the client's folder.
        const QString rel = ContainedRelativePath(value.toObject().value(kPathKey).toString());
        if (rel.isEmpty())
            return std::nullopt;
        journal.files.push_back(TJournalFile{rel, value.toObject().value(kOldKey).toBool()});
    }
    return journal;
}
