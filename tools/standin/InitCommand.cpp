/*
 * Creates a new store, fills it with sample resources and writes the update description Client0.tw
 * into the update folder. Wrong arguments return before anything is created. After that the order
 * is import, commit, layout, description, and last a summary that names the next commands to run;
 * an exception from any of these steps ends the command with status 1.
 */
#include "Commands.h"

#include "CatalogueStore.h"
#include "CommandLine.h"
#include "SampleCatalogue.h"

#include <BuildSettings.h>

#include <fstream>
#include <iostream>

namespace {

constexpr int kDefaultResources = 3000;
constexpr int kMaxResources = 10'000'000;

// The update description of this build's own version, so that a client of this build finds
// no update until a newer package is put beside it.
std::string OwnVersionText()
{
    return std::to_string(QF_VERSION_MAJOR) + "." + std::to_string(QF_VERSION_MINOR) + "."
           + std::to_string(QF_VERSION_PATCH) + "." + std::to_string(QF_VERSION_TWEAK);
}

} // namespace

// Returns 0 on success or when help was shown, 2 for wrong arguments, 1 when an exception was
// caught.
int InitCommand(const QStringList& args)
{
    CommandLine line("init");
    line.AddValue(QStringLiteral("resources"), QStringLiteral("N"));
    int count = kDefaultResources;
    if (!line.Parse(args, 1, 1))
        return line.HelpShown() ? 0 : 2;
    if (!line.Number(QStringLiteral("resources"), 1, kMaxResources, count))
        return 2;
    const QStringList rest = line.Positional();
    const std::string database = line.Database();
    const DataFolder folder{std::filesystem::absolute(rest.first().toStdString())};
    const StoreAddress address{folder, database};
    try {
        auto store = CreateStore(address);
        {
            // One Commit covers all the samples, and the inner block ends the import object's life
            // before LayOutInRankOrder works on the store.
            auto import = store->BeginImport();
            SampleCatalogue samples;
            for (int i = 0; i < count; ++i) {
                const SampleResource r = samples.Next();
                import->Add(r.name, r.size, r.hashHex);
            }
            import->Commit();
        }
        store->LayOutInRankOrder();
        const std::filesystem::path description = folder.UpdateFolder() / "Client0.tw";
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the summary mentions it.
        std::ofstream(description, std::ios::binary) << OwnVersionText();
        // Goes into both suggested commands, so that they name the same database as this one.
        const std::string databaseOption = database.empty() ? "" : " --database " + database;
        std::cout << "Created the data folder " << folder.root.string() << "\n"
                  << "  database:     " << address.Describe() << " (" << count << " resources, no accounts)\n"
                  << "  update files: " << folder.UpdateFolder().string() << "/ (Client0.tw says " << OwnVersionText()
                  << "; put Client0.twp and Client0.twp.sig there to offer an update)\n"
                  << "Next: quillfen-standin adduser " << rest.first().toStdString() << databaseOption
                  << " NAME  (password on standard input), then quillfen-standin serve " << rest.first().toStdString()
                  << databaseOption << "\n";
    } catch (const std::exception& e) {
        std::cerr << "quillfen-standin init: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
