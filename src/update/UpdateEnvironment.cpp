/*
 * Copies the settings and the running executable's location into one value, so later changes to a
 * setting do not reach a run already set up.
 */
#include "update/UpdateEnvironment.h"

#include "platform/ModulePath.h"
#include "settings/UnitGlobalVars.h"
#include "update/UpdateKey.h"

#include <QFileInfo>

TUpdateEnvironment TUpdateEnvironment::FromSettings()
{
    TUpdateEnvironment env;
    env.AppFolder = GetModuleFolder();
    // A renamed client is thus staged under its present name instead of MainExeName.
    env.ClientExeName = QFileInfo(GetModuleFileName()).fileName();
    env.InfoUrl = UpdateInfoUrl;
    env.PackUrl = UpdatePackUrl;
    env.LibraryPath = ArchiveLibPath;
    env.QueueFilePath = UpdateQueueFilePath;
    env.ArchivePassword = UpdateArchivePassword;
    env.PublicKey = UpdatePublicKey();
    return env;
}
