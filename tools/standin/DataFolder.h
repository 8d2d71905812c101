#pragma once
// The stand-in server's data folder: the SQLite database and the folder of update files.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class SqliteDb;

struct DataFolder {
    std::filesystem::path root;

    std::filesystem::path Database() const { return root / "standin.sqlite"; }
    std::filesystem::path UpdateFolder() const { return root / "update"; }
};

// Creates the folder (when missing, with mode 0700), the update folder and a new database with
// the empty schema (mode 0600). Fails when the folder already holds a database: nothing is
// overwritten.
std::unique_ptr<SqliteDb> CreateDataFolder(const DataFolder& folder);

// Opens the database of an existing data folder for reading and writing; fails with a clear
// message when the folder holds none or one of another layout. A database of the previous
// version is upgraded first (note tells about it; standard error when empty).
std::unique_ptr<SqliteDb> OpenDataFolder(const DataFolder& folder,
                                         const std::function<void(const std::string&)>& note = {});

// A warning when the folder or its database can be read by other users than the owner (empty
// when neither can, or when the folder holds no database).
std::string DataFolderExposure(const DataFolder& folder);
