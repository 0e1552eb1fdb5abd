#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

// UTF-8 text in the log's code page 936, as the log holds it.
std::string ToCp936(const std::string& utf8);

// The lines of the log file `path` as UTF-8, without their line ends.
std::vector<std::string> ReadLogLines(const std::filesystem::path& path);

// A test running in its own temporary folder, with a fresh "Vexlin.log" there.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The lines of the log as UTF-8, without their line ends.
    std::vector<std::string> LogLines() const;

private:
    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
};
