// Removes the data folders that the kit made for this test program when the program ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class RemoveKitFolders : public ::testing::Environment {
public:
    void TearDown() override {
        namespace fs = std::filesystem;
        const std::string prefix = "drovik-kit-" + std::to_string(::getpid()) + "-";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove_all(entry.path(), ec);
    }
};

[[maybe_unused]] ::testing::Environment* const kRemoveKitFolders =
    ::testing::AddGlobalTestEnvironment(new RemoveKitFolders);

}  // namespace
