#pragma once
// The stand-in server's data folder: the SQLite database (the resources, accounts and statistics
// in one file, the catalogue's index in a second one beside it) and the folder of update files.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class SqliteDb;

struct DataFolder {
    std::filesystem::path root;

    std::filesystem::path Database() const { return root / "standin.sqlite"; }
    // Attached to every connection of Database() as "idx".
    std::filesystem::path IndexDatabase() const { return root / "standin-index.sqlite"; }
    std::filesystem::path UpdateFolder() const { return root / "update"; }
};

// Creates the folder (when missing, with mode 0700), the update folder and a new database with
// the empty schema (both files mode 0600). Fails when the folder already holds a database: nothing is
// overwritten.
std::unique_ptr<SqliteDb> CreateDataFolder(const DataFolder& folder);

// Opens the database of an existing data folder for reading and writing; fails with a clear
// message when the folder holds none or one of another layout. A database of an earlier version
// is upgraded first (note tells about it; standard error when empty).
std::unique_ptr<SqliteDb> OpenDataFolder(const DataFolder& folder,
                                         const std::function<void(const std::string&)>& note = {});

// Makes every commit of this connection reach the disk before the next one begins, in both files.
// A connection that imports takes it: its commit of the resources is then on the disk before that
// of their index starts, so that no power loss leaves an index that names rows the main file lacks.
// (The others keep SQLite's NORMAL, which survives a crash of the process, not of the machine.)
void SyncCommitsInOrder(SqliteDb& db);

// Writes both files of the database anew, each table in key order (the resources in rank order,
// before their indexes) and without free space, and returns the database opened again. The
// database must be open nowhere else (init calls it before anything serves); where it is, the
// files stay as they are.
std::unique_ptr<SqliteDb> LayOutDataFolder(std::unique_ptr<SqliteDb> db, const DataFolder& folder);

// A warning when the folder or its database can be read by other users than the owner (empty
// when neither can, or when the folder holds no database).
std::string DataFolderExposure(const DataFolder& folder);
