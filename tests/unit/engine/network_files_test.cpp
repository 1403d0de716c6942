// How the client and the engine find a KataGo network: the real public network is one, gzipped
// or not; the GNU Go back end's model.bin settings file and other files are not; the engine
// folder comes before the user's data folder.

#include "engine/network_files.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "engine/katago_files.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* NETWORK_NAME = "g170-b6c96-s175395328-d26788732.bin.gz";

fs::path shared_network() {
    return fs::path(JORVO_SHARED_DATA_DIR) / "katago" / "network" / NETWORK_NAME;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("network_files_" + std::to_string(getpid()) + "_" +
                                                 std::to_string(counter()++));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The network's first bytes as they read once unpacked.
std::string unpacked_start(const fs::path& gz, unsigned length) {
    gzFile in = gzopen(gz.c_str(), "rb");
    std::string text(length, '\0');
    text.resize(static_cast<std::size_t>(std::max(0, gzread(in, text.data(), length))));
    gzclose(in);
    return text;
}

TEST(NetworkFiles, TheRealNetworkIsOneGzippedOrNotAndOtherFilesAreNot) {
    ASSERT_TRUE(fs::exists(shared_network())) << "the shared network is missing";
    Folder dir;
    fs::copy_file(shared_network(), dir.path / NETWORK_NAME);
    write_file(dir.path / "plain.bin", unpacked_start(shared_network(), 4096));
    write_file(dir.path / "copy.txt", unpacked_start(shared_network(), 4096));
    write_file(dir.path / "model.bin", "{\n  \"format\": \"jorvo-gnugo-engine-model\"\n}\n");
    write_file(dir.path / "old.bin", "g170-old 2\n22\n");  // a version KataGo no longer reads
    write_file(dir.path / "name.bin", std::string(97, 'a') + "\n8\n");  // name too long
    write_file(dir.path / "broken.bin.gz", std::string("\x1f\x8b\x08garbage", 11));
    write_file(dir.path / "network.bin.gz.part", unpacked_start(shared_network(), 4096));

    const struct {
        const char* file;
        bool network;
    } cases[] = {{NETWORK_NAME, true},     {"plain.bin", true},
                 {"copy.txt", false},      {"model.bin", false},
                 {"old.bin", false},       {"name.bin", false},
                 {"broken.bin.gz", false}, {"network.bin.gz.part", false},
                 {"missing.bin", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(is_katago_network_file(dir.path / c.file), c.network) << c.file;
    }
    // A download's part file is judged by its content alone before it is put in place.
    EXPECT_TRUE(has_katago_network_header(dir.path / "network.bin.gz.part"));
    EXPECT_FALSE(has_katago_network_header(dir.path / "model.bin"));
}

TEST(NetworkFiles, TheEngineFolderComesBeforeTheUserDataFolder) {
    Folder dir;
    const EngineEnvironment env{dir.path / "katago", dir.path / "home", "JorvoGoTest", ""};
    const fs::path data = dir.path / "home/.local/share/JorvoGoTest/katago";
    write_file(env.engine_dir / "model.bin", "{}");
    EXPECT_EQ(network_search_dirs(env), (std::vector<fs::path>{env.engine_dir, data}));
    EXPECT_EQ(installed_network_path(env), std::nullopt);

    fs::create_directories(data);
    fs::copy_file(shared_network(), data / NETWORK_NAME);
    EXPECT_EQ(installed_network_path(env), data / NETWORK_NAME);

    fs::copy_file(shared_network(), env.engine_dir / "b.bin.gz");
    fs::copy_file(shared_network(), env.engine_dir / "a.bin.gz");
    EXPECT_EQ(installed_network_path(env), env.engine_dir / "a.bin.gz");
}

TEST(NetworkFiles, ADownloadIsKeptUnderThePlainNameItsAddressGives) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://raw.githubusercontent.com/lightvector/KataGo/v1.17.2/cpp/tests/models/"
         "g170-b6c96-s175395328-d26788732.bin.gz",
         NETWORK_NAME},
        {"https://example.com/nets/kata1-b18.bin?token=1#x", "kata1-b18.bin"},
        {"https://example.com/nets/", DEFAULT_NETWORK_FILE_NAME},
        {"https://example.com/nets/network.txt.gz", DEFAULT_NETWORK_FILE_NAME},
        {"https://example.com/nets/a%2Fb.bin.gz", DEFAULT_NETWORK_FILE_NAME},
        {"https://example.com/nets/.bin.gz", DEFAULT_NETWORK_FILE_NAME},
    };
    for (const auto& c : cases) EXPECT_EQ(network_file_name_for(c.url), c.name) << c.url;

    const EngineEnvironment env{"/opt/jorvo/katago", "/home/u", "JorvoGo", ""};
    EXPECT_EQ(downloaded_network_path(cases[0].url, env),
              fs::path("/home/u/.local/share/JorvoGo/katago") / NETWORK_NAME);
    EXPECT_EQ(network_license_path("/d/n.bin.gz"), fs::path("/d/n.bin.gz.LICENSE.txt"));
}

TEST(NetworkFiles, TheLicenseNamesTheFileItsSourceAndKataGosCopyright) {
    const std::string text = katago_network_license_text(NETWORK_NAME, "https://example.com/n");
    for (const char* part :
         {NETWORK_NAME, "https://example.com/n",
          "Copyright 2025 David J Wu (\"lightvector\") and/or other authors of the content in "
          "this repository.",
          "Permission is hereby granted, free of charge", "THE SOFTWARE IS PROVIDED \"AS IS\""}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace jorvo
