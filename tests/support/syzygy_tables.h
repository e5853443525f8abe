// Where the tests find the 3- and 4-piece Syzygy tables: the shared test
// data beside the repository, or the folder named by VARDEL_SYZYGY_TABLES in
// the environment. Tests that need them skip when they are absent or when
// the engine was built without the prober.
#pragma once

#include "search/tablebase.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vardel::test {

inline std::string syzygyTables() {
    const char* named = std::getenv("VARDEL_SYZYGY_TABLES");
    const std::string folder = named != nullptr && *named != '\0' ? named : VARDEL_SYZYGY_TABLES;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(folder) / "KQvK.rtbw", error)) return {};
    return std::filesystem::weakly_canonical(folder, error).string();
}

} // namespace vardel::test

// Skips the test unless the prober is built in and the tables are there;
// puts the folder into the named variable.
#define SKIP_WITHOUT_SYZYGY(folder)                                                                \
    if (!::vardel::Tablebases::builtIn()) GTEST_SKIP() << "built without the Syzygy prober";       \
    const std::string folder = ::vardel::test::syzygyTables();                                     \
    if (folder.empty()) GTEST_SKIP() << "no Syzygy tables at " VARDEL_SYZYGY_TABLES
