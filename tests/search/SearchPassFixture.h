#pragma once
// Common set-up of the search thread tests: a fresh paging state and result list, the error log
// in a temporary folder, a short client time-out, and the endpoint settings put back afterwards.
#include "ThreadOverRecorder.h"

#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

class SearchPassFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Between the cases of a table: waits for the threads, then starts afresh as SetUp does.
    void NextCase();

    QStringList LogLines() const { return ErrorLogLines(logDir_->path()); }

    ThreadOverRecorder window_;

private:
    void FreshState();
    std::unique_ptr<QTemporaryDir> logDir_;
    QString statisticsUrl_, searchApiUrl_, siteRootUrl_, siteSearchUrl_;
};
