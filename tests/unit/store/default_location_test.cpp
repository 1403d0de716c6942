// The database opened by the program's own start-up: its path and its administrator password
// both come from the installation, here a data folder under a temporary APPDATA.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/config.h"
#include "base/paths.h"
#include "store/user_database.h"
#include "temp_dir.h"

namespace jorvo {
namespace {

TEST(UserDatabaseDefaults, OpensTheConfiguredPathWithTheConfiguredAdministrator) {
    testing::TempDir appdata;
    ::setenv("APPDATA", appdata.path().c_str(), 1);
    const auto data_dir = _get_app_data_dir();
    ASSERT_EQ(data_dir.parent_path(), appdata.path()) << "the data folder follows APPDATA";

    const auto elsewhere = appdata / "records";
    std::filesystem::create_directories(elsewhere);
    testing::write_text_file(data_dir / "igo_config.json",
                             R"({"db_path": ")" + (elsewhere / "shared.db").string() +
                                 R"(", "initial_admin_password": "from-settings"})");

    UserDatabase db;
    ASSERT_TRUE(db.is_open()) << db.open_error();
    EXPECT_EQ(db.path(), elsewhere / "shared.db");
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "shared.db"));
    EXPECT_TRUE(db.authenticate("admin", "from-settings").has_value());
    ::unsetenv("APPDATA");
}

}  // namespace
}  // namespace jorvo
